/*
 * Checks that OutputVolumes::SetOutputVolumes reads the speech line's level from a simulated mixer
 * and copies it, shifted by the background-music option, onto the music line. Each case builds a
 * fresh MusicFixture, whose SimMixerDevice starts in its default layout or one made by
 * buildLayout. It then seeds control values with setValue or makes reads fail with failRead, calls
 * SetOutputVolumes and compares the device's recorded writes. Expected writes come in a fixed
 * order: the music volume, then its mute switch rewritten with the state read from it.
 */
#include "mixer/mixerlayout.h"
#include "sim/simmixer.h"
#include "slots/audiomixer.h"
#include "slots/options.h"
#include "slots/outputvolumes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace storvane;
using namespace storvane::test;

namespace {

using Write = SimMixerDevice::Write;

// Positions of the default simulated layout.
constexpr int kPlayback = 0;
constexpr int kWave = 0;
constexpr int kSynth = 1;

// Members are built in declaration order, so sim and options exist before volumes is constructed
// from them; the tests change options after that and still expect the change to count.
struct MusicFixture
{
    SimMixerDevice sim;
    TProgramOptions options;
    OutputVolumes volumes { &sim, options };

    // Looks up a card 0 control by destination, source position and control type; the same id
    // seeds values and matches recorded writes.
    uint32_t id(int destination, int source, uint32_t type) const
    {
        return sim.controlOf(0, destination, source, type);
    }
};

// The rows fit music = speech + (background − 25000), held to 0..65535. For example, speech 40000
// with a setting of 1 gives 40000 − 24999 = 15001, and 60000 with 50000 gives 85000, held to
// 65535. A speech level under 15000 leaves the music line unwritten.
TEST(SetOutputVolumes, SetsMusicToSpeechLevelShiftedByTheBackgroundSetting)
{
    struct Row
    {
        const char *name;
        uint16_t backgroundMusic;
        uint32_t wave;
        bool musicMuted;
        std::optional<uint32_t> music; // none: the music line is left alone
    };
    const Row rows[] = {
        { "speech too quiet", 25000, 14999, false, std::nullopt },
        { "speech just loud enough", 25000, 15000, false, 15000 },
        { "centre setting", 25000, 40000, false, 40000 },
        { "raised setting", 30000, 40000, false, 45000 },
        { "lowered setting", 1, 40000, false, 15001 },
        { "sum above the range", 50000, 60000, false, 65535 },
        { "sum below the range", 0, 20000, false, 0 },
        { "muted music stays muted", 25000, 40000, true, 40000 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MusicFixture f;
        f.options.BackgroundMusicVolume = row.backgroundMusic;
        f.sim.setValue(f.id(kPlayback, kWave, MixerVolumeControl), { row.wave, row.wave });
        // The mute value seeded here is what the second expected write must echo back, so a muted
        // line stays muted.
        f.sim.setValue(f.id(kPlayback, kSynth, MixerMuteControl), { row.musicMuted ? 1u : 0u });

        f.volumes.SetOutputVolumes();

        if (!row.music) {
            // Not even the mute switch is touched when speech is too quiet.
            EXPECT_TRUE(f.sim.writes().empty());
            continue;
        }
        const uint32_t level = *row.music;
        EXPECT_EQ(f.sim.writes(),
            (std::vector<Write> { { f.id(kPlayback, kSynth, MixerVolumeControl), { level, level } },
                { f.id(kPlayback, kSynth, MixerMuteControl), { row.musicMuted ? 1u : 0u } } }));
    }
}

// Lines are matched by name regardless of case. The rows expect speech to be a Wave line and music
// to prefer MIDI over Synth wherever they stand. A destination whose name has Vol is searched
// before one with Out, and the later of two Vol destinations wins. A Wave line without controls is
// passed over.
TEST(SetOutputVolumes, FindsSpeechAndMusicLinesByTheirNames)
{
    struct Line
    {
        int destination;
        const char *source;
    };
    struct Row
    {
        const char *name;
        std::vector<LayoutDestination> layout;
        std::optional<Line> speech; // the only line loud enough to count
        std::optional<Line> music; // the line expected to be set
    };
    const Row rows[] = {
        { "synthesizer when no line is midi", { { "Volume Control", { "Wave", "SW Synth" } } },
            Line { 0, "Wave" }, Line { 0, "SW Synth" } },
        { "midi before synthesizer",
            { { "Volume Control", { "SW Synth", "Wave", "MIDI", "Aux" } } }, Line { 0, "Wave" },
            Line { 0, "MIDI" } },
        { "out when no destination is vol", { { "Speaker Out", { "Wave", "MIDI" } } },
            Line { 0, "Wave" }, Line { 0, "MIDI" } },
        { "later of two vol destinations",
            { { "Volume Control", { "Wave", "SW Synth" } },
                { "Master Volume", { "Wave", "SW Synth" } } },
            Line { 1, "Wave" }, Line { 1, "SW Synth" } },
        { "music under out after speech under vol",
            { { "Volume Control", { "Wave" } }, { "Line Out", { "FM Synth" } } },
            Line { 0, "Wave" }, Line { 1, "FM Synth" } },
        { "nameless wave line sends the read to out",
            { { "Volume Control", { "!Wave", "SW Synth" } }, { "Line Out", { "Wave" } } },
            Line { 1, "Wave" }, Line { 0, "SW Synth" } },
        { "names in capitals", { { "MASTER VOLUME", { "WAVE", "MIDI SYNTH" } } },
            Line { 0, "WAVE" }, Line { 0, "MIDI SYNTH" } },
        { "no speech line", { { "Volume Control", { "SW Synth" } } }, std::nullopt, std::nullopt },
        { "no music line", { { "Volume Control", { "Wave", "Aux" } } }, Line { 0, "Wave" },
            std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MusicFixture f;
        buildLayout(f.sim, row.layout);
        if (row.speech) {
            const int s = sourceIndex(f.sim, row.speech->destination, row.speech->source);
            ASSERT_GE(s, 0);
            // Only this line is raised above the 10000 that buildLayout gives every line, so a
            // wrong pick stays under the 15000 speech threshold and writes nothing.
            f.sim.setValue(f.id(row.speech->destination, s, MixerVolumeControl), { 40000, 40000 });
        }

        f.volumes.SetOutputVolumes();

        if (!row.music) {
            EXPECT_TRUE(f.sim.writes().empty());
            continue;
        }
        const int s = sourceIndex(f.sim, row.music->destination, row.music->source);
        ASSERT_GE(s, 0);
        // The expected level equals the speech level, so the default options leave it unshifted;
        // the mute write is 0 because buildLayout leaves every mute off.
        EXPECT_EQ(f.sim.writes(),
            (std::vector<Write> {
                { f.id(row.music->destination, s, MixerVolumeControl), { 40000, 40000 } },
                { f.id(row.music->destination, s, MixerMuteControl), { 0 } } }));
    }
}

TEST(SetOutputVolumes, FailedReadsLeaveTheMusicLineAlone)
{
    struct Row
    {
        const char *name;
        int source; // simulated source whose control fails
        uint32_t type;
        const char *error;
        bool musicSet;
    };
    const Row rows[] = {
        { "speech volume", kWave, MixerVolumeControl, "Volume GetControlError in Mixer", false },
        // The speech level is known, so music is still set.
        { "speech mute", kWave, MixerMuteControl, "Mute GetControlError in Mixer", true },
        // Without the music line's mute state a write might unmute it.
        { "music volume", kSynth, MixerVolumeControl, "Volume GetControlError in Mixer", false },
        { "music mute", kSynth, MixerMuteControl, "Mute GetControlError in Mixer", false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MusicFixture f;
        f.sim.failRead(f.id(kPlayback, row.source, row.type));

        f.volumes.SetOutputVolumes();

        // Music is set in full, volume and mute, or not at all.
        EXPECT_EQ(f.sim.writes().size(), row.musicSet ? 2u : 0u);
        ASSERT_NE(f.volumes.mixer(), nullptr);
        EXPECT_EQ(f.volumes.mixer()->LastMixerError, row.error);
    }
}

// On a one-channel card the write carries a single value: 30000 + (20000 − 25000) = 25000.
TEST(SetOutputVolumes, MonoMusicLineGetsOneChannel)
{
    MusicFixture f;
    f.sim.clear();
    const int card = f.sim.addDevice("Mono Card");
    const int play = f.sim.addDestination(card, "Volume Control", true, 1);
    const int wave = f.sim.addSource(card, play, "Wave", 1);
    f.sim.addVolumeAndMute(card, play, wave, 30000);
    const int synth = f.sim.addSource(card, play, "SW Synth", 1);
    const uint32_t synthVolume = f.sim.addVolumeAndMute(card, play, synth, 1000);
    f.options.BackgroundMusicVolume = 20000;

    f.volumes.SetOutputVolumes();

    ASSERT_FALSE(f.sim.writes().empty());
    EXPECT_EQ(f.sim.writes()[0], (Write { synthVolume, { 25000 } }));
}

// The mixer is created on the first call and reused by the second, so the device opens once while
// each call still writes volume and mute, four writes in all; even without a device a mixer is
// created.
TEST(SetOutputVolumes, CreatesTheMixerOnFirstUseAndOpensItOnce)
{
    MusicFixture f;
    EXPECT_EQ(f.volumes.mixer(), nullptr);
    f.volumes.SetOutputVolumes();
    f.volumes.SetOutputVolumes();
    ASSERT_NE(f.volumes.mixer(), nullptr);
    EXPECT_EQ(f.sim.openCount(), 1);
    EXPECT_EQ(f.sim.writes().size(), 4u);

    TProgramOptions options;
    OutputVolumes withoutMixer(nullptr, options);
    withoutMixer.SetOutputVolumes();
    EXPECT_NE(withoutMixer.mixer(), nullptr);
}

} // namespace
