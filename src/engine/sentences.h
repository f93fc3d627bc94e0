#pragma once

#include <string>

namespace storvane {

/**
 * Cutting the story buffer into sentences. Positions are 1-based, 0 when
 * absent, as the reader's rules count them.
 */

/** The first "." that ends a sentence: not followed by another dot, a digit or a letter. */
size_t FindSentenceDot(const std::string &buffer);
/** The first ":" that ends a clause: not part of an address, a path or a time. */
size_t FindClauseColon(const std::string &buffer);

/**
 * Cuts the first complete sentence off the buffer. Returns true and the
 * sentence when one was cut; an end at the buffer's very last character
 * does not count yet. An empty buffer gives an empty sentence.
 */
bool SplitSentence(std::string &buffer, std::string &sentence);

} // namespace storvane
