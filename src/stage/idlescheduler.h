#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace storvane {

/**
 * When a character standing at rest plays its next idle animation, and at
 * which level of boredom. It keeps only times: the character tells it when
 * a request starts, when it appears and when an idle animation starts and
 * ends, and asks it whether an idle animation is due.
 */
class IdleScheduler
{
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

    /** random answers a whole number from 0 to bound - 1; it spaces idle animations apart. */
    IdleScheduler(int delayMs, std::function<int(int bound)> random);

    void setOn(bool on) { m_on = on; }
    bool on() const { return m_on; }

    /** A request starts: the quiet time counts from now. */
    void requestStarted(int64_t now);
    /** The character appeared: the quiet time counts from now. */
    void shown(int64_t now) { m_lastActivity = now; }
    /** An idle animation started: the next one is planned when it ends. */
    void idleStarted() { m_nextIdle = kNever; }
    /** An animation of no request (idle, return) ended: a pause of 2 to 6 s before the next. */
    void backgroundEnded(int64_t now);
    /** The character stands still with nothing planned: an idle animation may come when due. */
    void standing(int64_t now);

    /** The idle state due at now ("IdlingLevel1" to "IdlingLevel3"); null while off or too soon. */
    const char *due(int64_t now) const;
    /** The tick at which to ask due() again while the character stands at rest. */
    int64_t nextCheck(int64_t now) const;

private:
    int m_delayMs;
    std::function<int(int)> m_random;
    bool m_on = false;
    int64_t m_lastActivity = 0;
    int64_t m_nextIdle = 0;
};

} // namespace storvane
