#include "app/wavrender.h"

#include "app/storystart.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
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
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace storvane {

namespace {

constexpr int kRate = AudioGraph::SampleRate;
constexpr int kChannels = AudioGraph::Channels;
constexpr int kFrameBytes = kChannels * 2;
/** The largest data chunk a WAV file's 32-bit sizes can describe, in whole frames. */
constexpr int64_t kMaxFrames = (int64_t(0xFFFFFFFFu) - 36) / kFrameBytes;
/** How long music may go on after the reading before the file ends anyway. */
constexpr int64_t kMusicTailMs = 10 * 60 * 1000;

std::string reason()
{
    return errno ? std::strerror(errno) : "unknown error";
}

void putLe(unsigned char *at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

/**
 * A 16-bit PCM WAV file written through a temporary file beside the target
 * and renamed over it only when complete, so a failure leaves nothing
 * half-written behind.
 */
class WavFileWriter
{
public:
    ~WavFileWriter() { discard(); }

    bool open(const std::string &path, std::string &error)
    {
        m_path = path;
        std::filesystem::path target(path);
        std::filesystem::path folder = target.parent_path();
        if (folder.empty())
            folder = ".";
        std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
        errno = 0;
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error = "cannot write " + path + ": " + reason();
            return false;
        }
        m_temp = pattern;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask); // an ordinary new file, not a private temporary one
        m_file.reset(::fdopen(fd, "wb"));
        if (!m_file) {
            ::close(fd);
            error = "cannot write " + path + ": " + reason();
            return false;
        }
        unsigned char header[44] = {};
        return writeBytes(header, sizeof header, error);
    }

    bool write(const int16_t *samples, int frames, std::string &error)
    {
        // WAV data is little-endian, as is every machine this runs on.
        static_assert(std::endian::native == std::endian::little);
        if (!writeBytes(samples, size_t(frames) * kFrameBytes, error))
            return false;
        m_frames += frames;
        return true;
    }

    bool finish(std::string &error)
    {
        const uint32_t dataBytes = uint32_t(m_frames * kFrameBytes);
        unsigned char h[44];
        std::memcpy(h, "RIFF", 4);
        putLe(h + 4, 36 + dataBytes, 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        putLe(h + 16, 16, 4);
        putLe(h + 20, 1, 2); // PCM
        putLe(h + 22, kChannels, 2);
        putLe(h + 24, kRate, 4);
        putLe(h + 28, kRate * kFrameBytes, 4);
        putLe(h + 32, kFrameBytes, 2);
        putLe(h + 34, 16, 2);
        std::memcpy(h + 36, "data", 4);
        putLe(h + 40, dataBytes, 4);
        errno = 0;
        if (std::fseek(m_file.get(), 0, SEEK_SET) != 0 || !writeBytes(h, sizeof h, error))
            return fail(error);
        if (std::fflush(m_file.get()) != 0 || ::fsync(::fileno(m_file.get())) != 0)
            return fail(error);
        FileHandle file = std::move(m_file);
        if (std::fclose(file.release()) != 0)
            return fail(error);
        if (std::rename(m_temp.c_str(), m_path.c_str()) != 0)
            return fail(error);
        m_temp.clear();
        return true;
    }

    void discard()
    {
        m_file.reset();
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
        m_temp.clear();
    }

    int64_t frames() const { return m_frames; }

private:
    bool writeBytes(const void *data, size_t size, std::string &error)
    {
        errno = 0;
        if (std::fwrite(data, 1, size, m_file.get()) == size)
            return true;
        return fail(error);
    }

    bool fail(std::string &error)
    {
        error = "cannot write " + m_path + ": " + reason();
        discard();
        return false;
    }

    std::string m_path;
    std::string m_temp;
    FileHandle m_file;
    int64_t m_frames = 0;
};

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

    WavFileWriter writer;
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
        const int64_t target = std::min(toMs * kRate / 1000, kMaxFrames);
        if (toMs * kRate / 1000 > kMaxFrames && !tooLong) {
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
