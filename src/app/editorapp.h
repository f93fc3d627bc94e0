#pragma once

#include <string>

namespace storvane {

struct Paths;
class TAnimationForm;

/**
 * The editor's settings files that are there but cannot be used (too
 * large, not a regular file, unreadable): one line each, naming the file
 * and what stands in for it; empty when every one can be used. The slot
 * file and the recent-file list are read from paths, the animation list
 * as the picker found it.
 */
std::string SettingsFileProblems(const Paths &paths, const TAnimationForm &animations);

/**
 * Chooses the X platform (through XWayland) for a Wayland session that has
 * one, unless the user chose a platform in QT_QPA_PLATFORM; true when it did.
 */
bool PreferXWayland();

/** Starts the editor: creates the windows, loads the main character and runs until the main window
 * closes. */
int RunEditor(int argc, char **argv);

} // namespace storvane
