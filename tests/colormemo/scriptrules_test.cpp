/*
 * Checks the colour masks that the script and song rule sets give, through the Colour helper,
 * which scans CR LF text once and turns each character into one letter of its run, with "." for
 * uncoloured. Parameterised cases pair one line of script with its mask, and two plain tests cover
 * installing the script rules repeatedly and the smaller song set.
 */
#include "casename.h"
#include "colormemo/scriptrules.h"
#include "scanhelpers.h"

#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing_helpers;

namespace {

// One case: the mask holds one letter per character of line, and "\n" where the line breaks, since
// the CR LF cells are left out of the mask.
struct LineCase
{
    const char *line;
    const char *mask;
};

class ScriptLines : public testing::TestWithParam<LineCase>
{
};

TEST_P(ScriptLines, ShowTheScriptColours)
{
    TDrawRules rules;
    AddScriptColorRules(rules);
    EXPECT_EQ(Colour(rules, GetParam().line), GetParam().mask) << GetParam().line;
}

// Cases are named from their index and line text by CaseName. The pair "^+ wave" and "^+wave"
// shows that the marker is coloured only when a space follows it, and the last case checks that
// colouring starts afresh on each of several lines.
INSTANTIATE_TEST_SUITE_P(Editor, ScriptLines,
    testing::Values(LineCase { "\\emp\\", "rrrrr" }, LineCase { " \\pau=500\\ ", ".rrrrrrrrr." },
        LineCase { "Hi \\emp\\there", "...rrrrr....." },
        LineCase { "\\chr=\"Whisper\"\\ hush", "rrrrrrrrrrrrrrr....." },
        LineCase { "\\map=\"Vehlo\"=\"Vello\"\\ says", "fffffffffffffffffffff....." },
        LineCase { "\\pit=150\\ high", "ooooooooo....." },
        LineCase { "\\spd=200\\fast", "ooooooooo...." }, LineCase { "&&wait", "bbbbbb" },
        LineCase { "Hello &&wave there", "......bbbbbbbbbbbb" },
        LineCase { "&&SFX door.wav", "bbmmmmmmmmmmmm" }, LineCase { "SFX boom", "mmmmmmmm" },
        LineCase { "$$CC Genie&&&&100&&150&&10", "tttttttttttttttttttttttttt" },
        LineCase { "$$preload http://x.org/", "bbbbbbbbbbbbbbbbbbbbbbb" },
        LineCase { "%%50", "bbbb" },
        LineCase { "@@Look at this&&www.example.com", "ggggggggggggggggggggggggggggggg" },
        LineCase { "^+ wave", "rr....." }, LineCase { "^+wave", "......" },
        LineCase { "Hi ^@ ^! ## yes", "...rr.rr.rr...." }, LineCase { "a##b 7##", "......rr" },
        LineCase { "Plain sentence.", "..............." },
        LineCase { "Hi \\emp\\ you\n&&wait\n$$CC x\nbye", "...rrrrr....\nbbbbbb\ntttttt\n..." }),
    [](const auto &info) { return testnames::CaseName(info.index, info.param.line); });

TEST(ScriptRules, InstalledOnceWhateverTheNumberOfCalls)
{
    const std::string story = "Hi \\emp\\ you ^+ wave\n&&SFX door.wav\n$$CC x\nbye";
    TDrawRules once;
    AddScriptColorRules(once);
    TDrawRules thrice;
    AddScriptColorRules(thrice);
    AddScriptColorRules(thrice);
    AddScriptColorRules(thrice);
    // Equal counts show that the second and third calls add no rules, so the colours of a whole
    // story match too.
    EXPECT_EQ(thrice.Count(), once.Count());
    EXPECT_EQ(Colour(thrice, story), Colour(once, story));
    EXPECT_EQ(Colour(thrice, story), "...rrrrr.....rr.....\nbbmmmmmmmmmmmm\ntttttt\n...");
}

TEST(SongRules, PitchIsGreenAndSfxIsNoCommandOfItsOwn)
{
    TDrawRules rules;
    AddSongColorRules(rules);
    // The song set has nine rules; "&&SFX x" comes out all blue here, where the script rules
    // colour the SFX part maroon.
    ASSERT_EQ(rules.Count(), 9);
    EXPECT_EQ(Colour(rules, "\\pit=150\\la"), "ggggggggg..");
    EXPECT_EQ(Colour(rules, "&&SFX x"), "bbbbbbb");
    EXPECT_EQ(Colour(rules, "SFX x \\spd=90\\"), "......oooooooo");
}

} // namespace
