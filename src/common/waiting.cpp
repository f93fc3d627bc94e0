/*
 * Blocks for |ms| milliseconds by the clock's tick count, handing every pass to processEvents with
 * the deadline tick. A negative ms waits as long as its magnitude.
 */
#include "common/waiting.h"

#include "seams/system.h"

#include <cstdlib>

namespace storvane {

void WaitMs(IClockPump &clock, int64_t ms)
{
    if (ms == 0)
        return;
    const int64_t span = ms < 0 ? -ms : ms;
    const int64_t start = clock.tickMs();
    for (;;) {
        const int64_t elapsed = clock.tickMs() - start;
        if ((elapsed < 0 ? -elapsed : elapsed) >= span)
            return;
        clock.processEvents(start + span);
    }
}

} // namespace storvane
