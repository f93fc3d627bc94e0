#include "app/wavrender.h"

#include "app/storystart.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "export/wavwriter.h"
#include "slots/slotfile.h"
#include "stage/classiccharacterloader.h"
#include "stage/characterfiles.h"
#include "audio/audiosystem.h"
#include "sim/simagent.h"
#include "sim/simclock.h"
#include "sim/simdevices.h"
#include "sim/simlog.h"
#include "speech/espeakspeech.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

namespace storvane {

namespace {

constexpr int kRate = AudioGraph::SampleRate;
constexpr int kChannels = AudioGraph::Channels;
/** How long music may go on after the reading before the file ends anyway. */
constexpr int64_t kMusicTailMs = 10 * 60 * 1000;

/** The first character that loads, the user's folder first: the one the empty name stands for. */
std::string defaultCharacter(const CharacterLoaders &loaders, const Paths &paths)
{
    for (const std::string &folder : CharacterFolders(paths))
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

bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

int RunWav(const std::string &outPath, const std::string &storyPath, const Paths &paths,
           std::ostream &err, WavRenderResult *result)
{
    if (!CheckStoryReadable(storyPath, err))
        return 2;
    std::error_code ec;
    if (outPath.empty()) {
        err << "storvane: no name given for the WAV file\n";
        return 2;
    }
    if (std::filesystem::is_directory(outPath, ec)) {
        err << "storvane: cannot write " << outPath << ": it is a folder\n";
        return 2;
    }
    if (sameFile(outPath, storyPath)) {
        err << "storvane: the WAV file " << outPath << " would overwrite the story itself\n";
        return 2;
    }

    WavFileWriter writer(kRate, kChannels);
    std::string error;
    if (!writer.open(outPath, error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }

    std::unique_ptr<EspeakSpeech> speech;
    try {
        speech = std::make_unique<EspeakSpeech>();
    } catch (const std::exception &e) {
        err << "storvane: no voices: " << e.what() << "\n";
        return 1;
    }

    AudioSystem audio(AudioSystem::Output::Offline);
    AudioGraph &graph = audio.graph();
    SimClock clock;
    SimLog log { clock };
    log.setKeep(false);
    SimAgentControl agent { clock, log };
    SimShell shell { log }; // a rendering opens no web pages
    SimScreen screen;
    SimRandom random;
    SimPrompts prompts;

    // The music player's notices arrive through the virtual clock, as the event loop would bring them.
    audio.mediaPlayer().setPoster(
        [&clock](std::function<void()> call) { clock.schedule(clock.tickMs(), std::move(call)); });

    // The characters take their voice, size and animations from their real files.
    std::set<std::string> voices;
    for (int i = 1; i <= speech->countEngines(); ++i) {
        std::string id = speech->modeID(i);
        voices.insert("{" + id + "}");
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        voices.insert("{" + id + "}");
    }
    agent.setKnownVoices(std::move(voices));
    CharacterLoaders loaders;
    AddClassicCharacterLoader(loaders);
    agent.setLoadHook([&](const std::string &path, SimCharacterTraits &traits) {
        const std::string file = path.empty() ? defaultCharacter(loaders, paths) : path;
        if (file.empty())
            return; // no character installed: a plain default one
        const CharacterModel model = loaders.load(file);
        traits.pitch = model.voicePitchHz;
        traits.speed = model.voiceSpeedWpm;
        traits.width = model.width;
        traits.height = model.height;
        traits.animations.clear();
        for (const auto &animation : model.animations)
            traits.animations.push_back(animation.name);
    });
    agent.traits().speak = [&](const SimCharacter &character, const std::string &text,
                               const std::string &url) -> int {
        std::shared_ptr<PcmClip> clip;
        if (!url.empty()) {
            clip = std::make_shared<PcmClip>();
            std::string why;
            if (!audio.soundFiles().decode(url, *clip, why))
                return -1;
        } else {
            try {
                clip = clipOf(speech->render(text, character.ttsModeID(), character.pitch(),
                                             character.speed()));
            } catch (const std::exception &) {
                return -1;
            }
        }
        if (!clip->samples.empty())
            graph.play(AudioLine::Wave, clip);
        return lengthMs(*clip);
    };

    Platform platform;
    platform.agent = &agent;
    platform.voices = speech.get();
    platform.media = &audio.mediaPlayer();
    platform.midi = &audio.midiOutput();
    platform.mixer = &audio.programMixer(); // the program's own levels, never the sound card's
    platform.shell = &shell;
    platform.screen = &screen;
    platform.clock = &clock;
    platform.random = &random;
    platform.prompts = &prompts;
    StoryEngine engine(platform, paths);

    // Whatever time passes is rendered, frame for frame, straight into the file.
    bool writeFailed = false;
    bool tooLong = false;
    std::vector<int16_t> block(size_t(4096) * kChannels);
    clock.setAdvanceObserver([&](int64_t, int64_t toMs) {
        const int64_t target = std::min(toMs * kRate / 1000, writer.maxFrames());
        if (toMs * kRate / 1000 > writer.maxFrames() && !tooLong) {
            tooLong = true;
            engine.hub.StopRequested = true;
        }
        while (!writeFailed && writer.frames() < target) {
            const int n = int(std::min<int64_t>(4096, target - writer.frames()));
            graph.render(block.data(), n);
            writeFailed = !writer.write(block.data(), n, error);
        }
        if (writeFailed)
            engine.hub.StopRequested = true;
    });

    ReadStoryAtStartUp(engine, storyPath);
    clock.runUntilIdle();
    // Music that outlasts the reading plays to its end (within bounds).
    const int64_t musicEnd = clock.tickMs() + kMusicTailMs;
    while (graph.active() && !writeFailed && !tooLong && clock.tickMs() < musicEnd)
        clock.advanceTo(clock.tickMs() + 100);
    clock.runUntilIdle(1000);
    clock.setAdvanceObserver(nullptr);

    for (const std::string &message : prompts.messages())
        err << "storvane: " << message << "\n";
    if (writeFailed) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    if (tooLong) {
        writer.discard();
        err << "storvane: the reading of " << storyPath
            << " is longer than a WAV file can hold (about 6 h 45 min)\n";
        return 1;
    }
    if (result) {
        result->frames = writer.frames();
        result->storyMs = clock.tickMs();
    }
    if (!writer.finish(error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace storvane
