/*
 * Finds where the first sentence of the reader's buffer ends and cuts it off. FindSentenceDot and
 * FindClauseColon use findFrom to scan for a dot or colon whose neighbours show it really ends
 * something. SplitSentence takes the earliest of those, semicolons, line breaks, paragraph breaks,
 * and exclamation and question marks, then keeps at most kKeptBuffer characters of what follows.
 * Positions are 1-based throughout, with 0 meaning none.
 */
#include "engine/sentences.h"

#include "common/textroutines.h"

#include <algorithm>
#include <cstring>

namespace storvane {

namespace {

// findFrom looks at no more than this many characters past its start, so a mark further on is not
// found by that call.
const size_t kSearchWindow = 20000;
const size_t kKeptBuffer = 20000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/** 1-based position of c at or after 1-based start, looking at most 20000 characters. */
size_t findFrom(const std::string &text, char c, size_t start)
{
    // A start past the end, as after a dot in the last place, finds nothing.
    if (start > text.size())
        return 0;
    const size_t end = std::min(text.size(), start - 1 + kSearchWindow);
    const void *hit = std::memchr(text.data() + start - 1, c, end - (start - 1));
    return hit ? size_t(static_cast<const char *>(hit) - text.data()) + 1 : 0;
}

size_t firstOf(const std::string &text, const char *what, size_t limit)
{
    const size_t p = text.find(what);
    return (p == std::string::npos || p >= limit) ? 0 : p + 1;
}

} // namespace

size_t FindSentenceDot(const std::string &buffer)
{
    size_t start = 1;
    for (;;) {
        const size_t dot = findFrom(buffer, '.', start);
        if (dot == 0)
            return 0;
        // A dot in the last place is not returned, because start then passes the end and the
        // search gives 0. In "3.5 apples. Then" the dot at 2 is skipped for the digit after it,
        // and 11 is returned.
        if (dot < buffer.size()) {
            const char next = buffer[dot];
            if (next != '.' && !isDigit(next) && !isAsciiLetter(next))
                return dot;
        }
        // The character after the dot is skipped along with it.
        start = dot + 2;
    }
}

size_t FindClauseColon(const std::string &buffer)
{
    size_t start = 1;
    for (;;) {
        const size_t colon = findFrom(buffer, ':', start);
        if (colon == 0)
            return 0;
        bool ends = colon < buffer.size();
        if (ends) {
            const char next = buffer[colon];
            ends = !(
                next == '/' || isDigit(next) || next == ':' || next == '\\' || isAsciiLetter(next));
        }
        if (ends) {
            // A time such as 10:30 or a drive letter: the characters before it are a number.
            const std::string one = colon == 1 ? buffer.substr(0, 1) : buffer.substr(colon - 2, 1);
            // one is the character right before the colon (the colon itself when it comes first),
            // and two is the pair right before it. "at 10: now" has its colon at 6, with "0" and
            // "10" before it, so it ends nothing.
            const std::string two = colon >= 3 ? buffer.substr(colon - 3, 2) : std::string();
            if (IsInteger(one) || (!two.empty() && IsInteger(two)))
                ends = false;
        }
        if (ends)
            return colon;
        start = colon + 2;
    }
}

bool SplitSentence(std::string &buffer, std::string &sentence)
{
    if (buffer.empty()) {
        sentence.clear();
        return false;
    }
    size_t end = buffer.size();
    auto lower = [&end](size_t position) {
        if (position > 0 && position < end)
            end = position;
    };
    lower(FindSentenceDot(buffer));
    lower(firstOf(buffer, ";", end));
    lower(FindClauseColon(buffer));

    // Only the first line feed counts, or the first carriage return when there is no line feed.
    // One at 1-based position 3 to 14 is passed over and does not end the sentence.
    size_t lineBreak = firstOf(buffer, "\n", buffer.size());
    if (lineBreak == 0)
        lineBreak = firstOf(buffer, "\r", buffer.size());
    if (lineBreak >= 3 && lineBreak <= 14)
        lineBreak = 0;
    lower(lineBreak);

    // A paragraph break is looked for in three spellings, taking the first spelling found; its
    // position is that of its first carriage return.
    size_t paragraph = firstOf(buffer, "\r\r", buffer.size());
    if (paragraph == 0)
        paragraph = firstOf(buffer, "\r\n\r", buffer.size());
    if (paragraph == 0)
        paragraph = firstOf(buffer, "\r \r", buffer.size());
    lower(paragraph);
    lower(firstOf(buffer, "!", end));
    lower(firstOf(buffer, "?", end));

    // An end equal to the buffer's size means either that the end is the last character or that
    // none was found, and then nothing is cut. For "Hi! Bye" the "!" gives end 3, the sentence
    // "Hi!" and the buffer " Bye".
    if (end > 0 && end < buffer.size()) {
        // A closing quote right after the end goes with the sentence.
        if (buffer[end] == '"')
            ++end;
        sentence = buffer.substr(0, end);
        // Only kKeptBuffer characters after the cut are kept; anything beyond them is lost, and
        // the story checker reports that loss as unspoken text.
        buffer = buffer.substr(end, kKeptBuffer);
        return true;
    }
    sentence.clear();
    return false;
}

} // namespace storvane
