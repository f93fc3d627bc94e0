/*
 * Parses a colouring rule's text lists into the tables the scanner reads, and keeps a memo's rules
 * in order. Each list setter parses at once and then stores the list. Begin/end and line-end lists
 * both fill the same 40-entry key-pair table. Keyword lists become one "*"-separated pattern plus
 * a table of up to 41 colours, which is then walked once more into a keyword list. TDrawRules
 * copies rules through TColorRule::Assign and re-parses them from ParseRules, which the scanner
 * calls at the start of each pass.
 */
#include "colormemo/colorrule.h"

#include "common/textroutines.h"

namespace storvane {

namespace {

// Every byte at or below space counts as blank, control characters included, and an empty string
// is blank too.
bool IsBlank(const std::string &text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    }
    return true;
}

// Keys hold at most six characters; a surrogate pair is never cut in half.
std::u16string KeyOf(const std::string &text)
{
    std::u16string key = Utf8ToUtf16(text);
    if (key.size() > size_t(TColorRule::kMaxKeyLength)) {
        size_t n = TColorRule::kMaxKeyLength;
        // Cutting at six units would leave a lone high surrogate as the last unit, so such a key
        // keeps five units instead.
        if (key[n - 1] >= 0xD800 && key[n - 1] <= 0xDBFF)
            --n;
        key.resize(n);
    }
    return key;
}

} // namespace

TColor TColorRule::ColorOf(const std::string &colorText) const
{
    // Blank colour text takes DefKeyColor as it is at parse time, so later changes to DefKeyColor
    // leave parsed entries as they are.
    return IsBlank(colorText) ? m_defKeyColor : ParseColor(colorText);
}

void TColorRule::SetKeywords(const TStringList &list)
{
    ParseKeywords(list);
    // The guard lets a caller pass the rule's own list, as in SetKeywords(Keywords()), which
    // re-parses it without a self-copy.
    if (&list != &m_keywords)
        m_keywords = list;
}

void TColorRule::SetKeyBegEndLst(const TStringList &list)
{
    ParseBeginEnd(list);
    if (&list != &m_keyBegEndLst)
        m_keyBegEndLst = list;
}

void TColorRule::SetKeyLineEndLst(const TStringList &list)
{
    ParseLineEnd(list);
    if (&list != &m_keyLineEndLst)
        m_keyLineEndLst = list;
}

void TColorRule::Assign(const TColorRule &source)
{
    if (&source == this)
        return;
    // Settings are copied before the lists so that the parses below use the source's KeyCase and
    // DefKeyColor.
    m_kind = source.m_kind;
    m_zOrder = source.m_zOrder;
    m_keyMaxHeight = source.m_keyMaxHeight;
    m_keyCase = source.m_keyCase;
    m_enabled = source.m_enabled;
    m_partWord = source.m_partWord;
    m_defKeyColor = source.m_defKeyColor;
    m_keyBrushColor = source.m_keyBrushColor;
    SetKeywords(source.m_keywords);
    // Line-end and begin/end parsing both rebuild KeyPairs, so after Assign the table holds the
    // begin/end entries until ParseLists parses for the rule's kind.
    SetKeyLineEndLst(source.m_keyLineEndLst);
    SetKeyBegEndLst(source.m_keyBegEndLst);
}

void TColorRule::ClearKeyPairs()
{
    // The table always has 40 entries, so the scanner can stop at the first empty BeginKey instead
    // of keeping a count.
    m_keyPairs.assign(kMaxKeyPairs, TKeyPair {});
}

void TColorRule::ParseBeginEnd(const TStringList &list)
{
    ClearKeyPairs();
    for (size_t i = 0; i < list.size() && i < size_t(kMaxKeyPairs); ++i) {
        const std::string &line = list[i];
        const size_t p = line.find(';');
        if (p == std::string::npos || p == 0)
            continue; // stays empty, which ends the table here
        // Example: "{;}" gives begin "{" and end "}" with DefKeyColor. With no second ";" the
        // whole rest is the end key and the colour text is empty.
        const std::string rest = line.substr(p + 1);
        const size_t q = rest.find(';');
        TKeyPair &pair = m_keyPairs[i];
        pair.BeginKey = KeyOf(line.substr(0, p));
        pair.EndKey = KeyOf(rest.substr(0, q));
        pair.Color = ColorOf(q == std::string::npos ? std::string() : rest.substr(q + 1));
    }
}

void TColorRule::ParseLineEnd(const TStringList &list)
{
    ClearKeyPairs();
    for (size_t i = 0; i < list.size() && i < size_t(kMaxKeyPairs); ++i) {
        const std::string &line = list[i];
        const size_t p = line.find(';');
        std::string key;
        std::string colorText;
        if (p != std::string::npos && p >= 1) {
            key = line.substr(0, p);
            colorText = line.substr(p + 1);
        } else if (p == 0 && line.size() >= 2 && line[1] == ';') {
            key = ";";
            colorText = line.substr(2);
        } else {
            // With no usable ";" the whole line is the key with DefKeyColor. An empty line gives
            // an empty key and ends the table.
            key = line;
        }
        TKeyPair &pair = m_keyPairs[i];
        pair.BeginKey = KeyOf(key);
        pair.Color = ColorOf(colorText);
    }
}

void TColorRule::ParseKeywords(const TStringList &list)
{
    // The pattern always starts with "*", so with no keywords it is just "*" and the scanner skips
    // the rule.
    m_keyPattern.assign(1, '*');
    m_keyColorCount = 0;
    for (const std::string &line : list) {
        if (IsBlank(line))
            continue;
        const size_t p = line.find(';');
        std::string key = line.substr(0, p);
        const std::string colorText = p == std::string::npos ? std::string() : line.substr(p + 1);
        if (IsBlank(key) || Utf8ToUtf16(key).size() > size_t(kMaxKeywordLength))
            continue;
        // Without KeyCase keys are stored upper-cased, because the scanner then searches an
        // upper-cased copy of the text.
        if (!m_keyCase)
            key = UpperCase(key);
        const TColor color = ColorOf(colorText);
        int number = 0;
        // Keywords sharing a colour share its number, so the 41 slots hold 41 distinct colours
        // however many keywords there are.
        for (int k = 0; k < m_keyColorCount; ++k) {
            if (m_keyColors[size_t(k)] == color) {
                number = k + 1;
                break;
            }
        }
        if (number == 0 && m_keyColorCount < kMaxKeywordColors) {
            m_keyColors[size_t(m_keyColorCount++)] = color;
            number = m_keyColorCount;
        }
        m_keyPattern += key;
        if (number > 0) {
            m_keyPattern += "*+";
            // Numbers run from 1 to 41, all below the code of "*" (42), so the number byte is
            // never read as a separator.
            m_keyPattern += char(number);
        }
        // A 42nd distinct colour gets no number: the keyword is drawn in DefKeyColor.
        m_keyPattern += '*';
    }

    // Walk the pattern as the scanner reads it: a keyword is the text between
    // two "*", so a key holding "*" falls apart into pieces.
    m_patternKeywords.clear();
    size_t pos = 0;
    while (pos < m_keyPattern.size() && m_keyPattern[pos] == '*') {
        const size_t close = m_keyPattern.find('*', pos + 1);
        if (close == std::string::npos)
            break;
        TKeyword keyword;
        keyword.Key = Utf8ToUtf16(m_keyPattern.substr(pos + 1, close - pos - 1));
        pos = close;
        // After a closing "*", a "+" and one more byte give a colour number, and pos then lands on
        // the next keyword's opening "*". Example: the key "a*b" yields "a" in DefKeyColor and "b"
        // with the colour.
        if (close + 2 < m_keyPattern.size() && m_keyPattern[close + 1] == '+') {
            keyword.ColorNumber = static_cast<unsigned char>(m_keyPattern[close + 2]);
            pos = close + 3;
        }
        if (!keyword.Key.empty())
            m_patternKeywords.push_back(std::move(keyword));
    }
}

bool TColorRule::ParseLists()
{
    // Begin/end entries are parsed for every kind. For dtBeginLineEnd the line-end parse below
    // then overwrites the pair table.
    bool result = !m_keyBegEndLst.empty();
    ParseBeginEnd(m_keyBegEndLst);
    if (m_kind == dtKeyShow) {
        ParseKeywords(m_keywords);
        result = result || !m_keywords.empty();
    }
    if (m_kind == dtBeginLineEnd) {
        ParseLineEnd(m_keyLineEndLst);
        result = result || !m_keyLineEndLst.empty();
    }
    return result;
}

TColorRule &TDrawRules::Add()
{
    m_rules.push_back(std::make_unique<TColorRule>());
    return *m_rules.back();
}

void TDrawRules::Assign(const TDrawRules &source)
{
    if (&source == this)
        return;
    m_rules.clear();
    for (const auto &rule : source.m_rules)
        Add().Assign(*rule);
    m_needsParse = true;
}

void TDrawRules::ParseRules()
{
    bool any = false;
    if (m_needsParse) {
        for (auto &rule : m_rules)
            any = rule->ParseLists() || any;
    }
    // If some rule has entries, this call parses, the next skips and the one after parses again.
    // If no rule has entries, every call parses.
    m_needsParse = !any;
}

} // namespace storvane
