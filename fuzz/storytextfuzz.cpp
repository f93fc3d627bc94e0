// A story file of any bytes, opened as the editor opens it (UTF-16 after its byte-order mark,
// else UTF-8 when the bytes are UTF-8, else Windows-1252): saving gives the bytes back with CR LF
// line breaks (less a leading UTF-8 byte-order mark, which the editor drops), opening that again
// gives the same text, and the reader's UTF-8 text agrees with the Qt-free decoding the
// engine uses for files.
#include "app/storytext.h"
#include "common/textencoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

/** The bytes with each line break (CR LF, CR, LF; in UTF-8 also U+2028, U+2029) as CR LF. */
std::string crlfLines(const std::string &bytes, bool utf8)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else if (utf8 && bytes.compare(i, 2, "\xe2\x80") == 0 && i + 2 < bytes.size()
            && (bytes[i + 2] == '\xa8' || bytes[i + 2] == '\xa9')) {
            out += "\r\n";
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    StoryEncoding encoding;
    const QString text = DecodeStory(bytes, encoding);
    const MarkedEncoding mark = ByteOrderMarkOf(bytes).encoding;
    if (encoding == StoryEncoding::Utf16LE || encoding == StoryEncoding::Utf16BE) {
        // UTF-16 after its mark: saved and opened again, the text stays; the reader's text is
        // what the engine decodes from the file, wherever the units are well-formed.
        const bool bigEndian = encoding == StoryEncoding::Utf16BE;
        check(mark == (bigEndian ? MarkedEncoding::Utf16BE : MarkedEncoding::Utf16LE));
        check(!text.contains(u'\r'));
        StoryEncoding again;
        check(DecodeStory(EncodeStory(text, encoding), again) == text && again == encoding);
        if (text.isValidUtf16())
            check(ReaderText(text) == crlfLines(Utf16ToUtf8(bytes.substr(2), bigEndian), true));
        return 0;
    }
    check(mark != MarkedEncoding::Utf16LE && mark != MarkedEncoding::Utf16BE);
    const bool utf8 = encoding == StoryEncoding::Utf8;
    check(utf8 == IsValidUtf8(bytes));
    check(!text.contains(u'\r') && !text.contains(QChar::LineSeparator)
        && !text.contains(QChar::ParagraphSeparator));
    check(utf8 || FitsWindows1252(text));

    // Saved in its own encoding, the story keeps its bytes; only line breaks become CR LF,
    // and a UTF-8 byte-order mark at the start goes.
    std::string lines = crlfLines(bytes, utf8);
    if (utf8 && lines.rfind("\xef\xbb\xbf", 0) == 0)
        lines.erase(0, 3);
    const std::string saved = EncodeStory(text, encoding);
    check(saved == lines);
    StoryEncoding again;
    const QString reopened = DecodeStory(saved, again);
    check(again == encoding);
    check(reopened == text || (text.startsWith(QChar(0xFEFF)) && reopened == text.mid(1)));

    // What the read commands get is UTF-8, and is what the engine makes of the file itself.
    const std::string reader = ReaderText(text);
    check(IsValidUtf8(reader));
    check(reader == (utf8 ? lines : Windows1252ToUtf8(lines)));

    // The engine checks files chunk by chunk: any cut gives the same answer.
    for (const size_t chunk : { size_t(1), size_t(2), size_t(3), 1 + size % 5 }) {
        Utf8Checker checker;
        for (size_t at = 0; at < size; at += chunk)
            checker.add(std::string_view(bytes).substr(at, chunk));
        check(checker.valid() == utf8);
    }
    return 0;
}
