/*
 * Checks TColorScanner, which turns text and a set of draw rules into coloured spans. Most cases
 * go through Colour, which runs a scan and returns one mark per text cell: a dot for an uncoloured
 * cell, a letter per colour or for selection, tab, caret and hot-spot cells, and a line break
 * where the text has one. AddRule copies a RuleSpec into a new rule, so the rule's lists are
 * parsed inside the scan. Further tests cover merging by ZOrder, runs in whole-text offsets,
 * hot-spot markers, spans from an OnDraw handler and the delay before edited lists take effect.
 */
#include "colormemo/colorscanner.h"
#include "scanhelpers.h"

#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing_helpers;

namespace {

// Defaults: ZOrder 1, with PartWord and KeyCase off.
struct RuleSpec
{
    TKeyDrawingType kind;
    TStringList entries;
    bool partWord = false;
    bool keyCase = false;
    uint8_t zOrder = 1;
};

// Keyword rules get Keywords, line-end rules get KeyLineEndLst, and every other kind gets
// KeyBegEndLst. The lists are assigned directly rather than through the setters, so nothing is
// parsed here.
void AddRule(TDrawRules &rules, const RuleSpec &spec)
{
    TColorRule &rule = rules.Add();
    rule.SetKeyDrawingType(spec.kind);
    rule.SetZOrder(spec.zOrder);
    rule.SetPartWord(spec.partWord);
    rule.SetKeyCase(spec.keyCase);
    if (spec.kind == dtKeyShow)
        rule.Keywords() = spec.entries;
    else if (spec.kind == dtBeginLineEnd)
        rule.KeyLineEndLst() = spec.entries;
    else
        rule.KeyBegEndLst() = spec.entries;
}

struct SpanCase
{
    const char *name;
    RuleSpec rule;
    const char *text;
    const char *mask;
};

class SpanKinds : public testing::TestWithParam<SpanCase>
{
};

TEST_P(SpanKinds, ColourExactlyTheExpectedCharacters)
{
    TDrawRules rules;
    AddRule(rules, GetParam().rule);
    EXPECT_EQ(Colour(rules, GetParam().text), GetParam().mask);
}

const RuleSpec kPit { dtBeginEnd, { "\\pit;\\;green" } };
const RuleSpec kAmp { dtBeginLineEnd, { "&&;blue" } };
const RuleSpec kHash { dtKeyShow, { "##;red" } };

// Begin/end spans run through the end key and across line breaks. A begin whose end never comes
// colours nothing and stops the rule, and an empty end key never matches. The earliest begin in
// the text wins; at the same position the earlier entry wins; entries after an empty one are
// unused. A line-end span absorbs later keys on its line. Keywords need a boundary on each side: a
// letter or @ blocks a match, while a digit, underscore, grave or non-ASCII character does not.
// Matching resumes after a match, so ### colours two cells and #### four.
INSTANTIATE_TEST_SUITE_P(Scanner, SpanKinds,
    testing::Values(SpanCase { "PitchTagToBackslash", kPit, " \\pit=65\\ word", ".gggggggg....." },
        SpanCase { "MissingEndKeyStopsTheRule", kPit, "\\pit=1\\ \\pit=2 x", "ggggggg........." },
        SpanCase { "BeginEndOverLines", kPit, "a\\pit\nx\\b", ".gggg\ngg." },
        SpanCase { "EmptyEndKeyNeverCloses", { dtBeginEnd, { "(;;red", "<;>;blue" } },
            "<a> (b) <c>", "bbb........" },
        SpanCase { "EarliestBeginWins", { dtBeginEnd, { "b;x;red", "a;x;blue" } }, "a b x b x",
            "bbbbb.rrr" },
        SpanCase { "TieGoesToEarlierEntry", { dtBeginEnd, { "\\p;x;red", "\\pi;x;blue" } }, "\\pix",
            "rrrr" },
        SpanCase { "EntryAfterEmptyOneIsIgnored",
            { dtBeginEnd, { "a;b;red", ";x;red", "c;d;blue" } }, "ab cd", "rr..." },
        SpanCase { "LineEndToCrLf", kAmp, "say &&wait\nnext &&x", "....bbbbbb\n.....bbb" },
        SpanCase { "SecondKeyInsideSameSpan", kAmp, "&&a&&b", "bbbbbb" },
        SpanCase { "LineEndEarliestEntry", { dtBeginLineEnd, { "SFX;gray", "&&;blue" } },
            "&&SFX x\nSFX", "bbbbbbb\nyyy" },
        SpanCase { "KeywordFollowedByBlank", kHash, "## a", "rr.." },
        SpanCase { "KeywordGluedToLetter", kHash, "##a", "..." },
        SpanCase { "KeywordAfterAt", kHash, "@##", "..." },
        SpanCase { "KeywordAfterDigit", kHash, "1## x", ".rr.." },
        SpanCase { "KeywordAtTextEdges", kHash, "## ##", "rr.rr" },
        SpanCase { "KeywordAfterUnderscoreAndGrave", kHash, "_## `##", ".rr..rr" },
        SpanCase { "KeywordOverlapsSkipped", kHash, "### ####", "rr..rrrr" },
        SpanCase {
            "KeywordInsideWordWithPartWord", { dtKeyShow, { "##;red" }, true }, "x##y", ".rr." },
        SpanCase {
            "KeywordAnyCaseWithoutKeyCase", { dtKeyShow, { "ab;red" } }, "AB aB ab", "rr.rr.rr" },
        SpanCase { "KeywordExactCaseWithKeyCase", { dtKeyShow, { "ab;red" }, false, true },
            "AB aB ab", "......rr" },
        SpanCase { "KeywordsEachInOwnColour", { dtKeyShow, { "x;blue", "y" } }, "x y", "b.r" },
        SpanCase { "NonAsciiIsOneCellAndNoLetter", kHash, "\xC3\xA9## \xC3\xA9\\", ".rr..." },
        SpanCase { "EmptyText", kAmp, "", "" }),
    [](const testing::TestParamInfo<SpanCase> &info) { return std::string(info.param.name); });

// With ZOrder 5, the && span covers the ZOrder 1 SFX span. At equal ZOrder the later rule wins
// where spans overlap, so SFX and the rest of the line are maroon.
TEST(ScannerMerge, HigherZOrderWinsAndLaterRuleWinsATie)
{
    TDrawRules rules;
    AddRule(rules, { dtBeginLineEnd, { "&&;blue" }, false, false, 5 });
    AddRule(rules, { dtBeginLineEnd, { "SFX;maroon" }, false, false, 1 });
    EXPECT_EQ(Colour(rules, "&&SFX x"), "bbbbbbb");

    TDrawRules tie;
    AddRule(tie, { dtBeginLineEnd, { "&&;blue" } });
    AddRule(tie, { dtBeginLineEnd, { "SFX;maroon" } });
    EXPECT_EQ(Colour(tie, "&&SFX x"), "bbmmmmm");
}

// WantTabs gives the tab cell its own mark. SelStart 3 with length 2 marks cells 3 and 4 as
// selection over the blue. The caret span, with the caret at column 1 of a line starting at 0,
// colours cells 0 and 1 in FontColor and leaves the && span blue.
TEST(ScannerMerge, SelectionTabAndCaretSpansTakeTheirPlace)
{
    TDrawRules rules;
    AddRule(rules, { dtBeginLineEnd, { "&&;blue" } });
    TPassInput input;
    input.WantTabs = true;
    input.SelStart = 3;
    input.SelLength = 2;
    EXPECT_EQ(Colour(rules, "&&\tabcd", input), "bbTSSbb");

    input = {};
    input.CaretSpan = true;
    input.CaretLineStart = 0;
    input.CaretPos = 1;
    input.FontColor = clBlack;
    EXPECT_EQ(Colour(rules, "ab &&", input), "kk.bb");
}

// Runs use whole-text offsets, ScanStart 1000 plus the cell index, with inclusive ends. The x,
// matched inside "cxd" thanks to PartWord, is red at priority 1 over the black priority-0 span,
// splitting it into two runs. MinPos and MaxPos are the first and last covered offsets.
TEST(ScannerMerge, RunsAreMaximalCoveredStretchesInOffsetsOfTheWholeText)
{
    TDrawRules rules;
    AddRule(rules, { dtBeginEnd, { "<;>;black" }, false, false, 0 });
    AddRule(rules, { dtKeyShow, { "x;red" }, true });
    const std::u16string text = u"ab<cxd>ef";
    TPassInput input;
    input.Text = text;
    input.ScanStart = 1000;
    TColorScanner scanner;
    TRunRecorder recorder;
    scanner.Run(rules, {}, input, recorder);
    const std::vector<TKeyDescr> expected {
        { 1002, 1003, clBlack, 0, false },
        { 1004, 1004, clRed, 1, true },
        { 1005, 1006, clBlack, 0, false },
    };
    EXPECT_EQ(recorder.Runs, expected); // black cells never pull uncovered ones into a run
    EXPECT_EQ(scanner.MinPos(), 1002);
    EXPECT_EQ(scanner.MaxPos(), 1006);
}

// The selection begins before ScanStart 500 and runs far past the text, yet only the three scanned
// cells are marked.
TEST(ScannerMerge, SelectionBeyondTheScannedTextIsClipped)
{
    TDrawRules rules;
    AddRule(rules, { dtBeginLineEnd, { "&&;blue" } });
    TPassInput input;
    input.ScanStart = 500;
    input.SelStart = 0;
    input.SelLength = 2000000000;
    EXPECT_EQ(Colour(rules, "&&x", input), "SSS");
}

// Default markers pair up from left to right. Help between the first pair is marked, an empty pair
// marks only its two markers, and a final begin with no end leaves the rest untouched. When one
// character serves as both markers, its occurrences alternate as begin and end. A zero BeginChar
// or an inactive hot spot colours nothing.
TEST(ScannerHotSpots, MarkersPairUpAndOpenMarkersStayUntouched)
{
    TDrawRules rules;
    THotSpot hot;
    hot.Active = true;
    EXPECT_EQ(
        Colour(rules, "a\x1eHelp\x1f b \x1e\x1f c \x1eopen", {}, hot), ".MHHHHM...MM........");
    hot.BeginChar = hot.EndChar = u'|';
    EXPECT_EQ(Colour(rules, "|a|b|c|", {}, hot), "MHM.MHM");
    hot.BeginChar = 0;
    EXPECT_EQ(Colour(rules, "|a|", {}, hot), "...");
    hot = {};
    EXPECT_EQ(Colour(rules, "\x1eHelp\x1f", {}, hot), "......"); // not active
}

// A column counts as on a hot spot from the first enclosed character through the end marker. The
// begin marker at 3 does not count, columns 4 to 8 give Help, and the end marker of the empty pair
// at 15 gives an empty text. Columns outside the line give nothing.
TEST(ScannerHotSpots, HotSpotTestAndClickedText)
{
    THotSpot hot;
    hot.Active = true;
    const std::u16string line = u"go \x1eHelp\x1f now \x1e\x1f";
    struct Row
    {
        int column;
        const char16_t *text; // nullptr: not on a hot spot
    } rows[] = { { 0, nullptr }, { 3, nullptr }, { 4, u"Help" }, { 6, u"Help" }, { 8, u"Help" },
        { 9, nullptr }, { 14, nullptr }, { 15, u"" }, { 16, nullptr }, { -1, nullptr } };
    for (const Row &row : rows) {
        const auto text = HotSpotTextAt(line, row.column, hot);
        EXPECT_EQ(IsOnHotSpot(line, row.column, hot), row.text != nullptr) << row.column;
        if (row.text) {
            ASSERT_TRUE(text) << row.column;
            EXPECT_EQ(*text, row.text) << row.column;
        }
    }
    hot.BeginChar = hot.EndChar = u'|';
    EXPECT_TRUE(IsOnHotSpot(u"a|b|c|", 0, hot)); // any marker to the right counts
    EXPECT_EQ(*HotSpotTextAt(u"|ab|", 2, hot), u"ab");
}

// With ColorLimMax 0 the handler is never called. With room for 2, the handler sees the scanned
// text, and its spans colour the matching cells even with ScanStart 10. A count of 99 is cut to
// the room. Priority 0 takes the rule's ZOrder of 3, while 200 is kept. A span ending past the
// text stops at its last cell, and one starting before the text colours nothing.
TEST(ScannerEventDraw, HandlerSpansAreShiftedClampedAndTakeZOrder)
{
    TDrawRules rules;
    AddRule(rules, { dtEventDraw, {}, false, false, 3 });
    TColorScanner scanner;
    int calls = 0;
    scanner.OnDraw = [&](TColorRule &, std::u16string_view from, TKeyDescr *a, int &count) {
        ++calls;
        EXPECT_EQ(from, u"abcdef");
        a[0] = { 1, 2, clBlue, 0, false };
        a[1] = { 4, 4, clRed, 200, false };
        count = 99; // more than the room handed over
    };
    EXPECT_EQ(Colour(rules, "abcdef", {}, {}, &scanner), "......");
    EXPECT_EQ(calls, 0); // ColorLimMax 0 switches the rule off

    scanner.SetColorLimMax(2);
    TPassInput input;
    input.ScanStart = 10;
    EXPECT_EQ(Colour(rules, "abcdef", input, {}, &scanner), ".bb.r.");
    EXPECT_EQ(scanner.Spans()[0].Priority, 3);
    EXPECT_EQ(scanner.Spans()[1].Priority, 200);

    scanner.OnDraw = [&](TColorRule &, std::u16string_view, TKeyDescr *a, int &count) {
        a[0] = { 3, 900, clLime, 0, false };
        a[1] = { -5, 1, clRed, 0, false };
        count = 2;
    };
    EXPECT_EQ(Colour(rules, "abcdef", input, {}, &scanner), "...lll");
}

// A span that covers only the second half of a surrogate pair is widened to cover both cells.
TEST(ScannerEventDraw, SurrogatePairsAreNeverSplit)
{
    TDrawRules rules;
    AddRule(rules, { dtEventDraw, {} });
    TColorScanner scanner;
    scanner.SetColorLimMax(1);
    scanner.OnDraw = [](TColorRule &, std::u16string_view, TKeyDescr *a, int &count) {
        a[0] = { 2, 2, clBlue, 0, false }; // the low half of the pair
        count = 1;
    };
    // "x" + U+1F600 (two cells) + "y"
    EXPECT_EQ(Colour(rules, "x\xF0\x9F\x98\x80y", {}, {}, &scanner), ".bb.");
}

// A list assigned directly takes effect only on the second scan after the change, because rules
// are parsed on alternate passes; the scan in between still uses &&.
TEST(ScannerRules, ListLinesAddedDirectlyTakeEffectWithinTwoPasses)
{
    TDrawRules rules;
    AddRule(rules, kAmp);
    TColorScanner scanner;
    EXPECT_EQ(Colour(rules, "&&a SFX", {}, {}, &scanner), "bbbbbbb");
    rules.Items(0).KeyLineEndLst().assign(1, "SFX;gray");
    EXPECT_EQ(Colour(rules, "&&a SFX", {}, {}, &scanner), "bbbbbbb");
    EXPECT_EQ(Colour(rules, "&&a SFX", {}, {}, &scanner), "....yyy");
}

// A disabled rule colours nothing, and neither does a keyword rule with no keywords.
TEST(ScannerRules, DisabledRulesAndEmptyPatternsColourNothing)
{
    TDrawRules rules;
    AddRule(rules, kAmp);
    rules.Items(0).SetEnabled(false);
    AddRule(rules, { dtKeyShow, {} });
    EXPECT_EQ(Colour(rules, "&&x"), "...");
}

} // namespace
