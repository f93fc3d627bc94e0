#pragma once

#include <iosfwd>
#include <string>

namespace storvane {

/**
 * Reads a story through the engine against the simulated character and
 * writes one JSON line per device call. Answers the process exit status.
 */
int RunTrace(const std::string &storyPath, std::ostream &out, std::ostream &err);

} // namespace storvane
