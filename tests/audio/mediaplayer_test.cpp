/*
 * Tests the media player built on an AudioSystem that renders offline: MIDI on the synth line, WAV
 * on the wave line, volume, refused files and how end notices are delivered. The fixture counts
 * notices and records the thread each one ran on. The test uses this to show that a notice waits
 * for pollEvents() or a poster instead of running on the audio thread. A subclassed graph also
 * covers a song that is mixed to its end before play() returns.
 */
#include "audio/audiosystem.h"
#include "audio/audiotesthelpers.h"
#include "audio/soundfiles.h"
#include "speech/pitchestimator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace storvane {
namespace {

using namespace testing_audio;

const std::string Data = std::string(STORVANE_TEST_DATA) + "/audio/";

class MediaPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every fixture test needs the MIDI synthesizer, so a setup error stops the test here and
        // shows the error text.
        ASSERT_TRUE(m_audio.midiError().empty()) << m_audio.midiError();
        // The handler records both how many notices arrived and the thread the last one ran on.
        m_audio.mediaPlayer().setNotifyHandler([this] {
            ++m_notices;
            m_noticeThread = std::this_thread::get_id();
        });
    }

    // Opens and plays the two-note song, then renders until idle, capped at 10 seconds of graph
    // frames. It returns the interleaved stereo mix.
    std::vector<int16_t> playMidi()
    {
        auto &player = m_audio.mediaPlayer();
        player.setFileName(Data + "twonotes.mid");
        player.open();
        player.play();
        return m_audio.offline()->renderUntilIdle(AudioGraph::SampleRate * 10);
    }

    AudioSystem m_audio { AudioSystem::Output::Offline };
    int m_notices = 0;
    std::thread::id m_noticeThread;
};

TEST_F(MediaPlayerTest, MidiSongIsHeardOnTheSynthLineAndEnds)
{
    auto &player = m_audio.mediaPlayer();
    player.setNotify(true);
    const auto mix = playMidi();
    // Two half-second notes and a short ring-out.
    const size_t frames = mix.size() / 2; // interleaved stereo
    const double seconds = double(frames) / AudioGraph::SampleRate;
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 3.0);
    // The offsets are in graph frames. The RMS window and the first pitch window both start 2205
    // frames in, and the second pitch window starts 22050 frames after the first.
    EXPECT_GT(ChannelRms(mix, 0, 2205, 19845), 300);
    const auto left = LeftChannel(mix);
    const double first
        = EstimatePitch(left.data() + 2205, 15000, AudioGraph::SampleRate, 100, 600).hz;
    const double second
        = EstimatePitch(left.data() + 24255, 15000, AudioGraph::SampleRate, 100, 600).hz;
    EXPECT_NEAR(first, 261.6, 4); // C4
    EXPECT_NEAR(second, 329.6, 5); // E4

    // The end is noted, but the handler waits for the user-interface thread.
    EXPECT_EQ(m_notices, 0);
    EXPECT_EQ(player.mode(), MediaMode::Stopped);
    EXPECT_EQ(m_notices, 0);
    // The notice is handed out only by pollEvents(), and only once. A second poll must not repeat
    // it.
    player.pollEvents();
    EXPECT_EQ(m_notices, 1);
    player.pollEvents();
    EXPECT_EQ(m_notices, 1);
    player.close();
    // close() puts the player back to NotReady.
    EXPECT_EQ(player.mode(), MediaMode::NotReady);
}

TEST_F(MediaPlayerTest, NoticeIsPostedToTheUserInterfaceQueueNotRunOnTheAudioThread)
{
    std::deque<std::function<void()>> uiQueue;
    std::mutex queueMutex;
    auto &player = m_audio.mediaPlayer();
    // The poster only queues calls under a mutex; the test runs them later on its own thread.
    player.setPoster([&](std::function<void()> call) {
        std::lock_guard lock(queueMutex);
        uiQueue.push_back(std::move(call));
    });
    player.setNotify(true);
    // Playing on another thread stands in for the audio thread; nothing may reach the handler
    // until the queue is run.
    std::thread audioThread([this] { playMidi(); });
    audioThread.join();
    EXPECT_EQ(m_notices, 0);
    ASSERT_FALSE(uiQueue.empty());
    for (auto &call : uiQueue)
        call();
    EXPECT_EQ(m_notices, 1);
    EXPECT_EQ(m_noticeThread, std::this_thread::get_id());

    // Stopping also notifies once, after a new request.
    uiQueue.clear();
    // A stop after a fresh setNotify(true) must post exactly one more notice, and it does not run
    // until the queued call is made.
    player.play();
    player.setNotify(true);
    player.stop();
    EXPECT_EQ(m_notices, 1);
    ASSERT_EQ(uiQueue.size(), 1u);
    uiQueue.front()();
    EXPECT_EQ(m_notices, 2);
    EXPECT_EQ(player.mode(), MediaMode::Stopped);
}

TEST_F(MediaPlayerTest, MidiOutputVolumeSetsTheSynthLine)
{
    const double full = ChannelRms(playMidi(), 0);
    // 32512 of 65535 is just under half, so the mix's RMS should drop by that same ratio, within
    // 0.03.
    m_audio.midiOutput().setVolume(m_audio.mediaPlayer().deviceId(), 32512); // 50 percent
    const double half = ChannelRms(playMidi(), 0);
    EXPECT_NEAR(half / full, 32512.0 / 65535, 0.03);
    uint16_t l = 0, r = 0;
    m_audio.graph().lineLevel(AudioLine::Synth, l, r);
    EXPECT_EQ(l, 32512);
    EXPECT_EQ(r, 32512);
    // Device ids 1 and -1 are refused with MediaError.
    EXPECT_THROW(m_audio.midiOutput().setVolume(1, 100), MediaError);
    EXPECT_THROW(m_audio.midiOutput().setVolume(-1, 100), MediaError);
}

TEST_F(MediaPlayerTest, WaveMusicPlaysOnTheWaveLine)
{
    auto &player = m_audio.mediaPlayer();
    player.setFileName(Data + "tone440-adpcm.wav");
    player.open();
    // Muting the synth line means anything heard must come from the wave line.
    m_audio.graph().setLineMute(AudioLine::Synth, true);
    player.play();
    const auto mix = m_audio.offline()->renderUntilIdle(AudioGraph::SampleRate * 5);
    EXPECT_GT(ChannelRms(mix, 0), 1000);
    EXPECT_EQ(player.mode(), MediaMode::Stopped);
}

TEST_F(MediaPlayerTest, BadFilesFailWithAClearMessage)
{
    auto &player = m_audio.mediaPlayer();
    // Each bad file must throw a MediaError that names the file. The player stays NotReady, and a
    // later play() throws as well.
    for (const char *name : { "missing.mid", "notsound.wav" }) {
        player.setFileName(Data + name);
        try {
            player.open();
            ADD_FAILURE() << name << " opened";
        } catch (const MediaError &e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_EQ(player.mode(), MediaMode::NotReady);
        EXPECT_THROW(player.play(), MediaError);
    }
}

TEST_F(MediaPlayerTest, SongsTooLargeOrEndless_AreRefusedByName_WithoutReadingThemWhole)
{
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "storvane-audio-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the string's own buffer, which is why folder.data() is
    // passed.
    ASSERT_TRUE(::mkdtemp(folder.data()));
    struct Remove
    {
        std::string folder;
        ~Remove() { fs::remove_all(folder); }
    } remove { folder };
    const struct
    {
        std::string folder;
        std::string file(const std::string &name) const { return folder + "/" + name; }
    } dir { folder };
    // Sparse files, as "truncate -s" makes: a header and then nothing on the disk.
    auto sparse = [&](const std::string &name, const std::string &head, uintmax_t size) {
        std::ofstream(dir.file(name), std::ios::binary) << head;
        // resize_file extends the file without writing data. The refusal must therefore come from
        // the size alone, not from reading the contents.
        fs::resize_file(dir.file(name), size);
    };
    sparse("huge.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14), 20u * 1024 * 1024);
    sparse("huge.wav", "RIFF", 300u * 1024 * 1024);
    auto &player = m_audio.mediaPlayer();
    for (const auto &[name, reason] :
        { std::pair { "huge.mid", "huge.mid is too large (over 16 MB)" },
            std::pair { "huge.wav", "huge.wav is too large (over 256 MB)" } }) {
        player.setFileName(dir.file(name));
        try {
            player.open();
            ADD_FAILURE() << name << " opened";
        } catch (const MediaError &e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }

    // /dev/zero never ends, so decode must refuse it as a device rather than read it.
    fs::create_symlink("/dev/zero", dir.file("zero.wav"));
    SoundFiles files;
    PcmClip clip;
    std::string error;
    EXPECT_FALSE(files.decode(dir.file("zero.wav"), clip, error));
    EXPECT_NE(error.find("zero.wav: it is a device"), std::string::npos) << error;
    // The same SoundFiles object must still decode an ordinary file after those refusals.
    EXPECT_TRUE(files.decode(Data + "tone440-pcm.wav", clip, error)) << error;
    EXPECT_GT(clip.samples.size(), 0u);
}

/**
 * A graph whose audio thread mixes a new clip to its end before play() has
 * returned, as a real one may when the clip is short. The audio thread may
 * have to wait for the caller, so play() waits for it only a little.
 */
class EagerGraph : public AudioGraph
{
public:
    ~EagerGraph() override { joinAudio(); }
    // Queues the clip, waits for the previous audio thread to finish, then starts one that mixes a
    // whole second. It waits at most 300 ms for that mix, so play() can return before or after the
    // clip's end is reported.
    ClipId play(AudioLine line, std::shared_ptr<const PcmClip> clip) override
    {
        const ClipId id = AudioGraph::play(line, std::move(clip));
        joinAudio();
        auto mixed = std::make_shared<std::promise<void>>();
        std::future<void> heard = mixed->get_future();
        m_audio = std::thread([this, mixed] {
            std::vector<int16_t> out(size_t(SampleRate) * Channels);
            // One second at SampleRate frames covers the half-second test clip, so its end is
            // reported in this call.
            render(out.data(), SampleRate); // a second: the whole clip, and its end told
            mixed->set_value();
        });
        heard.wait_for(std::chrono::milliseconds(300));
        return id;
    }
    // Safe to call repeatedly; it joins only while a thread is still running.
    void joinAudio()
    {
        if (m_audio.joinable())
            m_audio.join();
    }

private:
    std::thread m_audio;
};

TEST(MediaPlayer, ASongThatEndsBeforePlayReturnsIsHeardToEnd)
{
    EagerGraph graph;
    SoundFiles files;
    AudioMediaPlayer player(graph, files, nullptr);
    int notices = 0;
    player.setNotifyHandler([&] { ++notices; });
    player.setFileName(Data + "tone440-pcm.wav"); // half a second
    player.open();
    // Two rounds check that a song ending during play() still stops the player and produces
    // exactly one notice. They also check it can be played again from the start.
    for (int round = 1; round <= 2; ++round) {
        player.setNotify(true);
        player.play();
        // Joining first means the mix and its end report are finished before the mode and notice
        // count are checked.
        graph.joinAudio();
        EXPECT_FALSE(graph.active());
        EXPECT_EQ(player.mode(), MediaMode::Stopped) << "round " << round;
        player.pollEvents();
        EXPECT_EQ(notices, round);
    }
}

} // namespace
} // namespace storvane
