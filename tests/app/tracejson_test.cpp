// Every line --trace writes is one well-formed JSON object in UTF-8, whatever the story's bytes:
// a Windows-1252 story shows its text decoded, binary input and odd file names are escaped.
#include "app/trace.h"
#include "common/textencoding.h"
#include "enginefixture.h"
#include "sim/simlog.h"
#include "utf16bytes.h"

#include <cctype>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

using namespace storvane;
using storvane::testing::Utf16Bytes;
using namespace storvane::testing;

namespace {

/**
 * A strict JSON reader (RFC 8259, UTF-8 only) for one trace line: answers
 * false on any fault, else the object's string members, decoded to UTF-8.
 */
class JsonLine
{
public:
    // Only a view is kept: the text must outlive the reader.
    explicit JsonLine(std::string_view text)
        : m_text(text)
    { }

    // Succeeds only when the whole text, blanks aside, is exactly one object; any text after it
    // makes the line fail.
    bool read(std::map<std::string, std::string> &strings)
    {
        skipBlanks();
        if (!object(&strings))
            return false;
        skipBlanks();
        return m_at == m_text.size();
    }

private:
    // The first character picks the kind of value; anything unknown goes to number(), which
    // rejects it. Only a string's decoded text is handed back; nested objects are checked but not
    // collected.
    bool value(std::string *decoded)
    {
        skipBlanks();
        if (m_at >= m_text.size())
            return false;
        switch (m_text[m_at]) {
        case '{':
            return object(nullptr);
        case '[':
            return array();
        case '"':
            return string(decoded);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    // Only the outer object passes a map. isString is looked at before value() moves the reading
    // place; a later duplicate key overwrites the earlier one. A trailing comma fails, because
    // string() then finds no opening quote.
    bool object(std::map<std::string, std::string> *strings)
    {
        if (!take('{'))
            return false;
        skipBlanks();
        if (take('}'))
            return true;
        do {
            skipBlanks();
            std::string key;
            std::string member;
            if (!string(&key) || (skipBlanks(), !take(':')))
                return false;
            skipBlanks();
            const bool isString = m_at < m_text.size() && m_text[m_at] == '"';
            if (!value(&member))
                return false;
            if (strings && isString)
                (*strings)[key] = member;
            skipBlanks();
        } while (take(','));
        return take('}');
    }

    bool array()
    {
        // The result of take is not checked because value() only calls this when the next
        // character is '['.
        take('[');
        skipBlanks();
        if (take(']'))
            return true;
        // A trailing comma fails here too: value() on ']' falls through to number(), which finds
        // no digits.
        do {
            if (!value(nullptr))
                return false;
            skipBlanks();
        } while (take(','));
        return take(']');
    }

    // Copies characters as they stand, decodes escapes, and fails on an unescaped byte below 0x20,
    // a character that is not well-formed UTF-8, or text that ends before the closing quote.
    bool string(std::string *decoded)
    {
        if (!take('"'))
            return false;
        std::string out;
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                if (decoded)
                    *decoded = out;
                return true;
            }
            if (c < 0x20)
                return false; // control characters must be escaped
            if (c == '\\') {
                if (!escape(out))
                    return false;
                continue;
            }
            const size_t n = utf8Length();
            if (n == 0)
                return false;
            out.append(m_text.substr(m_at, n));
            m_at += n;
        }
        return false;
    }

    /** The length of the well-formed UTF-8 character at the reading place, 0 when there is none. */
    size_t utf8Length() const
    {
        // Callers only call this while the reading place is inside the text, and continuation
        // bytes are read only after the length check below.
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(m_text[m_at + k]); };
        const unsigned char c = byte(0);
        // The lead byte gives the length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three, 11110xxx
        // four; a continuation byte or 0xF8 and above gives 0.
        const size_t n = c < 0x80 ? 1
            : c >> 5 == 0x6       ? 2
            : c >> 4 == 0xE       ? 3
            : c >> 3 == 0x1E      ? 4
                                  : 0;
        if (n == 0 || m_at + n > m_text.size())
            return 0;
        // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        uint32_t code = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            if (byte(k) >> 6 != 0x2)
                return 0;
            code = code << 6 | (byte(k) & 0x3F);
        }
        const uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        // Rejects overlong forms, values above U+10FFFF and surrogates: C0 AF decodes to 0x2F,
        // below 0x80 for two bytes, so it fails.
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        return n;
    }

    bool escape(std::string &out)
    {
        ++m_at;
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at++];
        // The two strings are parallel: the escape letter's position picks the byte, so 'n' at
        // position 5 gives '\n'.
        const std::string_view simple = "\"\\/bfnrt";
        const std::string_view meaning = "\"\\/\b\f\n\r\t";
        if (const size_t k = simple.find(c); k != std::string_view::npos) {
            out += meaning[k];
            return true;
        }
        if (c != 'u')
            return false;
        uint32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) { // a high surrogate needs its low half
            uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, char32_t(code));
        return true;
    }

    bool hex4(uint32_t &code)
    {
        // Adds to code, so callers start it at 0; digits of either case are taken, and any other
        // character or the end of the text fails.
        for (int i = 0; i < 4; ++i, ++m_at) {
            const size_t digit = m_at < m_text.size()
                ? std::string_view("0123456789abcdef").find(char(std::tolower(m_text[m_at])))
                : std::string_view::npos;
            if (digit == std::string_view::npos)
                return false;
            code = code * 16 + uint32_t(digit);
        }
        return true;
    }

    // Follows the JSON number grammar: an optional minus, then 0 or a digit run, then an optional
    // fraction and exponent, each needing digits. After a leading 0 no more digits are taken, so
    // "01" leaves the 1 for the caller to reject.
    bool number()
    {
        const size_t start = m_at;
        take('-');
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return m_at > start;
    }

    bool digits()
    {
        const size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        return m_at > start;
    }

    bool word(std::string_view w)
    {
        // The literal must match exactly; substr clips at the end, so text that is cut short
        // cannot match.
        if (m_text.substr(m_at, w.size()) != w)
            return false;
        m_at += w.size();
        return true;
    }

    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Only the four whitespace characters JSON allows are skipped.
    void skipBlanks()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n'
                || m_text[m_at] == '\r'))
            ++m_at;
    }

    std::string_view m_text;
    // The reading place; each step checks it against the text's size before reading.
    size_t m_at = 0;
};

/** The story's trace, every line read as JSON; fails the test at the first line that is not. */
std::vector<std::map<std::string, std::string>> TraceOf(
    const std::string &story, const std::string &charactersDir = {})
{
    // The story is written to its own temporary folder; with no characters folder given, that
    // folder stands in as one.
    TempDir dir;
    dir.write("story.vpz", story);
    Paths paths;
    paths.appDir = dir.path();
    paths.charactersDir = charactersDir.empty() ? dir.path() : charactersDir;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunTrace(dir.file("story.vpz"), paths, out, err), 0) << err.str();
    std::vector<std::map<std::string, std::string>> calls;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> strings;
        // The first line that is no JSON object fails the test and ends the reading; the calls
        // read so far are returned.
        if (!JsonLine(line).read(strings)) {
            ADD_FAILURE() << "not a JSON line: " << line;
            break;
        }
        calls.push_back(std::move(strings));
    }
    return calls;
}

/** Everything the character was given to say, one sentence a line. */
std::string SpokenText(const std::vector<std::map<std::string, std::string>> &calls)
{
    // Only speak calls with a text member count; others, such as those with only a url, are
    // skipped.
    std::string spoken;
    for (const auto &call : calls)
        if (call.at("op") == "speak" && call.count("text"))
            spoken += call.at("text") + "\n";
    return spoken;
}

/** Lines of plain ASCII filling exactly size bytes, each one sentence ending in CR LF. */
std::string FillerLines(size_t size)
{
    std::string text;
    // Whole 38-byte lines are added while 40 more bytes still fit, then one line of x's pads to
    // exactly size: for 100, two lines make 76, then 21 x's and ".\r\n" make 100.
    while (text.size() + 40 <= size)
        text += "Some words to fill the first chunk.\r\n"; // 38 bytes
    text += std::string(size - text.size() - 3, 'x') + ".\r\n";
    return text;
}

struct DecodingCase
{
    const char *name;
    std::string story;
    // Empty notSpoken means nothing is checked for absence.
    std::string spoken; // must appear in what is spoken (UTF-8)
    std::string notSpoken; // must not
};

void PrintTo(const DecodingCase &c, std::ostream *out)
{
    *out << c.name;
}

class TraceDecoding : public ::testing::TestWithParam<DecodingCase>
{
};

TEST_P(TraceDecoding, StoryTextReachesTheTraceDecodedAsTheEditorOpensIt)
{
    const DecodingCase &c = GetParam();
    const std::string spoken = SpokenText(TraceOf(c.story));
    // On failure only the last 300 bytes of the spoken text are printed.
    EXPECT_NE(spoken.find(c.spoken), std::string::npos)
        << spoken.substr(spoken.size() > 300 ? spoken.size() - 300 : 0);
    if (!c.notSpoken.empty()) {
        EXPECT_EQ(spoken.find(c.notSpoken), std::string::npos);
    }
}

// The lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(Stories, TraceDecoding,
    ::testing::Values(
        DecodingCase { "Windows1252", "Caf\xe9 cr\xe8me, 5 \x80 \x96 \x84quoted\x93.\r\n",
            "Café crème, 5 € – „quoted“.", "\xef\xbf\xbd" },
        // The encoding is the whole file's: bytes that would be UTF-8 on their own are 1252 here.
        DecodingCase { "Windows1252WithUtf8LookingBytes", "Caf\xc3\xa9 and caf\xe9.\r\n",
            "CafÃ© and café.", {} },
        DecodingCase { "Utf8", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.\r\n", "Café € 😀.", "Ã" },
        DecodingCase {
            "Utf8WithAByteOrderMark", "\xef\xbb\xbfHello.\r\n", "Hello.", "\xef\xbb\xbf" },
        DecodingCase { "Utf16LE", Utf16Bytes(u"Caf\u00e9 cr\u00e8me \u20ac.\r\n", false),
            "Café crème €.", "\xef\xbb\xbf" },
        DecodingCase { "Utf16BE", Utf16Bytes(u"Caf\u00e9 cr\u00e8me \u20ac.\r\n", true),
            "Café crème €.", "\xef\xbb\xbf" },
        // The check runs in chunks: a character across a chunk's end is still UTF-8 ...
        DecodingCase {
            "Utf8AcrossTheFirstChunk", FillerLines(65535) + "\xc3\xa9t\xc3\xa9.\r\n", "été.", "Ã" },
        // ... and a stray byte after the first chunk makes the whole file Windows-1252.
        DecodingCase { "Windows1252AfterTheFirstChunk",
            "Na\xc3\xafve.\r\n" + FillerLines(70000) + "\xe9t\xe9.\r\n", "NaÃ¯ve.", {} }),
    [](const ::testing::TestParamInfo<DecodingCase> &info) {
        return std::string(info.param.name);
    });

TEST(TraceJson, AUtf16StoryGivesTheTraceOfItsUtf8Form)
{
    // Markers and commands too: "$$CC" and "&&" must be found in the decoded text.
    const std::u16string story = u"Gr\u00fc\u00df Gott, \u00e7a va?\r\n&&Wave\r\n"
                                 u"$$W$$\r\nNa\u00efve \U0001F600 caf\u00e9.\r\nlast";
    // The same story written directly as UTF-8 bytes; its trace is the reference for both byte
    // orders.
    const std::string utf8 = "Gr\xc3\xbc\xc3\x9f Gott, \xc3\xa7"
                             "a va?\r\n&&Wave\r\n$$W$$\r\nNa\xc3\xafve \xf0\x9f\x98\x80 "
                             "caf\xc3\xa9.\r\nlast";
    TempDir characters;
    // Both runs share one characters folder, so any character paths in the traces agree.
    const auto expected = TraceOf(utf8, characters.path());
    ASSERT_NE(SpokenText(expected).find("Grüß Gott"), std::string::npos);
    for (const bool bigEndian : { false, true }) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        EXPECT_EQ(TraceOf(Utf16Bytes(story, bigEndian), characters.path()), expected);
    }
}

TEST(TraceJson, BinaryInputGivesJsonLinesOnly)
{
    // Every byte value but 26 (the old end-of-file mark), then noise with many line breaks.
    std::string story;
    for (int b = 0; b < 256; ++b)
        if (b != 26)
            story += char(b);
    // A linear congruential sequence; its top byte is taken, and 26 is swapped for '\r', which
    // also adds line breaks.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        const char byte = char(seed >> 24);
        story += byte == 26 ? '\r' : byte;
    }
    const auto calls = TraceOf(story);
    // More than ten calls show the reader kept going through the noise.
    EXPECT_GT(calls.size(), 10u);
    // 0x80.. read as Windows-1252 (0x81 is the control U+0081)
    EXPECT_NE(SpokenText(calls).find("€"
                                     "\xc2\x81"
                                     "‚ƒ„…†‡ˆ‰Š‹Œ"),
        std::string::npos);
}

TEST(TraceJson, ABytePathThatIsNoUtf8IsEscaped)
{
    TempDir characters;
    // FF FE in a folder name are not UTF-8; the file is created there so a load call is made.
    const std::string folder = characters.path() + "figures\xff\xfe/";
    characters.write("figures\xff\xfe/genie.vpc", "character");
    const auto calls = TraceOf("Hello.\r\n", folder);
    bool loaded = false;
    for (const auto &call : calls)
        if (call.at("op") == "load") {
            loaded = true;
            // Each byte that is no UTF-8 must show as U+FFFD, whose UTF-8 bytes are EF BF BD.
            EXPECT_NE(call.at("path").find("figures\xef\xbf\xbd\xef\xbf\xbd/genie.vpc"),
                std::string::npos)
                << call.at("path");
        }
    EXPECT_TRUE(loaded);
}

TEST(TraceJson, JsonStringKeepsUtf8AndReplacesEveryOtherByte)
{
    const std::pair<std::string, std::string> rows[] = {
        { "a\"b\\c\n\r\t\x01", R"("a\"b\\c\n\r\t\u0001")" },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"" },
        { "\xe9t\xe9", R"("\ufffdt\ufffd")" }, // Windows-1252 bytes
        { "\xc3", R"("\ufffd")" }, // cut short at the end
        { "\xe2\x82x", R"("\ufffd\ufffdx")" }, // cut short inside
        { "\xc0\xaf", R"("\ufffd\ufffd")" }, // overlong
        { "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")" }, // a surrogate
        { "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")" }, // above U+10FFFF
        { "\x80z", R"("\ufffdz")" }, // a lone continuation byte
    };
    for (const auto &[text, json] : rows)
        EXPECT_EQ(JsonString(text), json) << json;
}

} // namespace
