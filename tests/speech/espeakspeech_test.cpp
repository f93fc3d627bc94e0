/*
 * Exercises the espeak-ng engine end to end through one instance shared by the whole suite. Say
 * renders tagged text with an empty voice id and fixed numeric settings, and the helpers measure
 * the result: Rms gives level, LongestSilenceMs finds gaps, and EstimatePitch gives frequency and
 * how much of the audio is voiced. Each tag test renders the same sentence with different tag
 * values and compares these measurements, while other tests check the voice list, the error cases
 * and the word and mouth marks.
 */
#include "speech/espeakspeech.h"
#include "speech/pitchestimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

namespace storvane {
namespace {

class EspeakSpeechTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_speech = new EspeakSpeech; }
    static void TearDownTestSuite()
    {
        delete s_speech;
        s_speech = nullptr;
    }

    static SpeechAudio Say(const std::string &text) { return s_speech->render(text, "", 110, 160); }

    // Takes the root mean square over samples [from, to), with to clamped to the sample count; an
    // empty range gives 0. For example, samples {3, 4} give sqrt((9 + 16) / 2) ≈ 3.54.
    static double Rms(const std::vector<int16_t> &s, size_t from = 0, size_t to = SIZE_MAX)
    {
        to = std::min(to, s.size());
        double e = 0;
        for (size_t i = from; i < to; ++i)
            e += double(s[i]) * s[i];
        return to > from ? std::sqrt(e / double(to - from)) : 0;
    }

    /** Longest run of near-silence, in milliseconds. */
    static int LongestSilenceMs(const SpeechAudio &a)
    {
        size_t run = 0, best = 0;
        for (int16_t x : a.samples) {
            // A sample counts as near-silent when its magnitude is under 100. Any louder sample
            // restarts the run.
            run = std::abs(int(x)) < 100 ? run + 1 : 0;
            best = std::max(best, run);
        }
        // Converts run length to milliseconds with integer division: at 22050 Hz, 15435 samples
        // give 15435 × 1000 / 22050 = 700.
        return int(best * 1000 / size_t(a.sampleRate));
    }

    static EspeakSpeech *s_speech;
};

EspeakSpeech *EspeakSpeechTest::s_speech = nullptr;

TEST_F(EspeakSpeechTest, VoiceListHasStableUniqueGuidsAndReadableNames)
{
    const auto voices = s_speech->voices();
    ASSERT_GT(voices.size(), 10u);
    EXPECT_EQ(s_speech->countEngines(), int(voices.size()));
    // Requires upper-case UUIDs with version digit 5 and variant 8, 9, A or B. Names may not
    // contain underscores.
    const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> ids;
    for (const auto &v : voices) {
        EXPECT_TRUE(std::regex_match(v.modeId, guid)) << v.modeId;
        EXPECT_TRUE(ids.insert(v.modeId).second) << "duplicate " << v.name;
        EXPECT_EQ(v.name.find('_'), std::string::npos) << v.name;
    }
    EXPECT_NE(s_speech->modeName(1).find("English"), std::string::npos);
    // Voice numbers start at 1, as modeName(0) and countEngines() + 1 raise below. hasVoice takes
    // the id wrapped in braces.
    EXPECT_TRUE(s_speech->hasVoice("{" + s_speech->modeID(2) + "}"));

    // A separate listing must give the same ids in the same order, which is what makes them
    // stable.
    const auto again = ListVoices();
    ASSERT_EQ(again.size(), voices.size());
    for (size_t i = 0; i < voices.size(); ++i)
        EXPECT_EQ(again[i].modeId, voices[i].modeId);
    // No MBROLA voices: they need data that this machine may not have.
    for (const auto &v : voices)
        EXPECT_EQ(v.name.find("MBROLA"), std::string::npos);
}

TEST_F(EspeakSpeechTest, SpeechCanStartAgainAfterEveryUserIsGone)
{
    // Each round builds and destroys its own engine alongside the shared one, and every round must
    // still produce audio.
    for (int round = 0; round < 3; ++round) {
        EspeakSpeech speech;
        EXPECT_FALSE(speech.render("again", "", 110, 160).samples.empty());
    }
}

TEST_F(EspeakSpeechTest, UnknownVoiceAndIndexRaise)
{
    EXPECT_THROW(
        s_speech->render("hi", "00000000-0000-5000-8000-000000000000", 100, 150), SpeechError);
    EXPECT_THROW(s_speech->modeName(0), VoiceError);
    EXPECT_THROW(s_speech->modeID(s_speech->countEngines() + 1), VoiceError);
    EXPECT_FALSE(s_speech->hasVoice("{00000000-0000-5000-8000-000000000000}"));
}

TEST_F(EspeakSpeechTest, WordMarksPointIntoTheShownText)
{
    const SpeechAudio a
        = Say("\\pit=120\\\\spd=160\\Say \\map=\"Vehlo\"=\"Vello\"\\ \\xyz\\today.");
    EXPECT_EQ(a.displayText, "Say Vello today.");
    std::vector<std::string> words;
    int64_t last = -1;
    for (const auto &w : a.words) {
        words.push_back(a.displayText.substr(size_t(w.textOffset), size_t(w.textLength)));
        EXPECT_GT(w.sample, last);
        last = w.sample;
    }
    EXPECT_EQ(words, (std::vector<std::string> { "Say", "Vello", "today" }));
    ASSERT_FALSE(a.mouth.empty());
    EXPECT_EQ(a.mouth.back().shape, MouthShape::Closed);
    std::set<MouthShape> shapes;
    for (const auto &m : a.mouth)
        shapes.insert(m.shape);
    EXPECT_GE(shapes.size(), 4u);
}

TEST_F(EspeakSpeechTest, PauseTagInsertsThatMuchSilence)
{
    EXPECT_LT(LongestSilenceMs(Say("One two three four.")), 300);
    // Allows 10 ms under the requested 700 for rounding, while speech without the tag never has a
    // gap of 300 ms.
    EXPECT_GE(LongestSilenceMs(Say("One two \\pau=700\\ three four.")), 690);
}

TEST_F(EspeakSpeechTest, HigherPitchTagSoundsHigher)
{
    // 180 / 90 asks for a ratio of 2; the test accepts anything between 1.6 and 2.5.
    const double low = EstimatePitch(Say("\\pit=90\\Hello, how are you today?").samples, 22050).hz;
    const double high
        = EstimatePitch(Say("\\pit=180\\Hello, how are you today?").samples, 22050).hz;
    ASSERT_GT(low, 0);
    EXPECT_GT(high / low, 1.6);
    EXPECT_LT(high / low, 2.5);
}

TEST_F(EspeakSpeechTest, VolumeTagScalesTheLevel)
{
    const double full = Rms(Say("\\vol=65535\\Hello there.").samples);
    // 32768 / 65535 is about 0.5, so the level must halve within ±0.02, and volume 0 must give
    // exact digital silence.
    const double half = Rms(Say("\\vol=32768\\Hello there.").samples);
    const double none = Rms(Say("\\vol=0\\Hello there.").samples);
    EXPECT_NEAR(half / full, 0.5, 0.02);
    EXPECT_EQ(none, 0);
}

TEST_F(EspeakSpeechTest, WhisperIsUnvoiced)
{
    const PitchEstimate normal = EstimatePitch(Say("Mama, where are we all now?").samples, 22050);
    const PitchEstimate whisper
        = EstimatePitch(Say("\\chr=\"Whisper\"\\Mama, where are we all now?").samples, 22050);
    EXPECT_GT(normal.voicedFraction, 0.4) << normal.voicedFraction;
    EXPECT_LT(whisper.voicedFraction, 0.1) << whisper.voicedFraction;
}

TEST_F(EspeakSpeechTest, SlowSpeedIsStretchedBelowTheEngineMinimum)
{
    const size_t at100 = Say("\\spd=100\\This is a test of speed.").samples.size();
    // Halving the speed from 100 to 50 should about double the length, between 1.7 and 2.3 times.
    const size_t at50 = Say("\\spd=50\\This is a test of speed.").samples.size();
    EXPECT_NEAR(double(at50) / double(at100), 2.0, 0.3);
}

TEST_F(EspeakSpeechTest, SongNotesAreSungAtTheirFrequencies)
{
    // There are 32 notes, each sung as one "dah" word, at two speeds. Each note's audio runs from
    // its word mark to the next one and is estimated within 55–450 Hz. The error 12·log2(hz /
    // note) must stay under 0.1 semitone; for example, 131 Hz sung at 131.76 gives about 0.1.
    const int notes[] = { 65, 69, 73, 78, 82, 87, 92, 98, 104, 110, 117, 123, 131, 139, 147, 156,
        165, 175, 185, 196, 208, 220, 233, 247, 262, 277, 294, 311, 330, 349, 370, 392 };
    for (int speed : { 50, 110 }) {
        std::string song = "\\chr=\"monotone\"\\\\spd=" + std::to_string(speed) + "\\";
        for (int n : notes)
            song += " \\pit=" + std::to_string(n) + "\\dah";
        const SpeechAudio a = Say(song);
        ASSERT_EQ(a.words.size(), std::size(notes));
        for (size_t i = 0; i < a.words.size(); ++i) {
            const size_t from = size_t(a.words[i].sample);
            const size_t to
                = i + 1 < a.words.size() ? size_t(a.words[i + 1].sample) : a.samples.size();
            const double hz
                = EstimatePitch(a.samples.data() + from, to - from, a.sampleRate, 55, 450).hz;
            const double semitones = 12 * std::log2(hz / notes[i]);
            EXPECT_LT(std::abs(semitones), 0.1)
                << notes[i] << " Hz sung at " << hz << " (speed " << speed << ")";
        }
    }
}

} // namespace
} // namespace storvane
