#include "stagemodel/speechqueue.h"

#include "stagemodel/speechstream.h"

namespace storvane {

namespace {

std::string failure(const std::exception &e)
{
    const std::string why = e.what();
    return why.empty() ? std::string("The voice could not speak the text.") : why;
}

} // namespace

SpeechQueue::SpeechQueue(ISpeechSynth *synth, bool background, size_t streamAbove)
    : m_synth(synth)
    , m_background(background && synth)
    , m_streamAbove(streamAbove)
{
    if (m_background)
        m_worker = std::thread([this] { run(); });
}

SpeechQueue::~SpeechQueue()
{
    {
        std::lock_guard lock(m_queueLock);
        m_stopping = true; // a stream still rendering stops at its next piece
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

void SpeechQueue::waitUntilReady(const std::shared_ptr<SpeechJob> &job)
{
    if (!m_background) {
        renderNow(job);
        return;
    }
    std::unique_lock lock(m_queueLock);
    m_readyChanged.wait(lock, [&] { return job->ready(); });
}

std::vector<VoiceInfo> SpeechQueue::voices()
{
    if (!m_synth)
        return {};
    // Not under the render lock: a long text streams for as long as it is heard.
    std::lock_guard lock(m_voicesLock);
    return m_synth->voices();
}

void SpeechQueue::markReady(SpeechJob &job)
{
    {
        std::lock_guard lock(m_queueLock);
        job.m_ready.store(true, std::memory_order_release);
    }
    m_readyChanged.notify_all();
}

void SpeechQueue::render(SpeechJob &job)
{
    if (!m_synth) {
        job.error = "No speech engine is available.";
    } else if (!job.m_cancelled.load()) {
        std::lock_guard lock(m_synthLock);
        if (m_background) {
            renderStreaming(job);
        } else {
            try {
                job.audio = m_synth->render(job.text, job.modeId, job.pitchHz, job.speedWpm);
            } catch (const std::exception &e) {
                job.error = failure(e);
            }
        }
    }
    markReady(job);
}

void SpeechQueue::renderStreaming(SpeechJob &job)
{
    std::shared_ptr<SpeechStream> stream;
    SpeechStream::Options options;
    options.capacity = m_streamAbove;
    options.keepEvents = job.keepEvents;
    options.stopWhen = [this, &job] { return job.m_cancelled.load() || m_stopping.load(); };
    options.onFull = [this, &job, &stream] {
        // Too long to hold: handed over now, it plays while the rest is rendered.
        job.audio.sampleRate = stream->sampleRate();
        job.audio.displayText = stream->takeDisplayText();
        job.stream = stream;
        markReady(job);
    };
    stream = std::make_shared<SpeechStream>(std::move(options));
    try {
        m_synth->renderTo(job.text, job.modeId, job.pitchHz, job.speedWpm, *stream);
        stream->finish();
    } catch (const std::exception &e) {
        stream->finish(failure(e));
        if (!job.stream)
            job.error = failure(e); // nothing was heard yet: the request fails
    }
    if (!job.stream)
        job.audio = stream->takeAll(); // short enough to hold whole, as it always was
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
