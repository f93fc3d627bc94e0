// The FluidSynth synthesizer behind MidiSynth, built as the module libstorvane-fluidsynth.so.
#include "audio/midibackend.h"

#include <fluidsynth.h>

#include <mutex>

namespace storvane {

namespace {

// A log callback that discards every message; StorvaneNewMidiSynth installs it for each level.
void Quiet(int, const char *, void *) { }

/** The synthesizer and its sound font, shared by the streams it made. */
struct Synth
{
    fluid_settings_t *settings = nullptr;
    /** Made, with its sound font, on the first song: a reading without music does not wait. */
    fluid_synth_t *synth = nullptr;
    std::string soundFont;
    int sampleRate = 0;
    bool soundFontLoaded = false;
    std::mutex mutex;
    // Raised by each open() that gets as far as starting a player; a stream whose number no longer
    // matches has been displaced by a newer song.
    uint64_t generation = 0;

    ~Synth()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

class MidiStream : public IAudioStream
{
public:
    MidiStream(std::shared_ptr<Synth> synth, fluid_player_t *player, uint64_t generation)
        : m_synth(std::move(synth))
        , m_player(player)
        , m_generation(generation)
        , m_tail(m_synth->sampleRate / 2) // let the last notes ring out
    { }
    ~MidiStream() override
    {
        std::lock_guard lock(m_synth->mutex);
        fluid_player_stop(m_player);
        delete_fluid_player(m_player);
        // Only the current song silences the synthesizer; an older stream doing so would cut off
        // the notes of the song that replaced it.
        if (m_synth->generation == m_generation)
            fluid_synth_all_sounds_off(m_synth->synth, -1);
    }

    int render(float *out, int frames) override
    {
        std::lock_guard lock(m_synth->mutex);
        if (m_synth->generation != m_generation)
            return 0; // a newer song took the synthesizer over
        // The player reports its end late; the song is over once its last tick has passed.
        const int total = fluid_player_get_total_ticks(m_player);
        const bool playing = fluid_player_get_status(m_player) == FLUID_PLAYER_PLAYING
            && !(total > 0 && fluid_player_get_current_tick(m_player) >= total);
        // After the end the stream keeps rendering until m_tail, half a second of frames, runs
        // out: at 44100 Hz with 1024-frame blocks it starts at 22050, is 546 after 21 blocks, goes
        // to -478 in the 22nd, and the 23rd returns 0.
        if (!playing) {
            if (m_tail <= 0)
                return 0;
            m_tail -= frames;
        }
        // Left samples go to even offsets of out and right samples to odd ones, giving the
        // interleaved stereo that render() promises.
        fluid_synth_write_float(m_synth->synth, frames, out, 0, 2, out, 1, 2);
        return frames;
    }

private:
    std::shared_ptr<Synth> m_synth;
    fluid_player_t *m_player;
    uint64_t m_generation;
    int m_tail;
};

class FluidSynthBackend : public MidiSynthBackend
{
public:
    FluidSynthBackend(const char *soundFont, int sampleRate)
        : m_synth(std::make_shared<Synth>())
    {
        m_synth->soundFont = soundFont;
        m_synth->sampleRate = sampleRate;
    }

    std::shared_ptr<IAudioStream> open(
        const std::string &path, const std::string &song, std::string &error) override
    {
        Synth &s = *m_synth;
        std::lock_guard lock(s.mutex);
        // The settings outlive a failed new_fluid_synth, so a later song retries with them instead
        // of making them again.
        if (!s.synth) {
            if (!s.settings) {
                s.settings = new_fluid_settings();
                fluid_settings_setnum(s.settings, "synth.sample-rate", s.sampleRate);
                fluid_settings_setint(s.settings, "synth.threadsafe-api", 1);
                // The default gain leaves General MIDI music far quieter than speech.
                fluid_settings_setnum(s.settings, "synth.gain", 0.6);
                // Drives the player's clock from the samples rendered, so the tempo follows the
                // frames pulled through render() rather than wall time.
                fluid_settings_setstr(s.settings, "player.timing-source", "sample");
            }
            s.synth = new_fluid_synth(s.settings);
            if (!s.synth) {
                error = "FluidSynth could not start.";
                return nullptr;
            }
        }
        if (!s.soundFontLoaded) {
            // A font that fails to load leaves soundFontLoaded false, so the next open tries it
            // again.
            if (fluid_synth_sfload(s.synth, s.soundFont.c_str(), 1) == FLUID_FAILED) {
                error = "Cannot load the sound font " + s.soundFont + ".";
                return nullptr;
            }
            s.soundFontLoaded = true;
        }
        fluid_player_t *player = new_fluid_player(s.synth);
        // The song is taken from the bytes already read; the path only names the file in the
        // error.
        if (!player || fluid_player_add_mem(player, song.data(), song.size()) != FLUID_OK) {
            if (player)
                delete_fluid_player(player);
            error = "Cannot read the MIDI file " + path + ".";
            return nullptr;
        }
        // Resetting and bumping the generation before play ends any earlier stream: its next
        // render() returns 0.
        fluid_synth_system_reset(s.synth);
        const uint64_t generation = ++s.generation;
        if (fluid_player_play(player) != FLUID_OK) {
            delete_fluid_player(player);
            error = "Cannot play the MIDI file " + path + ".";
            return nullptr;
        }
        return std::make_shared<MidiStream>(m_synth, player, generation);
    }

private:
    std::shared_ptr<Synth> m_synth;
};

} // namespace

} // namespace storvane

extern "C" __attribute__((visibility("default"))) storvane::MidiSynthBackend *StorvaneNewMidiSynth(
    const char *soundFont, int sampleRate)
{
    // Every FluidSynth log level is routed to Quiet before the backend exists.
    for (int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function(level, storvane::Quiet, nullptr);
    return new storvane::FluidSynthBackend(soundFont, sampleRate);
}
