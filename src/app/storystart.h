#pragma once

#include <iosfwd>
#include <string>

namespace storvane {

class StoryEngine;
struct Paths;

/**
 * True when the story is a regular file within the story size limit that
 * can be opened for reading; else says why on err.
 */
bool CheckStoryReadable(const std::string &storyPath, std::ostream &err);

/**
 * Says on err which settings files the reading cannot use (a slot file too
 * large or not a regular file), so the user knows the defaults stand in.
 */
void ReportSettingsProblems(const Paths &paths, std::ostream &err);

/**
 * Says on err, as --check words it, what a reading of the story will drop:
 * the sound and music files it cannot play, and where the reading ends
 * before the story does (an end mark, or the reader's limit of sentence
 * passes). Nothing when the story cannot be read.
 */
void ReportReadingProblems(const std::string &storyPath, const Paths &paths, std::ostream &err);

/**
 * Reads a story named on the command line as the program starts one: the
 * main character's slot (slot 0) becomes live, the story's folder is where
 * its sound files are looked up first, and the story is read. The path is
 * made absolute first, so a bare file name run in the story's folder still
 * has that folder. Events still due afterwards are the caller's to run.
 */
void ReadStoryAtStartUp(StoryEngine &engine, const std::string &storyPath);

} // namespace storvane
