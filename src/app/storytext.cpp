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
