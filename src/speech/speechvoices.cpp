/*
 * Merges two speech engines behind one voice list and one render interface. The constructor builds
 * espeak-ng, gives it to Flite, and stores espeak-ng's voices followed by Flite's in m_voices.
 * Rendering and naturalPitchHz ask Flite first whether it owns the mode id and fall back to
 * espeak-ng, so an id that both engines claim goes to Flite. Voice numbers are 1-based indexes
 * into the merged list.
 */
#include "speech/speechvoices.h"

#include "speech/espeakspeech.h"
#include "speech/flitespeech.h"

namespace storvane {

SpeechVoices::SpeechVoices()
    : m_espeak(std::make_unique<EspeakSpeech>())
    , m_flite(std::make_unique<FliteSpeech>(m_espeak.get()))
{
    m_voices = m_espeak->voices();
    for (VoiceInfo &v : m_flite->voices())
        m_voices.push_back(std::move(v));
}

SpeechVoices::~SpeechVoices() = default;

std::vector<VoiceInfo> SpeechVoices::voices()
{
    return m_voices;
}

ISpeechSynth &SpeechVoices::engineFor(const std::string &modeId)
{
    if (m_flite->hasVoice(modeId))
        return *m_flite;
    return *m_espeak;
}

SpeechAudio SpeechVoices::render(
    const std::string &taggedText, const std::string &modeId, int basePitchHz, int baseSpeedWpm)
{
    return engineFor(modeId).render(taggedText, modeId, basePitchHz, baseSpeedWpm);
}

void SpeechVoices::renderTo(const std::string &taggedText, const std::string &modeId,
    int basePitchHz, int baseSpeedWpm, ISpeechSink &sink)
{
    engineFor(modeId).renderTo(taggedText, modeId, basePitchHz, baseSpeedWpm, sink);
}

void SpeechVoices::renderAsync(const std::string &taggedText, const std::string &modeId,
    int basePitchHz, int baseSpeedWpm, ISpeechSink &sink,
    std::function<void(std::exception_ptr)> done)
{
    engineFor(modeId).renderAsync(
        taggedText, modeId, basePitchHz, baseSpeedWpm, sink, std::move(done));
}

int SpeechVoices::countEngines() const
{
    // Counts voices, not engines: the valid voice numbers run from 1 to this count over the merged
    // list.
    return int(m_voices.size());
}

std::string SpeechVoices::modeName(int index) const
{
    // Numbers are 1-based. With 5 voices, 0 and 6 throw VoiceError and 5 reads m_voices[4].
    if (index < 1 || index > int(m_voices.size()))
        throw VoiceError("No voice number " + std::to_string(index) + ".");
    return m_voices[size_t(index - 1)].name;
}

std::string SpeechVoices::modeID(int index) const
{
    if (index < 1 || index > int(m_voices.size()))
        throw VoiceError("No voice number " + std::to_string(index) + ".");
    return m_voices[size_t(index - 1)].modeId;
}

bool SpeechVoices::hasVoice(const std::string &modeId) const
{
    return m_flite->hasVoice(modeId) || m_espeak->hasVoice(modeId);
}

int SpeechVoices::naturalPitchHz(const std::string &modeId)
{
    if (m_flite->hasVoice(modeId))
        return m_flite->naturalPitchHz(modeId);
    return m_espeak->naturalPitchHz(modeId);
}

std::vector<VoiceInfo> ListAllVoices()
{
    // Constructing SpeechVoices raises SpeechError when espeak-ng cannot start, and that becomes
    // an empty list instead of an error.
    try {
        SpeechVoices voices;
        return voices.voices();
    } catch (const SpeechError &) {
        return {};
    }
}

} // namespace storvane
