/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and checks that bytes are well-formed
 * UTF-8. leadOf and fittingBytes hold the UTF-8 rules: a lead byte fixes the character's length
 * and the range of its second byte, and every later byte must be a continuation byte from 0x80 to
 * 0xBF. Utf8CharacterLength and IsValidUtf8 judge one whole buffer, while Utf8Checker carries a
 * character cut by a chunk's end into the next chunk. Utf16Decoder likewise carries an odd byte
 * and a held high surrogate across add calls, and finish flushes both.
 */
#include "common/textencoding.h"

#include <algorithm>
#include <array>

namespace storvane {

namespace {

// Windows-1252 bytes 0x80..0x9F; the rest are the Latin-1 characters of the same number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

/** What a lead byte asks for: the character's length and the range of its second byte. */
struct Lead
{
    // Zero marks a byte that cannot begin a character: a continuation byte, 0xC0, 0xC1, or 0xF5
    // and above.
    size_t length = 0;
    // The defaults are the continuation range; only leads E0, ED, F0 and F4 narrow the second
    // byte.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Lead leadOf(unsigned char c)
{
    if (c < 0x80)
        return { 1 };
    // 0xC0 and 0xC1 are excluded because they could only encode values below 0x80.
    if (c >= 0xC2 && c <= 0xDF)
        return { 2 };
    if (c == 0xE0)
        return { 3, 0xA0, 0xBF }; // no overlong forms
    if (c == 0xED)
        return { 3, 0x80, 0x9F }; // no surrogates
    if (c >= 0xE1 && c <= 0xEF)
        return { 3 };
    // A second byte below 0x90 would be an overlong form of a three-byte character.
    if (c == 0xF0)
        return { 4, 0x90, 0xBF };
    if (c >= 0xF1 && c <= 0xF3)
        return { 4 };
    if (c == 0xF4)
        return { 4, 0x80, 0x8F }; // nothing above U+10FFFF
    return {};
}

/** How many bytes from at belong to the character begun there, whole or cut short by the end. */
size_t fittingBytes(std::string_view text, size_t at, const Lead &lead)
{
    // Counts the lead as 1 and stops at the first byte out of range or at the end. Example:
    // "\xE2\x82" with a three-byte lead gives 2, and at + n equals the size, so it was cut by the
    // end, not by a wrong byte.
    size_t n = 1;
    while (n < lead.length && at + n < text.size()) {
        const auto c = static_cast<unsigned char>(text[at + n]);
        const unsigned char low = n == 1 ? lead.low : 0x80;
        const unsigned char high = n == 1 ? lead.high : 0xBF;
        if (c < low || c > high)
            break;
        ++n;
    }
    return n;
}

} // namespace

void AppendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        // Chooses the length by ranges alone. Example: 0xE9 takes the two-byte branch, 0xC0 | 3
        // and 0x80 | 0x29, giving C3 A9.
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

size_t Utf8CharacterLength(std::string_view text, size_t at)
{
    if (at >= text.size())
        return 0;
    const Lead lead = leadOf(static_cast<unsigned char>(text[at]));
    if (lead.length == 0)
        return 0;
    // A character cut short by the end of text answers 0 here, unlike in Utf8Checker.
    return fittingBytes(text, at, lead) == lead.length ? lead.length : 0;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8CharacterLength(bytes, i);
        // The first bad or cut character ends the scan; an empty view is valid.
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

char16_t Windows1252Character(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

int Windows1252Byte(char32_t character)
{
    // Values from 0x80 to 0x9F come back only where the table holds them; a character not found
    // answers -1 after a scan of the 32 entries.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return int(character);
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == character)
            return int(0x80 + i);
    return -1;
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // A lower bound only: bytes from 0x80 up grow to two or three UTF-8 bytes.
    out.reserve(bytes.size());
    for (const char byte : bytes)
        AppendUtf8(out, Windows1252Character(static_cast<unsigned char>(byte)));
    return out;
}

ByteOrderMark ByteOrderMarkOf(std::string_view start)
{
    // A view shorter than a mark yields a shorter substring, so it never matches.
    if (start.substr(0, 3) == "\xEF\xBB\xBF")
        return { MarkedEncoding::Utf8, 3 };
    if (start.substr(0, 2) == "\xFF\xFE")
        return { MarkedEncoding::Utf16LE, 2 };
    if (start.substr(0, 2) == "\xFE\xFF")
        return { MarkedEncoding::Utf16BE, 2 };
    return {};
}

void Utf16Decoder::unit(char16_t unit, std::string &out)
{
    constexpr char32_t kReplacement = 0xFFFD;
    // A held high surrogate joins a following low one. Example: D83D then DE00 gives 0x10000 +
    // ((0x3D << 10) | 0x200) = 0x1F600.
    if (m_high != 0) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(m_high - 0xD800) << 10) | (unit - 0xDC00)));
            m_high = 0;
            return;
        }
        // The unpaired high surrogate becomes U+FFFD and the current unit is decoded on its own
        // below.
        AppendUtf8(out, kReplacement);
        m_high = 0;
    }
    // Zero in m_high means none held, since 0 is never a surrogate.
    if (unit >= 0xD800 && unit <= 0xDBFF)
        m_high = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF)
        AppendUtf8(out, kReplacement);
    else
        AppendUtf8(out, unit);
}

void Utf16Decoder::add(std::string_view bytes, std::string &out)
{
    size_t i = 0;
    auto take = [this, &out](unsigned char first, unsigned char second) {
        unit(char16_t(m_bigEndian ? (first << 8) | second : (second << 8) | first), out);
    };
    // An odd byte left by the last chunk pairs with this chunk's first byte.
    if (m_oddByte >= 0 && !bytes.empty()) {
        take(static_cast<unsigned char>(m_oddByte), static_cast<unsigned char>(bytes[0]));
        m_oddByte = -1;
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2)
        take(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]));
    if (i < bytes.size())
        m_oddByte = static_cast<unsigned char>(bytes[i]);
}

void Utf16Decoder::finish(std::string &out)
{
    // A dangling high surrogate and an odd byte each give one U+FFFD; the reset lets the decoder
    // be reused.
    if (m_high != 0)
        AppendUtf8(out, 0xFFFD);
    if (m_oddByte >= 0)
        AppendUtf8(out, 0xFFFD);
    m_high = 0;
    m_oddByte = -1;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    // Each two-byte unit yields at most three UTF-8 bytes, so one and a half times the input is
    // enough.
    out.reserve(bytes.size() + bytes.size() / 2);
    Utf16Decoder decoder(bigEndian);
    decoder.add(bytes, out);
    decoder.finish(out);
    return out;
}

void Utf8Checker::add(std::string_view bytes)
{
    // Once invalid, the checker stays so and ignores later chunks.
    if (!m_valid || bytes.empty())
        return;
    size_t i = 0;
    if (!m_pending.empty()) {
        // Complete the character the last chunk began.
        const Lead lead = leadOf(static_cast<unsigned char>(m_pending[0]));
        // m_pending always begins with a valid lead and is shorter than its length. Example: a
        // chunk ending E2 82 leaves one byte missing; a next chunk beginning AC completes it.
        const size_t missing = lead.length - m_pending.size();
        const size_t taken = std::min(missing, bytes.size());
        m_pending.append(bytes.substr(0, taken));
        i = taken;
        // Checks every pending byte including those just taken, so a wrong continuation fails at
        // once.
        if (fittingBytes(m_pending, 0, lead) != m_pending.size()) {
            m_valid = false;
            return;
        }
        // The new chunk was too short to finish the character; it stays pending.
        if (m_pending.size() < lead.length)
            return;
        m_pending.clear();
    }
    while (i < bytes.size()) {
        const Lead lead = leadOf(static_cast<unsigned char>(bytes[i]));
        if (lead.length == 0) {
            m_valid = false;
            return;
        }
        const size_t n = fittingBytes(bytes, i, lead);
        if (n == lead.length) {
            i += n;
        } else if (i + n == bytes.size()) {
            m_pending.assign(bytes.substr(i)); // cut by the chunk's end, not by a wrong byte
            return;
        } else {
            m_valid = false;
            return;
        }
    }
}

} // namespace storvane
