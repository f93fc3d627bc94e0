/*
 * Decides when a resting character plays an idle animation from two times: its last activity and
 * the earliest next idle. due reports the boredom level once both allow it, nextCheck gives the
 * tick to ask again, and the other calls move those times as requests, appearances, idle
 * animations and pauses happen.
 */
#include "stage/idlescheduler.h"

#include "stagemodel/charactermodel.h"

#include <algorithm>

namespace storvane {

IdleScheduler::IdleScheduler(int delayMs, std::function<int(int)> random)
    : m_delayMs(delayMs)
    , m_random(std::move(random))
{ }

void IdleScheduler::requestStarted(int64_t now)
{
    m_lastActivity = now;
    m_nextIdle = now;
}

void IdleScheduler::backgroundEnded(int64_t now)
{
    // Only after idleStarted set kNever, so each idle animation plans the next one once.
    if (m_nextIdle == kNever)
        m_nextIdle = now + 2000 + m_random(4000);
}

void IdleScheduler::standing(int64_t now)
{
    if (m_nextIdle == kNever)
        m_nextIdle = now;
}

const char *IdleScheduler::due(int64_t now) const
{
    if (!m_on)
        return nullptr;
    const int64_t quiet = now - m_lastActivity;
    if (quiet < m_delayMs || now < m_nextIdle)
        return nullptr;
    // The longer nothing happens, the deeper the character drifts off.
    if (quiet < m_delayMs + 20000)
        return CharacterStates::IdlingLevel1;
    if (quiet < m_delayMs + 60000)
        return CharacterStates::IdlingLevel2;
    return CharacterStates::IdlingLevel3;
}

int64_t IdleScheduler::nextCheck(int64_t now) const
{
    // now + 1 keeps the answer strictly in the future even when an idle is already due.
    return std::max({ m_lastActivity + m_delayMs, m_nextIdle, now + 1 });
}

} // namespace storvane
