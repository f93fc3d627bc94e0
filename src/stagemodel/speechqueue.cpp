#include "stagemodel/speechqueue.h"

namespace storvane {

SpeechQueue::SpeechQueue(ISpeechSynth *synth, bool background)
    : m_synth(synth)
    , m_background(background && synth)
{
    if (m_background)
        m_worker = std::thread([this] { run(); });
}

SpeechQueue::~SpeechQueue()
{
    {
        std::lock_guard lock(m_queueLock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void SpeechQueue::submit(const std::shared_ptr<SpeechJob> &job)
{
    if (!m_background)
        return;
    {
        std::lock_guard lock(m_queueLock);
        m_jobs.push_back(job);
    }
    m_wake.notify_one();
}

void SpeechQueue::renderNow(const std::shared_ptr<SpeechJob> &job)
{
    if (!m_background && !job->ready())
        render(*job);
}

std::vector<VoiceInfo> SpeechQueue::voices()
{
    if (!m_synth)
        return {};
    std::lock_guard lock(m_synthLock);
    return m_synth->voices();
}

void SpeechQueue::render(SpeechJob &job)
{
    if (!m_synth) {
        job.error = "No speech engine is available.";
    } else if (!job.m_cancelled.load()) {
        std::lock_guard lock(m_synthLock);
        try {
            job.audio = m_synth->render(job.text, job.modeId, job.pitchHz, job.speedWpm);
        } catch (const std::exception &e) {
            job.error = e.what();
            if (job.error.empty())
                job.error = "The voice could not speak the text.";
        }
    }
    job.m_ready.store(true, std::memory_order_release);
}

void SpeechQueue::run()
{
    for (;;) {
        std::shared_ptr<SpeechJob> job;
        {
            std::unique_lock lock(m_queueLock);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        render(*job);
    }
}

} // namespace storvane
