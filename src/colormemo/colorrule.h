#pragma once

#include "colormemo/colortypes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace storvane {

using TStringList = std::vector<std::string>;

/** One parsed begin/end or line-end entry of a rule. */
struct TKeyPair
{
    std::u16string BeginKey; ///< at most 6 characters; empty ends the table
    std::u16string EndKey; ///< at most 6 characters; empty for line-end entries
    TColor Color = 0;
    int32_t LastFound = -1; ///< scanner scratch: where BeginKey was last found
};

/**
 * One colouring rule of a colour memo: its kind, its priority and the lists
 * of entries ("key;colour" or "begin;end;colour") that say what to colour.
 *
 * The list setters parse the new list at once. Lines added to a list through
 * the list itself (Keywords().push_back(...)) are parsed at the next
 * TDrawRules::ParseRules that parses, so within two colouring passes.
 */
class TColorRule
{
public:
    static constexpr int kMaxKeyPairs = 40;
    static constexpr int kMaxKeyLength = 6;
    static constexpr int kMaxKeywordColors = 41;
    /** Keywords longer than this are left out of the pattern (never searched). */
    static constexpr int kMaxKeywordLength = 255;

    /** A keyword as the scanner walks it out of KeyPattern. */
    struct TKeyword
    {
        std::u16string Key;
        int ColorNumber = 0; ///< 1-based index into KeyColors; 0: DefKeyColor
    };

    TColorRule() = default;

    uint8_t ZOrder() const { return m_zOrder; }
    void SetZOrder(uint8_t value) { m_zOrder = value; }
    /** Stored only; it has no effect. */
    const std::string &IntChar() const { return m_intChar; }
    void SetIntChar(const std::string &value) { m_intChar = value; }

    TStringList &Keywords() { return m_keywords; }
    const TStringList &Keywords() const { return m_keywords; }
    void SetKeywords(const TStringList &list);
    TStringList &KeyBegEndLst() { return m_keyBegEndLst; }
    const TStringList &KeyBegEndLst() const { return m_keyBegEndLst; }
    void SetKeyBegEndLst(const TStringList &list);
    TStringList &KeyLineEndLst() { return m_keyLineEndLst; }
    const TStringList &KeyLineEndLst() const { return m_keyLineEndLst; }
    void SetKeyLineEndLst(const TStringList &list);

    /** Lines above the first one looked at where spans may begin (first rule only). */
    int KeyMaxHeight() const { return m_keyMaxHeight; }
    void SetKeyMaxHeight(int value) { m_keyMaxHeight = value; }
    TKeyDrawingType KeyDrawingType() const { return m_kind; }
    void SetKeyDrawingType(TKeyDrawingType value) { m_kind = value; }
    /** Keywords match case-sensitively; takes effect at the next parse. */
    bool KeyCase() const { return m_keyCase; }
    void SetKeyCase(bool value) { m_keyCase = value; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    /** Keywords also match inside words. */
    bool PartWord() const { return m_partWord; }
    void SetPartWord(bool value) { m_partWord = value; }
    /** Colour of entries that name none, taken when they are parsed. */
    TColor DefKeyColor() const { return m_defKeyColor; }
    void SetDefKeyColor(TColor value) { m_defKeyColor = value; }
    /** Stored only; it has no effect. */
    TColor KeySelColor() const { return m_keySelColor; }
    void SetKeySelColor(TColor value) { m_keySelColor = value; }
    /** Stored and copied; it has no effect on painting. */
    TColor KeyBrushColor() const { return m_keyBrushColor; }
    void SetKeyBrushColor(TColor value) { m_keyBrushColor = value; }

    /**
     * Copies kind, priority, settings and the three lists (through their
     * setters, so they are parsed); KeySelColor and IntChar stay as they are.
     */
    void Assign(const TColorRule &source);

    /**
     * Rebuilds the derived tables from the rule's own lists for its kind and
     * tells whether the rule has entries.
     */
    bool ParseLists();

    /** The 40 begin/end or line-end entries; empty until a list was first parsed. */
    const std::vector<TKeyPair> &KeyPairs() const { return m_keyPairs; }
    std::vector<TKeyPair> &KeyPairs() { return m_keyPairs; }
    /** "*" then, per keyword: key, "*+", one character holding its colour number, "*". */
    const std::string &KeyPattern() const { return m_keyPattern; }
    const std::array<TColor, kMaxKeywordColors> &KeyColors() const { return m_keyColors; }
    int KeyColorCount() const { return m_keyColorCount; }
    /** KeyPattern split into keywords the way the scanner reads it. */
    const std::vector<TKeyword> &PatternKeywords() const { return m_patternKeywords; }

private:
    TColor ColorOf(const std::string &colorText) const;
    void ClearKeyPairs();
    void ParseBeginEnd(const TStringList &list);
    void ParseLineEnd(const TStringList &list);
    void ParseKeywords(const TStringList &list);

    uint8_t m_zOrder = 0;
    std::string m_intChar;
    TStringList m_keywords;
    TStringList m_keyBegEndLst;
    TStringList m_keyLineEndLst;
    int m_keyMaxHeight = 1;
    TKeyDrawingType m_kind = dtBeginEnd;
    bool m_keyCase = false;
    bool m_enabled = true;
    bool m_partWord = false;
    TColor m_defKeyColor = clRed;
    TColor m_keySelColor = clYellow;
    TColor m_keyBrushColor = clWindow;

    std::vector<TKeyPair> m_keyPairs;
    std::string m_keyPattern;
    std::array<TColor, kMaxKeywordColors> m_keyColors {};
    int m_keyColorCount = 0;
    std::vector<TKeyword> m_patternKeywords;
};

/**
 * The ordered collection of a memo's rules. The memo calls ParseRules before
 * every colouring pass; once any rule has entries the rules are re-parsed on
 * every second pass only, which keeps the pass cheap while still picking up
 * lines added straight to a rule's lists.
 */
class TDrawRules
{
public:
    TDrawRules() = default;
    TDrawRules(const TDrawRules &) = delete;
    TDrawRules &operator=(const TDrawRules &) = delete;

    /** Appends a rule with the defaults and returns it. */
    TColorRule &Add();
    int Count() const { return int(m_rules.size()); }
    TColorRule &Items(int index) { return *m_rules.at(size_t(index)); }
    const TColorRule &Items(int index) const { return *m_rules.at(size_t(index)); }
    void Clear() { m_rules.clear(); }
    /** Replaces the rules with copies of the source's rules. */
    void Assign(const TDrawRules &source);

    bool NeedsParse() const { return m_needsParse; }
    void SetNeedsParse(bool value) { m_needsParse = value; }
    void ParseRules();

private:
    std::vector<std::unique_ptr<TColorRule>> m_rules;
    bool m_needsParse = true;
};

} // namespace storvane
