#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace storvane {

/**
 * The encodings a story file may be in. A file that starts with a UTF-16
 * byte-order mark is UTF-16 in the byte order the mark shows. Any other
 * file is UTF-8 when all its bytes are well-formed UTF-8 and Windows-1252
 * otherwise, where every byte stands for one character, so any file can be
 * read.
 */

/** The encodings a byte-order mark at the start of a text can declare. */
enum class MarkedEncoding { None, Utf8, Utf16LE, Utf16BE };

/** The byte-order mark a text starts with: the encoding it declares and its length in bytes. */
struct ByteOrderMark
{
    MarkedEncoding encoding = MarkedEncoding::None;
    size_t length = 0;
};

/**
 * The byte-order mark the bytes start with; the first three bytes of a file
 * are enough. Every reader of a story asks this, so the editor, the reader
 * and the checker all take a file the same way.
 */
ByteOrderMark ByteOrderMarkOf(std::string_view start);

/**
 * The length of the well-formed UTF-8 character that starts at text[at]
 * (1 to 4), or 0 when the bytes there are no such character: a stray
 * continuation byte, a sequence cut short, an overlong form, a surrogate
 * or a code point above U+10FFFF.
 */
size_t Utf8CharacterLength(std::string_view text, size_t at);

/** True when the bytes are well-formed UTF-8 throughout. */
bool IsValidUtf8(std::string_view bytes);

/**
 * The character a Windows-1252 byte stands for. The five bytes the code
 * page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
 * control of the same number, so every byte has a character and comes
 * back unchanged.
 */
char16_t Windows1252Character(unsigned char byte);

/** The Windows-1252 byte of a character, or -1 when the code page has none. */
int Windows1252Byte(char32_t character);

/** Appends a code point (up to U+10FFFF, no surrogate) to out as UTF-8. */
void AppendUtf8(std::string &out, char32_t code);

/** Windows-1252 bytes as UTF-8 text. */
std::string Windows1252ToUtf8(std::string_view bytes);

/**
 * Turns UTF-16 bytes into UTF-8, chunk by chunk, so a file of any length
 * can be read with flat memory. A surrogate without its partner, and an odd
 * byte left at the end, become U+FFFD.
 */
class Utf16Decoder
{
public:
    explicit Utf16Decoder(bool bigEndian)
        : m_bigEndian(bigEndian)
    { }
    /** Appends the characters of the next bytes to out. */
    void add(std::string_view bytes, std::string &out);
    /** Appends what the end of the text leaves: U+FFFD for a character it cut short. */
    void finish(std::string &out);

private:
    void unit(char16_t unit, std::string &out);

    bool m_bigEndian;
    /** The first byte of a unit that the next chunk completes, or -1. */
    int m_oddByte = -1;
    /** A high surrogate waiting for its low one, or 0. */
    char16_t m_high = 0;
};

/** UTF-16 bytes (no byte-order mark) as UTF-8 text. */
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

/**
 * Checks a stream's bytes for well-formed UTF-8, chunk by chunk, so a file
 * of any length can be checked with flat memory.
 */
class Utf8Checker
{
public:
    void add(std::string_view bytes);
    /** True when every byte added so far, taken as one text, is well-formed UTF-8. */
    bool valid() const { return m_valid && m_pending.empty(); }
    /** True once a byte was found that no later bytes can make well-formed. */
    bool failed() const { return !m_valid; }

private:
    bool m_valid = true;
    /** The start of a character that the next chunk completes. */
    std::string m_pending;
};

} // namespace storvane
