#include "audio/audiodevice.h"
#include "audio/audiograph.h"
#include "audio/audiotesthelpers.h"
#include "audio/loudnessmouth.h"
#include "audio/offlinerenderer.h"
#include "audio/soundfiles.h"
#include "casename.h"
#include "speech/espeakspeech.h"
#include "speech/pitchestimator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace storvane {
namespace {

using namespace testing_audio;

const std::string Data = std::string(STORVANE_TEST_DATA) + "/audio/";

struct DecodeCase
{
    const char *file;
    bool ok;
};

class SoundFilesTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(SoundFilesTest, DecodesWavEncodingsAndRefusesOthersWithAReason)
{
    SoundFiles files;
    PcmClip clip;
    std::string error;
    const bool ok = files.decode(Data + GetParam().file, clip, error);
    ASSERT_EQ(ok, GetParam().ok) << error;
    if (!ok) {
        EXPECT_NE(error.find(GetParam().file), std::string::npos) << error;
        return;
    }
    EXPECT_EQ(clip.sampleRate, 22050);
    EXPECT_EQ(clip.channels, 1);
    EXPECT_NEAR(double(clip.samples.size()), 0.5 * 22050, 600);
    EXPECT_NEAR(EstimatePitch(clip.samples, clip.sampleRate).hz, 440, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, SoundFilesTest,
    testing::Values(DecodeCase { "tone440-pcm.wav", true },
        DecodeCase { "tone440-adpcm.wav", true }, DecodeCase { "notsound.wav", false },
        DecodeCase { "missing.wav", false }),
    [](const auto &info) { return testnames::CaseName(info.index, info.param.file); });

TEST(AudioGraph, ClipIsResampledAndPlaysToItsEnd)
{
    AudioGraph graph;
    OfflineRenderer out(graph);
    const auto id = graph.play(AudioLine::Wave, Tone(440, 0.5));
    const auto first = out.render(4410);
    EXPECT_NEAR(double(graph.position(id)), 2205, 2); // frames of the clip, at its own rate
    const auto rest = out.renderUntilIdle(AudioGraph::SampleRate * 5);
    EXPECT_EQ(graph.position(id), -1);
    EXPECT_NEAR(double(out.framesRendered()), 0.5 * AudioGraph::SampleRate, 1100);

    std::vector<int16_t> all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_NEAR(EstimatePitch(LeftChannel(all), AudioGraph::SampleRate).hz, 440, 2);
    EXPECT_NEAR(ChannelRms(all, 0, 1000, 20000), 10000 / std::sqrt(2.0), 200);
    EXPECT_NEAR(ChannelRms(all, 1, 1000, 20000), 10000 / std::sqrt(2.0), 200);
}

TEST(AudioGraph, LineLevelMuteAndMasterChangeWhatIsHeard)
{
    struct Row
    {
        const char *what;
        uint16_t left, right;
        bool lineMute, masterMute, otherLineMuted;
        double expectLeft, expectRight; // fraction of the full level
    };
    const Row rows[] = {
        { "full", 65535, 65535, false, false, false, 1.0, 1.0 },
        { "half left", 32768, 65535, false, false, false, 0.5, 1.0 },
        { "quarter both", 16384, 16384, false, false, false, 0.25, 0.25 },
        { "line muted", 65535, 65535, true, false, false, 0.0, 0.0 },
        { "master muted", 65535, 65535, false, true, false, 0.0, 0.0 },
        { "other line muted", 65535, 65535, false, false, true, 1.0, 1.0 },
    };
    const double full = 10000 / std::sqrt(2.0);
    for (const Row &r : rows) {
        for (AudioLine line : { AudioLine::Wave, AudioLine::Synth }) {
            AudioGraph graph;
            OfflineRenderer out(graph);
            graph.setLineLevel(line, r.left, r.right);
            graph.setLineMute(line, r.lineMute);
            graph.setMasterMute(r.masterMute);
            graph.setLineMute(
                line == AudioLine::Wave ? AudioLine::Synth : AudioLine::Wave, r.otherLineMuted);
            graph.play(line, Tone(440, 0.3));
            const auto mix = out.render(8820);
            EXPECT_NEAR(ChannelRms(mix, 0, 100, 8000), full * r.expectLeft, 150) << r.what;
            EXPECT_NEAR(ChannelRms(mix, 1, 100, 8000), full * r.expectRight, 150) << r.what;
        }
    }
}

TEST(AudioGraph, SpeechAndAnEffectMixTogether)
{
    EspeakSpeech speech;
    const SpeechAudio said = speech.render("Hello there.", "", 110, 160);
    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = said.sampleRate;
    clip->samples = said.samples;

    AudioGraph graph;
    OfflineRenderer out(graph);
    graph.play(AudioLine::Wave, clip);
    graph.play(AudioLine::Wave, Tone(3000, 2.0, 44100, 3000));
    const auto mix = out.renderUntilIdle(AudioGraph::SampleRate * 10);
    // The tone runs longer than the speech: speech then tone alone.
    const size_t speechEnd = size_t(double(said.samples.size()) * 2);
    const double withSpeech = ChannelRms(mix, 0, 0, speechEnd);
    const double toneOnly = ChannelRms(mix, 0, speechEnd + 4410, mix.size() / 2);
    EXPECT_NEAR(toneOnly, 3000 / std::sqrt(2.0), 100);
    EXPECT_GT(withSpeech, toneOnly * 1.3);
}

TEST(AudioDevice, PlaysInRealTimeWithoutASoundCard)
{
    AudioGraph graph;
    AudioDevice device(graph);
    EXPECT_FALSE(device.driverName().empty());
    const auto id = graph.play(AudioLine::Wave, Tone(440, 0.1));
    const auto start = std::chrono::steady_clock::now();
    while (graph.position(id) >= 0
        && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(graph.position(id), -1) << "driver " << device.driverName();
}

TEST(LoudnessMouth, MouthOpensWithTheSoundAndClosesInSilence)
{
    PcmClip clip;
    clip.sampleRate = 22050;
    clip.samples.assign(11025, 0); // 0.5 s silence
    const auto tone = Tone(200, 0.5);
    clip.samples.insert(clip.samples.end(), tone->samples.begin(), tone->samples.end());
    clip.samples.insert(clip.samples.end(), 11025, 0); // 0.5 s silence

    const auto mouth = MouthFromLoudness(clip);
    ASSERT_GE(mouth.size(), 3u);
    EXPECT_EQ(mouth.front().shape, MouthShape::Closed);
    EXPECT_EQ(mouth.back().shape, MouthShape::Closed);
    bool openInTone = false;
    for (const auto &m : mouth) {
        if (m.shape != MouthShape::Closed) {
            EXPECT_GE(m.sample, 11025 - 1400);
            EXPECT_LT(m.sample, 22050 + 1400);
            openInTone = true;
        }
    }
    EXPECT_TRUE(openInTone);
    EXPECT_LE(mouth.back().sample, 22050 + 1400);
}

} // namespace
} // namespace storvane
