#pragma once

#include "seams/speechsynth.h"

#include <string>
#include <vector>

namespace storvane {

/**
 * The US English voices of Flite (kal, kal16, awb, rms, slt): warmer than
 * espeak-ng's, offered as more voices. Their speech comes at 22050 Hz like
 * espeak-ng's, with word times from Flite's own word timing and mouth
 * positions from its phonemes.
 *
 * What Flite cannot do (whispering, singing at an exact pitch) is spoken,
 * segment by segment, by `fallback` with the espeak-ng voice nearest to the
 * Flite voice; without a fallback such segments are spoken plainly.
 *
 * Flite keeps its voices in shared state: every render runs under one lock,
 * so render() may be called from any thread.
 *
 * Flite itself is a module (libstorvane-flite.so) loaded on the first
 * sentence or pitch measure of a Flite voice; the voices are listed, without
 * loading it, when the module is installed, and a module that cannot be
 * loaded raises SpeechError where a Flite voice is used.
 */
class FliteSpeech : public ISpeechSynth
{
public:
    /** fallback may be null; it must outlive this object. */
    explicit FliteSpeech(ISpeechSynth *fallback = nullptr);

    std::vector<VoiceInfo> voices() override;
    /** An unknown modeId raises SpeechError. */
    SpeechAudio render(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm) override;
    /** Hands over the speech sentence by sentence, as it is synthesised. */
    void renderTo(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm, ISpeechSink &sink) override;

    bool hasVoice(const std::string &modeId) const;
    /** The voice's own median fundamental, for a base pitch in Hz. */
    int naturalPitchHz(const std::string &modeId) const;
    /** The espeak-ng voice (its name as espeak-ng knows it) that speaks for a Flite voice. */
    static std::string FallbackVoiceName(const std::string &modeId);

private:
    ISpeechSynth *m_fallback;
};

/** The mouth shape that goes with a Flite (CMU) phone name. */
MouthShape MouthShapeForCmuPhone(const std::string &phone);

} // namespace storvane
