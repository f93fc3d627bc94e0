#pragma once

#include "slots/characterhub.h"

#include <iosfwd>
#include <string>

namespace storvane {

/**
 * Reads a story through the engine against the simulated character and
 * writes one JSON line per device call, with the virtual time in ms.
 * Starts as the program does: slot 0 of the settings in paths is made
 * live first. Answers the process exit status (2: the story cannot be read,
 * 1: the trace cannot be written, which err tells).
 */
int RunTrace(
    const std::string &storyPath, const Paths &paths, std::ostream &out, std::ostream &err);

} // namespace storvane
