/*
 * Checks WaitMs, OpenReadFile, WriteFileAtomic and AtomicFileWriter, with a SimClock so that waits
 * and retries cost no real time. WaitMs is shown to advance the clock by the magnitude of its
 * argument and to run events that fall due on the way, even when called from inside such an event.
 * The file tests run in the TempFolder fixture's fresh directory. Afterwards they count or list
 * its entries to prove that no temporary file is left behind. FileSizeLimit puts a scoped cap on
 * file size so that a write fails partway through, as it would on a full disk.
 */
#include "common/files.h"
#include "common/waiting.h"
#include "filesizelimit.h"
#include "sim/simclock.h"
#include "tempdir.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storvane;

namespace {

TEST(WaitMs, WaitsTheMagnitudeAndDispatchesEventsMeanwhile)
{
    struct Row
    {
        int64_t ms;
        int64_t elapsed;
    };
    // Each row pairs a requested wait with the time that must pass: -200 waits 200 like +200. The
    // event scheduled at 50 fires only when at least 50 ms pass, so it does not fire for the 0 and
    // 1 ms rows.
    for (const Row row : { Row { 200, 200 }, Row { -200, 200 }, Row { 0, 0 }, Row { 1, 1 } }) {
        SimClock clock;
        int fired = 0;
        clock.schedule(50, [&] { ++fired; });
        WaitMs(clock, row.ms);
        EXPECT_EQ(clock.tickMs(), row.elapsed) << row.ms;
        EXPECT_EQ(fired, row.elapsed >= 50 ? 1 : 0) << row.ms;
    }
}

// A zero wait returns at once without dispatching anything, not even an event that is already due
// at tick 0.
TEST(WaitMs, ZeroDispatchesNothing)
{
    SimClock clock;
    int fired = 0;
    clock.schedule(0, [&] { ++fired; });
    WaitMs(clock, 0);
    EXPECT_EQ(fired, 0);
}

// The handler runs at tick 10 and waits 100 of its own, so it ends at 110. The outer wait of 50
// returns only after the handler does, which is why the check is at least 50 rather than exactly
// 50.
TEST(WaitMs, AWaitInsideAnEventHandlerReturnsToTheOuterWait)
{
    SimClock clock;
    int64_t innerDone = -1;
    clock.schedule(10, [&] {
        WaitMs(clock, 100);
        innerDone = clock.tickMs();
    });
    WaitMs(clock, 50);
    EXPECT_GE(clock.tickMs(), 50);
    EXPECT_EQ(innerDone, 110);
}

// Gives each test an empty folder; path(name) names a file inside it.
class TempFolder : public ::testing::Test
{
protected:
    std::string path(const std::string &name) const { return m_dir.file(name); }
    storvane::testing::TempDir m_dir;
};

using OpenReadFileTest = TempFolder;

// A missing file or folder is not worth retrying, so the clock must still read 0 after both
// attempts.
TEST_F(OpenReadFileTest, MissingFileOrFolderFailsAtOnce)
{
    SimClock clock;
    FileHandle file;
    EXPECT_FALSE(OpenReadFile(clock, path("missing.txt"), 'R', file));
    EXPECT_FALSE(OpenReadFile(clock, path("no/such/folder.txt"), 'R', file));
    EXPECT_EQ(clock.tickMs(), 0);
}

// 'W' creates the file, 'A' adds to its end, and 'R' reads it. Each reset() releases the handle
// before the file is opened again.
TEST_F(OpenReadFileTest, ModesReadWriteAndAppend)
{
    SimClock clock;
    FileHandle file;
    ASSERT_TRUE(OpenReadFile(clock, path("t.txt"), 'W', file));
    std::fputs("one", file.get());
    file.reset();
    ASSERT_TRUE(OpenReadFile(clock, path("t.txt"), 'A', file));
    std::fputs("two", file.get());
    file.reset();
    ASSERT_TRUE(OpenReadFile(clock, path("t.txt"), 'R', file));
    char text[16] = {};
    std::fread(text, 1, sizeof text - 1, file.get());
    EXPECT_STREQ(text, "onetwo");
}

TEST_F(OpenReadFileTest, AccessDeniedRetriesForAboutTenSecondsThenFails)
{
    SimClock clock;
    std::string locked = path("locked.txt");
    std::ofstream(locked) << "x";
    ::chmod(locked.c_str(), 0);
    char mode = 'R';
    if (::geteuid() == 0) {
        // Root opens every ordinary file; this one refuses writers all the same.
        locked = "/sys/kernel/notes";
        mode = 'A';
    }
    FileHandle file;
    EXPECT_FALSE(OpenReadFile(clock, locked, mode, file));
    // The expected elapsed time is 50 * 200 = 10000 ms, the ten seconds in the test's name. The
    // clock shows how long OpenReadFile kept retrying before it gave up.
    EXPECT_EQ(clock.tickMs(), 50 * 200);
}

using AtomicWriteTest = TempFolder;

// Only one entry may remain after two writes, so the second write must have renamed its temporary
// file over the old one.
TEST_F(AtomicWriteTest, ReplacesTheFileWhole)
{
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path("a.txt"), "old", error));
    ASSERT_TRUE(WriteFileAtomic(path("a.txt"), "new text", error));
    std::string data;
    ASSERT_TRUE(ReadWholeFile(path("a.txt"), data, error));
    EXPECT_EQ(data, "new text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
}

TEST_F(AtomicWriteTest, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    // The temporary file's name (".NAME.storvane-PID-XXXXXX") does not fit in the folder
    // although the file's own name does: the write fails before the old file is touched, as it
    // would for any user.
    const std::string story = path(std::string(251, 's') + ".vpz");
    std::ofstream(story) << "old";
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(story, "new text", error));
    // The reason must name the folder so the user can tell where the write failed.
    EXPECT_NE(error.find(m_dir.path()), std::string::npos) << error;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(story, data, error));
    EXPECT_EQ(data, "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);

    // A folder in the file's place, or a missing folder, is refused with a reason naming it.
    std::filesystem::create_directory(path("folder"));
    EXPECT_FALSE(WriteFileAtomic(path("folder"), "x", error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_FALSE(WriteFileAtomic(path("missing/a.txt"), "x", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// 1 << 20 bytes is far past the 4096-byte cap, so the write fails partway. active() must hold, or
// the write would succeed and prove nothing. The block ends the cap before the file is read back.
TEST_F(AtomicWriteTest, ADiskThatFillsUpMidWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path("story.vpz"), "the old story", error));
    bool written = true;
    {
        const storvane::testing::FileSizeLimit diskFull(4096);
        ASSERT_TRUE(diskFull.active());
        written = WriteFileAtomic(path("story.vpz"), std::string(1 << 20, 'x'), error);
    }

    EXPECT_FALSE(written);
    EXPECT_NE(error.find("story.vpz"), std::string::npos) << error;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(path("story.vpz"), data, error));
    EXPECT_EQ(data, "the old story");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
}

/** The names in the folder, hidden ones included, in order. */
std::vector<std::string> namesIn(const std::string &folder)
{
    // The names are sorted so they can be compared with a sorted list, whatever order the
    // directory gives.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The second write is eight bytes, "....body". writeAt(0) then overwrites its first four with
// "head", so the committed text is "headbody end". The 0640 mode set on the old file must carry
// over to the new one.
TEST_F(AtomicWriteTest, AStreamedFileAppearsWholeOnCommitWithTheOldFilesPermissions)
{
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path("a.wav"), "old", error));
    ASSERT_EQ(::chmod(path("a.wav").c_str(), 0640), 0);

    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path("a.wav"), error)) << error;
    ASSERT_TRUE(writer.write("....body", 8, error)) << error;
    ASSERT_TRUE(writer.write(" end", 4, error)) << error;
    ASSERT_TRUE(writer.writeAt(0, "head", 4, error)) << error;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(path("a.wav"), data, error));
    EXPECT_EQ(data, "old") << "nothing shows before the commit";

    ASSERT_TRUE(writer.commit(error)) << error;
    ASSERT_TRUE(ReadWholeFile(path("a.wav"), data, error));
    EXPECT_EQ(data, "headbody end");
    struct stat status;
    ASSERT_EQ(::stat(path("a.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(m_dir.path()), std::vector<std::string> { "a.wav" });
}

/** The id of a process that has ended. */
pid_t endedProcess()
{
    // The child exits at once and waitpid reaps it. Its id then names a process that is no longer
    // running.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

/**
 * A writer killed outright leaves its temporary file; the next writer of
 * the same file removes it, and no other: not one whose writer still runs
 * (its process alive, or its lock held), not one of another file, not one
 * that is not this program's.
 */
TEST_F(AtomicWriteTest, TheTemporaryFilesOfEndedWritersOfTheSameFileAreRemoved_NoOthers)
{
    // Only names of the exact form ".a.wav.storvane-<ended pid>-<six characters>" are removed. The
    // running process's own pid, the locked file, another target's name, a five-character tail, a
    // missing dash, a missing storvane part and a missing leading dot all keep a file.
    const std::string ended = std::to_string(endedProcess());
    const std::string alive = std::to_string(::getpid());
    struct Row
    {
        std::string name;
        bool removed;
    };
    const Row rows[] = {
        { ".a.wav.storvane-" + ended + "-Ab12Cd", true },
        { ".a.wav.storvane-" + ended + "-Zz99yY", true },
        { ".a.wav.storvane-" + alive + "-Ab12Cd", false },
        { ".a.wav.storvane-" + ended + "-Lock3d", false }, // locked below
        { ".b.wav.storvane-" + ended + "-Ab12Cd", false },
        { ".a.wav.storvane-" + ended + "-Ab12C", false },
        { ".a.wav.storvane-" + ended + "Ab12Cd", false },
        { ".a.wav.Ab12Cd", false },
        { "a.wav.storvane-" + ended + "-Ab12Cd", false },
    };
    // "a.wav" is listed because the write below creates it. The list is sorted to match namesIn.
    std::vector<std::string> kept { "a.wav" };
    for (const Row &row : rows) {
        std::ofstream(path(row.name)) << "left";
        if (!row.removed)
            kept.push_back(row.name);
    }
    std::sort(kept.begin(), kept.end());
    // The exclusive lock is held across the write and released only after it, so the writer sees
    // that file as still in use.
    const int locked = ::open(path(rows[3].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);

    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path("a.wav"), "new", error)) << error;
    ::close(locked);
    EXPECT_EQ(namesIn(m_dir.path()), kept);
}

// There are three ways to finish without a commit. The writer is destroyed uncommitted, or
// abandon() is called, or a write fails and commit() is then refused. Each must leave "old" in
// place and no temporary file.
TEST_F(AtomicWriteTest, AnAbandonedOrFailedStreamedFileKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    struct Row
    {
        const char *what;
        std::function<void(AtomicFileWriter &)> end;
    };
    const Row rows[] = {
        { "dropped without commit", [](AtomicFileWriter &) {} },
        { "abandoned", [](AtomicFileWriter &writer) { writer.abandon(); } },
        { "disk full",
            [](AtomicFileWriter &writer) {
                std::string error;
                {
                    const storvane::testing::FileSizeLimit diskFull(4096);
                    ASSERT_TRUE(diskFull.active());
                    const std::string big(1 << 20, 'x');
                    // Under the 4096-byte cap the 1 MiB write fails, and the error must name
                    // a.wav. The commit that follows must fail as well.
                    EXPECT_FALSE(writer.write(big.data(), big.size(), error));
                }
                EXPECT_NE(error.find("a.wav"), std::string::npos) << error;
                EXPECT_FALSE(writer.commit(error));
            } },
    };
    for (const Row &row : rows) {
        std::string error;
        // Each row starts again from a file that holds "old".
        ASSERT_TRUE(WriteFileAtomic(path("a.wav"), "old", error));
        {
            AtomicFileWriter writer;
            ASSERT_TRUE(writer.open(path("a.wav"), error)) << error;
            ASSERT_TRUE(writer.write("new", 3, error)) << error;
            // The two entries are a.wav and the writer's temporary file, which exists as soon as
            // data is written.
            EXPECT_EQ(namesIn(m_dir.path()).size(), 2u) << row.what << ": the temporary file";
            // The row's ending runs inside the block, so the writer's destructor has also run
            // before the checks below.
            row.end(writer);
        }
        std::string data;
        ASSERT_TRUE(ReadWholeFile(path("a.wav"), data, error));
        EXPECT_EQ(data, "old") << row.what;
        EXPECT_EQ(namesIn(m_dir.path()), std::vector<std::string> { "a.wav" }) << row.what;
    }
}

} // namespace
