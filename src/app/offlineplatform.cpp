#include "app/offlineplatform.h"

#include "audio/audiosystem.h"
#include "common/textroutines.h"
#include "slots/slotfile.h"
#include "speech/espeakspeech.h"
#include "stage/classiccharacterloader.h"

#include <algorithm>
#include <set>

namespace storvane {

namespace {

/** The first character that loads, the user's folder first: the one the empty name stands for. */
std::string defaultCharacter(
    const CharacterLoaders &loaders, const std::vector<std::string> &folders)
{
    for (const std::string &folder : folders)
        for (const auto &listing : loaders.list(folder))
            if (listing.error.empty())
                return listing.path;
    return {};
}

std::shared_ptr<PcmClip> clipOf(SpeechAudio &&audio)
{
    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = audio.sampleRate;
    clip->channels = 1;
    clip->samples = std::move(audio.samples);
    return clip;
}

/** Whole ms a clip lasts, rounded up, so the next request never starts before it ends. */
int lengthMs(const PcmClip &clip)
{
    const int64_t frames = int64_t(clip.samples.size()) / std::max(1, clip.channels);
    const int rate = std::max(1, clip.sampleRate);
    return int((frames * 1000 + rate - 1) / rate);
}

} // namespace

OfflinePlatform::OfflinePlatform(const Paths &paths)
    : m_speech(std::make_unique<EspeakSpeech>())
    , m_audio(std::make_unique<AudioSystem>(AudioSystem::Output::Offline))
{
    m_sim.log.setKeep(false);
    // The music player's notices come through the virtual clock, as the event loop brings them.
    SimClock &clock = m_sim.clock;
    m_audio->mediaPlayer().setPoster(
        [&clock](std::function<void()> call) { clock.schedule(clock.tickMs(), std::move(call)); });
    useRealCharacterFiles(paths);
    speakIntoTheGraph();
}

OfflinePlatform::~OfflinePlatform() = default;

Platform OfflinePlatform::platform()
{
    // The character, clock, shell and screen stay simulated: a rendering has no window and
    // opens no web pages.
    Platform p = m_sim.platform();
    p.voices = m_speech.get();
    p.media = &m_audio->mediaPlayer();
    p.midi = &m_audio->midiOutput();
    p.mixer = &m_audio->programMixer(); // the program's own levels, never the sound card's
    return p;
}

AudioGraph &OfflinePlatform::graph()
{
    return m_audio->graph();
}

/** The characters take their voice, size and animations from their real files. */
void OfflinePlatform::useRealCharacterFiles(const Paths &paths)
{
    std::set<std::string> voices;
    for (int i = 1; i <= m_speech->countEngines(); ++i) {
        const std::string id = m_speech->modeID(i);
        voices.insert("{" + id + "}");
        voices.insert("{" + LowerCase(id) + "}");
    }
    m_sim.agent.setKnownVoices(std::move(voices));
    AddClassicCharacterLoader(m_loaders);
    m_sim.agent.setLoadHook([this, folders = CharacterFolders(paths)](
                                const std::string &path, SimCharacterTraits &traits) {
        const std::string file = path.empty() ? defaultCharacter(m_loaders, folders) : path;
        if (file.empty())
            return; // no character installed: a plain default one
        const CharacterModel model = m_loaders.load(file);
        traits.pitch = model.voicePitchHz;
        traits.speed = model.voiceSpeedWpm;
        traits.width = model.width;
        traits.height = model.height;
        traits.animations.clear();
        for (const auto &animation : model.animations)
            traits.animations.push_back(animation.name);
    });
}

/** Speech and sound effects of the character play in the graph and last as long as their clips. */
void OfflinePlatform::speakIntoTheGraph()
{
    m_sim.agent.traits().speak = [this](const SimCharacter &character, const std::string &text,
                                     const std::string &url) -> int {
        std::shared_ptr<PcmClip> clip;
        if (!url.empty()) {
            clip = std::make_shared<PcmClip>();
            std::string why;
            if (!m_audio->soundFiles().decode(url, *clip, why))
                return -1;
        } else {
            try {
                clip = clipOf(m_speech->render(
                    text, character.ttsModeID(), character.pitch(), character.speed()));
            } catch (const std::exception &) {
                return -1;
            }
        }
        if (!clip->samples.empty())
            m_audio->graph().play(AudioLine::Wave, clip);
        return lengthMs(*clip);
    };
}

} // namespace storvane
