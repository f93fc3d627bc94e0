#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace storvane {

class SpeechError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The mouth positions a character draws while it talks. */
enum class MouthShape { Closed, Wide1, Wide2, Wide3, Wide4, Medium, Narrow };

/** A word of the displayed text and the sample at which it is spoken. */
struct SpeechWord
{
    int64_t sample = 0;
    int textOffset = 0; // byte offset in displayText
    int textLength = 0;
};

struct SpeechMouth
{
    int64_t sample = 0;
    MouthShape shape = MouthShape::Closed;
};

/** Rendered speech: mono 16-bit audio plus what balloons and lip-sync need. */
struct SpeechAudio
{
    int sampleRate = 22050;
    std::vector<int16_t> samples;
    /** The text with tags removed and \map\ replaced by its shown form. */
    std::string displayText;
    std::vector<SpeechWord> words;
    std::vector<SpeechMouth> mouth;
};

/**
 * Takes speech piece by piece as it is rendered, in the order it is heard,
 * so a long text never has to be held whole. Words and mouth positions come
 * with or before the samples they point at, each list in order of sample
 * (counted from the start of the speech); a mouth position at the same
 * sample as the one before it replaces that one.
 */
class ISpeechSink
{
public:
    virtual ~ISpeechSink() = default;
    /** Once, before any piece: the rate of the samples and the text on show. */
    virtual void begin(int sampleRate, const std::string &displayText) = 0;
    /** The next piece; answers false to stop the rendering here. */
    virtual bool write(const int16_t *samples, size_t count, const std::vector<SpeechWord> &words,
        const std::vector<SpeechMouth> &mouth)
        = 0;
};

/** Gathers streamed speech into one SpeechAudio, as render() gives it. */
class SpeechAudioSink : public ISpeechSink
{
public:
    SpeechAudio audio;

    void begin(int sampleRate, const std::string &displayText) override
    {
        audio.sampleRate = sampleRate;
        audio.displayText = displayText;
    }
    bool write(const int16_t *samples, size_t count, const std::vector<SpeechWord> &words,
        const std::vector<SpeechMouth> &mouth) override
    {
        audio.samples.insert(audio.samples.end(), samples, samples + count);
        audio.words.insert(audio.words.end(), words.begin(), words.end());
        for (const SpeechMouth &m : mouth) {
            if (!audio.mouth.empty() && audio.mouth.back().sample == m.sample)
                audio.mouth.back().shape = m.shape;
            else
                audio.mouth.push_back(m);
        }
        return true;
    }
};

enum class VoiceGender { Unknown, Female, Male };

struct VoiceInfo
{
    std::string modeId; // GUID text without braces
    std::string name; // readable name
    std::string language = {}; // lower-case language tag, e.g. "en-us"; empty when unknown
    VoiceGender gender = VoiceGender::Unknown;
};

/**
 * Renders tagged speech text (backslash tags such as \pit=N\ and \pau=N\)
 * with one of the installed voices.
 */
class ISpeechSynth
{
public:
    virtual ~ISpeechSynth() = default;
    virtual std::vector<VoiceInfo> voices() = 0;
    /** modeId without braces; basePitchHz and baseSpeedWpm are the character's defaults. */
    virtual SpeechAudio render(
        const std::string &taggedText, const std::string &modeId, int basePitchHz, int baseSpeedWpm)
        = 0;
    /**
     * Renders as render() does, handing the speech to sink as it is made;
     * returns once the sink has had all of it or asked to stop. Raises as
     * render() does (a voice that fails part of the way through keeps what
     * the sink already had). This default renders the whole text first: a
     * voice that can do better overrides it.
     */
    virtual void renderTo(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm, ISpeechSink &sink)
    {
        const SpeechAudio audio = render(taggedText, modeId, basePitchHz, baseSpeedWpm);
        sink.begin(audio.sampleRate, audio.displayText);
        sink.write(audio.samples.data(), audio.samples.size(), audio.words, audio.mouth);
    }
    /**
     * Renders as renderTo() does, but may return before the speech is made:
     * done is called once, on any thread, when the sink has had all of it,
     * with the failure renderTo() would have raised (null for none). The
     * sink must live until then. Texts started one after the other are
     * spoken in that order. This default renders at once on the caller's
     * thread: a voice that can work on the next text while the sink still
     * takes this one overrides it.
     */
    virtual void renderAsync(const std::string &taggedText, const std::string &modeId,
        int basePitchHz, int baseSpeedWpm, ISpeechSink &sink,
        std::function<void(std::exception_ptr)> done)
    {
        std::exception_ptr failure;
        try {
            renderTo(taggedText, modeId, basePitchHz, baseSpeedWpm, sink);
        } catch (...) {
            failure = std::current_exception();
        }
        done(failure);
    }
};

} // namespace storvane
