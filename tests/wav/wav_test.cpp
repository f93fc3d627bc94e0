#include "acs/acswriter.h"
#include "app/wavrender.h"
#include "audio/midisynth.h"
#include "audio/soundfiles.h"
#include "common/files.h"
#include "stage/classiccharacterloader.h"
#include "tempdir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace storvane;
using namespace storvane::testing;

namespace {

// tone.wav: half a second of 440 Hz (a copy of the audio tests' tone440-pcm.wav);
// twonotes.mid: two half-second piano notes.
const std::string kData = std::string(STORVANE_TEST_DATA) + "/wav/";
const std::string kCharacters = std::string(STORVANE_TEST_DATA) + "/../../data/characters/";

/** A rendered file read back through libsndfile, folded to mono. */
struct Rendered
{
    int rate = 0;
    int channels = 0;
    std::vector<double> mono;

    double ms() const { return mono.size() * 1000.0 / rate; }
    size_t at(double ms) const { return std::min(mono.size(), size_t(ms * rate / 1000)); }

    double rms(double fromMs, double toMs) const
    {
        double sum = 0;
        const size_t a = at(fromMs), b = at(toMs);
        for (size_t i = a; i < b; ++i)
            sum += mono[i] * mono[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }

    /** Share of the window's power at hz (1 for a pure tone, small for speech). */
    double purity(double hz, double fromMs, double toMs) const
    {
        const size_t a = at(fromMs), b = at(toMs);
        const double w = 2 * M_PI * hz / rate;
        double re = 0, im = 0, power = 0;
        for (size_t i = a; i < b; ++i) {
            re += mono[i] * std::cos(w * double(i));
            im += mono[i] * std::sin(w * double(i));
            power += mono[i] * mono[i];
        }
        const double n = double(b - a);
        return power > 0 ? 2 * (re * re + im * im) / (n * power) : 0;
    }

    /** True when every sample in the span is exactly zero. */
    bool silent(double fromMs, double toMs) const
    {
        for (size_t i = at(fromMs); i < at(toMs); ++i)
            if (mono[i] != 0)
                return false;
        return true;
    }
};

class WavTest : public ::testing::Test
{
protected:
    Paths paths() const
    {
        Paths p;
        p.appDir = m_dir.path() + "app/";
        std::filesystem::create_directories(p.appDir);
        p.charactersDir = m_dir.path() + "characters/";
        p.extraCharacterDirs = { kCharacters };
        return p;
    }

    int render(const std::string &story, const std::string &out)
    {
        m_err.str({});
        return RunWav(out, story, paths(), m_err);
    }

    Rendered renderStory(const std::string &story)
    {
        const std::string out = m_dir.file("out.wav");
        EXPECT_EQ(render(kData + story, out), 0) << m_err.str();
        return decode(out);
    }

    static Rendered decode(const std::string &out)
    {
        PcmClip clip;
        std::string error;
        Rendered r;
        if (!SoundFiles().decode(out, clip, error)) {
            ADD_FAILURE() << error;
            return r;
        }
        r.rate = clip.sampleRate;
        r.channels = clip.channels;
        for (size_t i = 0; i + 1 < clip.samples.size(); i += 2)
            r.mono.push_back((clip.samples[i] + clip.samples[i + 1]) / 2.0);
        return r;
    }

    /** The files in the working folder apart from the settings folder. */
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_dir.path()))
            if (entry.path().filename() != "app")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
    std::ostringstream m_err;
};

/** How long the default character's animation lasts, frame by frame, as the engine plays it. */
double animationMs(const std::string &name)
{
    const CharacterLoaders loaders = AllCharacterLoaders();
    const CharacterModel model = loaders.load(loaders.find(kCharacters, "bramble"));
    const int index = model.findAnimation(name);
    double ms = 0;
    if (index >= 0)
        for (const AnimationFrame &frame : model.animations[size_t(index)].frames)
            ms += frame.durationMs;
    return ms;
}

/**
 * Sound effects and a gesture have lengths known in advance, so the file's
 * timeline is exact: tone 0..500 ms, the gesture's silence for as long as
 * its frames last, the tone again, the %% wait (a poll of a few ms) and the
 * last tone. Each step waits for the one before with a poll of 15 ms at most.
 */
TEST_F(WavTest, EffectsAndWaitsLandAtTheirTimes)
{
    const double wave = animationMs("Wave");
    ASSERT_GT(wave, 500);
    const Rendered r = renderStory("effects.vpz");
    ASSERT_EQ(r.rate, 44100);
    ASSERT_EQ(r.channels, 2);
    double second = 505; // where the second tone starts: the gesture's end and a poll
    while (second < r.ms() && r.silent(second, second + 1))
        ++second;
    EXPECT_GE(second, 500 + wave - 1);
    EXPECT_LT(second, 500 + wave + 20);
    EXPECT_NEAR(r.ms(), second + 1000, 40);
    for (double start : { 0.0, second, r.ms() - 500 }) {
        EXPECT_GT(r.purity(440, start + 50, start + 450), 0.9) << "tone at " << start;
        EXPECT_GT(r.rms(start + 50, start + 450), 3000) << "tone at " << start;
    }
    EXPECT_TRUE(r.silent(505, second - 5)) << "the gesture is silent";
    EXPECT_LT(r.ms() - 500 - (second + 500), 30) << "the wait ends when the effect before it ends";
}

/**
 * Speech is where its sentences are, the gesture between them leaves a
 * second of silence, the effect sounds after the second sentence and the
 * last sentence follows the wait.
 */
TEST_F(WavTest, SpeechFillsItsSentencesAndTheEffectFollows)
{
    const Rendered r = renderStory("speech.vpz");
    // Find the tone: the run of 50 ms windows that are nearly pure 440 Hz.
    std::vector<double> toneWindows;
    for (double t = 0; t + 50 <= r.ms(); t += 50)
        if (r.rms(t, t + 50) > 1000 && r.purity(440, t, t + 50) > 0.8)
            toneWindows.push_back(t);
    ASSERT_FALSE(toneWindows.empty()) << "no tone in " << r.ms() << " ms";
    const double toneStart = toneWindows.front();
    const double toneEnd = toneWindows.back() + 50;
    EXPECT_NEAR(toneEnd - toneStart, 500, 100);

    // A whole second of digital silence (the gesture) between the first two sentences.
    double longest = 0, run = 0, silenceStart = 0;
    for (double t = 0; t + 10 <= toneStart; t += 10) {
        run = r.silent(t, t + 10) ? run + 10 : 0;
        if (run > longest) {
            longest = run;
            silenceStart = t + 10 - run;
        }
    }
    EXPECT_GE(longest, 990);
    EXPECT_LT(longest, 1600);

    // Speech before the silence, between it and the tone, and after the tone.
    EXPECT_GT(silenceStart, 500);
    EXPECT_GT(r.rms(0, silenceStart), 500) << "first sentence";
    const double secondStart = silenceStart + longest;
    EXPECT_GT(toneStart - secondStart, 500);
    EXPECT_GT(r.rms(secondStart, toneStart), 500) << "second sentence";
    EXPECT_LT(r.purity(440, secondStart, toneStart), 0.3) << "speech is no tone";
    EXPECT_GT(r.ms() - toneEnd, 500);
    EXPECT_GT(r.rms(toneEnd, r.ms()), 500) << "last sentence";
    EXPECT_LT(r.ms(), 15000);
}

TEST_F(WavTest, MusicPlaysOnAfterTheReadingToItsEnd)
{
    try {
        MidiSynth synth;
    } catch (const std::exception &e) {
        GTEST_SKIP() << "no MIDI synthesizer here: " << e.what();
    }
    const Rendered r = renderStory("music.vpz");
    EXPECT_GT(r.ms(), 950);
    EXPECT_LT(r.ms(), 5000);
    EXPECT_GT(r.rms(100, 400), 300) << "first note";
    EXPECT_GT(r.rms(600, 900), 300) << "second note";
}

/**
 * A reading is rendered to its end however long it lasts. Glides of 1.5 s
 * each (and the moving animation's way out between them) take more than an
 * hour and eleven minutes of silence, which costs only the file's size (no
 * voice is synthesised), and the sentence after them must still be heard at
 * the very end of the file. Only the header and the last seconds are read
 * back: the file is some 800 MB.
 */
TEST_F(WavTest, AReadingLongerThanAnHourIsRenderedToItsEnd)
{
    constexpr int kGlides = 2850;
    std::string story;
    // From corner to corner, starting away from the bottom right corner where the settings put
    // the character: a move to where it already stands takes no time.
    for (int i = 0; i < kGlides; ++i)
        story += i % 2 ? "&&MoveToBottomRight\r\n" : "&&MoveToTopLeft\r\n";
    story += "That was a long wait, and now the story ends.\r\n";
    m_dir.write("long.vpz", story);
    const std::string out = m_dir.file("long.wav");
    WavRenderResult result;
    ASSERT_EQ(RunWav(out, m_dir.file("long.vpz"), paths(), m_err, &result), 0) << m_err.str();
    EXPECT_EQ(m_err.str(), "");

    std::ifstream file(out, std::ios::binary);
    char header[44];
    ASSERT_TRUE(file.read(header, sizeof header));
    ASSERT_EQ(std::string(header + 36, 4), "data");
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, header + 40, 4); // little-endian, as this machine
    const double seconds = dataBytes / 4 / 44100.0;
    const double glides = kGlides * 1.5;
    EXPECT_GT(seconds, glides + 1) << "the glides and then the sentence";
    EXPECT_LT(seconds, glides * 1.25) << "a glide's way out is a fraction of the glide";
    EXPECT_NEAR(result.storyMs / 1000.0, seconds, 0.1);

    // The sentence fills the last seconds; the glide before it is silent.
    constexpr int kTailFrames = 44100 * 6;
    std::vector<int16_t> tail(size_t(kTailFrames) * 2);
    file.seekg(44 + std::streamoff(dataBytes) - std::streamoff(tail.size() * 2));
    ASSERT_TRUE(file.read(reinterpret_cast<char *>(tail.data()), std::streamsize(tail.size() * 2)));
    const auto rms = [&tail](int fromFrame, int toFrame) {
        double sum = 0;
        for (size_t i = size_t(fromFrame) * 2; i < size_t(toFrame) * 2; ++i)
            sum += double(tail[i]) * tail[i];
        return std::sqrt(sum / (2.0 * (toFrame - fromFrame)));
    };
    const auto heard = std::find_if(tail.begin(), tail.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(heard, tail.end()) << "the last sentence";
    const int speechStart = int(heard - tail.begin()) / 2;
    EXPECT_GT(speechStart, 44100 / 2) << "the last glide is silent";
    EXPECT_GT(kTailFrames - speechStart, 44100) << "a whole sentence";
    EXPECT_GT(rms(speechStart, kTailFrames), 500) << "the last sentence";
}

/** A story that cannot be read answers 2, an output that cannot be written 1; neither is touched.
 */
TEST_F(WavTest, ARefusedStoryOrOutputLeavesBothAsTheyWere)
{
    m_dir.write("story.vpz", "Hello.\r\n");
    m_dir.write("old.wav", "previous contents");
    std::filesystem::create_directories(m_dir.file("folder"));
    struct Case
    {
        const char *what;
        std::string story;
        std::string out;
        int status;
        const char *message;
    };
    const Case cases[] = {
        { "missing story", m_dir.file("missing.vpz"), m_dir.file("old.wav"), 2, "missing.vpz" },
        { "story is a folder", m_dir.file("folder"), m_dir.file("old.wav"), 2, "folder" },
        { "output is a folder", m_dir.file("story.vpz"), m_dir.file("folder"), 1, "folder" },
        { "output is the story", m_dir.file("story.vpz"), m_dir.file("story.vpz"), 1, "story" },
        { "output folder missing", m_dir.file("story.vpz"), m_dir.file("none/out.wav"), 1,
            "none/out.wav" },
        { "no output name", m_dir.file("story.vpz"), "", 1, "name" },
        { "unreadable story, output a folder", m_dir.file("missing.vpz"), m_dir.file("folder"), 2,
            "missing.vpz" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(render(c.story, c.out), c.status) << c.what;
        EXPECT_NE(m_err.str().find(c.message), std::string::npos) << c.what << ": " << m_err.str();
        EXPECT_EQ(files(), (std::vector<std::string> { "folder", "old.wav", "story.vpz" }))
            << c.what;
        std::string data, error;
        ASSERT_TRUE(ReadWholeFile(m_dir.file("story.vpz"), data, error));
        EXPECT_EQ(data, "Hello.\r\n") << c.what;
        ASSERT_TRUE(ReadWholeFile(m_dir.file("old.wav"), data, error));
        EXPECT_EQ(data, "previous contents") << c.what;
    }
    // A good rendering replaces the old file and leaves no temporary file behind.
    EXPECT_EQ(render(m_dir.file("story.vpz"), m_dir.file("old.wav")), 0) << m_err.str();
    EXPECT_EQ(files(), (std::vector<std::string> { "folder", "old.wav", "story.vpz" }));
    EXPECT_GT(std::filesystem::file_size(m_dir.file("old.wav")), 44100u);
}

/**
 * A sentence of about a minute is more than the reading holds at once: it
 * plays while it is rendered, without a gap, and the effect after it waits
 * for its end.
 */
TEST_F(WavTest, ALongSentencePlaysWhileItRendersAndTheEffectWaitsForItsEnd)
{
    std::filesystem::copy_file(kData + "tone.wav", m_dir.file("tone.wav"));
    std::string sentence;
    for (int i = 0; i < 16; ++i)
        sentence += "the quick brown fox jumps over the lazy dog and then ";
    m_dir.write("long.vpz", sentence + "it rests.\r\n&&SFXtone.wav\r\n");
    ASSERT_EQ(render(m_dir.file("long.vpz"), m_dir.file("out.wav")), 0) << m_err.str();
    const Rendered r = decode(m_dir.file("out.wav"));

    double toneStart = -1;
    for (double t = 0; t + 50 <= r.ms(); t += 10)
        if (r.rms(t, t + 50) > 1000 && r.purity(440, t, t + 50) > 0.9) {
            toneStart = t;
            break;
        }
    ASSERT_GT(toneStart, 40000) << "the sentence is longer than what is held at once";
    EXPECT_NEAR(r.ms(), toneStart + 500, 40);
    for (double t = 0; t + 2000 <= toneStart - 1000; t += 2000)
        EXPECT_GT(r.rms(t, t + 2000), 500) << "speech from " << t << " ms";
    double speechEnd = 0;
    for (double t = 0; t + 10 <= toneStart; t += 10)
        if (r.rms(t, t + 10) > 100)
            speechEnd = t + 10;
    EXPECT_LT(toneStart - speechEnd, 1000) << "the effect follows the end of the speech";
}

/** Run in the story's folder with bare names, as "cd stories; storvane --wav out.wav story.vpz". */
TEST_F(WavTest, ABareStoryNameRunInTheStorysFolderPlaysTheSoundBesideIt)
{
    std::filesystem::copy_file(kData + "tone.wav", m_dir.file("tone.wav"));
    m_dir.write("story.vpz", "&&SFXtone.wav\r\n");
    {
        const InFolder storyFolder(m_dir.path());
        ASSERT_EQ(render("story.vpz", "out.wav"), 0) << m_err.str();
    }
    const Rendered r = decode(m_dir.file("out.wav"));
    EXPECT_NEAR(r.ms(), 500, 40);
    EXPECT_GT(r.purity(440, 50, 450), 0.9);
}

/**
 * A classic character whose "Clap" animation plays a sound of its own on its
 * second frame: 400 ms of silence, then 200 ms of 880 Hz. The reading must
 * have it there, as a live reading would, with nothing before it.
 */
TEST_F(WavTest, AClassicCharactersFrameSoundPlaysOnItsFrame)
{
    AcsCharacterPlan plan;
    plan.width = plan.height = 16;
    plan.palette = { 0xFF00FF, 0x336699 };
    AcsImagePlan body;
    body.width = body.height = 16;
    body.indices.assign(256, 1);
    plan.images = { body };
    std::vector<int16_t> beep;
    for (int i = 0; i < 4410; ++i) // 200 ms at 22050 Hz
        beep.push_back(int16_t(12000 * std::sin(2 * M_PI * 880 * i / 22050.0)));
    plan.sounds = { MakePcmWav(beep, 22050, 1) };
    AcsAnimationPlan rest { "RestPose", 1, "", {} };
    rest.frames.push_back({ { { 0, 0, 0 } }, 0xFFFF, 10, -1, {}, {} });
    AcsAnimationPlan clap { "Clap", 1, "", {} };
    clap.frames.push_back({ { { 0, 0, 0 } }, 0xFFFF, 40, -1, {}, {} });
    clap.frames.push_back({ { { 0, 0, 0 } }, 0, 30, -1, {}, {} });
    clap.frames.push_back({ { { 0, 0, 0 } }, 0xFFFF, 30, -1, {}, {} });
    plan.animations = { rest, clap };
    plan.states = { { "RestPose", { "RestPose" } } };
    plan.names = { { 0x0409, "Clapper", "Claps" } };
    const std::vector<uint8_t> bytes = WriteAcs(plan);
    // The first character of the user's folder: the one a story without settings reads with.
    std::filesystem::create_directories(m_dir.file("characters"));
    m_dir.write("characters/clapper.acs", std::string(bytes.begin(), bytes.end()));
    m_dir.write("clap.vpz", "&&Clap\r\n");
    ASSERT_EQ(render(m_dir.file("clap.vpz"), m_dir.file("out.wav")), 0) << m_err.str();
    EXPECT_EQ(m_err.str(), "");
    const Rendered r = decode(m_dir.file("out.wav"));

    double onset = -1;
    for (double t = 0; t + 5 <= r.ms(); t += 1)
        if (r.rms(t, t + 5) > 1000) {
            onset = t;
            break;
        }
    ASSERT_GE(onset, 0) << "the frame sound is missing from " << r.ms() << " ms";
    EXPECT_NEAR(onset, 400, 10) << "the sound starts with its frame";
    EXPECT_TRUE(r.silent(0, onset - 1)) << "nothing before the frame";
    EXPECT_GT(r.purity(880, onset + 20, onset + 180), 0.9);
    EXPECT_GT(r.rms(onset + 20, onset + 180), 3000);
    EXPECT_LT(r.rms(onset + 220, r.ms()), 50) << "the sound is played once";
    EXPECT_NEAR(r.ms(), 1000, 40) << "the reading lasts as long as the animation";
}

} // namespace
