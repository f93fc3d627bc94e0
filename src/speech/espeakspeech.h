#pragma once

#include "seams/speechsynth.h"
#include "seams/voicelist.h"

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
 * through the same worker thread; render() may be called from any thread
 * and blocks until the audio is ready (hundreds of times faster than it
 * plays).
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

/** The installed voices (for --list-voices); empty when espeak-ng cannot start. */
std::vector<VoiceInfo> ListVoices();

/** The mouth shape that goes with an espeak-ng phoneme mnemonic. */
MouthShape MouthShapeForPhoneme(const std::string &phoneme);

} // namespace storvane
