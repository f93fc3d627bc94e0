#pragma once

#include <optional>
#include <utility>

namespace storvane {

/**
 * The size of the primary screen of the desktop the program was started
 * on, as a reading places characters on it; nothing when there is no
 * display (none named, or it cannot be reached). Starts and ends a Qt
 * application of its own: call it only where none runs.
 */
std::optional<std::pair<int, int>> PrimaryDisplaySize();

} // namespace storvane
