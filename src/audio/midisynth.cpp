#include "audio/midisynth.h"

#include "audio/midibackend.h"
#include "common/files.h"
#include "common/loadablemodule.h"
#include "seams/mediaplayer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace storvane {

namespace {

constexpr const char *kModule = "libstorvane-fluidsynth.so";

using NewMidiSynth = MidiSynthBackend *(*)(const char *, int);

/** The module's maker, loaded on the first song and kept; null with the reason in failure. */
NewMidiSynth LoadSynthesizer(std::string &failure)
{
    const KeptEntry &kept = KeptModuleEntry(kModule, "StorvaneNewMidiSynth");
    failure = kept.failure;
    return reinterpret_cast<NewMidiSynth>(kept.entry);
}

} // namespace

std::string FindSoundFont()
{
    static const char *candidates[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/soundfonts/default.sf2",
    };
    std::error_code ec;
    for (const char *c : candidates)
        if (std::filesystem::is_regular_file(c, ec))
            return c;
    return {};
}

struct MidiSynth::Impl
{
    std::string soundFont;
    std::mutex mutex;
    /** Made on the first song: start-up and a reading without music do not load FluidSynth. */
    std::unique_ptr<MidiSynthBackend> backend;
};

MidiSynth::MidiSynth(const std::string &soundFont)
    : m_impl(std::make_shared<Impl>())
{
    if (soundFont.empty())
        throw MediaError("No General MIDI sound font is installed (timgm6mb-soundfont).");
    if (FILE *file = std::fopen(soundFont.c_str(), "rb"))
        std::fclose(file);
    else
        throw MediaError("Cannot read the sound font " + soundFont + ".");
    // Only looked for here (loaded on the first song), so a missing one is told at start.
    if (FindModule(kModule).empty())
        throw MediaError(
            std::string("FluidSynth cannot be loaded: ") + kModule + " is not installed.");
    m_impl->soundFont = soundFont;
}

MidiSynth::~MidiSynth() = default;

bool MidiSynth::isMidiFile(const std::string &path)
{
    // A standard MIDI file opens with its header chunk, as FluidSynth's player expects.
    char id[4] = {};
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool read = std::fread(id, 1, sizeof id, file) == sizeof id;
    std::fclose(file);
    return read && std::memcmp(id, "MThd", sizeof id) == 0;
}

std::shared_ptr<IAudioStream> MidiSynth::open(const std::string &path)
{
    // Read here with a bound: the synthesizer would take a file of any size whole.
    std::string song, error;
    if (!ReadWholeFile(path, song, error, FileLimits::kMidi))
        throw MediaError(error + ".");
    if (!isMidiFile(path))
        throw MediaError("Not a MIDI file: " + path);
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->backend) {
        std::string failure;
        const NewMidiSynth make = LoadSynthesizer(failure);
        if (!make)
            throw MediaError(
                "MIDI music cannot be played: FluidSynth cannot be loaded (" + failure + ").");
        m_impl->backend.reset(make(m_impl->soundFont.c_str(), AudioGraph::SampleRate));
    }
    auto stream = m_impl->backend->open(path, song, error);
    if (!stream)
        throw MediaError(error);
    return stream;
}

} // namespace storvane
