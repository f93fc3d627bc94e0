/*
 * Turns the texts of rule entries into the editor's values: colour texts into TColor, with red in
 * the low byte, and UTF-8 into UTF-16 and back. ParseColor tries the sixteen names before it reads
 * a hexadecimal number, and both converters work one code point at a time, writing U+FFFD where
 * the input forms none.
 */
#include "colormemo/colortypes.h"

#include "common/textroutines.h"

#include <array>
#include <utility>

namespace storvane {

namespace {

std::string Trim(const std::string &text)
{
    size_t b = 0;
    size_t e = text.size();
    // Every byte up to and including the space counts as blank, tabs and line breaks among them;
    // bytes of 0x80 and above stay.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

const std::array<std::pair<const char *, TColor>, 16> kColorNames { {
    { "BLACK", clBlack },
    { "MAROON", clMaroon },
    { "GREEN", clGreen },
    { "OLIVE", clOlive },
    { "NAVY", clNavy },
    { "PURPLE", clPurple },
    { "TEAL", clTeal },
    { "GRAY", clGray },
    { "SILVER", clSilver },
    { "RED", clRed },
    { "LIME", clLime },
    { "YELLOW", clYellow },
    { "BLUE", clBlue },
    { "FUCHSIA", clFuchsia },
    { "AQUA", clAqua },
    { "WHITE", clWhite },
} };

} // namespace

TColor ParseColor(const std::string &text)
{
    std::string t = UpperCase(Trim(text)).substr(0, 10);
    for (const auto &[name, color] : kColorNames) {
        if (t == name)
            return color;
    }
    // Only the first "#" is removed, and "$" is put in front when the text has none, so "FF8000",
    // "#FF8000" and "$FF8000" all reach the digit loop as "$FF8000".
    const size_t hash = t.find('#');
    if (hash != std::string::npos)
        t.erase(hash, 1);
    if (t.find('$') == std::string::npos)
        t = "$" + t;
    // Only "$" followed by hexadecimal digits is a number here; the sign and
    // the decimal forms that ParseInteger also reads are no colour texts.
    if (t.size() < 2 || t.size() > 9 || t[0] != '$')
        return clWhite; // not a number, or more than 32 bits
    uint32_t n = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        const char ch = t[i];
        uint32_t digit;
        if (ch >= '0' && ch <= '9')
            digit = uint32_t(ch - '0');
        else if (ch >= 'A' && ch <= 'F')
            digit = uint32_t(ch - 'A' + 10);
        else
            return clWhite;
        n = (n << 4) | digit;
    }
    // The digits read as RRGGBB, so red and blue swap places and green stays: "#FF8000" gives n =
    // 0xFF8000 and returns 0x0080FF, that is red 255, green 128, blue 0. Bits above 23 of n are
    // dropped.
    return (n & 0xFF00u) | ((n & 0xFFu) << 16) | ((n >> 16) & 0xFFu);
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= text.size();
            char32_t v = c & (0x3F >> (len - 1));
            for (size_t k = 1; ok && k < len; ++k) {
                const unsigned char cc = static_cast<unsigned char>(text[i + k]);
                ok = (cc & 0xC0) == 0x80;
                v = (v << 6) | (cc & 0x3F);
            }
            // A sequence fails when the end of the text cuts it short, when a continuation byte
            // lacks the 10 prefix, when its value is above U+10FFFF, or when it is a surrogate.
            if (ok && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                len = 1; // an invalid byte stands for itself as one replacement character
        }
        // Above the basic plane the value becomes a surrogate pair: U+1F600 is 0xF600 after the
        // subtraction, which gives 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate joins only a low one directly after it; any other surrogate becomes
        // U+FFFD, which is written as three bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace storvane
