#pragma once

#include <cstdint>
#include <string>

namespace storvane {

/**
 * Text and path routines shared by the whole program. Texts are byte
 * strings; the script syntax is ASCII, so letter case is folded for ASCII
 * letters only and other bytes (UTF-8 or Windows-1252) pass through intact.
 * Paths accept both "/" and "\" as separators.
 */

/** The folder with a separator ("/") appended unless empty or already ending in one. */
std::string AddBackslash(const std::string &folder);
/** The folder part of a path, including its trailing separator. */
std::string FolderOf(const std::string &path);
/** The part after the last separator, at most 255 characters. */
std::string FileNameOf(const std::string &path);
/** The file name's extension without the dot; empty when there is none. */
std::string ExtensionOf(const std::string &path);
/** The text before the last dot; empty when there is no dot at all. */
std::string StripExtension(const std::string &path);

/**
 * Reads a 32-bit whole number: optional leading blanks, then an optional
 * sign and decimal digits, or hexadecimal digits after "$", "x" or "0x".
 * Nothing may follow the digits.
 */
bool ParseInteger(const std::string &text, int32_t &value);
bool IsInteger(const std::string &text);
/** The whole number in text, or fallback when it is not one. */
int32_t IntegerOr(const std::string &text, int32_t fallback);

/** ASCII lower case; other bytes unchanged. */
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);
/** Case-insensitive search (ASCII letters); npos when absent. */
size_t FindNoCase(const std::string &text, const std::string &pattern, size_t from = 0);

/** Copy(s, i, n) with a 1-based start: at most n characters from position i. */
std::string Copy(const std::string &text, long long start, long long count);

/**
 * Replaces the first (or every) case-insensitive occurrence of pattern by
 * replacement. Works through the placeholder "~~~~~" so that a replacement
 * that contains the pattern is never replaced again. At most 50000
 * characters behind a match are kept.
 */
std::string ReplaceText(const std::string &source, const std::string &pattern,
    const std::string &replacement, bool all);

/** Cuts the text at its first "&&": returns what stands before, the text keeps the rest. */
std::string NextToken(std::string &text);

} // namespace storvane
