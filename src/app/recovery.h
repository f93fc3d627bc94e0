#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace storvane {

/**
 * A copy of a story's unsaved text, kept beside the settings so that the
 * edits survive a crash, a kill or a logout. Each window keeps its own copy,
 * a few seconds after typing stops, and removes it when the story is saved
 * or its changes are discarded; at the next start every copy whose editor
 * is no longer running is offered back.
 */
struct RecoveryRecord
{
    /** The story's file; empty for a story that was never saved. */
    std::string storyPath;
    /** When the copy was taken, in seconds since 1970 (UTC). */
    int64_t savedAt = 0;
    /** The editor's text, UTF-8, with the editor's line breaks. */
    std::string text;
    /**
     * The encoding the story is saved in, by name ("UTF-8",
     * "Windows-1252"), so that a restored story is saved as it was opened.
     * Empty in copies that did not say: those are UTF-8.
     */
    std::string encoding;
    /** The editor that keeps the copy (ThisEditor); empty in copies that did not say. */
    std::string editor;
};

/** A new name for one window's copies, unlike any other window's. */
std::string NewRecoveryId();

/**
 * The copy of the window recoveryId editing storyPath (empty for a story
 * never saved), in the settings folder appDir: "recovery-ID-NAME.vpr" with
 * the story's file name, or "recovery-ID.vpr". Two windows never share a
 * copy, even of one story.
 */
std::string RecoveryCopyPath(
    const std::string &appDir, const std::string &storyPath, const std::string &recoveryId);

/**
 * A running process as a copy names its editor: the boot, the process id
 * and the process's start time, so that a later process given the same id
 * is not taken for it. Empty when no process pid runs.
 */
std::string EditorId(long pid);
/** This editor, as its copies name it (EditorId of this process). */
std::string ThisEditor();
/** True when the editor a copy names (ThisEditor) is still running; false for an empty name. */
bool EditorRunning(const std::string &editor);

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

/** A copy found in the settings folder. */
struct FoundRecoveryCopy
{
    std::string path;
    RecoveryRecord record;
};

/**
 * Every readable copy in the settings folder appDir, newest first: the
 * windows' copies and the single "recovery.vpr" of earlier versions.
 */
std::vector<FoundRecoveryCopy> FindRecoveryCopies(const std::string &appDir);

} // namespace storvane
