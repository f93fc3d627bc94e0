#pragma once

#include <string>

namespace storvane {

/**
 * A copy of a story whose changes were not saved when the editor had to
 * close without asking (a logout, Ctrl+C in the terminal), kept in the
 * settings folder for the next start to offer back. There is one copy; a
 * newer one replaces it. The text is written as it stands in the editor,
 * in UTF-8.
 */
struct RecoveryCopy
{
    /** The story file the text was edited from; empty for a story never saved. */
    std::string storyPath;
    std::string text;
};

/** The recovery copy's story text in settingsDir (a folder ending in a separator). */
std::string RecoveryTextPath(const std::string &settingsDir);
/** The file beside it that names the story file the text belongs to. */
std::string RecoveryOriginPath(const std::string &settingsDir);

/**
 * Writes the recovery copy into settingsDir, each file replaced whole or
 * not at all. False with a reason when it cannot be written.
 */
bool WriteRecoveryCopy(const std::string &settingsDir, const std::string &storyPath,
    const std::string &text, std::string &error);

/** Reads the recovery copy back; false when there is none or it cannot be read. */
bool ReadRecoveryCopy(const std::string &settingsDir, RecoveryCopy &copy);

/** Removes the recovery copy (once it was offered back or saved). */
void RemoveRecoveryCopy(const std::string &settingsDir);

} // namespace storvane
