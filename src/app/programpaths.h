#pragma once

#include "slots/characterhub.h"

#include <string>

namespace storvane {

/**
 * The program's data folder (characters, help, sample stories): the
 * installed share folder beside the executable, or the source tree's
 * data folder when running from a build tree. Ends in a separator.
 */
std::string DataDir();

/** Settings folder, the user's characters folder and the built-in characters. */
Paths ProgramPaths();

} // namespace storvane
