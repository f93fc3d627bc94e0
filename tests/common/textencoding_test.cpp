/*
 * Tests text-encoding helpers: finding a byte order mark at the start of the data, decoding UTF-16
 * to UTF-8 in either byte order, decoding the same bytes in two chunks split at every possible
 * point, and turning malformed UTF-16 into the replacement character. Utf16Bytes builds the input
 * bytes from UTF-16 text.
 */
#include "common/textencoding.h"
#include "utf16bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace storvane;
using storvane::testing::Utf16Bytes;

TEST(TextEncoding, ByteOrderMarkIsTakenFromTheFirstBytesOnly)
{
    const struct
    {
        std::string start;
        // The expected length is the number of mark bytes to skip, 0 when there is no mark.
        MarkedEncoding encoding;
        size_t length;
    } rows[] = {
        { "\xEF\xBB\xBFtext", MarkedEncoding::Utf8, 3 },
        { std::string("\xFF\xFEt\0", 4), MarkedEncoding::Utf16LE, 2 },
        { std::string("\xFE\xFF\0t", 4), MarkedEncoding::Utf16BE, 2 },
        { "\xFF", MarkedEncoding::None, 0 }, // cut short
        { "\xEF\xBB", MarkedEncoding::None, 0 },
        { "t\xFF\xFE", MarkedEncoding::None, 0 }, // not at the start
        { "", MarkedEncoding::None, 0 },
    };
    for (const auto &row : rows) {
        const ByteOrderMark mark = ByteOrderMarkOf(row.start);
        EXPECT_EQ(mark.encoding, row.encoding) << row.start;
        EXPECT_EQ(mark.length, row.length) << row.start;
    }
}

TEST(TextEncoding, Utf16DecodesInEitherByteOrder_InChunksCutAnywhere)
{
    // Accents, a character of three UTF-8 bytes and one of a surrogate pair.
    const std::u16string units = u"Caf\u00e9 \u20ac \U0001F600.\r\n";
    // The expected UTF-8, written byte by byte: two bytes for the accent, three for the euro sign
    // and four for the emoji.
    const std::string utf8 = "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.\r\n";
    for (const bool bigEndian : { false, true }) {
        const std::string bytes = Utf16Bytes(units, bigEndian, false);
        EXPECT_EQ(Utf16ToUtf8(bytes, bigEndian), utf8);
        // Every cut, inside a unit and between the halves of the pair too, gives the same text.
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            Utf16Decoder decoder(bigEndian);
            std::string out;
            decoder.add(std::string_view(bytes).substr(0, cut), out);
            decoder.add(std::string_view(bytes).substr(cut), out);
            decoder.finish(out);
            EXPECT_EQ(out, utf8) << "cut at " << cut << (bigEndian ? " BE" : " LE");
        }
    }
}

TEST(TextEncoding, Utf16FaultsBecomeReplacementCharacters)
{
    // The UTF-8 bytes of U+FFFD.
    const std::string replacement = "\xef\xbf\xbd";
    const struct
    {
        const char *name;
        std::string bytes; // little-endian
        std::string utf8;
    } rows[] = {
        { "a low surrogate alone",
            Utf16Bytes(u"a", false, false) + std::string("\x00\xDC", 2)
                + Utf16Bytes(u"b", false, false),
            "a" + replacement + "b" },
        { "a high surrogate before a letter",
            Utf16Bytes(u"a", false, false) + "\x3D\xD8" + Utf16Bytes(u"b", false, false),
            "a" + replacement + "b" },
        { "a high surrogate at the end", Utf16Bytes(u"a", false, false) + "\x3D\xD8",
            "a" + replacement },
        { "an odd last byte", Utf16Bytes(u"a", false, false) + "b", "a" + replacement },
    };
    // Each row expects one replacement character for the fault, and the letters around it kept.
    for (const auto &row : rows)
        EXPECT_EQ(Utf16ToUtf8(row.bytes, false), row.utf8) << row.name;
}
