/*
 * Byte-string helpers for paths, whole numbers, ASCII letter case, case-insensitive search and
 * replacement, and cutting script text at "&&". Path routines take both separators, and
 * ExtensionOf builds on FileNameOf. ReplaceText builds on FindNoCase: it first swaps matches for
 * the "~~~~~" placeholder, then swaps each placeholder for the replacement. Case folding changes
 * ASCII letters only, so UTF-8 and Windows-1252 bytes pass through unchanged. ParseInteger is the
 * one reader behind IsInteger and IntegerOr.
 */
#include "common/textroutines.h"

#include <algorithm>
#include <climits>

namespace storvane {

namespace {

const char kPlaceholder[] = "~~~~~";
const size_t kPlaceholderLength = 5;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

std::string AddBackslash(const std::string &folder)
{
    if (folder.empty() || isSeparator(folder.back()))
        return folder;
    return folder + '/';
}

std::string FolderOf(const std::string &path)
{
    const size_t backslash = path.find('\\');
    const size_t slash = path.find('/');
    // The backslash counts when the text has one and no slash ahead of it.
    const char separator = (backslash != std::string::npos && slash > backslash) ? '\\' : '/';
    // When the path has no separator of the chosen kind, it comes back whole, so "story.txt" gives
    // "story.txt".
    if (path.find(separator) == std::string::npos)
        return path;
    std::string folder = path;
    // Drops characters from the end until the separator is last, so "a/b/c.txt" gives "a/b/". The
    // loop also stops once two characters are left.
    while (folder.size() > 2 && folder.back() != separator)
        folder.pop_back();
    return folder;
}

std::string FileNameOf(const std::string &path)
{
    std::string name = path;
    // Cuts everything up to a separator, backslashes before slashes, and repeats until neither is
    // left. Each cut keeps at most 255 characters, so "a\b/c" becomes "b/c" and then "c".
    for (;;) {
        size_t position = name.find('\\');
        if (position == std::string::npos)
            position = name.find('/');
        if (position == std::string::npos)
            return name;
        name = name.substr(position + 1, 255);
    }
}

std::string ExtensionOf(const std::string &path)
{
    const std::string name = FileNameOf(path);
    // Searches only the file name, so a dot in a folder, as in "v1.2/readme", gives no extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    return name.substr(dot + 1, 255);
}

std::string StripExtension(const std::string &path)
{
    // Unlike ExtensionOf, this searches the whole path, so "v1.2/readme" gives "v1".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    return path.substr(0, dot);
}

bool ParseInteger(const std::string &text, int32_t &value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Three hexadecimal prefixes are taken, so "$1F", "x1F" and "0x1F" all read 31. The "0x" test
    // needs a character after the 0, so "0" alone stays decimal.
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0'
        && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text with no digits, such as "", "-" or "$", is rejected.
    if (i >= text.size())
        return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // The magnitude is checked after every digit, so the long long never overflows. The limit
        // is 0xFFFFFFFF for hexadecimal, 2147483648 for a negative decimal and 2147483647 for any
        // other decimal.
        magnitude = magnitude * base + digit;
        // Hexadecimal texts may spell a negative number through its bit pattern.
        const long long limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 2147483648LL : INT_MAX);
        if (magnitude > limit)
            return false;
    }
    long long result = negative ? -magnitude : magnitude;
    // A hexadecimal value above INT_MAX wraps to its two's-complement number: "$FFFFFFFF" gives
    // 4294967295 - 4294967296 = -1.
    if (base == 16 && !negative && result > INT_MAX)
        result -= 0x100000000LL;
    // Rejects a negative hexadecimal magnitude beyond the 32-bit range: "-$FFFFFFFF" gives
    // -4294967295, which fails here.
    if (result < INT_MIN || result > INT_MAX)
        return false;
    value = int32_t(result);
    return true;
}

bool IsInteger(const std::string &text)
{
    int32_t ignored;
    return ParseInteger(text, ignored);
}

int32_t IntegerOr(const std::string &text, int32_t fallback)
{
    int32_t value;
    return ParseInteger(text, value) ? value : fallback;
}

std::string LowerCase(std::string text)
{
    for (char &c : text)
        c = lowerAscii(c);
    return text;
}

std::string UpperCase(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

size_t FindNoCase(const std::string &text, const std::string &pattern, size_t from)
{
    // An empty pattern, or one longer than the text, is never found.
    if (pattern.empty() || pattern.size() > text.size())
        return std::string::npos;
    const char first = lowerAscii(pattern[0]);
    const size_t last = text.size() - pattern.size();
    // When from lies beyond the last possible start, the loop does not run and npos comes back.
    for (size_t i = from; i <= last; ++i) {
        if (lowerAscii(text[i]) != first)
            continue;
        size_t k = 1;
        while (k < pattern.size() && lowerAscii(text[i + k]) == lowerAscii(pattern[k]))
            ++k;
        if (k == pattern.size())
            return i;
    }
    return std::string::npos;
}

std::string Copy(const std::string &text, long long start, long long count)
{
    // A start below 1 counts as 1 without shortening count, so Copy("abc", 0, 2) gives "ab".
    // substr trims a count that runs past the end.
    if (start < 1)
        start = 1;
    if (count <= 0 || start > (long long)text.size())
        return std::string();
    return text.substr(size_t(start - 1), size_t(count));
}

std::string ReplaceText(
    const std::string &source, const std::string &pattern, const std::string &replacement, bool all)
{
    if (pattern.empty())
        return source;
    // Each tail copied behind a match is capped at this many characters, which is how text further
    // than 50000 characters behind a match is dropped.
    const size_t keep = 50000;
    std::string text = source;

    // Searching resumes behind each placeholder: restarting from the front
    // finds the same matches, except that a pattern or replacement made of
    // tildes would match its own placeholder for ever.
    size_t from = 0;
    for (;;) {
        const size_t p = FindNoCase(text, pattern, from);
        if (p == std::string::npos)
            break;
        std::string tail = text.substr(std::min(text.size(), p + pattern.size()), keep);
        text.resize(p);
        text += kPlaceholder;
        text += tail;
        from = p + kPlaceholderLength;
        if (!all)
            break;
    }
    // In the second pass each placeholder, in order, becomes the replacement. Searching resumes
    // after the inserted replacement, so text that was just inserted is not searched again. With
    // all false, only the first placeholder is handled.
    from = 0;
    for (;;) {
        const size_t q = text.find(kPlaceholder, from);
        if (q == std::string::npos)
            break;
        std::string tail = text.substr(q + kPlaceholderLength, keep);
        text.resize(q);
        text += replacement;
        text += tail;
        from = q + replacement.size();
        if (!all)
            break;
    }
    return text;
}

std::string NextToken(std::string &text)
{
    // Without "&&", the whole text is returned and text stays as it was. After a cut, text keeps
    // at most 20000 characters of the rest, so "Wave&&Fly" returns "Wave" and leaves "Fly".
    const size_t p = text.find("&&");
    if (p == std::string::npos)
        return text;
    std::string token = text.substr(0, p);
    text = text.substr(p + 2, 20000);
    return token;
}

} // namespace storvane
