#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace storvane {

/**
 * A copy of a story's unsaved text, kept beside the settings so that the
 * edits survive a crash, a kill or a logout. The editor writes it a few
 * seconds after typing stops and removes it when the story is saved or its
 * changes are discarded; at the next start it offers to bring it back.
 */
struct RecoveryRecord
{
    /** The story's file; empty for a story that was never saved. */
    std::string storyPath;
    /** When the copy was taken, in seconds since 1970 (UTC). */
    int64_t savedAt = 0;
    /** The editor's text, UTF-8, with the editor's line breaks. */
    std::string text;
};

/** The recovery file in the settings folder appDir (which ends in a separator). */
std::string RecoveryFilePath(const std::string &appDir);

/**
 * Writes the record to path atomically: a write that fails leaves the
 * previous copy whole. Refuses to write over the story itself. False with a
 * reason in error.
 */
bool WriteRecoveryCopy(const std::string &path, const RecoveryRecord &record, std::string &error);

/** The record at path; nothing when there is none or it is damaged. */
std::optional<RecoveryRecord> ReadRecoveryCopy(const std::string &path);

/** Removes the copy at path, if there is one. */
void RemoveRecoveryCopy(const std::string &path);

} // namespace storvane
