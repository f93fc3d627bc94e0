/*
 * Tests the sound-file decoder, the audio graph that mixes clips, pull sources and streams onto
 * lines, the real-time device, and the loudness-to-mouth timing. Most graph tests render offline
 * in blocks through OfflineRenderer and measure the interleaved stereo result with the RMS and
 * pitch helpers. The concurrency tests park the audio thread inside a mix or an end listener with
 * a Gate. While it is parked, they check that other calls on the graph still return promptly.
 */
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

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace storvane {
namespace {

using namespace testing_audio;

// Test files are found under the build-supplied data folder, so every case name is joined onto
// this prefix.
const std::string Data = std::string(STORVANE_TEST_DATA) + "/audio/";

struct DecodeCase
{
    const char *file;
    bool ok;
};

class SoundFilesTest : public testing::TestWithParam<DecodeCase>
{
};

// A refused file must return false and put the file's name in the error text. An accepted one must
// be a half-second 440 Hz mono tone at 22050 Hz, whatever its WAV encoding.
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
    // Half a second at 22050 Hz is 11025 samples; the 600-sample margin allows for encodings that
    // pad or round the length.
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
    // The tone is mono at 22050 Hz, so the graph must resample it and copy it to both output
    // channels.
    const auto id = graph.play(AudioLine::Wave, Tone(440, 0.5));
    const auto first = out.render(4410);
    // After 4410 output frames, the clip's position is 2205 of its own frames. That holds when the
    // graph runs at twice the clip's 22050 Hz.
    EXPECT_NEAR(double(graph.position(id)), 2205, 2); // frames of the clip, at its own rate
    const auto rest = out.renderUntilIdle(AudioGraph::SampleRate * 5);
    // A position of -1 means the graph no longer knows the clip, which is how a finished clip
    // reads.
    EXPECT_EQ(graph.position(id), -1);
    EXPECT_NEAR(double(out.framesRendered()), 0.5 * AudioGraph::SampleRate, 1100);

    std::vector<int16_t> all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_NEAR(EstimatePitch(LeftChannel(all), AudioGraph::SampleRate).hz, 440, 2);
    // An amplitude-10000 sine has an RMS of about 7071. The window skips the first 1000 frames and
    // stops at 20000 so that fades at either end are left out.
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
    // Levels are 16-bit, with 65535 as full. 32768 and 16384 are expected to give half and a
    // quarter of the RMS, so the scaling must be linear. Muting the other line must leave this one
    // untouched.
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
        // Every row is run on both lines with a fresh graph, so no setting carries over from one
        // case to the next.
        for (AudioLine line : { AudioLine::Wave, AudioLine::Synth }) {
            AudioGraph graph;
            OfflineRenderer out(graph);
            graph.setLineLevel(line, r.left, r.right);
            graph.setLineMute(line, r.lineMute);
            graph.setMasterMute(r.masterMute);
            // The line the tone is not on gets otherLineMuted; only the "other line muted" row
            // sets it true.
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
    // The tone is made at the graph's 44100 Hz with amplitude 3000, so its RMS alone should be
    // about 2121.
    graph.play(AudioLine::Wave, Tone(3000, 2.0, 44100, 3000));
    const auto mix = out.renderUntilIdle(AudioGraph::SampleRate * 10);
    // The tone runs longer than the speech: speech then tone alone.
    const size_t speechEnd = size_t(double(said.samples.size()) * 2);
    // Doubling the speech sample count gives its length in graph frames, which matches a voice at
    // half the graph's rate.
    const double withSpeech = ChannelRms(mix, 0, 0, speechEnd);
    // The tone-only window starts 4410 frames after the speech ends, so the tail of the speech
    // cannot raise the measurement.
    const double toneOnly = ChannelRms(mix, 0, speechEnd + 4410, mix.size() / 2);
    EXPECT_NEAR(toneOnly, 3000 / std::sqrt(2.0), 100);
    EXPECT_GT(withSpeech, toneOnly * 1.3);
}

/** A clip's frames handed over a little at a time, as a voice renders them. */
class GrowingSource : public IPcmSource
{
public:
    // Nothing is readable until supply() is called, so a fresh source is late, not ended.
    explicit GrowingSource(std::shared_ptr<const PcmClip> clip)
        : m_clip(std::move(clip))
    { }

    /** Makes frames up to `frames` readable; all of them ends the source. */
    void supply(size_t frames) { m_ready = std::min(frames, total()); }
    size_t total() const { return m_clip->samples.size() / size_t(m_clip->channels); }

    int sampleRate() const override { return m_clip->sampleRate; }
    int channels() const override { return m_clip->channels; }
    // Hands out at most the frames supplied and not yet read. It returns fewer than asked, even 0,
    // when the reader has caught up with m_ready.
    size_t read(int16_t *out, size_t frames) override
    {
        const size_t n = std::min(frames, m_ready - m_read);
        const auto channels = size_t(m_clip->channels);
        std::copy_n(m_clip->samples.begin() + std::ptrdiff_t(m_read * channels), n * channels, out);
        m_read += n;
        return n;
    }
    // Ended only once every frame of the clip has been read. A source that is merely behind
    // reports false.
    bool ended() const override { return m_read == total(); }

private:
    std::shared_ptr<const PcmClip> m_clip;
    size_t m_ready = 0;
    size_t m_read = 0;
};

// Makes deterministic noise: a fixed seed and a fixed update step give the same samples every run.
// The top 16 bits of each state become one sample, interleaved across channels.
std::shared_ptr<PcmClip> Noise(int rate, int channels, size_t frames)
{
    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = rate;
    clip->channels = channels;
    uint32_t x = 12345;
    for (size_t i = 0; i < frames * size_t(channels); ++i) {
        x = x * 1664525u + 1013904223u;
        clip->samples.push_back(int16_t(x >> 16));
    }
    return clip;
}

TEST(AudioGraph, SourceSoundsExactlyLikeTheClipOfItsFrames)
{
    struct Row
    {
        const char *what;
        int rate, channels;
        size_t frames;
    };
    // The rows cover a clip shorter than one output frame, stereo needing no resampling, and a
    // rate a quarter of the graph's. The frame counts do not divide evenly into 997-frame blocks.
    const Row rows[]
        = { { "speech rate", 22050, 1, 30001 }, { "stereo at the graph's rate", 44100, 2, 20000 },
              { "slow rate", 11025, 1, 7777 }, { "one frame", 22050, 1, 1 } };
    for (const Row &r : rows) {
        const auto clip = Noise(r.rate, r.channels, r.frames);
        auto source = std::make_shared<GrowingSource>(clip);
        // Supplying everything up front means the source should be indistinguishable from the
        // clip, down to position and end timing.
        source->supply(r.frames);
        AudioGraph clipGraph, sourceGraph;
        std::vector<IAudioOutput::ClipId> clipEnds, sourceEnds;
        clipGraph.addEndListener([&](IAudioOutput::ClipId id) { clipEnds.push_back(id); });
        sourceGraph.addEndListener([&](IAudioOutput::ClipId id) { sourceEnds.push_back(id); });
        const auto clipId = clipGraph.play(AudioLine::Wave, clip);
        const auto sourceId = sourceGraph.playSource(AudioLine::Wave, source);
        OfflineRenderer clipOut(clipGraph), sourceOut(sourceGraph);
        // The two graphs are rendered in lockstep, 997 frames at a time, until both are idle. The
        // 1000-block guard turns a source that never ends into a failure instead of a hang.
        for (int block = 0; clipGraph.active() || sourceGraph.active(); ++block) {
            ASSERT_LT(block, 1000) << r.what;
            ASSERT_EQ(sourceOut.render(997), clipOut.render(997)) << r.what << ", block " << block;
            ASSERT_EQ(sourceGraph.position(sourceId), clipGraph.position(clipId)) << r.what;
            // Comparing the number of end notices after every block checks that the source's end
            // is reported in the same block as the clip's.
            ASSERT_EQ(sourceEnds.size(), clipEnds.size()) << r.what << " ends in the same block";
        }
    }
}

TEST(AudioGraph, SourceThatFallsBehindWaitsInSilenceAndGoesOnWhereItStopped)
{
    // The reference render plays the whole clip directly. The source version must match it sample
    // for sample apart from the pause.
    const auto clip = Noise(22050, 1, 8000);
    AudioGraph clipGraph, sourceGraph;
    clipGraph.play(AudioLine::Wave, clip);
    const auto whole = OfflineRenderer(clipGraph).renderUntilIdle(AudioGraph::SampleRate);

    auto source = std::make_shared<GrowingSource>(clip);
    source->supply(1000);
    const auto id = sourceGraph.playSource(AudioLine::Wave, source);
    OfflineRenderer out(sourceGraph);
    const auto first = out.render(4410);
    // Each frame needs the one after it, so the source stops at frame 999: 1998 frames played.
    EXPECT_EQ(sourceGraph.position(id), 999);
    const size_t played = 1998;
    // Each of the 1998 stereo frames is two samples, so played * 2 samples are compared.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + played * 2, whole.begin()));
    EXPECT_TRUE(
        std::all_of(first.begin() + played * 2, first.end(), [](int16_t x) { return x == 0; }));
    EXPECT_TRUE(sourceGraph.active()) << "a source that is only late has not ended";

    // Once the rest is supplied, playback resumes from frame 999 rather than skipping the frames
    // that came in late.
    source->supply(clip->samples.size());
    const auto rest = out.renderUntilIdle(AudioGraph::SampleRate);
    std::vector<int16_t> heard(first.begin(), first.begin() + played * 2);
    heard.insert(heard.end(), rest.begin(), rest.end());
    // The resize trims or pads heard to the reference length. The silent gap is dropped, so only
    // the sound before and after the wait is compared.
    heard.resize(whole.size());
    EXPECT_EQ(heard, whole);
    EXPECT_EQ(sourceGraph.position(id), -1);
}

/** Holds whoever calls it until it is let go: a slow synthesizer, a voice that is behind. */
class Gate
{
public:
    // Marks that a caller has arrived, wakes waitForCaller(), then blocks until open(). The gate
    // never closes again, so every later pass() returns at once.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Returns once some thread is inside pass(). This tells the test the other thread is now
    // parked at a known point.
    void waitForCaller()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting; });
    }
    // The flag is set under the mutex before notifying, so a caller cannot miss the wake-up
    // between checking m_open and waiting.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_open = false;
};

/** Silence, made slowly: its first block waits at the gate. */
class HeldStream : public IAudioStream
{
public:
    // Blocks the mixing thread in its first call until the test opens the gate. The buffer is left
    // as given, and the full frame count is reported.
    int render(float *, int frames) override
    {
        gate.pass();
        return frames;
    }
    Gate gate;
};

/**
 * The window's calls (levels, peaks, positions, starting and stopping
 * sound) go on while a block is being mixed, however long that takes: the
 * lock is held only to read or swap the graph's state.
 */
TEST(AudioGraph, CallsDoNotWaitForABlockBeingMixed)
{
    auto graph = std::make_shared<AudioGraph>();
    auto held = std::make_shared<HeldStream>();
    graph->playStream(AudioLine::Synth, held);
    const auto stopped = graph->play(AudioLine::Wave, Tone(440, 0.5));
    std::vector<IAudioOutput::ClipId> ends;
    graph->addEndListener([&](IAudioOutput::ClipId id) { ends.push_back(id); });
    // The audio thread mixes one 512-frame block and stays inside it, held by the stream, until
    // the gate opens.
    std::thread audio([graph] {
        std::vector<int16_t> out(2 * 512);
        graph->render(out.data(), 512);
    });
    // The calls below start only after the mix is known to be in progress, so each one meets a
    // block being mixed.
    held->gate.waitForCaller();

    // started lives in a shared_ptr, and each lambda captures what it uses by value. A call that
    // hangs then keeps its data alive after the test returns, as FinishesWithin requires.
    auto started = std::make_shared<IAudioOutput::ClipId>(0);
    const std::pair<const char *, std::function<void(AudioGraph &)>> calls[] = {
        { "lineLevel",
            [](AudioGraph &g) {
                uint16_t l, r;
                g.lineLevel(AudioLine::Wave, l, r);
            } },
        { "setLineLevel", [](AudioGraph &g) { g.setLineLevel(AudioLine::Wave, 100, 200); } },
        { "setMasterMute", [](AudioGraph &g) { g.setMasterMute(false); } },
        { "linePeak", [](AudioGraph &g) { g.linePeak(AudioLine::Synth); } },
        { "active", [](AudioGraph &g) { g.active(); } },
        { "play",
            [started](AudioGraph &g) { *started = g.play(AudioLine::Wave, Tone(440, 0.01)); } },
        { "stop", [stopped](AudioGraph &g) { g.stop(stopped); } },
        { "position", [stopped](AudioGraph &g) { g.position(stopped); } },
        { "addEndListener", [](AudioGraph &g) { g.addEndListener([](IAudioOutput::ClipId) {}); } },
    };
    bool waited = false;
    for (const auto &[what, call] : calls) {
        // Each call gets one second. A call that blocks on the held block counts as a failure
        // rather than hanging the test.
        if (!FinishesWithin(std::chrono::seconds(1), [graph, call] { call(*graph); })) {
            ADD_FAILURE() << what << " waits for the block being mixed";
            waited = true;
        }
    }
    // The position checks run only if no call hung, since a hung call leaves the graph's state
    // unknown.
    if (!waited) {
        EXPECT_EQ(graph->position(stopped), -1) << "stopped at once";
        // The clip started during the mix sits at position 0, because the block in progress began
        // before it was added.
        EXPECT_EQ(graph->position(*started), 0);
    }
    held->gate.open();
    audio.join();

    // The block goes on as it began; the clip started meanwhile plays from the next one.
    uint16_t l = 0, r = 0;
    graph->lineLevel(AudioLine::Wave, l, r);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(graph->position(stopped), -1);
    EXPECT_EQ(graph->position(*started), 0);
    OfflineRenderer out(*graph);
    // 4410 frames is more than the 0.01-second clip, which is 220 frames at 22050 Hz, so the clip
    // finishes in this render.
    out.render(4410);
    EXPECT_EQ(graph->position(*started), -1);
    EXPECT_EQ(ends, std::vector { *started }) << "a stopped clip is not told as ended";
}

/**
 * End notices go out with no lock held: a listener slow to post its notice
 * holds up neither the window nor a new listener, and a listener removed
 * is not running once removeEndListener() has returned.
 */
TEST(AudioGraph, ASlowEndListenerHoldsNothingUp)
{
    auto graph = std::make_shared<AudioGraph>();
    auto gate = std::make_shared<Gate>();
    // The listener parks the audio thread in the gate as soon as the first clip's end is reported.
    const int slow = graph->addEndListener([gate](IAudioOutput::ClipId) { gate->pass(); });
    graph->play(AudioLine::Wave, Tone(440, 0.01));
    std::thread audio([graph] {
        std::vector<int16_t> out(2 * 4410);
        // A 4410-frame block covers the whole 0.01-second clip, so its end is reported during this
        // one render call.
        graph->render(out.data(), 4410);
    });
    // From here on, the audio thread is held inside the end listener.
    gate->waitForCaller();
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(1), [graph] {
        graph->addEndListener([](IAudioOutput::ClipId) {});
        graph->play(AudioLine::Wave, Tone(440, 0.01));
        graph->linePeak(AudioLine::Wave);
    })) << "an end being told holds up the graph";
    auto removed = std::make_shared<std::atomic<bool>>(false);
    // removeEndListener() should block until the slow listener has returned. The flag is set only
    // after it returns.
    std::thread remover([graph, slow, removed] {
        graph->removeEndListener(slow);
        *removed = true;
    });
    // After a 100 ms pause, the flag must still be false, because the listener is still held at
    // the gate.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(*removed) << "removed while it still runs";
    gate->open();
    remover.join();
    audio.join();
    EXPECT_TRUE(*removed);
}

TEST(AudioDevice, PlaysInRealTimeWithoutASoundCard)
{
    AudioGraph graph;
    AudioDevice device(graph);
    EXPECT_FALSE(device.driverName().empty());
    const auto id = graph.play(AudioLine::Wave, Tone(440, 0.1));
    const auto start = std::chrono::steady_clock::now();
    // Polls every 10 ms until the 0.1-second tone ends or 10 seconds pass. The device must play in
    // real time even when no sound hardware is present.
    while (graph.position(id) >= 0
        && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(graph.position(id), -1) << "driver " << device.driverName();
}

TEST(LoudnessMouth, MouthOpensWithTheSoundAndClosesInSilence)
{
    PcmClip clip;
    clip.sampleRate = 22050;
    // The layout is 0.5 s of silence, a 0.5 s 200 Hz tone from sample 11025 to 22050, then 0.5 s
    // of silence again.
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
            // Any open mouth shape must fall within the tone, allowing 1400 samples of slack,
            // about 63 ms at 22050 Hz, at either edge.
            EXPECT_GE(m.sample, 11025 - 1400);
            EXPECT_LT(m.sample, 22050 + 1400);
            openInTone = true;
        }
    }
    EXPECT_TRUE(openInTone);
    // The final closing cue must come soon after the tone ends, not at the end of the trailing
    // silence.
    EXPECT_LE(mouth.back().sample, 22050 + 1400);
}

} // namespace
} // namespace storvane
