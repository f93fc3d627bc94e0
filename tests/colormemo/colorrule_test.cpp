/*
 * Checks how TColorRule turns its text lists into tables. ParseColor reads colour names and
 * hexadecimal forms. Begin/end and line-end entries fill a fixed table of 40 key pairs, and
 * keyword lists produce a shared colour list plus a match pattern. Parsing happens in the setters
 * or in ParseLists; a list edited in place through its accessor changes the table only at the next
 * parse. The tests also cover TDrawRules' parsing on alternate passes, what Assign copies, and the
 * defaults of a new rule.
 */
#include "casename.h"
#include "colormemo/colorrule.h"

#include <gtest/gtest.h>

using namespace storvane;

namespace {

struct ColorCase
{
    const char *text;
    TColor expected;
};

class ParseColorTable : public testing::TestWithParam<ColorCase>
{
};

TEST_P(ParseColorTable, ResolvesNamesAndHexadecimalForms)
{
    EXPECT_EQ(ParseColor(GetParam().text), GetParam().expected) << GetParam().text;
}

// Names match after trimming, in any case. Hexadecimal takes an optional # or $ prefix and reads
// as RRGGBB, so "FF" alone is blue. Unknown names, stray prefix characters, the empty string, a
// negative number or more than 32 bits all give white.
INSTANTIATE_TEST_SUITE_P(Colours, ParseColorTable,
    testing::Values(ColorCase { "red", clRed }, ColorCase { "RED", clRed },
        ColorCase { "  Red  ", clRed }, ColorCase { "black", clBlack },
        ColorCase { "maroon", clMaroon }, ColorCase { "green", clGreen },
        ColorCase { "olive", clOlive }, ColorCase { "navy", clNavy },
        ColorCase { "purple", clPurple }, ColorCase { "teal", clTeal },
        ColorCase { "gray", clGray }, ColorCase { "silver", clSilver },
        ColorCase { "lime", clLime }, ColorCase { "yellow", clYellow },
        ColorCase { "blue", clBlue }, ColorCase { "fuchsia", clFuchsia },
        ColorCase { "aqua", clAqua }, ColorCase { "white", clWhite },
        ColorCase { "#00FF00", clLime }, ColorCase { "00FF00", clLime },
        ColorCase { "$00FF00", clLime }, ColorCase { "#ff8000", RGBColor(255, 128, 0) },
        ColorCase { "0000FF", clBlue }, ColorCase { "FF", clBlue },
        ColorCase { "darkblue", clWhite }, ColorCase { "12$34", clWhite },
        ColorCase { "#12#34", clWhite }, ColorCase { "", clWhite },
        ColorCase { "123456789", clWhite }, // more than 32 bits
        ColorCase { "-1", clWhite }, ColorCase { "grey", clWhite }),
    [](const auto &info) { return testnames::CaseName(info.index, info.param.text); });

TColorRule RuleWith(TKeyDrawingType kind)
{
    TColorRule rule;
    rule.SetKeyDrawingType(kind);
    return rule;
}

struct PairCase
{
    const char *line;
    const char16_t *begin;
    const char16_t *end;
    TColor color;
};

// Each line reads begin;end;colour. Keys are cut to six characters, not bytes, so seven two-byte
// characters keep six, and their spaces are kept. A missing or blank colour takes DefKeyColor,
// while an unknown colour or a fourth field gives white. The table has 40 entries even when given
// a single line.
TEST(ColorRuleParse, BeginEndEntriesSplitAtSemicolonsAndCutKeysToSix)
{
    const PairCase cases[] = {
        { "\\pit;\\;green", u"\\pit", u"\\", clGreen },
        { "ab;;blue", u"ab", u"", clBlue },
        { "abcdefgh;ijklmnop;red", u"abcdef", u"ijklmn", clRed },
        { " a ; b ;lime", u" a ", u" b ", clLime }, // keys are not trimmed
        { "k;e", u"k", u"e", clNavy }, // no colour: DefKeyColor
        { "k;e;   ", u"k", u"e", clNavy },
        { "k;e;nocolour", u"k", u"e", clWhite },
        { "k;e;red;more", u"k", u"e", clWhite },
        { "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9;x;red",
            u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", u"x", clRed },
    };
    for (const PairCase &c : cases) {
        TColorRule rule;
        rule.SetDefKeyColor(clNavy);
        rule.SetKeyBegEndLst({ c.line });
        ASSERT_EQ(rule.KeyPairs().size(), 40u);
        EXPECT_EQ(rule.KeyPairs()[0].BeginKey, c.begin) << c.line;
        EXPECT_EQ(rule.KeyPairs()[0].EndKey, c.end) << c.line;
        EXPECT_EQ(rule.KeyPairs()[0].Color, c.color) << c.line;
    }
}

// A line that starts with a semicolon and a line with no semicolon both leave an entry with an
// empty begin key.
TEST(ColorRuleParse, BeginEndLineWithoutKeyBeforeSemicolonLeavesEmptyEntry)
{
    TColorRule rule;
    rule.SetKeyBegEndLst({ "a;b;red", ";x;red", "nosemicolon", "c;d;blue" });
    EXPECT_EQ(rule.KeyPairs()[0].BeginKey, u"a");
    EXPECT_TRUE(rule.KeyPairs()[1].BeginKey.empty());
    EXPECT_TRUE(rule.KeyPairs()[2].BeginKey.empty());
    EXPECT_EQ(rule.KeyPairs()[3].BeginKey, u"c"); // parsed, but behind the table's end
}

// The split falls at the first semicolon after the first character, so a key may start with a
// semicolon. With no later semicolon, the whole line is the key and takes DefKeyColor. Keys are
// cut to six characters and EndKey stays empty. The colour is checked only when a key comes out,
// since an empty line gives none.
TEST(ColorRuleParse, LineEndEntries)
{
    const PairCase cases[] = {
        { "&&;blue", u"&&", u"", clBlue },
        { ";;red", u";", u"", clRed },
        { ";abc", u";abc", u"", clNavy },
        { ";", u";", u"", clNavy },
        { "SFX", u"SFX", u"", clNavy },
        { "$$CCLONG;teal", u"$$CCLO", u"", clTeal },
        { "", u"", u"", clNavy },
    };
    for (const PairCase &c : cases) {
        TColorRule rule = RuleWith(dtBeginLineEnd);
        rule.SetDefKeyColor(clNavy);
        rule.SetKeyLineEndLst({ c.line });
        EXPECT_EQ(rule.KeyPairs()[0].BeginKey, c.begin) << c.line;
        EXPECT_TRUE(rule.KeyPairs()[0].EndKey.empty());
        if (*c.begin) {
            EXPECT_EQ(rule.KeyPairs()[0].Color, c.color) << c.line;
        }
    }
}

// Lines past the fortieth are dropped for both kinds of list; the table stays at 40 entries.
TEST(ColorRuleParse, OnlyFortyPairsAreKept)
{
    TStringList lines;
    for (int i = 0; i < 45; ++i)
        lines.push_back("k" + std::to_string(i) + ";e;red");
    TColorRule rule;
    rule.SetKeyBegEndLst(lines);
    ASSERT_EQ(rule.KeyPairs().size(), 40u);
    EXPECT_EQ(rule.KeyPairs()[39].BeginKey, u"k39");
    rule.SetKeyLineEndLst(lines);
    EXPECT_EQ(rule.KeyPairs().size(), 40u);
}

// All four keywords name red, so they share colour entry 1; colour numbers start at 1. With
// KeyCase on, keys are kept exactly as written. The pattern is built from the keys in list order,
// as the expected string shows.
TEST(ColorRuleParse, KeywordsShareOneColourEntryAndBuildThePattern)
{
    TColorRule rule = RuleWith(dtKeyShow);
    rule.SetKeyCase(true);
    rule.SetKeywords({ "^+;red", "^@;red", "^!;red", "##;red" });
    EXPECT_EQ(rule.KeyColorCount(), 1);
    EXPECT_EQ(rule.KeyColors()[0], clRed);
    EXPECT_EQ(rule.KeyPattern(), std::string("*^+*+\x01*^@*+\x01*^!*+\x01*##*+\x01*"));
    ASSERT_EQ(rule.PatternKeywords().size(), 4u);
    EXPECT_EQ(rule.PatternKeywords()[3].Key, u"##");
    EXPECT_EQ(rule.PatternKeywords()[3].ColorNumber, 1);
}

// Empty lines, blank lines and lines whose key is blank are skipped. Without KeyCase, keys are
// upper-cased. "pause;" has an empty colour, so it adds DefKeyColor, red by default, as colour 2.
TEST(ColorRuleParse, KeywordsSkipBlanksAndFoldCaseUnlessKeyCase)
{
    TColorRule rule = RuleWith(dtKeyShow);
    rule.SetKeywords({ "", "   ", " ;red", "wait;blue", "pause;", "x*y;lime" });
    ASSERT_EQ(rule.PatternKeywords().size(), 4u);
    EXPECT_EQ(rule.PatternKeywords()[0].Key, u"WAIT");
    EXPECT_EQ(rule.PatternKeywords()[0].ColorNumber, 1);
    EXPECT_EQ(rule.PatternKeywords()[1].Key, u"PAUSE");
    EXPECT_EQ(rule.KeyColors()[1], clRed); // DefKeyColor
    // A key holding "*" falls apart at the star: the first piece has no colour number.
    EXPECT_EQ(rule.PatternKeywords()[2].Key, u"X");
    EXPECT_EQ(rule.PatternKeywords()[2].ColorNumber, 0);
    EXPECT_EQ(rule.PatternKeywords()[3].Key, u"Y");
    EXPECT_EQ(rule.KeyColors()[size_t(rule.PatternKeywords()[3].ColorNumber - 1)], clLime);
}

// Forty-two distinct colour values yield only 41 colour entries, so the 42nd keyword gets colour
// number 0. A keyword one character longer than kMaxKeywordLength is refused outright, leaving 42
// keywords.
TEST(ColorRuleParse, FortySecondColourAndOverlongKeywordsAreHandled)
{
    TStringList lines;
    for (int i = 0; i < 42; ++i)
        lines.push_back("k" + std::to_string(i) + ";" + std::to_string(100000 + i));
    lines.push_back(std::string(TColorRule::kMaxKeywordLength + 1, 'z') + ";red");
    TColorRule rule = RuleWith(dtKeyShow);
    rule.SetKeywords(lines);
    EXPECT_EQ(rule.KeyColorCount(), 41);
    ASSERT_EQ(rule.PatternKeywords().size(), 42u); // the overlong keyword is refused
    EXPECT_EQ(rule.PatternKeywords()[40].ColorNumber, 41);
    EXPECT_EQ(rule.PatternKeywords()[41].ColorNumber, 0); // drawn in DefKeyColor
}

// ParseLists reads KeyLineEndLst for a line-end rule and KeyBegEndLst for dtEventDraw. A keyword
// rule with empty lists returns false.
TEST(ColorRuleParse, ParseListsUsesTheListOfTheRulesKind)
{
    TColorRule rule = RuleWith(dtBeginLineEnd);
    rule.KeyBegEndLst().push_back("a;b;red");
    rule.KeyLineEndLst().push_back("&&;blue");
    EXPECT_TRUE(rule.ParseLists());
    EXPECT_EQ(rule.KeyPairs()[0].BeginKey, u"&&");

    rule.SetKeyDrawingType(dtEventDraw);
    EXPECT_TRUE(rule.ParseLists());
    EXPECT_EQ(rule.KeyPairs()[0].BeginKey, u"a");

    TColorRule empty = RuleWith(dtKeyShow);
    EXPECT_FALSE(empty.ParseLists());
}

// Once a rule has entries, ParseRules parses on passes 0, 2 and 4 and skips 1 and 3, so an edited
// list shows up within two passes. A set whose only rule has no entries keeps NeedsParse true
// after every pass.
TEST(DrawRules, ParsesOnEverySecondPassOnceARuleHasEntries)
{
    TDrawRules rules;
    TColorRule &rule = rules.Add();
    std::vector<bool> parsedOnPass;
    for (int pass = 0; pass < 5; ++pass) {
        rule.KeyBegEndLst().assign(1, "k" + std::to_string(pass) + ";e;red");
        rules.ParseRules();
        parsedOnPass.push_back(
            rule.KeyPairs()[0].BeginKey == u"k" + std::u16string(1, char16_t(u'0' + pass)));
    }
    EXPECT_EQ(parsedOnPass, (std::vector<bool> { true, false, true, false, true }));

    TDrawRules none;
    none.Add();
    for (int pass = 0; pass < 3; ++pass) {
        none.ParseRules();
        EXPECT_TRUE(none.NeedsParse());
    }
}

// Assign copies the kind, ZOrder, KeyMaxHeight, flags, default and brush colours and both lists.
// The target keeps its own KeySelColor, yellow by default, and its empty IntChar.
TEST(ColorRuleAssign, CopiesSettingsAndListsButNotSelColorOrIntChar)
{
    TColorRule source = RuleWith(dtBeginLineEnd);
    source.SetZOrder(7);
    source.SetKeyMaxHeight(3);
    source.SetKeyCase(true);
    source.SetEnabled(false);
    source.SetPartWord(true);
    source.SetDefKeyColor(clTeal);
    source.SetKeyBrushColor(clAqua);
    source.SetKeySelColor(clLime);
    source.SetIntChar("x");
    source.KeyLineEndLst() = { "&&;blue" };
    source.KeyBegEndLst() = { "a;b;red" };

    TColorRule target;
    target.Assign(source);
    EXPECT_EQ(target.KeyDrawingType(), dtBeginLineEnd);
    EXPECT_EQ(target.ZOrder(), 7);
    EXPECT_EQ(target.KeyMaxHeight(), 3);
    EXPECT_TRUE(target.KeyCase());
    EXPECT_FALSE(target.Enabled());
    EXPECT_TRUE(target.PartWord());
    EXPECT_EQ(target.DefKeyColor(), clTeal);
    EXPECT_EQ(target.KeyBrushColor(), clAqua);
    EXPECT_EQ(target.KeySelColor(), clYellow);
    EXPECT_EQ(target.IntChar(), "");
    EXPECT_EQ(target.KeyLineEndLst(), source.KeyLineEndLst());
    // The begin/end list is set last, so its entries hold the table until the next parse.
    EXPECT_EQ(target.KeyPairs()[0].BeginKey, u"a");
}

// A fresh TDrawRules also starts out needing a parse.
TEST(ColorRuleDefaults, NewRuleHasTheDocumentedDefaults)
{
    TColorRule rule;
    EXPECT_EQ(rule.ZOrder(), 0);
    EXPECT_EQ(rule.KeyMaxHeight(), 1);
    EXPECT_EQ(rule.KeyDrawingType(), dtBeginEnd);
    EXPECT_FALSE(rule.KeyCase());
    EXPECT_TRUE(rule.Enabled());
    EXPECT_FALSE(rule.PartWord());
    EXPECT_EQ(rule.DefKeyColor(), clRed);
    EXPECT_EQ(rule.KeySelColor(), clYellow);
    EXPECT_EQ(rule.KeyBrushColor(), clWindow);
    EXPECT_TRUE(rule.KeyPairs().empty());
    TDrawRules rules;
    EXPECT_TRUE(rules.NeedsParse());
}

} // namespace
