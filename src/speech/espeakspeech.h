#pragma once

#include "seams/speechsynth.h"
#include "seams/voicelist.h"

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace storvane {

class EspeakWorker;

/**
 * The installed espeak-ng voices and the speech they render. Voice number
 * n (from 1) is the n-th entry of voices(): English voices first, then the
 * others by name, each in its own form and in a few variants. Voices that
 * cannot speak here (missing dictionary or data) are left out.
 *
 * espeak-ng keeps one engine per process, so every instance drives it
 * through the same worker thread, and a second thread shapes what it says
 * and hands it on; render() and renderTo() may be called from any thread
 * and block until the audio is ready (hundreds of times faster than it
 * plays) or, for renderTo(), until the sink has taken it.
 */
class EspeakSpeech : public ISpeechSynth, public IVoiceList
{
public:
    /** Raises SpeechError when espeak-ng cannot start (no data installed). */
    EspeakSpeech();
    ~EspeakSpeech() override;

    std::vector<VoiceInfo> voices() override;
    /**
     * Renders tagged text. An empty modeId means voice number 1; an unknown
     * one raises SpeechError.
     */
    SpeechAudio render(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm) override;
    /**
     * Hands the speech to sink as it is synthesised, in pieces of a fraction
     * of a second, so memory stays small however long the text. The sink is
     * called on the voice's output thread; while it waits, every other render
     * soon waits too, so a sink must not wait for one.
     */
    void renderTo(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm, ISpeechSink &sink) override;
    /**
     * Starts a render and returns: the texts are synthesised one after the
     * other in the order they came, each while the one before is still
     * being shaped and handed to its sink, and done is called on the
     * voice's output thread once its sink has had all of it.
     */
    void renderAsync(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm, ISpeechSink &sink, std::function<void(std::exception_ptr)> done) override;

    int countEngines() const override;
    std::string modeName(int index) const override;
    std::string modeID(int index) const override;

    /** True when modeId (with or without braces, any case) names an installed voice. */
    bool hasVoice(const std::string &modeId) const;
    /** The mean fundamental of a voice's normal speech, for a base pitch in Hz. */
    int naturalPitchHz(const std::string &modeId);

private:
    std::shared_ptr<EspeakWorker> m_worker;
    std::vector<VoiceInfo> m_voices;
};

/**
 * Starts espeak-ng on a thread of its own and returns at once, so that the
 * first EspeakSpeech, made a little later, finds the engine (nearly) ready.
 * The future is ready when the engine is; keep it until then.
 */
std::future<void> StartEspeakEarly();

/** The installed voices (for --list-voices); empty when espeak-ng cannot start. */
std::vector<VoiceInfo> ListVoices();

/** The mouth shape that goes with an espeak-ng phoneme mnemonic. */
MouthShape MouthShapeForPhoneme(const std::string &phoneme);

} // namespace storvane
