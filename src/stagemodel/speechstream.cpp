/*
 * Buffers 16-bit samples, up to a set capacity, between a voice thread that writes and a player
 * that reads, under one mutex and a condition variable that each change notifies. The writer calls
 * begin(), then write() for each piece, then finish(). The reader uses read(), follow() and
 * skipTo() against absolute sample positions counted by m_written. Word and mouth events are kept
 * only when keepEvents is set, and cancel() or stopWhen makes a waiting write() give up.
 */
#include "stagemodel/speechstream.h"

#include <algorithm>
#include <chrono>

namespace storvane {

namespace {

/** How often a waiting voice looks whether it has been stopped from outside. */
constexpr auto kStopPoll = std::chrono::milliseconds(20);

} // namespace

SpeechStream::SpeechStream(Options options)
    : m_options(std::move(options))
{ }

SpeechStream::~SpeechStream() = default;

bool SpeechStream::stopping() const
{
    return m_cancelled || (m_options.stopWhen && m_options.stopWhen());
}

void SpeechStream::begin(int sampleRate, const std::string &displayText)
{
    std::lock_guard lock(m_mutex);
    m_sampleRate = sampleRate;
    if (m_options.keepEvents)
        m_displayText = displayText; // only a player that follows the words shows it
}

bool SpeechStream::write(const int16_t *samples, size_t count, const std::vector<SpeechWord> &words,
    const std::vector<SpeechMouth> &mouth)
{
    std::unique_lock lock(m_mutex);
    if (m_options.keepEvents) {
        // They point at these samples or earlier ones, so they go in first.
        m_words.insert(m_words.end(), words.begin(), words.end());
        m_mouth.insert(m_mouth.end(), mouth.begin(), mouth.end());
    }
    size_t done = 0;
    // A capacity of 0 is treated as 1 so a writer can always make progress.
    const size_t capacity = std::max<size_t>(1, m_options.capacity);
    while (!m_finished && !stopping()) {
        // With capacity 100, 90 buffered and a count of 30, 10 go in now and the rest waits for
        // the reader to drain.
        const size_t room = capacity - std::min(capacity, m_samples.size());
        const size_t n = std::min(room, count - done);
        if (n > 0) {
            m_samples.insert(m_samples.end(), samples + done, samples + done + n);
            done += n;
            m_written += int64_t(n);
            m_changed.notify_all();
        }
        if (done == count)
            return true;
        if (!m_wasFull) {
            m_wasFull = true;
            m_changed.notify_all();
            if (m_options.onFull) {
                // onFull runs without the lock because it may call back into this stream
                // (sampleRate, takeDisplayText), which locks the same mutex. It runs at most once,
                // and the loop then tries again.
                lock.unlock();
                m_options.onFull();
                lock.lock();
                continue;
            }
        }
        // stopWhen is not signalled through the condition variable, so the wait is bounded in
        // order to poll it.
        m_changed.wait_for(lock, kStopPoll);
    }
    // Reached when the stream was finished or stopped before all samples fit; the false answer
    // tells the writer to stop.
    m_cancelled = true;
    m_changed.notify_all();
    return false;
}

void SpeechStream::finish(const std::string &error)
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_changed.notify_all();
}

void SpeechStream::setWaitForVoice(bool wait)
{
    std::lock_guard lock(m_mutex);
    m_waitForVoice = wait;
}

int SpeechStream::sampleRate() const
{
    std::lock_guard lock(m_mutex);
    return m_sampleRate;
}

size_t SpeechStream::read(int16_t *out, size_t frames)
{
    std::unique_lock lock(m_mutex);
    size_t done = 0;
    for (;;) {
        const size_t n = std::min(frames - done, m_samples.size());
        if (n > 0) {
            std::copy_n(m_samples.begin(), n, out + done);
            m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(n));
            done += n;
            m_changed.notify_all();
        }
        // Without waitForVoice, a read returns short at once. With it, the read blocks until the
        // frames are there or the stream finishes.
        if (done == frames || !m_waitForVoice || m_finished)
            return done;
        m_changed.wait(lock);
    }
}

bool SpeechStream::ended() const
{
    std::lock_guard lock(m_mutex);
    return m_finished && m_samples.empty();
}

void SpeechStream::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_finished = true;
    m_changed.notify_all();
}

void SpeechStream::skipTo(int64_t sample)
{
    std::lock_guard lock(m_mutex);
    // Samples already consumed are those written minus those still buffered. With 1000 written and
    // 400 buffered that is 600, so skipTo(700) drops 100 and skipTo(500) drops none.
    const int64_t read = m_written - int64_t(m_samples.size());
    const auto n = size_t(std::clamp<int64_t>(sample - read, 0, int64_t(m_samples.size())));
    if (n == 0)
        return;
    m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(n));
    m_changed.notify_all();
}

int64_t SpeechStream::waitForVoice(int64_t samples) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        // A full buffer also ends the wait, since the writer cannot add more until something is
        // read.
        return m_written >= samples || m_finished || m_samples.size() >= m_options.capacity;
    });
    return m_written;
}

void SpeechStream::follow(
    int64_t sample, std::vector<SpeechWord> &words, std::vector<SpeechMouth> &mouth)
{
    std::lock_guard lock(m_mutex);
    while (!m_words.empty() && m_words.front().sample <= sample) {
        const SpeechWord &w = m_words.front();
        // Words due by now collapse into one entry running from text offset 0 to the furthest end
        // shown so far: ends of 5 and then 11 leave a single word of length 11.
        int shown = w.textOffset + w.textLength;
        if (!words.empty())
            shown = std::max(shown, words.back().textOffset + words.back().textLength);
        words.assign(1, SpeechWord { w.sample, 0, shown });
        m_words.pop_front();
    }
    while (!m_mouth.empty() && m_mouth.front().sample <= sample) {
        mouth.assign(1, m_mouth.front());
        m_mouth.pop_front();
    }
}

SpeechAudio SpeechStream::takeAll()
{
    std::lock_guard lock(m_mutex);
    SpeechAudio audio;
    audio.sampleRate = m_sampleRate;
    audio.displayText = std::move(m_displayText);
    audio.samples.assign(m_samples.begin(), m_samples.end());
    audio.words.assign(m_words.begin(), m_words.end());
    for (const SpeechMouth &m : m_mouth) {
        // A position at the same sample as the one before replaces it.
        if (!audio.mouth.empty() && audio.mouth.back().sample == m.sample)
            audio.mouth.back().shape = m.shape;
        else
            audio.mouth.push_back(m);
    }
    m_samples.clear();
    m_words.clear();
    m_mouth.clear();
    // Emptying the buffer makes room, so a writer waiting in write() is woken.
    m_changed.notify_all();
    return audio;
}

bool SpeechStream::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool SpeechStream::full() const
{
    std::lock_guard lock(m_mutex);
    return m_samples.size() >= m_options.capacity;
}

int64_t SpeechStream::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

size_t SpeechStream::buffered() const
{
    std::lock_guard lock(m_mutex);
    return m_samples.size();
}

std::string SpeechStream::takeDisplayText()
{
    std::lock_guard lock(m_mutex);
    return std::move(m_displayText);
}

std::string SpeechStream::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace storvane
