#include "common/files.h"
#include "common/waiting.h"
#include "filesizelimit.h"
#include "sim/simclock.h"
#include "tempdir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
    for (const Row row : { Row { 200, 200 }, Row { -200, 200 }, Row { 0, 0 }, Row { 1, 1 } }) {
        SimClock clock;
        int fired = 0;
        clock.schedule(50, [&] { ++fired; });
        WaitMs(clock, row.ms);
        EXPECT_EQ(clock.tickMs(), row.elapsed) << row.ms;
        EXPECT_EQ(fired, row.elapsed >= 50 ? 1 : 0) << row.ms;
    }
}

TEST(WaitMs, ZeroDispatchesNothing)
{
    SimClock clock;
    int fired = 0;
    clock.schedule(0, [&] { ++fired; });
    WaitMs(clock, 0);
    EXPECT_EQ(fired, 0);
}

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

class TempFolder : public ::testing::Test
{
protected:
    std::string path(const std::string &name) const { return m_dir.file(name); }
    storvane::testing::TempDir m_dir;
};

using OpenReadFileTest = TempFolder;

TEST_F(OpenReadFileTest, MissingFileOrFolderFailsAtOnce)
{
    SimClock clock;
    FileHandle file;
    EXPECT_FALSE(OpenReadFile(clock, path("missing.txt"), 'R', file));
    EXPECT_FALSE(OpenReadFile(clock, path("no/such/folder.txt"), 'R', file));
    EXPECT_EQ(clock.tickMs(), 0);
}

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
    EXPECT_EQ(clock.tickMs(), 50 * 200);
}

using AtomicWriteTest = TempFolder;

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
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path("a.txt"), "old", error));
    std::filesystem::create_directory(path("folder"));
    EXPECT_FALSE(WriteFileAtomic(path("folder"), "x", error));
    EXPECT_NE(error.find("folder"), std::string::npos);
    EXPECT_FALSE(WriteFileAtomic(path("missing/a.txt"), "x", error));
    EXPECT_FALSE(error.empty());
    std::string data;
    ASSERT_TRUE(ReadWholeFile(path("a.txt"), data, error));
    EXPECT_EQ(data, "old");
}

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

} // namespace
