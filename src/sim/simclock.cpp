/*
 * Runs scheduled callbacks in virtual time, ordered by due time and then by scheduling order, so
 * events due at the same millisecond run first-in first-out. Each dispatch runs at most one due
 * event. Time only moves forward, through moveTo, which calls the observer before the newly due
 * events run.
 */
#include "sim/simclock.h"

namespace storvane {

void SimClock::schedule(int64_t atMs, std::function<void()> fn)
{
    // A time already past is clamped to now, so the event runs on the next dispatch instead of
    // sorting ahead of events already due.
    m_events.emplace(std::make_pair(atMs < m_now ? m_now : atMs, m_sequence++), std::move(fn));
}

void SimClock::moveTo(int64_t atMs)
{
    if (atMs <= m_now)
        return;
    const int64_t from = m_now;
    m_now = atMs;
    if (m_observer)
        m_observer(from, atMs);
}

bool SimClock::dispatchDue()
{
    if (m_events.empty() || m_events.begin()->first.first > m_now)
        return false;
    // Take the event out before running it: handlers may wait, and so re-enter.
    auto node = m_events.extract(m_events.begin());
    ++m_dispatches;
    node.mapped()();
    return true;
}

void SimClock::processEvents(int64_t untilTickMs)
{
    if (dispatchDue())
        return;
    // Example: now 100, first event at 150, untilTickMs 300: time moves to 150 and that event
    // runs; with no event before 300, time moves to 300 instead.
    int64_t next = untilTickMs;
    if (!m_events.empty() && m_events.begin()->first.first < next)
        next = m_events.begin()->first.first;
    moveTo(next);
    dispatchDue();
}

void SimClock::advanceTo(int64_t atMs)
{
    for (;;) {
        if (dispatchDue())
            continue;
        if (m_events.empty() || m_events.begin()->first.first > atMs)
            break;
        moveTo(m_events.begin()->first.first);
    }
    moveTo(atMs);
}

bool SimClock::step()
{
    if (m_events.empty())
        return false;
    moveTo(m_events.begin()->first.first);
    dispatchDue();
    return true;
}

void SimClock::runUntilIdle()
{
    while (step()) { }
}

void SimClock::runUntilIdle(int64_t maxMs)
{
    const int64_t limit = m_now + maxMs;
    // The limit is fixed from the starting time, so events scheduled meanwhile beyond it stay
    // queued.
    while (!m_events.empty() && m_events.begin()->first.first <= limit) {
        if (!dispatchDue())
            moveTo(m_events.begin()->first.first);
    }
}

} // namespace storvane
