/*
 * Tests the file helpers on real files in a temporary folder: reading a whole file under a size
 * limit, opening a descriptor for a regular file, and atomic saving through symlinks, onto
 * read-only files, and onto devices, pipes and link loops. Small helpers make sparse files, read
 * permission bits, list a folder sorted and read a file back through ReadWholeFile. The save tests
 * compare folder listings before and after each write, so a temporary file left beside a link or
 * its target fails them.
 */
#include "common/files.h"
#include "tempdir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

/** A file of the given size that takes no room on the disk, as "truncate -s" makes. */
void sparseFile(const std::string &path, uintmax_t size)
{
    // One byte is written so that the file exists; resize_file then extends it to the full size as
    // a hole.
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size);
}

mode_t modeOf(const std::string &path)
{
    // Zero-initialised, so a failed stat, as for a missing file, gives mode 0.
    struct stat info = {};
    ::stat(path.c_str(), &info);
    // Keeping only the permission and setuid, setgid and sticky bits drops the file-type bits, so
    // the result compares directly with 0640 or 0444.
    return info.st_mode & 07777;
}

/** The names in a folder, dot files (temporary files) included. */
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentOf(const std::string &path)
{
    std::string data, error;
    // EXPECT rather than ASSERT because the helper returns a value; a failed read is recorded and
    // whatever data holds is returned.
    EXPECT_TRUE(ReadWholeFile(path, data, error)) << error;
    return data;
}

class FileLimitTest : public ::testing::Test
{
protected:
    std::string path(const std::string &name) const { return m_dir.file(name); }
    TempDir m_dir;
};

TEST_F(FileLimitTest, ReadWholeFile_RefusesWhatIsNoFileOrTooLarge_WithoutReadingItToTheEnd)
{
    m_dir.write("small.txt", "0123456789");
    m_dir.write("empty.txt", "");
    // 137 MiB against the settings limit, which the expected message gives as 4 MB.
    sparseFile(path("huge.ini"), 137u * 1024 * 1024);
    fs::create_directory(path("folder"));
    // Reading through this link would never reach an end, so only a check of the file type can
    // refuse it.
    fs::create_symlink("/dev/zero", path("zero.vpc"));
    // With no writer, a blocking open of the pipe for reading would wait for ever, so refusing it
    // also lets the test finish.
    ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0);
    fs::create_symlink(path("pipe.txt"), path("pipe-link.txt"));

    struct Row
    {
        const char *what;
        std::string file;
        uint64_t limit;
        const char *reason; // nullptr: read whole
        std::string content;
    };
    // The limit is the largest size allowed: the 10-byte file passes with limit 10 and fails with
    // limit 9.
    const Row rows[] = {
        { "under the limit", path("small.txt"), 11, nullptr, "0123456789" },
        { "at the limit", path("small.txt"), 10, nullptr, "0123456789" },
        { "empty", path("empty.txt"), 10, nullptr, "" },
        { "one byte over", path("small.txt"), 9, "small.txt is too large (over 9 bytes)", "" },
        { "137 MB settings", path("huge.ini"), FileLimits::kSettings,
            "huge.ini is too large (over 4 MB)", "" },
        { "link to /dev/zero", path("zero.vpc"), FileLimits::kVpcCharacter, "not a regular file",
            "" },
        { "named pipe without a writer", path("pipe.txt"), 100, "not a regular file", "" },
        { "link to a named pipe", path("pipe-link.txt"), 100, "not a regular file", "" },
        { "folder", path("folder"), 100, "folder", "" },
        { "missing", path("missing.txt"), 100, "missing.txt", "" },
        // Files under /proc say they are empty; they are read up to the limit all the same.
        { "/proc file over the limit", "/proc/self/maps", 16, "over 16 bytes", "" },
    };
    for (const Row &row : rows) {
        // Data starts as "stale", so a refusal must empty it and a success must replace it rather
        // than append.
        std::string data = "stale", error;
        const bool read = ReadWholeFile(row.file, data, error, row.limit);
        EXPECT_EQ(read, row.reason == nullptr) << row.what << ": " << error;
        if (row.reason) {
            EXPECT_THAT(error, HasSubstr(row.reason)) << row.what;
            EXPECT_TRUE(data.empty()) << row.what;
        } else {
            EXPECT_EQ(data, row.content) << row.what;
        }
    }

    std::string status, error;
    // /proc/self/status reports a size of 0 yet has text, so it must be read to its end within the
    // limit.
    ASSERT_TRUE(ReadWholeFile("/proc/self/status", status, error, 1024 * 1024)) << error;
    EXPECT_THAT(status, HasSubstr("Pid:"));
    std::vector<uint8_t> bytes;
    // The byte-vector overload keeps the same rules as the string one.
    EXPECT_FALSE(ReadWholeFile(path("zero.vpc"), bytes, error, FileLimits::kClassicCharacter));
    ASSERT_TRUE(ReadWholeFile(path("small.txt"), bytes, error, 10));
    EXPECT_EQ(bytes.size(), 10u);
}

TEST_F(FileLimitTest, TooLargeMessage_NamesTheFileAndTheLimitInItsUnit)
{
    EXPECT_EQ(TooLargeMessage("a.ini", 4 * FileLimits::kMiB), "a.ini is too large (over 4 MB)");
    EXPECT_EQ(TooLargeMessage("b", 512 * 1024), "b is too large (over 512 KB)");
    EXPECT_EQ(TooLargeMessage("c", 1000), "c is too large (over 1000 bytes)");
}

TEST_F(FileLimitTest, OpenRegularFile_GivesADescriptorOnlyForARegularFileWithinTheLimit)
{
    m_dir.write("song.mid", "MThd");
    fs::create_symlink("/dev/zero", path("zero.wav"));
    std::string error;
    const int fd = OpenRegularFile(path("song.mid"), 4, error);
    ASSERT_GE(fd, 0) << error;
    char head[5] = {};
    EXPECT_EQ(::read(fd, head, 4), 4) << "blocking, at the start";
    EXPECT_STREQ(head, "MThd");
    ::close(fd);
    // A limit of 3 against the 4-byte file must fail with the too-large message.
    EXPECT_LT(OpenRegularFile(path("song.mid"), 3, error), 0);
    EXPECT_THAT(error, HasSubstr("song.mid is too large"));
    EXPECT_LT(OpenRegularFile(path("zero.wav"), 100, error), 0);
    EXPECT_THAT(error, HasSubstr("zero.wav"));
}

using SaveTest = FileLimitTest;

TEST_F(SaveTest, WritingThroughALink_UpdatesItsTarget_KeepsTheLinkAndThePermissions)
{
    struct Row
    {
        const char *what;
        // Makes "link" in folder "a", leading to the file.
        std::function<void(const TempDir &)> make;
        std::string target; // the file written, relative to the temporary folder
    };
    // Each row builds "a/link" leading to a file in "b", through an absolute path, a relative
    // path, a chain of two links, or a link whose target does not exist yet.
    const Row rows[] = {
        { "absolute link",
            [](const TempDir &d) { fs::create_symlink(d.file("b/story.vpz"), d.file("a/link")); },
            "b/story.vpz" },
        { "relative link to another folder",
            [](const TempDir &d) { fs::create_symlink("../b/story.vpz", d.file("a/link")); },
            "b/story.vpz" },
        { "link to a link",
            [](const TempDir &d) {
                fs::create_symlink("story.vpz", d.file("b/middle"));
                fs::create_symlink("../b/middle", d.file("a/link"));
            },
            "b/story.vpz" },
        { "dangling link: the target is made",
            [](const TempDir &d) { fs::create_symlink("../b/new.vpz", d.file("a/link")); },
            "b/new.vpz" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh folder per row keeps one row's files out of the next row's listings.
        TempDir dir;
        dir.write("b/story.vpz", "old text");
        ::chmod(dir.file("b/story.vpz").c_str(), 0640);
        fs::create_directories(dir.file("a"));
        row.make(dir);
        // Recorded before saving: for the dangling link the target is new, so its permissions are
        // not checked and the expected listing of "b" gains its name.
        const bool existed = fs::exists(dir.file(row.target));
        const std::vector<std::string> before = namesIn(dir.file("b"));

        // SaveTargetOf follows the whole chain; both sides are normalised so that
        // "a/../b/story.vpz" and "b/story.vpz" compare equal.
        EXPECT_EQ(fs::path(SaveTargetOf(dir.file("a/link"))).lexically_normal(),
            fs::path(dir.file(row.target)).lexically_normal());
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(dir.file("a/link"), "new text", error)) << error;

        EXPECT_TRUE(fs::is_symlink(dir.file("a/link"))) << "the link stays a link";
        EXPECT_EQ(contentOf(dir.file(row.target)), "new text");
        EXPECT_EQ(contentOf(dir.file("a/link")), "new text");
        if (existed) {
            // The rewritten target keeps the 0640 of the file it replaced.
            EXPECT_EQ(modeOf(dir.file(row.target)), 0640u);
        }
        EXPECT_EQ(namesIn(dir.file("a")), std::vector<std::string> { "link" })
            << "no temporary file beside the link";
        std::vector<std::string> after = before;
        if (!existed)
            after.push_back(fs::path(row.target).filename().string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(namesIn(dir.file("b")), after) << "no temporary file beside the target";
    }
}

TEST_F(SaveTest, AReadOnlyFile_IsReplacedOnlyWhenTheCallerSaysSo_AndStaysReadOnly)
{
    m_dir.write("story.vpz", "old text");
    ::chmod(path("story.vpz").c_str(), 0444);
    fs::create_symlink("story.vpz", path("link.vpz"));
    m_dir.write("open.vpz", "x");
    EXPECT_TRUE(IsReadOnlyFile(path("story.vpz")));
    EXPECT_TRUE(IsReadOnlyFile(path("link.vpz")));
    EXPECT_FALSE(IsReadOnlyFile(path("open.vpz")));
    // A missing file is not read-only.
    EXPECT_FALSE(IsReadOnlyFile(path("missing.vpz")));

    std::string error;
    for (const char *name : { "story.vpz", "link.vpz" }) {
        EXPECT_FALSE(WriteFileAtomic(path(name), "new text", error)) << name;
        EXPECT_THAT(error, HasSubstr(name));
        EXPECT_THAT(error, HasSubstr("read-only"));
        // The writer class refuses to open a read-only file as well, directly or through the link.
        AtomicFileWriter writer;
        EXPECT_FALSE(writer.open(path(name), error)) << name;
    }
    EXPECT_EQ(contentOf(path("story.vpz")), "old text");

    // With Replace, the write through the link succeeds, the target stays 0444, the link remains a
    // link and the folder holds no extra file.
    ASSERT_TRUE(WriteFileAtomic(path("link.vpz"), "new text", error, ReadOnlyFiles::Replace))
        << error;
    EXPECT_EQ(contentOf(path("story.vpz")), "new text");
    EXPECT_TRUE(fs::is_symlink(path("link.vpz")));
    EXPECT_EQ(modeOf(path("story.vpz")), 0444u);
    EXPECT_EQ(
        namesIn(m_dir.path()), (std::vector<std::string> { "link.vpz", "open.vpz", "story.vpz" }));
}

TEST_F(SaveTest, ALinkToADeviceOrPipeOrInACircle_IsNeverReplaced)
{
    fs::create_symlink("/dev/null", path("null.wav"));
    ASSERT_EQ(::mkfifo(path("pipe.wav").c_str(), 0600), 0);
    // Two links that point at each other form a loop, which has no file to write.
    fs::create_symlink("loop-b", path("loop-a"));
    fs::create_symlink("loop-a", path("loop-b"));
    for (const char *name : { "null.wav", "pipe.wav", "loop-a" }) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomic(path(name), "RIFF", error)) << name;
        EXPECT_THAT(error, HasSubstr(name));
    }
    EXPECT_TRUE(fs::is_symlink(path("null.wav")));
    // /dev/null must still be a character device, not a regular file put in place of the link's
    // target.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(path("pipe.wav")));
    EXPECT_EQ(namesIn(m_dir.path()),
        (std::vector<std::string> { "loop-a", "loop-b", "null.wav", "pipe.wav" }));
}

} // namespace
