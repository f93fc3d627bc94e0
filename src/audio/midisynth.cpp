#include "audio/midisynth.h"

#include "common/files.h"
#include "seams/mediaplayer.h"

#include <fluidsynth.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace storvane {

namespace {

void Quiet(int, const char *, void *) { }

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
    fluid_settings_t *settings = nullptr;
    /** Made, with its sound font, on the first song: start-up and a reading without music do
     * not wait for it. */
    fluid_synth_t *synth = nullptr;
    std::string soundFont;
    bool soundFontLoaded = false;
    std::mutex mutex;
    uint64_t generation = 0;

    ~Impl()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

namespace {

class MidiStream : public IAudioStream
{
public:
    MidiStream(std::shared_ptr<MidiSynth::Impl> impl, fluid_player_t *player, uint64_t generation)
        : m_impl(std::move(impl))
        , m_player(player)
        , m_generation(generation)
    { }
    ~MidiStream() override
    {
        std::lock_guard lock(m_impl->mutex);
        fluid_player_stop(m_player);
        delete_fluid_player(m_player);
        if (m_impl->generation == m_generation)
            fluid_synth_all_sounds_off(m_impl->synth, -1);
    }

    int render(float *out, int frames) override
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->generation != m_generation)
            return 0; // a newer song took the synthesizer over
        // The player reports its end late; the song is over once its last tick has passed.
        const int total = fluid_player_get_total_ticks(m_player);
        const bool playing = fluid_player_get_status(m_player) == FLUID_PLAYER_PLAYING
            && !(total > 0 && fluid_player_get_current_tick(m_player) >= total);
        if (!playing) {
            if (m_tail <= 0)
                return 0;
            m_tail -= frames;
        }
        fluid_synth_write_float(m_impl->synth, frames, out, 0, 2, out, 1, 2);
        return frames;
    }

private:
    std::shared_ptr<MidiSynth::Impl> m_impl;
    fluid_player_t *m_player;
    uint64_t m_generation;
    int m_tail = AudioGraph::SampleRate / 2; // let the last notes ring out
};

} // namespace

MidiSynth::MidiSynth(const std::string &soundFont)
    : m_impl(std::make_shared<Impl>())
{
    for (int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function(level, Quiet, nullptr);
    if (soundFont.empty())
        throw MediaError("No General MIDI sound font is installed (timgm6mb-soundfont).");
    if (FILE *file = std::fopen(soundFont.c_str(), "rb"))
        std::fclose(file);
    else
        throw MediaError("Cannot read the sound font " + soundFont + ".");
    m_impl->soundFont = soundFont;
}

MidiSynth::~MidiSynth() = default;

bool MidiSynth::isMidiFile(const std::string &path)
{
    return fluid_is_midifile(path.c_str()) != 0;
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
    if (!m_impl->synth) {
        if (!m_impl->settings) {
            m_impl->settings = new_fluid_settings();
            fluid_settings_setnum(m_impl->settings, "synth.sample-rate", AudioGraph::SampleRate);
            fluid_settings_setint(m_impl->settings, "synth.threadsafe-api", 1);
            // The default gain leaves General MIDI music far quieter than speech.
            fluid_settings_setnum(m_impl->settings, "synth.gain", 0.6);
            fluid_settings_setstr(m_impl->settings, "player.timing-source", "sample");
        }
        m_impl->synth = new_fluid_synth(m_impl->settings);
        if (!m_impl->synth)
            throw MediaError("FluidSynth could not start.");
    }
    if (!m_impl->soundFontLoaded) {
        if (fluid_synth_sfload(m_impl->synth, m_impl->soundFont.c_str(), 1) == FLUID_FAILED)
            throw MediaError("Cannot load the sound font " + m_impl->soundFont + ".");
        m_impl->soundFontLoaded = true;
    }
    fluid_player_t *player = new_fluid_player(m_impl->synth);
    if (!player || fluid_player_add_mem(player, song.data(), song.size()) != FLUID_OK) {
        if (player)
            delete_fluid_player(player);
        throw MediaError("Cannot read the MIDI file " + path + ".");
    }
    fluid_synth_system_reset(m_impl->synth);
    const uint64_t generation = ++m_impl->generation;
    if (fluid_player_play(player) != FLUID_OK) {
        delete_fluid_player(player);
        throw MediaError("Cannot play the MIDI file " + path + ".");
    }
    return std::make_shared<MidiStream>(m_impl, player, generation);
}

} // namespace storvane
