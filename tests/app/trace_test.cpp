/*
 * Runs stories through RunTrace and checks what it writes: a JSON line per call on the output
 * stream, warnings on the error stream, and an exit status. Each test gives RunTrace a Paths value
 * whose appDir is a fresh temporary folder and, where characters are needed, the characters folder
 * in the test data. The stories under the data folder are compared with reference files beside
 * them, with the data folder's path replaced so the references do not depend on where the tests
 * run. Other tests check a missing story, a long wait, the reader's pass limit, and how a bare
 * story name finds its sound and music.
 */
#include "app/trace.h"
#include "common/files.h"
#include "tempdir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace storvane;
using namespace storvane::testing;

namespace {

// The trailing slash lets every data path below be built by plain appending.
const std::string kData = std::string(STORVANE_TEST_DATA) + "/trace/";

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again: "a" to "aa" in "aa" gives "aaaa".
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

/**
 * Each story in tests/data/trace/story/ is read through --trace; its calls
 * must match NAME.expected.jsonl beside it. Run with
 * STORVANE_REGENERATE_TRACES=1 to rewrite the references after a deliberate change.
 */
TEST(Trace, StoriesGiveTheirExpectedCalls)
{
    int stories = 0;
    for (const auto &entry : std::filesystem::directory_iterator(kData + "story")) {
        // Only .vpz files are stories; the reference files and anything else in the folder are
        // skipped.
        if (entry.path().extension() != ".vpz")
            continue;
        ++stories;
        // A fresh settings folder for each story keeps one story's saved state from reaching the
        // next.
        TempDir settings;
        Paths paths;
        paths.appDir = settings.path();
        paths.charactersDir = kData + "characters/";
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunTrace(entry.path().string(), paths, out, err), 0) << err.str();
        const std::string trace = replaceAll(out.str(), kData, "$DATA/");

        const std::string expectedPath = kData + entry.path().stem().string() + ".expected.jsonl";
        // With the variable set the reference is rewritten and no comparison is made, so the test
        // passes whatever the trace holds.
        if (std::getenv("STORVANE_REGENERATE_TRACES")) {
            std::string error;
            ASSERT_TRUE(WriteFileAtomic(expectedPath, trace, error)) << error;
            continue;
        }
        std::string expected;
        std::string error;
        ASSERT_TRUE(ReadWholeFile(expectedPath, expected, error)) << error;
        EXPECT_EQ(trace, expected) << entry.path();
    }
    // Guards against an empty or misplaced story folder making the test pass with nothing checked.
    EXPECT_GT(stories, 0);
}

TEST(Trace, AMissingStoryIsReportedWithExitStatusTwo)
{
    TempDir settings;
    Paths paths;
    paths.appDir = settings.path();
    std::ostringstream out;
    std::ostringstream err;
    // A missing file gives status 2, the error names the file, and nothing reaches the output
    // stream.
    EXPECT_EQ(RunTrace(settings.path() + "missing.vpz", paths, out, err), 2);
    EXPECT_NE(err.str().find("missing.vpz"), std::string::npos);
    EXPECT_EQ(out.str(), "");
    // The same streams are reused: only the status is checked for the folder.
    EXPECT_EQ(RunTrace(settings.path(), paths, out, err), 2); // a folder is no story
}

TEST(Trace, ALongWaitTakesNoRealTime)
{
    TempDir dir;
    dir.write("wait.vpz", "Speak first. \r\n%%90000\r\n&&wait\r\n");
    Paths paths;
    paths.appDir = dir.path();
    std::ostringstream out;
    std::ostringstream err;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTrace(dir.file("wait.vpz"), paths, out, err), 0);
    // Virtual time only: this is no timing test, just a guard against a real sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The run must still reach its end, which the trace shows as a hide call.
    EXPECT_NE(out.str().find("\"op\":\"hide\""), std::string::npos);
}

/** The text of the field name in the first trace line of op that has it; empty when none does. */
std::string field(const std::string &trace, const std::string &op, const std::string &name)
{
    // Reads the trace line by line and stops at the first match.
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("\"" + name + "\":\"");
        // A line counts only when it has both the op and the named field.
        if (line.find("\"op\":\"" + op + "\"") == std::string::npos || at == std::string::npos)
            continue;
        // Skips the quote, the name and the three characters ":" before the value: for "url" that
        // is 3 + 4 = 7 characters. The value ends at the next quote.
        const size_t start = at + name.size() + 4;
        return line.substr(start, line.find('"', start) - start);
    }
    return {};
}

/** A story longer than the reader's limit of sentence passes: stderr names the line it ends at. */
TEST(Trace, TheLineWhereTheReadLimitEndsTheReadingIsToldOnStderr)
{
    TempDir dir;
    // The first "Hi." takes two sentence passes, the others three: line 3335 is not read.
    std::string story;
    for (int i = 0; i < 3334; ++i)
        story += "Hi.\r\n";
    dir.write("story.vpz", story + "Bye.\r\n");
    Paths paths;
    paths.appDir = dir.path();
    paths.charactersDir = kData + "characters/";
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunTrace(dir.file("story.vpz"), paths, out, err), 0) << err.str();
    // The warning has the form path:line:column and is the only thing written to the error stream.
    EXPECT_EQ(err.str(),
        "storvane: " + dir.file("story.vpz")
            + ":3335:1: warning: the reader has made 10000 sentence passes here: from this line "
              "on only \"$$\" lines are read\n");
    EXPECT_NE(out.str().find("Hi."), std::string::npos);
    EXPECT_EQ(out.str().find("Bye."), std::string::npos) << "the reader ends where it is told";
}

TEST(Trace, ABareStoryNameRunInTheStorysFolderFindsTheSoundAndMusicBesideIt)
{
    TempDir dir;
    // Sound and music sit beside the story, while appDir is a separate subfolder, so they can only
    // be found beside the story.
    std::filesystem::copy_file(kData + "story/bell.wav", dir.file("bell.wav"));
    std::filesystem::copy_file(kData + "story/tune.mid", dir.file("tune.mid"));
    dir.write("story.vpz", "&&SFXbell.wav\r\n&&SFXtune.mid\r\n");
    Paths paths;
    paths.appDir = dir.path() + "app/";
    std::filesystem::create_directories(paths.appDir);
    paths.charactersDir = kData + "characters/";
    std::ostringstream out;
    std::ostringstream err;
    {
        // The run happens inside this block while InFolder is alive, with the story named bare,
        // not by full path.
        const InFolder storyFolder(dir.path());
        ASSERT_EQ(RunTrace("story.vpz", paths, out, err), 0) << err.str();
    }
    const std::string sound = field(out.str(), "speak", "url");
    const std::string music = field(out.str(), "media", "file");
    // equivalent() compares the files themselves, so a differently spelt path to the same file
    // passes; the error code keeps a missing file from throwing.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::equivalent(sound, dir.file("bell.wav"), ec)) << out.str();
    EXPECT_TRUE(std::filesystem::equivalent(music, dir.file("tune.mid"), ec)) << out.str();
}

} // namespace
