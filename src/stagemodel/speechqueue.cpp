#include "stagemodel/speechqueue.h"

#include "stagemodel/speechstream.h"

#include <exception>
#include <stdexcept>

namespace storvane {

namespace {

std::string failure(const std::exception &e)
{
    const std::string why = e.what();
    return why.empty() ? std::string("The voice could not speak the text.") : why;
}

std::string failure(std::exception_ptr failed)
{
    try {
        std::rethrow_exception(failed);
    } catch (const std::exception &e) {
        return failure(e);
    } catch (...) {
        return failure(std::runtime_error(""));
    }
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

void SpeechQueue::setOnTaken(std::function<void(SpeechJob &)> onTaken)
{
    std::lock_guard lock(m_queueLock);
    m_onTaken = std::move(onTaken);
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
        try {
            job.audio = m_synth->render(job.text, job.modeId, job.pitchHz, job.speedWpm);
        } catch (const std::exception &e) {
            job.error = failure(e);
        }
    }
    markReady(job);
}

void SpeechQueue::startStreaming(const std::shared_ptr<SpeechJob> &job)
{
    // The stream, once made; the hand-over below must not keep it alive by itself.
    auto made = std::make_shared<std::weak_ptr<SpeechStream>>();
    SpeechStream::Options options;
    options.capacity = m_streamAbove;
    options.keepEvents = job->keepEvents;
    // The job lives while it renders (the callback below holds it), and these are asked only
    // then; holding it here as well would keep the job and its stream alive for ever.
    SpeechJob *const rendering = job.get();
    options.stopWhen
        = [this, rendering] { return rendering->m_cancelled.load() || m_stopping.load(); };
    options.onFull = [this, job = rendering, made] {
        // Too long to hold: handed over now, it plays while the rest is rendered.
        const std::shared_ptr<SpeechStream> stream = made->lock();
        job->audio.sampleRate = stream->sampleRate();
        job->audio.displayText = stream->takeDisplayText();
        job->stream = stream;
        markReady(*job);
    };
    const auto stream = std::make_shared<SpeechStream>(std::move(options));
    *made = stream;
    m_synth->renderAsync(job->text, job->modeId, job->pitchHz, job->speedWpm, *stream,
        [this, job, stream](std::exception_ptr failed) {
            if (failed) {
                const std::string why = failure(failed);
                stream->finish(why);
                if (!job->stream)
                    job->error = why; // nothing was heard yet: the request fails
            } else {
                stream->finish();
            }
            if (!job->stream)
                job->audio = stream->takeAll(); // short enough to hold whole, as it always was
            markReady(*job);
            std::lock_guard lock(m_queueLock);
            --m_rendering;
            // Under the lock: once it is released the queue may be gone.
            m_wake.notify_all();
            m_readyChanged.notify_all();
        });
}

void SpeechQueue::run()
{
    for (;;) {
        std::shared_ptr<SpeechJob> job;
        // Decided once: a render counted must be started, or its place is never given back.
        bool start = false;
        std::function<void(SpeechJob &)> taken;
        {
            std::unique_lock lock(m_queueLock);
            m_wake.wait(lock, [this] {
                return m_stopping || (!m_jobs.empty() && m_rendering < kRenderingAtOnce);
            });
            if (m_stopping)
                break;
            job = m_jobs.front();
            m_jobs.pop_front();
            start = m_synth && !job->m_cancelled.load();
            if (start)
                ++m_rendering;
            taken = m_onTaken;
        }
        if (taken)
            taken(*job);
        if (!m_synth) {
            job->error = "No speech engine is available.";
            markReady(*job);
        } else if (!start) {
            markReady(*job);
        } else {
            startStreaming(job); // a stop from now on ends the render at its first piece
        }
    }
    // The renders still going stop at their next piece; they must be over before the queue goes.
    std::unique_lock lock(m_queueLock);
    m_readyChanged.wait(lock, [this] { return m_rendering == 0; });
}

} // namespace storvane
