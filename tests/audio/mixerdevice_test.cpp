/*
 * Exercises the mixer device interface on the offline audio system and on ALSA sound cards.
 * Enumerate reads destination 0, its source lines and each line's volume, mute and peak-meter
 * control ids. The tests then set those controls and measure the rendered tone, read a peak meter
 * after rendering, and check device indices and that nothing works before a device is open. A
 * mixer must be opened before its lines are enumerated or its controls are set.
 */
#include "audio/alsamixer.h"
#include "audio/audiosystem.h"
#include "audio/audiotesthelpers.h"

#include <gtest/gtest.h>

namespace storvane {
namespace {

using namespace testing_audio;

const std::string Data = std::string(STORVANE_TEST_DATA) + "/audio/";

// One mixer line with the ids of its volume, mute and peak-meter controls; an id left at 0 means
// the line had no control of that type, which the tests check for.
struct Line
{
    MixerLineInfo info;
    uint32_t volume = 0, mute = 0, peak = 0;
};

/** Destination 0 and its sources, with their control ids. */
std::vector<Line> Enumerate(IMixerDevice &mixer)
{
    std::vector<Line> lines;
    Line dest;
    // With no destination 0 (for instance on a mixer that is not open) the list stays empty, and
    // callers catch that with their size checks.
    if (!mixer.destinationLine(0, dest.info))
        return lines;
    lines.push_back(dest);
    for (int s = 0; s < dest.info.connections; ++s) {
        Line src;
        // EXPECT rather than ASSERT, so a failing source still adds its line and the enumeration
        // goes on.
        EXPECT_TRUE(mixer.sourceLine(0, s, src.info));
        lines.push_back(src);
    }
    for (Line &l : lines) {
        std::vector<MixerControlInfo> controls;
        EXPECT_TRUE(mixer.lineControls(l.info, controls));
        for (const auto &c : controls) {
            // 0xFFFF is the id that the last check of the first test expects getControl to reject,
            // so no real control may carry it.
            EXPECT_NE(c.id, 0xFFFFu);
            // Other control types are ignored; a second control of the same type overwrites the
            // first.
            if (c.type == MixerVolumeControl)
                l.volume = c.id;
            else if (c.type == MixerMuteControl)
                l.mute = c.id;
            else if (c.type == MixerPeakMeterControl)
                l.peak = c.id;
        }
    }
    return lines;
}

TEST(ProgramMixer, WaveAndSynthControlsChangeWhatIsHeard)
{
    AudioSystem audio(AudioSystem::Output::Offline);
    IMixerDevice &mixer = audio.mixer();
    MixerCaps caps;
    ASSERT_TRUE(mixer.caps(0, caps));
    std::vector<uint32_t> changed;
    // The callback receives the id of each changed control; the count of eight checked below comes
    // from it.
    ASSERT_TRUE(mixer.open(0, [&](uint32_t id) { changed.push_back(id); }));
    const auto lines = Enumerate(mixer);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].info.name.find("Volume"), std::string::npos);
    EXPECT_TRUE(lines[0].info.speakers);
    EXPECT_EQ(lines[1].info.name, "Wave");
    EXPECT_EQ(lines[2].info.name, "SW Synth");
    for (const Line &l : lines) {
        EXPECT_NE(l.volume, 0u);
        EXPECT_NE(l.mute, 0u);
    }

    struct Row
    {
        AudioLine line;
        const Line *control;
    };
    // The same volume and mute sequence runs for Wave and for SW Synth, each played on its
    // matching graph line.
    for (const Row &row :
        { Row { AudioLine::Wave, &lines[1] }, Row { AudioLine::Synth, &lines[2] } }) {
        auto play = [&] {
            audio.graph().play(row.line, Tone(440, 0.2));
            return ChannelRms(
                audio.offline()->renderUntilIdle(AudioGraph::SampleRate), 0, 200, 8000);
        };
        const double full = play();
        ASSERT_TRUE(mixer.setControl(row.control->volume, { 16384, 16384 }));
        // 16384 of 65535 is about a quarter of full gain, so the RMS of the same tone falls to
        // about 0.25 of the full reading.
        EXPECT_NEAR(play() / full, 0.25, 0.01);
        std::vector<uint32_t> values;
        ASSERT_TRUE(mixer.getControl(row.control->volume, 2, values));
        EXPECT_EQ(values, (std::vector<uint32_t> { 16384, 16384 }));

        ASSERT_TRUE(mixer.setControl(row.control->mute, { 1 }));
        EXPECT_EQ(play(), 0);
        ASSERT_TRUE(mixer.getControl(row.control->mute, 1, values));
        EXPECT_EQ(values, std::vector<uint32_t> { 1 });
        ASSERT_TRUE(mixer.setControl(row.control->mute, { 0 }));
        ASSERT_TRUE(mixer.setControl(row.control->volume, { 65535, 65535 }));
        EXPECT_NEAR(play() / full, 1.0, 0.01);
    }
    // Four setControl calls per line (volume down, mute on, mute off, volume back up) times two
    // lines; getControl calls add no notices.
    EXPECT_EQ(changed.size(), 8u);
    // Setting a peak-meter control fails, and so does reading an unknown id.
    EXPECT_FALSE(mixer.setControl(lines[1].peak, { 1 }));
    std::vector<uint32_t> none;
    EXPECT_FALSE(mixer.getControl(0xFFFF, 1, none));
}

TEST(ProgramMixer, PeakMeterFollowsTheSound)
{
    AudioSystem audio(AudioSystem::Output::Offline);
    ProgramMixerDevice &mixer = audio.programMixer();
    ASSERT_TRUE(mixer.open(0, nullptr));
    const auto lines = Enumerate(mixer);
    ASSERT_EQ(lines.size(), 3u);
    audio.graph().play(AudioLine::Wave, Tone(440, 0.5));
    // After 1024 frames the Wave meter has seen the tone, while the Synth line, with nothing
    // played on it, reads 0.
    audio.offline()->render(1024);
    std::vector<uint32_t> peak;
    ASSERT_TRUE(mixer.getControl(lines[1].peak, 2, peak));
    EXPECT_NEAR(double(peak[0]), 10000, 300);
    ASSERT_TRUE(mixer.getControl(lines[2].peak, 2, peak));
    EXPECT_EQ(peak[0], 0u);
}

TEST(MixerDevices, ProgramMixerComesFirstAndCardsFollow)
{
    AudioSystem audio(AudioSystem::Output::Offline);
    AlsaMixerDevice alsa;
    const int cards = alsa.deviceCount();
    // The program mixer takes index 0 and the ALSA cards follow it, so 1 + cards is the first
    // index past the end.
    EXPECT_EQ(audio.mixer().deviceCount(), 1 + cards);
    MixerCaps caps;
    ASSERT_TRUE(audio.mixer().caps(0, caps));
    EXPECT_EQ(caps.name, "Storvane Mixer");
    EXPECT_FALSE(audio.mixer().caps(1 + cards, caps));
    EXPECT_FALSE(audio.mixer().open(1 + cards, nullptr));
    MixerLineInfo line;
    EXPECT_FALSE(audio.mixer().destinationLine(0, line)); // nothing is open now
}

TEST(AlsaMixer, EnumeratesRealCardsOrReportsNone)
{
    AlsaMixerDevice alsa;
    const int cards = alsa.deviceCount();
    MixerCaps caps;
    // Index cards is one past the last card; both calls must fail even with no cards, which is why
    // they come before the skip.
    EXPECT_FALSE(alsa.caps(cards, caps));
    EXPECT_FALSE(alsa.open(cards, nullptr));
    if (cards == 0)
        GTEST_SKIP() << "no sound card here";
    ASSERT_TRUE(alsa.caps(0, caps));
    EXPECT_FALSE(caps.name.empty());
    ASSERT_TRUE(alsa.open(0, nullptr));
    const auto lines = Enumerate(alsa);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].info.name, "Master Volume");
    alsa.close();
}

} // namespace
} // namespace storvane
