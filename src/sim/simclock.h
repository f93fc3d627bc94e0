#pragma once

#include "seams/system.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace storvane {

/**
 * A virtual clock with scheduled events. A wait jumps straight to the next
 * event or to its deadline, so a 90-second bounded wait takes microseconds
 * and is exact.
 */
class SimClock : public IClockPump
{
public:
    int64_t tickMs() override { return m_now; }
    void processEvents(int64_t untilTickMs) override;

    /** Runs fn when virtual time reaches atMs (at once when it already has, on the next dispatch).
     */
    void schedule(int64_t atMs, std::function<void()> fn);
    /** Dispatches every event up to and including atMs, advancing time to it. */
    void advanceTo(int64_t atMs);
    /** Moves time on to the next event and runs it; false when no event is left. */
    bool step();
    /**
     * Dispatches events until none is left, however far virtual time moves:
     * every source of events is finite (requests, waits and music all end),
     * so this ends too.
     */
    void runUntilIdle();
    /** Dispatches events until none is left or the next lies more than maxMs ahead. */
    void runUntilIdle(int64_t maxMs);
    bool hasPending() const { return !m_events.empty(); }
    int64_t dispatchCount() const { return m_dispatches; }

    /**
     * Called with the old and the new time each time virtual time moves
     * forward, before the events then due run: lets a renderer produce
     * exactly what happens meanwhile. It may schedule events.
     */
    void setAdvanceObserver(std::function<void(int64_t fromMs, int64_t toMs)> observer)
    {
        m_observer = std::move(observer);
    }

private:
    bool dispatchDue();
    void moveTo(int64_t atMs);

    int64_t m_now = 0;
    uint64_t m_sequence = 0;
    int64_t m_dispatches = 0;
    std::multimap<std::pair<int64_t, uint64_t>, std::function<void()>> m_events;
    std::function<void(int64_t, int64_t)> m_observer;
};

} // namespace storvane
