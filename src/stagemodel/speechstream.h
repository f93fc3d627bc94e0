#pragma once

#include "seams/audiooutput.h"
#include "seams/speechsynth.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace storvane {

/**
 * Speech on its way from the voice to the speakers in bounded memory. The
 * voice writes pieces from its own thread as it renders them and waits
 * while the stream holds `capacity` unread samples; the audio output reads
 * the samples as it plays them, and a character takes the words and mouth
 * positions up to the sample it has got to. Either side can stop it: the
 * voice is then told at its next piece.
 */
class SpeechStream : public ISpeechSink, public IPcmSource
{
public:
    struct Options
    {
        /** Unread samples held at most before the voice waits. */
        size_t capacity = 22050 * 30;
        /** Whether the text on show, words and mouth positions are kept for a player to take. */
        bool keepEvents = true;
        /** Asked as the voice writes and while it waits: true stops it. */
        std::function<bool()> stopWhen;
        /** Called once, on the voice's thread, when the stream first fills up. */
        std::function<void()> onFull;
    };

    explicit SpeechStream(Options options);
    ~SpeechStream() override;
    SpeechStream(const SpeechStream &) = delete;
    SpeechStream &operator=(const SpeechStream &) = delete;

    // The voice's side.
    void begin(int sampleRate, const std::string &displayText) override;
    /** Waits while the stream is full; false once it has been stopped. */
    bool write(const int16_t *samples, size_t count, const std::vector<SpeechWord> &words,
        const std::vector<SpeechMouth> &mouth) override;
    /** Nothing more will come; error says why, when the voice broke off. */
    void finish(const std::string &error = std::string());

    // The player's side.
    /** Reads wait for the voice rather than come up short (for rendering into a file). */
    void setWaitForVoice(bool wait);
    int sampleRate() const override;
    int channels() const override { return 1; }
    size_t read(int16_t *out, size_t frames) override;
    bool ended() const override;
    /** Stops the voice and ends the stream after what it holds. */
    void cancel();
    /** Reads and drops the samples before `sample` that are there (for a player with no sound). */
    void skipTo(int64_t sample);
    /**
     * Waits until the voice has written `samples` samples in all, has
     * finished, or has filled the stream; answers the samples written.
     */
    int64_t waitForVoice(int64_t samples) const;
    /**
     * Takes the words and mouth positions up to `sample` into the lists,
     * folding the older ones so the lists stay short: the mouth list keeps
     * the last position reached, the word list one word that shows the text
     * shown so far. What comes later stays for the next call.
     */
    void follow(int64_t sample, std::vector<SpeechWord> &words, std::vector<SpeechMouth> &mouth);
    /** Everything the stream holds as one SpeechAudio: all of it once the voice has finished. */
    SpeechAudio takeAll();

    bool finished() const;
    bool full() const;
    int64_t written() const;
    size_t buffered() const;
    /** The text on show, handed over once: the stream keeps no copy. */
    std::string takeDisplayText();
    std::string error() const;

private:
    bool stopping() const;

    const Options m_options;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_sampleRate = 0;
    std::string m_displayText;
    std::deque<int16_t> m_samples;
    std::deque<SpeechWord> m_words;
    std::deque<SpeechMouth> m_mouth;
    int64_t m_written = 0;
    bool m_waitForVoice = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_wasFull = false;
    std::string m_error;
};

} // namespace storvane
