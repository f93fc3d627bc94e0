#include "app/offlineplatform.h"

#include "audio/audiosystem.h"
#include "common/textroutines.h"
#include "slots/slotfile.h"
#include "speech/speechvoices.h"
#include "stage/classiccharacterloader.h"
#include "stagemodel/speechqueue.h"
#include "stagemodel/speechstream.h"
#include "stagemodel/voicechoice.h"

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

/** How often the end of a streamed speech is looked for, and how far ahead of it the voice is. */
constexpr int64_t kFollowMs = 10000;
constexpr int64_t kFollowAheadMs = kFollowMs + 1000;

std::shared_ptr<PcmClip> clipOf(SpeechAudio &&audio)
{
    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = audio.sampleRate;
    clip->channels = 1;
    clip->samples = std::move(audio.samples);
    return clip;
}

/** Whole ms that many frames last, rounded up, so the next request never starts before they end. */
int lengthMs(int64_t frames, int sampleRate)
{
    const int rate = std::max(1, sampleRate);
    return int(
        std::min<int64_t>((frames * 1000 + rate - 1) / rate, SimCharacterTraits::kLengthLater - 1));
}

int lengthMs(const PcmClip &clip)
{
    return lengthMs(int64_t(clip.samples.size()) / std::max(1, clip.channels), clip.sampleRate);
}

} // namespace

OfflinePlatform::OfflinePlatform(const Paths &paths)
    : m_speech(std::make_unique<SpeechVoices>())
    , m_audio(std::make_unique<AudioSystem>(AudioSystem::Output::Offline))
    , m_voice(std::make_unique<SpeechQueue>(m_speech.get(), true))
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
        traits.file = file;
        traits.pitch = model.voicePitchHz;
        traits.speed = model.voiceSpeedWpm;
        traits.voiceModeId = model.voiceModeId.empty()
            ? NearestVoice(m_speech->voices(), model.voiceLanguage, model.voiceGender)
            : model.voiceModeId;
        traits.width = model.width;
        traits.height = model.height;
        traits.animations.clear();
        for (const auto &animation : model.animations)
            traits.animations.push_back(animation.name);
    });
}

/** The speech that plays as it is rendered, and what the character waits for. */
struct OfflinePlatform::Following
{
    std::shared_ptr<SpeechJob> job;
    int64_t startMs = 0;
    std::function<void(int)> lasts;
    int64_t written = -1;
};

/** Speech and sound effects of the character play in the graph and last as long as their clips. */
void OfflinePlatform::speakIntoTheGraph()
{
    m_sim.agent.traits().speak
        = [this](const SimCharacter &character, const std::string &text, const std::string &url,
              std::function<void(int)> lasts) -> int {
        if (!url.empty()) {
            auto clip = std::make_shared<PcmClip>();
            std::string why;
            if (!m_audio->soundFiles().decode(url, *clip, why))
                return -1;
            if (!clip->samples.empty())
                m_audio->graph().play(AudioLine::Wave, clip);
            return lengthMs(*clip);
        }
        // The character has one voice: what an interrupted speech had still to say is dropped.
        if (m_speaking)
            m_speaking->m_cancelled = true;
        auto job = std::make_shared<SpeechJob>();
        job->text = text;
        job->modeId = character.ttsModeID();
        if (job->modeId.empty())
            job->modeId = character.traits().voiceModeId;
        job->pitchHz = character.pitch();
        job->speedWpm = character.speed();
        job->keepEvents = false; // no mouth to move
        m_voice->submit(job);
        m_voice->waitUntilReady(job);
        m_speaking = job;
        if (!job->error.empty())
            return -1;
        if (!job->stream) {
            auto clip = clipOf(std::move(job->audio));
            if (!clip->samples.empty())
                m_audio->graph().play(AudioLine::Wave, clip);
            return lengthMs(*clip);
        }
        // Too long to hold: it plays as it is rendered, and lasts until the voice has finished.
        job->stream->setWaitForVoice(true);
        m_audio->graph().playSource(AudioLine::Wave, job->stream);
        auto following = std::make_shared<Following>();
        following->job = job;
        following->startMs = m_sim.clock.tickMs();
        following->lasts = std::move(lasts);
        follow(following);
        return SimCharacterTraits::kLengthLater;
    };
}

void OfflinePlatform::follow(std::shared_ptr<Following> following)
{
    SimClock &clock = m_sim.clock;
    clock.schedule(clock.tickMs() + kFollowMs, [this, following] {
        SpeechStream &stream = *following->job->stream;
        const int rate = std::max(1, stream.sampleRate());
        // The voice is kept ahead of what is heard, so its end is known before it is reached and
        // the character waits exactly as long as for speech rendered whole.
        const int64_t aheadMs = m_sim.clock.tickMs() - following->startMs + kFollowAheadMs;
        const int64_t written = stream.waitForVoice(aheadMs * rate / 1000);
        if (!stream.finished() && written == following->written) {
            // Nothing was heard since the last look: the rendering has stopped.
            following->job->m_cancelled = true;
            stream.cancel();
        }
        if (stream.finished()) {
            following->lasts(lengthMs(written, rate));
            return;
        }
        following->written = written;
        follow(following);
    });
}

} // namespace storvane
