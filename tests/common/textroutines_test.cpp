/*
 * Tests the text routines that scripts rely on: splitting paths into folder, file name and
 * extension, parsing integers in decimal and hexadecimal, case-insensitive replacement, cutting
 * text at "&&" separators, and a one-based substring. Most cases sit in row tables or
 * parameterised cases, and each row holds an input together with every expected result.
 */
#include "casename.h"
#include "common/textroutines.h"

#include <gtest/gtest.h>

using namespace storvane;

namespace {

// Expected results of FolderOf, FileNameOf, ExtensionOf and StripExtension for one path.
struct PathCase
{
    const char *path;
    const char *folder;
    const char *name;
    const char *extension;
    const char *stripped;
};

class PathRoutines : public testing::TestWithParam<PathCase>
{
};

TEST_P(PathRoutines, SplitPathsAsTheScriptsExpect)
{
    const PathCase &c = GetParam();
    EXPECT_EQ(FolderOf(c.path), c.folder);
    EXPECT_EQ(FileNameOf(c.path), c.name);
    EXPECT_EQ(ExtensionOf(c.path), c.extension);
    EXPECT_EQ(StripExtension(c.path), c.stripped);
}

// The expected values include quirks: a path with no separator is its own folder, and a name with
// no dot strips to "", while in "C:\\my.dir\\name" the last dot lies in the folder, so stripping
// cuts there.
INSTANTIATE_TEST_SUITE_P(Paths, PathRoutines,
    testing::Values(
        PathCase { "C:\\dir\\file.txt", "C:\\dir\\", "file.txt", "txt", "C:\\dir\\file" },
        PathCase { "file.txt", "file.txt", "file.txt", "txt", "file" },
        PathCase { "\\abc", "\\a", "abc", "", "" },
        PathCase { "a/b\\c.wav", "a/", "c.wav", "wav", "a/b\\c" },
        PathCase { "song.MID", "song.MID", "song.MID", "MID", "song" },
        PathCase { "C:\\my.dir\\name", "C:\\my.dir\\", "name", "", "C:\\my" },
        PathCase { "/home/u/story.vpz", "/home/u/", "story.vpz", "vpz", "/home/u/story" },
        PathCase { "noext", "noext", "noext", "", "" }),
    [](const auto &info) { return testnames::CaseName(info.index, info.param.path); });

TEST(PathRoutines, FileNameKeepsAtMost255Characters)
{
    const std::string longName(300, 'n');
    // The 255-character cap applies only to a name taken after a separator.
    EXPECT_EQ(FileNameOf("dir/" + longName), std::string(255, 'n'));
    EXPECT_EQ(FileNameOf(longName), longName); // no separator: nothing is cut
}

TEST(PathRoutines, AddBackslashAppendsOneSeparator)
{
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(AddBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(AddBackslash("/tmp/"), "/tmp/");
    EXPECT_EQ(AddBackslash("C:\\x\\"), "C:\\x\\");
}

TEST(IntegerText, AcceptsWhatTheConversionAccepts)
{
    struct Row
    {
        const char *text;
        bool integer;
        int32_t value;
    };
    // Leading spaces are accepted and trailing ones are not; "$", "0x" and "x" mark hexadecimal;
    // "$FFFFFFFF" fits 32 bits and wraps to -1, while "0x1FFFFFFFF" and "2147483648" are out of
    // range.
    const Row rows[] = {
        { "", false, 0 },
        { "12", true, 12 },
        { " -7", true, -7 },
        { "12 ", false, 0 },
        { "+5", true, 5 },
        { "$1F", true, 31 },
        { "0x10", true, 16 },
        { "x10", true, 16 },
        { "2147483647", true, 2147483647 },
        { "2147483648", false, 0 },
        { "-2147483648", true, INT32_MIN },
        { "abc", false, 0 },
        { "1.5", false, 0 },
        { "-", false, 0 },
        { " ", false, 0 },
        { "$", false, 0 },
        { "$FFFFFFFF", true, -1 },
        { "0x1FFFFFFFF", false, 0 },
    };
    for (const Row &row : rows) {
        int32_t value = 0;
        EXPECT_EQ(ParseInteger(row.text, value), row.integer) << row.text;
        if (row.integer) {
            EXPECT_EQ(value, row.value) << row.text;
        }
        // IsInteger must agree with ParseInteger on every row.
        EXPECT_EQ(IsInteger(row.text), row.integer) << row.text;
    }
    // IntegerOr gives the fallback when parsing fails.
    EXPECT_EQ(IntegerOr("x", 5000), 5000);
    EXPECT_EQ(IntegerOr("2000", 5000), 2000);
}

TEST(ReplaceText, IgnoresCaseAndNeverReplacesItsOwnReplacement)
{
    struct Row
    {
        const char *source, *pattern, *replacement;
        bool all;
        const char *result;
    };
    // "aaa" to "aaaaaa" shows that the scan continues after each inserted replacement instead of
    // matching inside it, and an empty pattern leaves the source unchanged.
    const Row rows[] = {
        { "Hello HELLO", "hello", "hi", true, "hi hi" },
        { "Hello HELLO", "hello", "hi", false, "hi HELLO" },
        { "aaa", "a", "aa", true, "aaaaaa" },
        { "~~~~~x", "x", "y", false, "y~~~~~" },
        { "~~~~~x", "x", "y", true, "yy" },
        { "abc", "", "z", true, "abc" },
        { "a~b", "~", "-", true, "a-b" }, // a pattern of tildes ends
        { "ab", "b", "~~~~~", true, "a~~~~~" }, // so does a replacement of tildes
        { "Wait...", "...", "\\pau=500\\", true, "Wait\\pau=500\\" },
    };
    for (const Row &row : rows)
        EXPECT_EQ(ReplaceText(row.source, row.pattern, row.replacement, row.all), row.result)
            << row.source << " / " << row.pattern;
}

TEST(ReplaceText, KeepsAtMost50000CharactersBehindAMatch)
{
    const std::string source = "x" + std::string(60000, 'a');
    // The source is 60001 characters with the match at the start, so the result is the
    // one-character replacement plus 50000 kept characters.
    const std::string result = ReplaceText(source, "x", "y", false);
    EXPECT_EQ(result.size(), 1u + 50000u);
}

TEST(ReplaceText, LeavesNonAsciiBytesAlone)
{
    EXPECT_EQ(ReplaceText("Caf\xC3\xA9 vello", "VELLO", "V", true), "Caf\xC3\xA9 V");
}

TEST(NextToken, CutsAtEachSeparatorAndRepeatsTheLastPiece)
{
    std::string text = "a&&b&&c";
    EXPECT_EQ(NextToken(text), "a");
    EXPECT_EQ(NextToken(text), "b");
    EXPECT_EQ(NextToken(text), "c");
    EXPECT_EQ(NextToken(text), "c");
    // Empty pieces between adjacent separators come back as "", and once the last piece is reached
    // each further call returns it again.
    std::string empty = "&&&&120";
    EXPECT_EQ(NextToken(empty), "");
    EXPECT_EQ(NextToken(empty), "");
    EXPECT_EQ(NextToken(empty), "120");
}

TEST(Copy, CountsFromOneAndClampsTheStart)
{
    // Positions count from one; a start of 0 is clamped to 1, and a start past the end or a count
    // of 0 gives "".
    EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
    EXPECT_EQ(Copy("abcdef", 3, 100), "cdef");
    EXPECT_EQ(Copy("abcdef", 7, 1), "");
    EXPECT_EQ(Copy("abcdef", 2, 0), "");
}

} // namespace
