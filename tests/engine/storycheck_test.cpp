/*
 * Tests the story checker, which reads story lines the way the reader does and reports problems
 * with a line, a column, a severity, a topic and a message. CheckWorld builds a temporary folder
 * with character files, a story folder and an app folder, plus a setup whose callbacks answer
 * which animations, voices and sizes exist. The table of stories runs CheckStory once per row and
 * compares the problems written as "LINE:COLUMN severity message". Other tests drive StoryChecker
 * directly, whose setLines, replaceLines and continueCheck re-check only what an edit can reach
 * and must give what a fresh full check gives. The last test covers CompletionAt.
 */
#include "casename.h"
#include "engine/scriptsyntax.h"
#include "engine/storycheck.h"
#include "soundfixtures.h"
#include "tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

using namespace storvane;
using namespace storvane::testing;
using ::testing::ElementsAreArray;

namespace {

/** A machine with two characters, two voices and the sound files of one story folder. */
class CheckWorld
{
public:
    // Broken.vpc exists on disk but animationsOf gives no answer for it; Tune.MID is in capitals
    // while stories write "tune.mid"; chime.wav lies only in the app folder, so stories can test
    // case-blind lookup and the fallback to the program's folder.
    CheckWorld()
    {
        dir.write("characters/Merlin.vpc", "-");
        dir.write("characters/Genie.vpc", "-");
        dir.write("characters/Broken.vpc", "-");
        dir.write("story/bell.wav", "-");
        dir.write("story/Tune.MID", kTinySong);
        dir.write("app/chime.wav", "-");
    }

    StoryCheckSetup setup() const
    {
        StoryCheckSetup setup;
        setup.paths.appDir = dir.path() + "app/";
        setup.paths.charactersDir = dir.path() + "characters/";
        setup.storyFolder = dir.path() + "story";
        setup.startCharacter = dir.path() + "characters/Merlin.vpc";
        // The animation lists differ per character, so a character change shows up as different
        // errors: Merlin has Wave, Greet and Hide, Genie has Blink and Fly.
        setup.animationsOf
            = [](const std::string &file) -> std::optional<std::vector<std::string>> {
            if (file.find("Merlin") != std::string::npos)
                return std::vector<std::string> { "Wave", "Greet", "Hide" };
            if (file.find("Genie") != std::string::npos)
                return std::vector<std::string> { "Blink", "Fly" };
            return std::nullopt; // a file that does not load: nothing can be told
        };
        // Only the voice id "good-voice" counts as installed; every other voice gives an error.
        setup.voiceInstalled = [](const std::string &id) { return id == "good-voice"; };
        // Only Merlin has a known size, 128 x 128, which the off-screen warnings quote.
        setup.sizeOf = [](const std::string &file) -> std::optional<std::pair<int, int>> {
            if (file.find("Merlin") != std::string::npos)
                return std::make_pair(128, 128);
            return std::nullopt;
        };
        // The off-screen warnings measure moves against this size, as in "on a 1024 x 768 screen".
        setup.screenWidth = 1024;
        setup.screenHeight = 768;
        return setup;
    }

    TempDir dir;
};

// Splits on line feeds with getline, so a final line feed adds no empty last line: "a\nb\n" gives
// two lines.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/** "LINE:COLUMN error|warning message" */
std::string describe(const StoryProblem &problem)
{
    return std::to_string(problem.line) + ":" + std::to_string(problem.column) + " "
        + (problem.severity == ProblemSeverity::Error ? "error " : "warning ") + problem.message;
}

std::vector<std::string> describeAll(const std::vector<StoryProblem> &problems)
{
    std::vector<std::string> out;
    for (const StoryProblem &problem : problems)
        out.push_back(describe(problem));
    return out;
}

// One table row: the test name, the story text and the problems expected, in the order the checker
// reports them.
struct Story
{
    const char *name;
    std::string text;
    std::vector<std::string> expected;
};

// Columns count from 1 and point at the word a problem is about: in "Hello &&dance now." the "&&"
// fills columns 7 and 8 and "dance" starts at 9. "$$CCGenie" with nothing after the name takes the
// name as the missing voice, hence the error about voice "Genie". For the moves, bottom right puts
// the 128 x 128 character at 1024 - 128 = 896, 768 - 128 = 640; a delta of 0, 20 takes it to 896,
// 660, whose lower edge 788 lies past 768.
const Story kStories[] = {
    { "CleanStoryHasNoProblems",
        "Hello there &&wave how are you.\n"
        "$$CCGenie&&good-voice&&100&&150&&10\n"
        "Now &&BLINK again &&random and &&sfxbell.wav &&sfxchime.wav &&sfxtune.mid=volume=50\n"
        "&&movetotopleft &&appearcenter &&movetodelta5&&-5 &&wait &&hidefast &&fly\n"
        "Say \\pit=200\\ high \\map=\"a\"=\"b\"\\ and \\emp\\ done.\n"
        "%%2000\n"
        "^^ &&nothing here \\open\n"
        "$$preload http://example.org/agents/\n"
        "@@Look&&wwwhttps://example.org/\n"
        "@@Just talk\n",
        {} },
    { "AnimationTheCharacterLacks", "Hello &&dance now.\n&&Greet &&GREET now.\n",
        { "1:9 error Merlin has no animation \"dance\"" } },
    { "CharacterChangeSwitchesTheAnimations",
        "$$CCGenie&&good-voice\nHi &&wave &&blink now.\n$$CCMerlin&&good-voice\n&&wave &&blink\n",
        { "2:6 error Genie has no animation \"wave\"",
            "4:10 error Merlin has no animation \"blink\"" } },
    { "MissingCharacterChangesNothing",
        "$$CCNobody&&good-voice\nHi &&wave now.\n$$CC\n$$CC../Genie&&good-voice\n",
        { "1:5 error no character \"Nobody\" in the characters folders: the line changes nothing",
            "3:1 error \"$$CC\" names no character: the line changes nothing",
            "4:5 error no character \"../Genie\" in the characters folders: the line changes "
            "nothing" } },
    { "CharacterThatCannotBeReadIsNotGuessed", "$$CCBroken&&good-voice\nHi &&anything.\n", {} },
    { "VoicesAndNumbersOfACharacterChange",
        "$$CCGenie&&bad-voice&&100&&150&&10\n"
        "$$CCGenie&&good-voice&&500&&20&&x\n"
        "$$CCGenie\n"
        "$$CCGenie&&&&120\n",
        { "1:12 error voice \"bad-voice\" is not installed",
            "2:24 warning pitch 500 is outside 1 to 400",
            "2:29 warning speed 20 is outside 50 to 230",
            "2:33 warning size \"x\" is not a whole number: it is ignored",
            "3:5 error voice \"Genie\" is not installed (the last argument given stands for the "
            "missing ones)",
            "4:14 warning size 120 is outside 0 to 20 (the last argument given stands for the "
            "missing ones)" } },
    { "SoundAndMusicFiles",
        "Ring &&sfxBELL.WAV now.\n"
        "&&sfxnone.wav\n"
        "&&sfxgone.mid\n"
        "&&sfx=volume=abc\n"
        "&&sfx=volume=150 &&sfxtune.mid=volume=0\n",
        { "2:6 error sound file \"none.wav\" is not in the story's folder nor the program's folder",
            "3:6 error music file \"gone.mid\" is not in the story's folder nor the program's "
            "folder",
            "4:14 warning the volume \"abc\" is not a number: the volume is not set",
            "5:14 warning the volume 150 is outside 0 to 100" } },
    { "WebPagesAndPreloadAddresses",
        "@@Look&&wwwftp://example.org/\n@@Look&&wwwjavascript:alert(1)\n$$preload file:///etc/\n",
        { "1:9 error the web page \"ftp://example.org/\" will not be opened: only http and https "
          "addresses are",
            "2:9 error the web page \"javascript:alert(1)\" will not be opened: only http and "
            "https addresses are",
            "3:11 error the preload address \"file:///etc/\" is not an http or https address" } },
    { "MarkersTheReaderDoesNotRun",
        "$$cc Genie\n  $$CCGenie\nPrice $$5 &&wave\n&&wave then $$ &&wave\n",
        { "1:1 warning \"$$cc\" is ignored: a character change is written \"$$CC\" in capitals",
            "2:3 warning \"$$\" is spoken as text: a marker must stand at the start of the line",
            "3:11 warning this \"&&\" stands after \"$$\": it is spoken as text, not run",
            "4:16 warning this \"&&\" stands after \"$$\": it is spoken as text, not run" } },
    { "SpeechTags",
        "Say \\pit\\ hi.\nSay \\spd=2000\\ hi.\nSay \\foo\\ hi.\nSay &&wave \\emp hi.\n",
        { "1:5 warning the speech tag \"\\pit\\\" has no number: it is ignored",
            "2:5 warning the speech tag \"\\spd=2000\\\" is outside 20 to 600: the voice holds it "
            "to that",
            "3:5 warning unknown speech tag \"\\foo\\\": it is dropped",
            "4:12 warning this speech tag is not closed with \"\\\": the rest of the line is not "
            "spoken" } },
    { "WaitsAndEmptyCommandsAndPlaces", "%%abc\n%%\nrock && roll.\n&&movetonowhere\n",
        { "1:3 warning \"abc\" is not a number: the line waits at most 5 seconds",
            "2:3 warning no time: the line waits at most 5 seconds",
            "3:6 warning \"&&\" without a command word: it is taken out and nothing is done",
            "4:9 warning \"nowhere\" is no place: the character moves to the centre" } },
    { "MovesThatLeaveTheScreen",
        "&&movetodelta10&&10\n"
        "&&movetotopleft &&movetodelta-5&&0\n"
        "&&appearbottomright &&movetodelta0&&20\n"
        "&&movetocenter &&fly &&movetodelta-2000&&0\n"
        "&&movetotopleft\n"
        "$$CCMerlin&&good-voice\n"
        "&&movetodelta-5&&0\n",
        { "2:19 warning this move takes the character off the screen: to -5, 0 on a 1024 x 768 "
          "screen, 128 x 128 at its own size",
            "3:23 warning this move takes the character off the screen: to 896, 660 on a 1024 x "
            "768 screen, 128 x 128 at its own size" } },
    { "AnEndMarkStopsTheReadingWhereItStands",
        "Hi &&wave now.\n"
        "Bye\x1A &&dance &&sfxnone.wav\n"
        "&&dance\n"
        "$$CCNobody\n",
        { "2:4 warning the reading stops here: a Ctrl+Z character (byte 26) ends the story for "
          "the reader, and nothing after it is read" } },
    { "AnEndMarkAfterTheProblemsOfItsLine", "&&dance\x1A\n",
        { "1:3 error Merlin has no animation \"dance\"",
            "1:8 warning the reading stops here: a Ctrl+Z character (byte 26) ends the story for "
            "the reader, and nothing after it is read" } },
    { "TextTheReaderDoesNotKeep", "A. " + std::string(25000, 'x') + "\n",
        { "1:20003 warning this text is longer than the reader keeps after a sentence: 5002 "
          "characters will not be spoken" } },
};

class StoryCheckTable : public ::testing::TestWithParam<Story>
{
};

TEST_P(StoryCheckTable, FindsTheExpectedProblems)
{
    CheckWorld world;
    const Story &story = GetParam();
    // The problems are turned into strings so that a mismatch prints readable lines rather than
    // structs.
    EXPECT_THAT(describeAll(CheckStory(linesOf(story.text), world.setup())),
        ElementsAreArray(story.expected));
}

// The lambda names each instance after the row's name field, so a failing story is reported by
// name.
INSTANTIATE_TEST_SUITE_P(Stories, StoryCheckTable, ::testing::ValuesIn(kStories),
    [](const ::testing::TestParamInfo<Story> &info) { return std::string(info.param.name); });

TEST(StoryCheck, TheReadLimitStopsTheTextButNotTheMarkers)
{
    CheckWorld world;
    // The first "Hi." line takes two sentence passes, the others three (the line end left
    // over is one more); after 10000 only "$$" lines are read.
    std::vector<std::string> lines(3334, "Hi.");
    lines.push_back("Bye &&dance now.");
    StoryChecker checker(world.setup());
    checker.setLines(lines);
    EXPECT_THAT(describeAll(checker.problems()),
        ElementsAreArray({ "3335:1 warning the reader has made 10000 sentence passes here: from "
                           "this line on only \"$$\" lines are read",
            "3335:7 error Merlin has no animation \"dance\"" }));
    EXPECT_EQ(checker.warningCount(), 1u);
    EXPECT_EQ(checker.errorCount(), 1u);
    // With the first line removed, the new first line takes 2 passes and the rest 3 × 3332, which
    // is 9998 in all, under the limit; the warning goes and the animation error stays.
    checker.replaceLines(0, 1, {});
    EXPECT_EQ(checker.warningCount(), 0u) << "one line fewer: the limit is not reached";
    EXPECT_EQ(checker.problems().size(), 1u);
}

TEST(StoryCheck, TheReadLimitIsNotToldPastAnEndMark)
{
    CheckWorld world;
    std::vector<std::string> lines(3334, "Hi.");
    lines.push_back("Bye.");
    lines[3333] = "Hi.\x1A";
    StoryChecker checker(world.setup());
    checker.setLines(lines);
    ASSERT_EQ(checker.problems().size(), 1u);
    EXPECT_EQ(checker.problems()[0].line, 3334u);
    EXPECT_EQ(checker.problems()[0].topic, ProblemTopic::ReadingEnd);
    checker.replaceLines(3333, 1, { "Hi." });
    ASSERT_EQ(checker.problems().size(), 1u) << "without the mark the limit is reached";
    EXPECT_EQ(checker.problems()[0].line, 3335u);
    EXPECT_EQ(checker.problems()[0].topic, ProblemTopic::ReadingEnd);
}

TEST(StoryCheck, SaysWhatIsWrongWithSoundFilesThatCannotBePlayed)
{
    CheckWorld world;
    MakeUnplayableSounds(world.dir.path() + "story");
    world.dir.write("story/empty.wav", "");
    world.dir.write("story/sub/song.mid", kTinySong);
    world.dir.write("secret.wav", "RIFF");
    // A folder and a dangling link get .wav names, and secret.wav sits above the story folder, so
    // each row meets one way a named file can fail to be played.
    std::filesystem::create_directories(world.dir.path() + "story/folder.wav");
    std::filesystem::create_symlink(world.dir.path() + "gone", world.dir.path() + "story/link.wav");
    struct Row
    {
        const char *command;
        const char *problem; // "" when the file is played
    };
    // A path with ".." is judged by where it ends up: "sub/../sub/song.mid" stays in the story
    // folder and is played, while "../secret.wav" leaves both folders and is refused.
    const Row rows[] = {
        { "&&sfxpipe.wav",
            "sound file \"pipe.wav\" is a named pipe, not a file: it is not played" },
        { "&&sfxdevice.wav",
            "sound file \"device.wav\" is a device, not a file: it is not played" },
        { "&&sfxhuge.wav", "sound file \"huge.wav\" is too large (over 256 MB): it is not played" },
        { "&&sfxempty.wav", "sound file \"empty.wav\" is empty: it is not played" },
        { "&&sfxlink.wav", "sound file \"link.wav\" is a link to nothing: it is not played" },
        { "&&sfxfolder.wav", "sound file \"folder.wav\" is a folder, not a sound file" },
        { "&&sfxgarbage.mid",
            "music file \"garbage.mid\" is not a MIDI file (it does not begin with \"MThd\"): "
            "it is not played" },
        { "&&sfxcut.mid=volume=50",
            "music file \"cut.mid\" is a damaged MIDI file (it ends before its tracks do): it is "
            "not played" },
        { "&&sfx../secret.wav",
            "sound file \"../secret.wav\" lies outside the story's folder and the program's "
            "folder: it is not played" },
        { "&&sfx../../etc/none.wav",
            "sound file \"../../etc/none.wav\" lies outside the story's folder and the program's "
            "folder: it is not played" },
        { "&&sfxsub/../sub/song.mid", "" },
        { "&&sfx../app/chime.wav", "" }, // out of the story's folder into the program's
    };
    // Each command is checked alone as a one-line story; rows with an empty problem expect no
    // problem at all.
    for (const Row &row : rows) {
        const std::vector<StoryProblem> problems = CheckStory({ row.command }, world.setup());
        if (!*row.problem) {
            EXPECT_TRUE(problems.empty()) << row.command;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << row.command;
        EXPECT_EQ(problems[0].message, row.problem);
        EXPECT_EQ(problems[0].severity, ProblemSeverity::Error);
        EXPECT_EQ(problems[0].topic, ProblemTopic::SoundFile);
        // The file name starts after the five characters of "&&sfx", so every row's error points
        // at column 6.
        EXPECT_EQ(problems[0].column, 6u) << "under the file's name";
    }
}

TEST(StoryCheck, ACharacterFileTheReaderCannotUseChangesNothing)
{
    CheckWorld world;
    StoryCheckSetup setup = world.setup();
    // The callback returns an empty string for a usable file and a message otherwise; the checker
    // quotes the message, without its final period, inside its own error.
    setup.paths.checkCharacter = [](const std::string &path) -> std::string {
        return path.find("Broken") != std::string::npos
            ? "The character file " + path + " cannot be used: it is not a character."
            : "";
    };
    const std::string broken = world.dir.path() + "characters/Broken.vpc";
    // The reader keeps Merlin, who has no "blink".
    const std::vector<std::string> expected = {
        "1:5 error the character file of \"Broken\" cannot be used (The character file " + broken
            + " cannot be used: it is not a character): the line changes nothing",
        "2:6 error Merlin has no animation \"blink\"",
    };
    EXPECT_EQ(
        describeAll(CheckStory({ "$$CCBroken&&good-voice", "Hi &&blink now." }, setup)), expected);
}

TEST(StoryCheck, StoryFileLinesAreTheReadersLines)
{
    // A carriage return ends a line, a line feed after it belongs to the end, a lone line feed
    // stays in the line, and a story that is not UTF-8 is Windows-1252.
    // The end mark and what follows it stay, for the checker to tell where the reading stops.
    EXPECT_THAT(StoryLinesOf("one\r\ntwo\rthree\nstill three\r\n\x1A"
                             "after the end\r\nand more"),
        ElementsAreArray({ "one", "two", "three\nstill three",
            "\x1A"
            "after the end",
            "and more" }));
    EXPECT_THAT(StoryLinesOf("caf\xE9\r\n"), ElementsAreArray({ "caf\xC3\xA9" }));
    // UTF-16 after its byte-order mark, in either byte order; the mark is no text.
    EXPECT_THAT(StoryLinesOf(std::string("\xFF\xFE$\0$\0\xE9\0\r\0\n\0x\0", 14)),
        ElementsAreArray({ "$$\xC3\xA9", "x" }));
    EXPECT_THAT(StoryLinesOf(std::string("\xFE\xFF\0$\0$\0\xE9\0\r\0\n\0x", 14)),
        ElementsAreArray({ "$$\xC3\xA9", "x" }));
    EXPECT_TRUE(StoryLinesOf("").empty());
}

TEST(StoryCheck, AnEditReChecksOnlyWhatItCanChange)
{
    CheckWorld world;
    // Every line uses Merlin's wave, so errors can come only from a character change that makes
    // wave unknown.
    std::vector<std::string> lines(1000, "Hi there &&wave now.");
    lines[500] = "$$CCMerlin&&good-voice";
    StoryChecker checker(world.setup());
    checker.setLines(lines);
    EXPECT_EQ(checker.errorCount(), 0u);

    // A word typed in a text line: that line and the next (the state settles there).
    auto range = checker.replaceLines(10, 1, { "Hi there &&wave now." });
    EXPECT_EQ(range.first, 10u);
    // The returned pair gives the first re-checked line and the end of the re-checked span; a text
    // edit must not reach past the line after it.
    EXPECT_LE(range.second, 12u);

    // A character change reaches every line up to the next change, no further.
    range = checker.replaceLines(100, 1, { "$$CCGenie&&good-voice" });
    // Indexes 101 to 499 lie between the new Genie change at 100 and Merlin's change at 500: 399
    // lines whose wave Genie lacks.
    EXPECT_EQ(checker.errorCount(), 399u) << "lines 102 to 500 now name Genie's missing wave";
    // The re-check runs up to and including the next change at index 500, so the span ends at 501.
    EXPECT_EQ(range.second, 501u);
    // characterAt takes a 0-based line index and gives the character file in effect on that line.
    EXPECT_EQ(checker.characterAt(300), world.dir.path() + "characters/Genie.vpc");
    EXPECT_EQ(checker.characterAt(600), world.dir.path() + "characters/Merlin.vpc");

    // Putting the text line back restores Merlin on every line and clears all 399 errors.
    checker.replaceLines(100, 1, { "Hi there &&wave now." });
    EXPECT_EQ(checker.errorCount(), 0u);
}

/** Random edits re-checked at once, or a few lines at a time with the rest left for later. */
class RandomEdits : public ::testing::TestWithParam<size_t>
{
};

TEST_P(RandomEdits, GiveWhatAFullCheckGives)
{
    CheckWorld world;
    // The pool mixes lines whose effect reaches later lines, such as character changes, moves and
    // an end mark, with lines that only raise problems of their own.
    const std::vector<std::string> pool
        = { "Hi &&wave now.", "Hi &&blink.", "$$CCGenie&&good-voice", "$$CCMerlin&&good-voice",
              "No end here", "It ends. Then", "&&sfxnone.wav", "%%x", "Say \\pit=5000\\ hi.",
              "&&movetotopleft", "&&movetodelta-5&&0", "&&fly", "", "Stop\x1A here." };
    // A fixed seed makes the 300 edits the same on every run.
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back(pool[pick(pool.size())]);
    StoryChecker checker(world.setup());
    // The instance gives 0 for all at once and 3 for three lines at a time, going by the instance
    // names below.
    checker.setLineBudget(GetParam());
    checker.setLines(lines);
    size_t paused = 0;
    for (int edit = 0; edit < 300; ++edit) {
        // first may equal lines.size(), so edits also append at the end; removed is cut down to
        // the lines that exist from first on.
        const size_t first = pick(lines.size() + 1);
        const size_t removed = std::min(pick(3), lines.size() - first);
        std::vector<std::string> added;
        for (size_t i = pick(3); i > 0; --i)
            added.push_back(pool[pick(pool.size())]);
        lines.erase(lines.begin() + long(first), lines.begin() + long(first + removed));
        // The vector gets the same edit as the checker, so the fresh check below reads the same
        // text.
        lines.insert(lines.begin() + long(first), added.begin(), added.end());
        checker.replaceLines(first, removed, added);
        // Every other time the next edit comes before the rest is checked.
        paused += checker.pending() ? 1 : 0;
        // Even edits run the check to the end; odd ones leave any remaining work pending, so the
        // next edit lands on an unfinished check.
        if (edit % 2 == 0) {
            while (checker.pending())
                checker.continueCheck();
        }
        // A checker with work left is not compared; it is compared after a later edit, once
        // nothing is pending.
        if (checker.pending())
            continue;

        // A new checker given the whole text is the reference: problems, counts and the character
        // at every line must match.
        StoryChecker fresh(world.setup());
        fresh.setLines(lines);
        ASSERT_EQ(describeAll(checker.problems()), describeAll(fresh.problems()))
            << "after edit " << edit;
        ASSERT_EQ(checker.errorCount(), fresh.errorCount());
        ASSERT_EQ(checker.warningCount(), fresh.warningCount());
        for (size_t line = 0; line < lines.size(); ++line) {
            ASSERT_EQ(checker.characterAt(line), fresh.characterAt(line)) << line;
        }
    }
    // With a budget of 3, at least one edit must have left work for later, or the interleaving was
    // never tested.
    if (GetParam() > 0) {
        EXPECT_GT(paused, 0u) << "the budget left some re-checks for later";
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, RandomEdits, ::testing::Values(0, 3),
    [](const ::testing::TestParamInfo<size_t> &info) {
        return info.param == 0 ? std::string("AllAtOnce") : "ThreeLinesAtATime";
    });

} // namespace

namespace {

// Each row ends where the caret stands: after "&&" a command is being typed, after "&&sfx" in any
// case a sound file, after "$$CC" a character. Once a word is followed by other text, or the "&&"
// follows "$$", "%%" or a web-page argument, nothing is completed.
TEST(ScriptCompletion, TellsWhatIsBeingTypedAtTheCaret)
{
    struct Row
    {
        const char *line;
        CompletionKind kind;
        const char *prefix;
    };
    const Row rows[] = {
        { "Hello &&wa", CompletionKind::Command, "wa" },
        { "&&", CompletionKind::Command, "" },
        { "Hello &&wave and &&Gre", CompletionKind::Command, "Gre" },
        { "Hello &&wave and more", CompletionKind::None, "" },
        { "Ring &&SFXbel", CompletionKind::SoundFile, "bel" },
        { "Ring &&sfxtune.mid=vol", CompletionKind::None, "" },
        { "$$CCMer", CompletionKind::Character, "Mer" },
        { "$$CC", CompletionKind::Character, "" },
        { "$$CCMerlin&&voi", CompletionKind::None, "" },
        { "Price $$5 &&wa", CompletionKind::None, "" },
        { "%%&&wa", CompletionKind::None, "" },
        { "@@Look&&www", CompletionKind::None, "" },
        { "plain text", CompletionKind::None, "" },
    };
    for (const Row &row : rows) {
        const CompletionPoint point = CompletionAt(row.line);
        EXPECT_EQ(point.kind, row.kind) << row.line;
        EXPECT_EQ(point.prefix, row.prefix) << row.line;
    }
}

} // namespace
