#pragma once

#include "engine/storycheck.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace storvane {

/**
 * What a check of a story file starts from, as a reading of it at start-up
 * would: the story's folder for sound files and the main character's slot
 * (slot 0) for the character in effect at the first line. The readers of
 * character files and the voice list are the caller's to add.
 */
StoryCheckSetup CheckSetupForStory(const std::string &storyPath, const Paths &paths);

/** A screen size written as WIDTHxHEIGHT ("1280x720"), each from 1 to 32767; nothing otherwise. */
std::optional<std::pair<int, int>> ParseScreenSize(const std::string &text);

/**
 * Problems of a story's lines (as StoryLinesOf() cuts them) as --check prints them:
 * FILE:LINE:COLUMN: error|warning: MESSAGE, lines and columns counted as a text editor shows
 * the file.
 */
std::vector<std::string> DescribeProblems(const std::string &storyPath,
    const std::vector<std::string> &lines, const std::vector<StoryProblem> &problems);

/**
 * --check: prints every problem of the story as FILE:LINE:COLUMN: error|warning: MESSAGE,
 * lines and columns counted as a text editor shows the file. Answers the exit status:
 * 1 when there is an error or the problems cannot be written (which err tells), 0
 * otherwise, 2 when the story cannot be read.
 */
int RunCheck(const std::string &storyPath, const StoryCheckSetup &setup, std::ostream &out,
    std::ostream &err);

} // namespace storvane
