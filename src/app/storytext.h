#pragma once

#include "common/textencoding.h"

#include <QString>

#include <string>

namespace storvane {

/**
 * How a story file's bytes stand for its characters. The UTF-16 ones are
 * only those of files that start with their byte-order mark.
 */
enum class StoryEncoding { Utf8, Windows1252, Utf16LE, Utf16BE };

/**
 * A story file's text for the editor: UTF-16 in the byte order of a UTF-16
 * byte-order mark at the start, else UTF-8 when the bytes are valid UTF-8,
 * else Windows-1252 (every byte maps to one character, so any file loads).
 * Line breaks CR LF, LF alone and CR alone all become the editor's line
 * break. The byte-order mark is dropped. In UTF-16 a surrogate without its
 * partner is kept as it is, so the save writes it back; an odd last byte
 * becomes U+FFFD.
 */
QString DecodeStory(const std::string &bytes, StoryEncoding &encoding);

/** True when every character of the text has a Windows-1252 byte. */
bool FitsWindows1252(const QString &text);

/**
 * The editor's text as file bytes in the given encoding, lines separated
 * by CR LF and no line break added at the end. UTF-16 starts with its
 * byte-order mark. Text that came from a file comes back byte for byte
 * when its line breaks were CR LF (and, in UTF-8, it had no byte-order
 * mark). Characters without a Windows-1252 byte must be checked with
 * FitsWindows1252 first; they are written as "?".
 */
std::string EncodeStory(const QString &text, StoryEncoding encoding);

/** The editor's text as the reader takes it: UTF-8, lines joined by CR LF. */
std::string ReaderText(const QString &text);

} // namespace storvane
