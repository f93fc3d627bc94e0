#pragma once

#include "seams/speechsynth.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace storvane {

/** One text to be rendered; filled in by SpeechQueue, read once ready() is true. */
struct SpeechJob
{
    std::string text;
    std::string modeId;
    int pitchHz = 0;
    int speedWpm = 0;

    SpeechAudio audio;
    std::string error; // empty when rendered
    bool ready() const { return m_ready.load(std::memory_order_acquire); }

    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_cancelled { false };
};

/**
 * Renders speech ahead of time so the user interface never waits for the
 * voice. With a worker every synth call (render and the voice list) runs
 * under one lock, queued texts in order; without one, render() works at
 * once on the caller's thread.
 */
class SpeechQueue
{
public:
    SpeechQueue(ISpeechSynth *synth, bool background);
    ~SpeechQueue();
    SpeechQueue(const SpeechQueue &) = delete;
    SpeechQueue &operator=(const SpeechQueue &) = delete;

    /** Starts rendering (background) or does nothing until render() (foreground). */
    void submit(const std::shared_ptr<SpeechJob> &job);
    /** Makes sure the job is rendered: blocks only in foreground mode. */
    void renderNow(const std::shared_ptr<SpeechJob> &job);
    /** Voice list through the same lock as rendering. */
    std::vector<VoiceInfo> voices();
    bool available() const { return m_synth != nullptr; }

private:
    void run();
    void render(SpeechJob &job);

    ISpeechSynth *m_synth;
    bool m_background;
    std::mutex m_synthLock;
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SpeechJob>> m_jobs;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace storvane
