#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace storvane {

/**
 * Tells whether character files can be used by loading them with the
 * program's readers (our own format and the classic one): the answer is the
 * empty text when the file at path loads, otherwise why not. Each file that
 * cannot be used is passed to report the first time it is seen, so the user
 * hears of it once. A verdict is kept while the file keeps its size and
 * time, so asking again costs nothing. Copies share what they have seen.
 */
std::function<std::string(const std::string &path)> MakeCharacterCheck(
    std::function<void(const std::string &problem)> report);

/** What the story checker asks of a character file. */
struct CharacterFacts
{
    std::vector<std::string> animations;
    int width = 0; // its own size, in pixels
    int height = 0;
};

/**
 * The animation names and size of character files, read with the
 * program's readers; nothing for a file that does not load. Facts are kept
 * while a file keeps its size and time. Copies share what they have read.
 */
std::function<std::optional<CharacterFacts>(const std::string &path)> MakeCharacterFacts();

} // namespace storvane
