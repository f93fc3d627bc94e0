#pragma once

#include "common/textencoding.h"

#include <QString>

#include <string>

namespace storvane {

/** How a story file's bytes stand for its characters. */
enum class StoryEncoding { Utf8, Windows1252 };

/**
 * A story file's text for the editor: UTF-8 when the bytes are valid
 * UTF-8, else Windows-1252 (every byte maps to one character, so any file
 * loads). Line breaks CR LF, LF alone and CR alone all become the
 * editor's line break. A UTF-8 byte-order mark at the start is dropped.
 */
QString DecodeStory(const std::string &bytes, StoryEncoding &encoding);

/** True when every character of the text has a Windows-1252 byte. */
bool FitsWindows1252(const QString &text);

/**
 * The editor's text as file bytes in the given encoding, lines separated
 * by CR LF and no line break added at the end. Text that came from a file
 * comes back byte for byte when its line breaks were CR LF (and it had no
 * byte-order mark). Characters
 * without a Windows-1252 byte must be checked with FitsWindows1252 first;
 * they are written as "?".
 */
std::string EncodeStory(const QString &text, StoryEncoding encoding);

/** The editor's text as the reader takes it: UTF-8, lines joined by CR LF. */
std::string ReaderText(const QString &text);

} // namespace storvane
