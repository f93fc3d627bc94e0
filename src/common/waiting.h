#pragma once

#include <cstdint>

namespace storvane {

class IClockPump;

/**
 * Waits |ms| milliseconds while events keep being dispatched, so the user
 * interface (and the character's completion events) stay alive. 0 returns
 * at once without dispatching.
 */
void WaitMs(IClockPump &clock, int64_t ms);

} // namespace storvane
