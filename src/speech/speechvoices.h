#pragma once

#include "seams/speechsynth.h"
#include "seams/voicelist.h"

#include <memory>
#include <string>
#include <vector>

namespace storvane {

class EspeakSpeech;
class FliteSpeech;

/**
 * Every voice of every speech engine, as one list: espeak-ng's voices
 * first (voice number 1 is its American English, as before), then Flite's.
 * Each render goes to the engine that owns the voice; a Flite voice hands
 * what it cannot do to espeak-ng.
 */
class SpeechVoices : public ISpeechSynth, public IVoiceList
{
public:
    /** Raises SpeechError when espeak-ng cannot start (no data installed). */
    SpeechVoices();
    ~SpeechVoices() override;

    std::vector<VoiceInfo> voices() override;
    SpeechAudio render(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm) override;
    void renderTo(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm, ISpeechSink &sink) override;
    void renderAsync(const std::string &taggedText, const std::string &modeId, int basePitchHz,
        int baseSpeedWpm, ISpeechSink &sink, std::function<void(std::exception_ptr)> done) override;

    int countEngines() const override;
    std::string modeName(int index) const override;
    std::string modeID(int index) const override;

    bool hasVoice(const std::string &modeId) const;
    int naturalPitchHz(const std::string &modeId);

private:
    ISpeechSynth &engineFor(const std::string &modeId);

    std::unique_ptr<EspeakSpeech> m_espeak;
    std::unique_ptr<FliteSpeech> m_flite;
    std::vector<VoiceInfo> m_voices;
};

/** Every installed voice (for --list-voices); empty when espeak-ng cannot start. */
std::vector<VoiceInfo> ListAllVoices();

} // namespace storvane
