/*
 * Checks TAudioMixer on a SimMixerDevice. It lists the lines (device, then each destination
 * followed by its sources and their controls) and finds lines by name fragments ignoring case. It
 * reads and writes levels and the mute switch, and reports each control failure in LastMixerError.
 * It opens its device on demand and closes it when it changes device or is destroyed, and passes
 * control changes to OnMixerChange. In the listing, a destination is position 0 and its sources
 * follow from 1. The simulated device counts them differently: -1 is the destination and 0 its
 * first source.
 */
#include "mixer/mixerlayout.h"
#include "sim/simmixer.h"
#include "slots/audiomixer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace storvane;
using namespace storvane::test;

namespace {

using Write = SimMixerDevice::Write;

// Control ids of the default simulated layout, by simulated line position.
uint32_t control(const SimMixerDevice &sim, int destination, int source, uint32_t type)
{
    // Looks up a control id in device 0 by simulated position, where source -1 is the destination
    // line itself.
    return sim.controlOf(0, destination, source, type);
}

TEST(AudioMixerList, ListsDeviceThenEachDestinationWithItsSourcesAndTheirControls)
{
    // clear() removes the default layout, so only the lines built below exist.
    SimMixerDevice sim;
    sim.clear();
    const int card = sim.addDevice("Card A");
    const int play = sim.addDestination(card, "Speakers", true);
    sim.addVolumeAndMute(card, play, -1, 50000);
    const int mono = sim.addSource(card, play, "Mono In", 1);
    // The source has one channel, and its mute switch starts on.
    sim.addVolumeAndMute(card, play, mono, 12000, true);
    sim.addControl(card, play, mono, MixerPeakMeterControl, 0);
    const int volumeOnly = sim.addSource(card, play, "Aux", 2);
    sim.addControl(card, play, volumeOnly, MixerVolumeControl, 7000);
    sim.addControl(card, play, volumeOnly, MixerPeakMeterControl, 0);
    const int twin = sim.addSource(card, play, "Twin");
    sim.addControl(card, play, twin, MixerVolumeControl, 1000);
    // Twin has two volume and two mute controls, which shows which of each the listing keeps.
    const uint32_t laterVolume = sim.addControl(card, play, twin, MixerVolumeControl, 2000);
    const uint32_t firstMute = sim.addControl(card, play, twin, MixerMuteControl, 1);
    sim.addControl(card, play, twin, MixerMuteControl, 0);
    sim.addSource(card, play, "Bare");
    const int rec = sim.addDestination(card, "Recording", false);
    const int mic = sim.addSource(card, rec, "Mic");
    sim.addVolumeAndMute(card, rec, mic, 300);
    // Mic is given different left and right levels, which the listing must show.
    sim.setValue(sim.controlOf(card, rec, mic, MixerVolumeControl), { 300, 400 });

    TAudioMixer mixer(&sim);
    // Ready() opens the device and lists its lines.
    ASSERT_TRUE(mixer.Ready());

    struct Row
    {
        int16_t destination, source;
        std::string name;
        uint16_t left, right, meterChannels, flags;
        uint8_t muted, mono, speakers, hasControls;
    };
    // The device line uses -1 for both positions. A mono line shows its level on the left and 0 on
    // the right. meterChannels equals the line's channel count only when it has a peak meter.
    // speakers is 1 under the playback destination. hasControls is 0 for lines with no controls,
    // such as Bare and Recording.
    const std::vector<Row> expected {
        { -1, -1, "Card A", 0, 0, 0, 0, 0, 0, 0, 0 },
        { 0, 0, "Speakers", 50000, 50000, 0, 0, 0, 0, 1, 1 },
        { 0, 1, "Mono In", 12000, 0, 1, 64, 1, 1, 1, 1 },
        { 0, 2, "Aux", 7000, 7000, 2, 128, 0, 0, 1, 1 },
        { 0, 3, "Twin", 2000, 2000, 0, 0, 1, 0, 1, 1 },
        { 0, 4, "Bare", 0, 0, 0, 128, 0, 0, 1, 0 },
        { 1, 0, "Recording", 0, 0, 0, 128, 0, 0, 0, 0 },
        { 1, 1, "Mic", 300, 400, 0, 0, 0, 0, 0, 1 },
    };
    const auto &lines = mixer.Lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Row &want = expected[i];
        const TMixDetails &got = lines[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.destination, want.destination);
        EXPECT_EQ(got.source, want.source);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.right, want.right);
        EXPECT_EQ(got.meterChannels, want.meterChannels);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.muted, want.muted);
        EXPECT_EQ(got.mono, want.mono);
        EXPECT_EQ(got.speakers, want.speakers);
        EXPECT_EQ(got.hasControls, want.hasControls);
    }
    // A later volume control replaces an earlier one; the first mute switch is kept.
    EXPECT_EQ(lines[4].volumeControl, laterVolume);
    EXPECT_EQ(lines[4].muteControl, firstMute);
    EXPECT_EQ(lines[5].volumeControl, MixerNoControl);
    EXPECT_EQ(lines[5].muteControl, MixerNoControl);
    EXPECT_EQ(lines[5].meterControl, MixerNoControl);
}

TEST(AudioMixerList, NamesListsPutDestinationsAndSourcesAtTheirNumbers)
{
    SimMixerDevice sim;
    // The "!" entry becomes a line without controls, as its empty name in SourceNames shows.
    buildLayout(sim,
        { { "Volume Control", { "Wave", "!CD Audio", "SW Synth" } },
            { "Recording Control", { "Microphone" } } });
    TAudioMixer mixer(&sim);
    // DestinationNames does not open the device by itself.
    EXPECT_TRUE(mixer.DestinationNames().empty()) << "nothing is listed before the mixer opens";
    ASSERT_TRUE(mixer.Ready());

    EXPECT_EQ(mixer.DestinationNames(),
        (std::vector<std::string> { "Volume Control", "Recording Control" }));
    // The line without controls is listed nameless, so no fragment can find it.
    EXPECT_EQ(mixer.SourceNames(0),
        (std::vector<std::string> { "Volume Control", "Wave", "", "SW Synth" }));
    EXPECT_EQ(
        mixer.SourceNames(1), (std::vector<std::string> { "Recording Control", "Microphone" }));
    // A destination number past the end gives an empty list.
    EXPECT_TRUE(mixer.SourceNames(2).empty());
    int16_t d = -1, s = -1;
    // With an empty name, the CD line can never match a fragment.
    EXPECT_FALSE(mixer.FindMixerLine("vol", "cd", d, s));
}

TEST(AudioMixerFind, FindsTheLastMatchingDestinationAndSourceIgnoringCase)
{
    struct Row
    {
        const char *destinationPart, *sourcePart;
        bool found;
        int16_t destination, source;
    };
    SimMixerDevice sim;
    buildLayout(sim,
        { { "Volume Control", { "Wave", "SW Synth" } }, { "Line Out", { "Wave", "MIDI Synth" } },
            { "Master Volume", { "WAVE", "Aux" } } });
    TAudioMixer mixer(&sim);
    ASSERT_TRUE(mixer.Ready());
    // Both parts must match, and neither may be empty. Of the destinations that match, the last is
    // searched, and the search does not fall back to an earlier one: "vol" picks Master Volume,
    // which has no synth, so "vol"/"synth" fails. The source search includes the destination line
    // at position 0. A failed search sets both outputs to 0.
    const Row rows[] = {
        { "vol", "wave", true, 2, 1 }, // two destinations hold "vol": the later one
        { "VOL", "Aux", true, 2, 2 },
        { "out", "synth", true, 1, 2 },
        { "control", "synth", true, 0, 2 },
        { "vol", "synth", false, 0, 0 }, // the later destination has no synth
        { "out", "out", true, 1, 0 }, // position 0 is the destination line itself
        { "speaker", "wave", false, 0, 0 },
        { "", "wave", false, 0, 0 },
        { "vol", "", false, 0, 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.destinationPart) + "/" + row.sourcePart);
        // -7 shows whether a call writes the outputs on failure too.
        int16_t d = -7, s = -7;
        EXPECT_EQ(mixer.FindMixerLine(row.destinationPart, row.sourcePart, d, s), row.found);
        EXPECT_EQ(d, row.destination);
        EXPECT_EQ(s, row.source);
    }
}

TEST(AudioMixerLevels, ReadsAndWritesStereoAndMonoLinesWithTheirMuteSwitch)
{
    SimMixerDevice sim;
    TAudioMixer mixer(&sim);
    // The default simulated layout: destination 0 holds wave and synth, and destination 1 holds a
    // one-channel microphone.
    const uint32_t waveVolume = control(sim, 0, 0, MixerVolumeControl);
    const uint32_t micVolume = control(sim, 1, 0, MixerVolumeControl);
    const uint32_t micMute = control(sim, 1, 0, MixerMuteControl);
    sim.setValue(waveVolume, { 41000, 39000 });
    sim.setValue(control(sim, 0, 0, MixerMuteControl), { 1 });
    ASSERT_TRUE(mixer.Ready());

    uint16_t left = 0, right = 0;
    bool muted = false;
    ASSERT_TRUE(mixer.GetLineVolume("vol", "wave", left, right, muted));
    EXPECT_EQ(left, 41000);
    EXPECT_EQ(right, 39000);
    EXPECT_TRUE(muted);

    // Levels read now, not those listed when the mixer opened.
    sim.setValue(micVolume, { 21000 });
    // The level is read from the device at call time. A mono line gives its one level as both left
    // and right.
    ASSERT_TRUE(mixer.GetLineVolume("rec", "micro", left, right, muted));
    EXPECT_EQ(left, 21000);
    EXPECT_EQ(right, 21000);
    EXPECT_FALSE(muted);

    // A mono line writes only the left level, and the volume is written before the mute switch.
    ASSERT_TRUE(mixer.SetLineVolume("rec", "micro", true, 1234, 5678));
    EXPECT_EQ(sim.writes(), (std::vector<Write> { { micVolume, { 1234 } }, { micMute, { 1 } } }));
    EXPECT_TRUE(mixer.LastMixerError.empty());

    // Unknown lines fail both ways.
    EXPECT_FALSE(mixer.GetLineVolume("vol", "midi", left, right, muted));
    EXPECT_FALSE(mixer.SetLineVolume("vol", "midi", false, 1, 1));
}

TEST(AudioMixerLevels, FailedControlCallsLeaveTheirMessageAndStillReportTheLine)
{
    struct Row
    {
        const char *name;
        bool reading;
        std::function<void(SimMixerDevice &)> fail;
        const char *error;
        // What a read leaves in the outputs, or which writes a write makes.
        uint16_t left;
        bool muted;
        size_t writes;
    };
    // Control ids in the default layout; the ASSERTs below check two of them.
    const uint32_t waveVolume = 4, waveMute = 5, synthVolume = 7, synthMute = 8;
    // A failed read leaves that output as the caller passed it. A failed mute write is not
    // recorded. A failed volume write is also followed by no mute write, so neither appears. The
    // call still returns true, and the message names the control and the operation.
    const Row rows[] = {
        { "volume read", true, [&](SimMixerDevice &m) { m.failRead(waveVolume); },
            "Volume GetControlError in Mixer", 7, true, 0 },
        { "mute read", true, [&](SimMixerDevice &m) { m.failRead(waveMute); },
            "Mute GetControlError in Mixer", 40000, true, 0 },
        { "volume write", false, [&](SimMixerDevice &m) { m.failWrite(synthVolume); },
            "Volume SetControlError in Mixer", 0, false, 0 },
        { "mute write", false, [&](SimMixerDevice &m) { m.failWrite(synthMute); },
            "Mute SetControlError in Mixer", 0, false, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SimMixerDevice sim;
        ASSERT_EQ(control(sim, 0, 0, MixerVolumeControl), waveVolume);
        ASSERT_EQ(control(sim, 0, 1, MixerMuteControl), synthMute);
        TAudioMixer mixer(&sim);
        ASSERT_TRUE(mixer.Ready());
        // The failure is set after Ready, so opening and listing are not affected.
        row.fail(sim);
        if (row.reading) {
            // 7 and true are the values a failed read must leave unchanged.
            uint16_t left = 7, right = 7;
            bool muted = true;
            EXPECT_TRUE(mixer.GetLineVolume("vol", "wave", left, right, muted));
            EXPECT_EQ(left, row.left);
            EXPECT_EQ(right, row.left);
            EXPECT_EQ(muted, row.muted);
        } else {
            EXPECT_TRUE(mixer.SetLineVolume("vol", "synth", false, 100, 200));
            // Only successful writes appear in writes().
            ASSERT_EQ(sim.writes().size(), row.writes);
            if (row.writes) {
                EXPECT_EQ(sim.writes()[0], (Write { synthVolume, { 100, 200 } }));
            }
        }
        EXPECT_EQ(mixer.LastMixerError, row.error);
    }
}

TEST(AudioMixerOpen, FailingDeviceLeavesMixerClosedAndFindingNothing)
{
    struct Row
    {
        const char *name;
        std::function<void(SimMixerDevice &)> breakIt;
        int device;
    };
    // Each breakage keeps the mixer from becoming ready: no devices, a device number that is not
    // there, an open that fails, an unreadable destination, or a device with no destinations.
    const Row rows[] = {
        { "no devices", [](SimMixerDevice &m) { m.clear(); }, 0 },
        { "device not there", [](SimMixerDevice &) {}, 3 },
        { "open refused", [](SimMixerDevice &m) { m.setFailOpen(true); }, 0 },
        { "destination unreadable", [](SimMixerDevice &m) { m.setFailDestination(1); }, 0 },
        { "no destinations",
            [](SimMixerDevice &m) {
                m.clear();
                m.addDevice("Empty Card");
            },
            0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SimMixerDevice sim;
        // The device is broken before the mixer is built, so the failure hits the first open.
        row.breakIt(sim);
        TAudioMixer mixer(&sim);
        mixer.setMixerDeviceID(row.device);
        EXPECT_FALSE(mixer.Ready());
        EXPECT_TRUE(mixer.DestinationNames().empty());
        uint16_t left = 0, right = 0;
        bool muted = false;
        EXPECT_FALSE(mixer.GetLineVolume("vol", "wave", left, right, muted));
        EXPECT_FALSE(mixer.SetLineVolume("vol", "wave", false, 1, 1));
        EXPECT_TRUE(sim.writes().empty());
    }
    // Without a device the mixer can never become ready.
    TAudioMixer withoutDevice(nullptr);
    EXPECT_FALSE(withoutDevice.Ready());
}

TEST(AudioMixerOpen, LineWhoseControlsCannotBeListedStaysWithoutThem)
{
    SimMixerDevice sim;
    // The listing of Wave's controls fails; the line stays in the list with an empty name, and the
    // mixer still becomes ready.
    sim.setFailControlsOf("Wave");
    TAudioMixer mixer(&sim);
    ASSERT_TRUE(mixer.Ready());
    EXPECT_EQ(
        mixer.SourceNames(0), (std::vector<std::string> { "Volume Control", "", "SW Synth" }));
}

TEST(AudioMixerDevice, ChoosingADeviceOpensItOnceAndDestroyingClosesIt)
{
    SimMixerDevice sim;
    const int second = sim.addDevice("Card B");
    const int play = sim.addDestination(second, "Master Volume", true);
    sim.addVolumeAndMute(second, play, -1, 100);
    {
        TAudioMixer mixer(&sim);
        EXPECT_EQ(mixer.MixerDeviceID(), 0);
        // The constructor does not open the device.
        EXPECT_EQ(sim.openCount(), 0) << "the component opens nothing until asked";
        // Choosing a device opens it right away.
        mixer.setMixerDeviceID(1);
        EXPECT_EQ(sim.openDevice(), 1);
        ASSERT_TRUE(mixer.Ready());
        EXPECT_EQ(mixer.Lines().front().name, "Card B");
        EXPECT_EQ(mixer.DestinationNames(), (std::vector<std::string> { "Master Volume" }));
        // Choosing the same device again does not reopen it.
        mixer.setMixerDeviceID(1);
        EXPECT_TRUE(mixer.Ready());
        EXPECT_EQ(sim.openCount(), 1);

        // Choosing another device closes the first and opens the new one.
        mixer.setMixerDeviceID(0);
        EXPECT_EQ(sim.closeCount(), 1) << "the first device is let go";
        EXPECT_EQ(sim.openDevice(), 0);
        EXPECT_EQ(mixer.Lines().front().name, "Sim AudioPCI Sound Card");

        // Version stays the same whatever setVersion is given.
        mixer.setVersion("9.9");
        EXPECT_EQ(mixer.Version(), "4.1 (32bit)");
    }
    // Destroying the mixer closes the open device, so no device is left open.
    EXPECT_EQ(sim.closeCount(), 2);
    EXPECT_EQ(sim.openDevice(), -1);
}

TEST(AudioMixerDevice, ReadinessRetriesUntilTheDeviceOpens)
{
    SimMixerDevice sim;
    // A failed open does not stick: each Ready() tries again.
    sim.setFailOpen(true);
    TAudioMixer mixer(&sim);
    EXPECT_FALSE(mixer.Ready());
    sim.setFailOpen(false);
    EXPECT_TRUE(mixer.Ready());
    EXPECT_TRUE(mixer.Ready());
    // Once the device is open, Ready() does not reopen it; the count stays at one.
    EXPECT_EQ(sim.openCount(), 1);
}

TEST(AudioMixerChange, ReportsTheFirstLineOwningTheChangedVolumeOrMuteControl)
{
    SimMixerDevice sim;
    TAudioMixer mixer(&sim);
    std::vector<std::pair<int16_t, int16_t>> reports;
    // The handler gets the listed position of the line whose control changed.
    mixer.OnMixerChange = [&](int16_t d, int16_t s) { reports.emplace_back(d, s); };

    // A change before the mixer opens is not reported.
    sim.changeControl(control(sim, 0, 0, MixerVolumeControl), { 1, 1 });
    EXPECT_TRUE(reports.empty()) << "nothing is reported before the mixer opens";
    ASSERT_TRUE(mixer.Ready());

    struct Row
    {
        int destination, source; // simulated line position
        uint32_t type;
        std::optional<std::pair<int16_t, int16_t>> report;
    };
    // Simulated positions become listed ones: the destination (-1) is reported as source 0, and
    // the first source (0) as 1. A peak meter change is not reported.
    const Row rows[] = {
        { 0, -1, MixerVolumeControl, std::pair<int16_t, int16_t> { 0, 0 } },
        { 0, 0, MixerVolumeControl, std::pair<int16_t, int16_t> { 0, 1 } },
        { 0, 1, MixerMuteControl, std::pair<int16_t, int16_t> { 0, 2 } },
        { 1, 0, MixerVolumeControl, std::pair<int16_t, int16_t> { 1, 1 } },
        { 0, 0, MixerPeakMeterControl, std::nullopt },
    };
    for (const Row &row : rows) {
        reports.clear();
        sim.changeControl(control(sim, row.destination, row.source, row.type), { 0, 0 });
        if (row.report)
            EXPECT_EQ(reports, (std::vector { *row.report }));
        else
            EXPECT_TRUE(reports.empty());
    }

    // The program's own writes are reported too, and no handler is fine.
    reports.clear();
    // Both of the mixer's own writes, volume and then mute, are reported for the synth line at
    // listed position 2.
    mixer.SetLineVolume("vol", "synth", false, 5, 5);
    EXPECT_EQ(reports, (std::vector<std::pair<int16_t, int16_t>> { { 0, 2 }, { 0, 2 } }));
    // With no handler set, a change is simply dropped.
    mixer.OnMixerChange = nullptr;
    sim.changeControl(control(sim, 0, 0, MixerVolumeControl), { 1, 1 });
}

} // namespace
