// The Flite voices as the program uses them: through the list of every
// engine's voices, with espeak-ng speaking what Flite cannot.
#include "speech/pitchestimator.h"
#include "speech/speechvoices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace storvane {
namespace {

class FliteSpeechTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_voices = std::make_unique<SpeechVoices>(); }
    static void TearDownTestSuite() { s_voices.reset(); }

    // Returns the mode id of the voice with this display name. An unlisted name records a failure
    // and returns an empty id, so the test goes on instead of stopping.
    static std::string Mode(const std::string &name)
    {
        for (const VoiceInfo &v : s_voices->voices())
            if (v.name == name)
                return v.modeId;
        ADD_FAILURE() << name << " is not listed";
        return {};
    }

    static std::unique_ptr<SpeechVoices> s_voices;
};

std::unique_ptr<SpeechVoices> FliteSpeechTest::s_voices;

TEST_F(FliteSpeechTest, FliteVoicesFollowEspeakOnesWithTheirOwnStableIds)
{
    const auto all = s_voices->voices();
    ASSERT_EQ(s_voices->countEngines(), int(all.size()));
    EXPECT_EQ(all.front().name, "English (America)"); // voice 1 stays what it was
    std::set<std::string> ids;
    int flite = 0;
    for (const VoiceInfo &v : all) {
        EXPECT_TRUE(ids.insert(v.modeId).second) << "duplicate " << v.name;
        // rfind with position 0 can only match at the start, so this counts names that begin with
        // "Flite ".
        if (v.name.rfind("Flite ", 0) == 0)
            ++flite;
    }
    EXPECT_EQ(flite, 5);
    // The identifier names the voice on every machine: it is made from the voice's name.
    EXPECT_EQ(Mode("Flite Sally (American, female)"), "2514773A-9AB4-568E-862A-B9BC663B67FB");
    EXPECT_TRUE(s_voices->hasVoice("{" + Mode("Flite Alan (Scottish, male)") + "}"));
    EXPECT_EQ(ListAllVoices().size(), all.size());
}

TEST_F(FliteSpeechTest, WordsAndMouthFollowTheSpeech)
{
    // Flite must keep contractions and the digit as whole words. Every word mark must fall inside
    // the rendered samples and come after the previous one.
    const SpeechAudio a
        = s_voices->render("\\spd=160\\Say \\map=\"Vehlo\"=\"Vello\"\\ it's 5 o'clock.",
            Mode("Flite Alan (Scottish, male)"), 120, 160);
    EXPECT_EQ(a.sampleRate, 22050);
    EXPECT_EQ(a.displayText, "Say Vello it's 5 o'clock.");
    std::vector<std::string> words;
    int64_t last = -1;
    for (const SpeechWord &w : a.words) {
        words.push_back(a.displayText.substr(size_t(w.textOffset), size_t(w.textLength)));
        EXPECT_GT(w.sample, last);
        EXPECT_LT(w.sample, int64_t(a.samples.size()));
        last = w.sample;
    }
    EXPECT_EQ(words, (std::vector<std::string> { "Say", "Vello", "it's", "5", "o'clock" }));
    std::set<MouthShape> shapes;
    for (const SpeechMouth &m : a.mouth)
        shapes.insert(m.shape);
    EXPECT_GE(shapes.size(), 4u);
    ASSERT_FALSE(a.mouth.empty());
    EXPECT_EQ(a.mouth.back().shape, MouthShape::Closed);
    // The last word is spoken in the last part of the audio, not at its start.
    EXPECT_GT(a.words.back().sample, int64_t(a.samples.size()) / 2);
}

/** Checks that each piece of streamed speech carries only words and mouths it reaches. */
class PieceCheckingSink : public ISpeechSink
{
public:
    // write returns false once pieces reaches stopAfter, which asks the renderer to stop. SIZE_MAX
    // never stops it.
    size_t stopAfter = SIZE_MAX;
    size_t pieces = 0, largest = 0, words = 0;
    int64_t samples = 0, lastEvent = -1;
    std::vector<std::string> problems;

    void begin(int, const std::string &) override { }
    bool write(const int16_t *, size_t count, const std::vector<SpeechWord> &w,
        const std::vector<SpeechMouth> &mouth) override
    {
        ++pieces;
        largest = std::max(largest, count);
        // samples is advanced before the marks are checked, so a mark within the current piece
        // passes, while one beyond everything delivered so far is recorded as a problem.
        samples += int64_t(count);
        words += w.size();
        for (const SpeechWord &x : w)
            check(x.sample);
        for (const SpeechMouth &x : mouth)
            check(x.sample);
        return pieces < stopAfter;
    }

private:
    void check(int64_t at)
    {
        if (at > samples)
            problems.push_back(std::to_string(at) + " beyond " + std::to_string(samples));
    }
};

TEST_F(FliteSpeechTest, LongSpeechStreamsInSmallPiecesAndCanBeStopped)
{
    std::string story;
    for (int i = 0; i < 6; ++i)
        story += "The river ran on past the mill, and the story went on with it. ";
    const std::string kal = Mode("Flite Kal (American, male)");
    PieceCheckingSink whole;
    s_voices->renderTo(story, kal, 100, 160, whole);
    EXPECT_TRUE(whole.problems.empty()) << whole.problems.front();
    // No piece may exceed 22050 samples, one second at the rate Flite uses here. Each of the six
    // sentences holds 14 words, giving 84.
    EXPECT_LE(whole.largest, 22050u);
    EXPECT_EQ(whole.words, 6 * 14u);

    PieceCheckingSink stopping;
    stopping.stopAfter = 2;
    s_voices->renderTo(story, kal, 100, 160, stopping);
    // The renderer must stop after exactly the two pieces the sink accepted.
    EXPECT_EQ(stopping.pieces, 2u);
}

TEST_F(FliteSpeechTest, SpeedTagsChangeTheLength)
{
    const std::string sally = Mode("Flite Sally (American, female)");
    const size_t at100
        = s_voices->render("\\spd=100\\This is a test of speed.", sally, 170, 160).samples.size();
    const size_t at200
        = s_voices->render("\\spd=200\\This is a test of speed.", sally, 170, 160).samples.size();
    // Doubling the speed tag from 100 to 200 should halve the length, accepting a ratio between
    // 1.7 and 2.3.
    EXPECT_NEAR(double(at100) / double(at200), 2.0, 0.3);
}

// A Flite voice is chosen, yet the whisper and the sung notes must still come out unvoiced and on
// pitch, with each of the four notes within 0.1 semitone.
TEST_F(FliteSpeechTest, WhisperAndSongFallBackToEspeak)
{
    const std::string rms = Mode("Flite Richard (American, male)");
    const SpeechAudio whisper
        = s_voices->render("\\chr=\"Whisper\"\\Mama, where are we all now?", rms, 110, 160);
    EXPECT_LT(EstimatePitch(whisper.samples, whisper.sampleRate).voicedFraction, 0.1);

    const int notes[] = { 98, 147, 196, 262 };
    std::string song = "\\chr=\"monotone\"\\";
    for (int n : notes)
        song += " \\pit=" + std::to_string(n) + "\\dah";
    const SpeechAudio a = s_voices->render(song, rms, 110, 110);
    ASSERT_EQ(a.words.size(), std::size(notes));
    for (size_t i = 0; i < a.words.size(); ++i) {
        const size_t from = size_t(a.words[i].sample);
        const size_t to = i + 1 < a.words.size() ? size_t(a.words[i + 1].sample) : a.samples.size();
        const double hz
            = EstimatePitch(a.samples.data() + from, to - from, a.sampleRate, 55, 450).hz;
        EXPECT_LT(std::abs(12 * std::log2(hz / notes[i])), 0.1) << notes[i] << " sung at " << hz;
    }
}

} // namespace
} // namespace storvane
