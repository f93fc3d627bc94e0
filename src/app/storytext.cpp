#include "app/storytext.h"

#include <array>

namespace storvane {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves
// undefined map to the C1 control of the same number, so every byte has a
// character and comes back unchanged.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

int windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c)
            return int(0x80 + i);
    return -1;
}

/** CR LF, LF and CR become LF. */
QString unifiedBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += u'\n';
        } else {
            out += c;
        }
    }
    return out;
}

/** LF becomes CR LF. */
QString crlfBreaks(const QString &text)
{
    QString unified = unifiedBreaks(text);
    return unified.replace(u'\n', QStringLiteral("\r\n"));
}

} // namespace

bool IsValidUtf8(const std::string &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

QString DecodeStory(const std::string &bytes, StoryEncoding &encoding)
{
    QString text;
    if (IsValidUtf8(bytes)) {
        encoding = StoryEncoding::Utf8;
        text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    } else {
        encoding = StoryEncoding::Windows1252;
        text.reserve(qsizetype(bytes.size()));
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            text += QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
        }
    }
    return unifiedBreaks(text);
}

bool FitsWindows1252(const QString &text)
{
    for (const QChar c : text)
        if (windows1252Byte(c.unicode()) < 0)
            return false;
    return true;
}

std::string EncodeStory(const QString &text, StoryEncoding encoding)
{
    const QString lines = crlfBreaks(text);
    if (encoding == StoryEncoding::Utf8)
        return lines.toStdString();
    std::string bytes;
    bytes.reserve(size_t(lines.size()));
    for (const QChar c : lines) {
        const int b = windows1252Byte(c.unicode());
        bytes += char(b < 0 ? '?' : b);
    }
    return bytes;
}

std::string ReaderText(const QString &text)
{
    return crlfBreaks(text).toStdString();
}

} // namespace storvane
