#pragma once

namespace storvane {

/** Starts the editor: creates the windows, loads the main character and runs until the main window
 * closes. */
int RunEditor(int argc, char **argv);

} // namespace storvane
