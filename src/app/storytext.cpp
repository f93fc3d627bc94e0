/*
 * Converts between a story file's bytes and the editor's text. DecodeStory picks the encoding in
 * this order: a UTF-16 byte-order mark, then valid UTF-8, then Windows-1252. It then reduces every
 * line break to LF and reports the encoding it chose. EncodeStory and ReaderText both go through
 * crlfBreaks, so files and the reader always get CR LF.
 */
#include "app/storytext.h"

namespace storvane {

namespace {

/** CR LF, LF and CR become LF. */
QString unifiedBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR swallows a directly following LF, so CR LF yields one break. For example,
        // "a\r\nb\rc" becomes "a\nb\nc". Unicode line and paragraph separators become LF as well.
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
    // Unifying first keeps an existing CR LF from turning into CR CR LF.
    QString unified = unifiedBreaks(text);
    return unified.replace(u'\n', QStringLiteral("\r\n"));
}

/** UTF-16 bytes, without their mark, as the units they are; an odd last byte is U+FFFD. */
QString fromUtf16(std::string_view bytes, bool bigEndian)
{
    QString text;
    // Sized to whole units only; an odd last byte is added after the loop.
    text.resize(qsizetype(bytes.size() / 2));
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Little-endian bytes 41 00 give (0x00 << 8) | 0x41, which is U+0041.
        text[qsizetype(i / 2)]
            = QChar(char16_t(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    if (bytes.size() % 2 != 0)
        text += QChar::ReplacementCharacter;
    return text;
}

} // namespace

QString DecodeStory(const std::string &bytes, StoryEncoding &encoding)
{
    QString text;
    const ByteOrderMark mark = ByteOrderMarkOf(bytes);
    if (mark.encoding == MarkedEncoding::Utf16LE || mark.encoding == MarkedEncoding::Utf16BE) {
        const bool bigEndian = mark.encoding == MarkedEncoding::Utf16BE;
        encoding = bigEndian ? StoryEncoding::Utf16BE : StoryEncoding::Utf16LE;
        // The mark's bytes are skipped, so the mark never reaches the editor.
        text = fromUtf16(std::string_view(bytes).substr(mark.length), bigEndian);
    } else if (IsValidUtf8(bytes)) {
        encoding = StoryEncoding::Utf8;
        text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    } else {
        // Every byte maps to one character here, so this branch cannot fail.
        encoding = StoryEncoding::Windows1252;
        text.reserve(qsizetype(bytes.size()));
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            text += QChar(Windows1252Character(b));
        }
    }
    return unifiedBreaks(text);
}

bool FitsWindows1252(const QString &text)
{
    for (const QChar c : text)
        if (Windows1252Byte(c.unicode()) < 0)
            return false;
    return true;
}

std::string EncodeStory(const QString &text, StoryEncoding encoding)
{
    const QString lines = crlfBreaks(text);
    if (encoding == StoryEncoding::Utf8)
        return lines.toStdString();
    std::string bytes;
    if (encoding == StoryEncoding::Utf16LE || encoding == StoryEncoding::Utf16BE) {
        const bool bigEndian = encoding == StoryEncoding::Utf16BE;
        bytes.reserve(2 + 2 * size_t(lines.size()));
        bytes += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // Each UTF-16 unit is written as it is, so a surrogate without its partner is written back
        // unchanged.
        for (const QChar c : lines) {
            const char16_t unit = c.unicode();
            const char high = char(unit >> 8);
            const char low = char(unit & 0xFF);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
        return bytes;
    }
    bytes.reserve(size_t(lines.size()));
    for (const QChar c : lines) {
        const int b = Windows1252Byte(c.unicode());
        bytes += char(b < 0 ? '?' : b);
    }
    return bytes;
}

std::string ReaderText(const QString &text)
{
    return crlfBreaks(text).toStdString();
}

} // namespace storvane
