/*
 * Keeps the live character's shared state and feeds it from the character control's events.
 * Construction registers the hub as the control's event sink and destruction removes it.
 * Completions mark the stored request done, and the waits poll that state on the program's clock.
 */
#include "slots/characterhub.h"

#include "common/textroutines.h"
#include "common/waiting.h"
#include "seams/system.h"

namespace storvane {

CharacterHub::CharacterHub(const Platform &platform, Paths paths)
    : m_platform(platform)
    , m_paths(std::move(paths))
{
    if (m_platform.agent)
        m_platform.agent->setEventSink(this);
}

CharacterHub::~CharacterHub()
{
    if (m_platform.agent)
        m_platform.agent->setEventSink(nullptr);
}

bool CharacterHub::connected() const
{
    return m_platform.agent && m_platform.agent->connected();
}

void CharacterHub::MyAgentRequestComplete(const RequestPtr &request)
{
    // RequestDone turns true only for the request storeRequest last stored, and a null request
    // never counts; every completion still becomes LastCompletedRequest.
    if (request && request == LastRequest)
        RequestDone = true;
    LastCompletedRequest = request;
    if (OnRequestComplete)
        OnRequestComplete(request);
}

void CharacterHub::WaitRequestDone()
{
    // Gives up after 6000 × 15 ms, about 90 seconds, whether or not the request finished.
    for (int i = 0; i < 6000 && !RequestDone; ++i)
        wait(15);
}

void CharacterHub::WaitForLastRequest(const std::string &budget)
{
    int32_t n = IntegerOr(budget, 5000);
    wait(10);
    while (n > 0) {
        try {
            // A request that failed or was stopped is as over as a completed one.
            if (!LastRequest)
                return;
            const RequestStatus status = LastRequest->status();
            if (status != RequestStatus::Pending && status != RequestStatus::InProgress)
                return;
        } catch (const AgentError &) {
            return;
        }
        wait(10);
        n -= 10;
    }
}

void CharacterHub::wait(int64_t ms)
{
    WaitMs(*m_platform.clock, ms);
}

void CharacterHub::dblClick()
{
    if (m_onDblClick)
        m_onDblClick();
}

} // namespace storvane
