#pragma once

#include "seams/speechsynth.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace storvane {

class SpeechStream;

/** One text to be rendered; filled in by SpeechQueue, read once ready() is true. */
struct SpeechJob
{
    std::string text;
    std::string modeId;
    int pitchHz = 0;
    int speedWpm = 0;
    /** Whether the player follows the words and mouth positions (a character on screen does). */
    bool keepEvents = true;

    /** The whole speech; of a streamed one only its rate and the text on show. */
    SpeechAudio audio;
    /**
     * Set when the speech is too long to hold whole: it is still being
     * rendered and plays as it comes.
     */
    std::shared_ptr<SpeechStream> stream;
    std::string error; // empty when rendered
    bool ready() const { return m_ready.load(std::memory_order_acquire); }

    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_cancelled { false };
};

/**
 * Renders speech ahead of time so the user interface never waits for the
 * voice. With a worker the queued texts are started on it in order, the
 * next while the voice still hands on the one before; a text whose speech
 * outgrows `streamAbove` samples is handed over as a stream once that much
 * is ready and goes on rendering while it plays, so no reading holds more
 * than that. Without a worker, render() works at
 * once on the caller's thread and renders whole.
 */
class SpeechQueue
{
public:
    /** Half a minute of speech at the voices' usual rate. */
    static constexpr size_t kStreamAbove = 22050 * 30;

    SpeechQueue(ISpeechSynth *synth, bool background, size_t streamAbove = kStreamAbove);
    ~SpeechQueue();
    SpeechQueue(const SpeechQueue &) = delete;
    SpeechQueue &operator=(const SpeechQueue &) = delete;

    /** Starts rendering (background) or does nothing until render() (foreground). */
    void submit(const std::shared_ptr<SpeechJob> &job);
    /** Makes sure the job is rendered: blocks only in foreground mode. */
    void renderNow(const std::shared_ptr<SpeechJob> &job);
    /** Blocks until the job is ready, rendering it here in foreground mode. */
    void waitUntilReady(const std::shared_ptr<SpeechJob> &job);
    /** The voice list; it does not wait for a render in progress. */
    std::vector<VoiceInfo> voices();
    bool available() const { return m_synth != nullptr; }
    /**
     * Called on the worker with each text it takes from the queue, before
     * it starts or drops it: a test stops a text there, at the worst moment.
     */
    void setOnTaken(std::function<void(SpeechJob &)> onTaken);

private:
    /** Texts being rendered at once: the voice makes the next while the last is handed on. */
    static constexpr int kRenderingAtOnce = 4;

    void run();
    void render(SpeechJob &job);
    void startStreaming(const std::shared_ptr<SpeechJob> &job);
    void markReady(SpeechJob &job);

    ISpeechSynth *m_synth;
    bool m_background;
    size_t m_streamAbove;
    std::mutex m_synthLock;
    std::mutex m_voicesLock;
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::condition_variable m_readyChanged;
    std::deque<std::shared_ptr<SpeechJob>> m_jobs;
    int m_rendering = 0; // texts started and not finished, under m_queueLock
    std::function<void(SpeechJob &)> m_onTaken; // under m_queueLock
    std::atomic<bool> m_stopping { false };
    std::thread m_worker;
};

} // namespace storvane
