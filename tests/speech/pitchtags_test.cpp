// A pitch tag in Hz is heard at that pitch, in every kind of voice, from the
// lowest to the highest pitch a script may ask for.
#include "speech/pitchestimator.h"
#include "speech/speechvoices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace storvane {
namespace {

// One case of the suite: a voice picked by its exact display name, and the pitch in Hz its text
// tag asks for.
struct PitchRow
{
    const char *voice; // the voice's readable name
    int hz;
};

// Builds the case name from the voice's letters and digits only, because gtest allows no spaces or
// punctuation in case names; {"English (America)", 50} becomes "EnglishAmerica_50Hz".
std::string RowName(const testing::TestParamInfo<PitchRow> &info)
{
    std::string name;
    for (const char *c = info.param.voice; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name + "_" + std::to_string(info.param.hz) + "Hz";
}

class PitchTagTest : public testing::TestWithParam<PitchRow>
{
protected:
    // A single SpeechVoices serves every row of both instantiations; it is built before the
    // suite's first test and released after its last.
    static void SetUpTestSuite() { s_speech = std::make_unique<SpeechVoices>(); }
    static void TearDownTestSuite() { s_speech.reset(); }

    // Matches names exactly and returns the first hit's modeId; the test reads an empty result as
    // a voice that is not installed.
    static std::string ModeOf(ISpeechSynth &synth, const std::string &name)
    {
        for (const VoiceInfo &v : synth.voices())
            if (v.name == name)
                return v.modeId;
        return {};
    }

    static std::unique_ptr<SpeechVoices> s_speech;
};

std::unique_ptr<SpeechVoices> PitchTagTest::s_speech;

TEST_P(PitchTagTest, MedianPitchIsWithinASemitoneOfTheTag)
{
    const PitchRow row = GetParam();
    const std::string mode = ModeOf(*s_speech, row.voice);
    ASSERT_FALSE(mode.empty()) << row.voice << " is not installed";
    // The C++ escapes give a text of the form \pit=200\Reading novels all evening., with the tag
    // first and the sentence after it.
    const std::string text = "\\pit=" + std::to_string(row.hz) + "\\Reading novels all evening.";
    const SpeechAudio a = s_speech->render(text, mode, 100, 160);
    // The arguments 40 and 600 lie below and above every pitch the rows ask for, which runs from
    // 50 to 400.
    const PitchEstimate p = EstimatePitch(a.samples, a.sampleRate, 40, 600);
    ASSERT_GT(p.hz, 0);
    // Turns the ratio of heard to asked pitch into semitones; the check allows less than one
    // either way, a factor of about 1.059 above or below the tag.
    const double semitones = 12 * std::log2(p.hz / row.hz);
    EXPECT_LT(std::abs(semitones), 1.0)
        << row.voice << ": " << row.hz << " Hz came out at " << p.hz;
    // However far the pitch moves, the speech keeps its length.
    const SpeechAudio plain = s_speech->render("Reading novels all evening.", mode, 100, 160);
    // The tagged and untagged renderings of the same sentence may differ in sample count by at
    // most 10 percent.
    EXPECT_NEAR(double(a.samples.size()) / double(plain.samples.size()), 1.0, 0.1);
}

// If a voice is missing on the machine, its rows fail at the installed check instead of being
// skipped.
INSTANTIATE_TEST_SUITE_P(EspeakVoices, PitchTagTest,
    testing::Values(PitchRow { "English (America)", 50 }, PitchRow { "English (America)", 100 },
        PitchRow { "English (America)", 200 }, PitchRow { "English (America)", 230 },
        PitchRow { "English (America)", 300 }, PitchRow { "English (America)", 400 },
        PitchRow { "English (Great Britain) — female 2", 60 },
        PitchRow { "English (Great Britain) — female 2", 150 },
        PitchRow { "English (Great Britain) — female 2", 250 },
        PitchRow { "English (Great Britain) — female 2", 400 },
        PitchRow { "English (America) — male 3", 120 },
        PitchRow { "English (America) — male 3", 350 }),
    RowName);

INSTANTIATE_TEST_SUITE_P(FliteVoices, PitchTagTest,
    testing::Values(PitchRow { "Flite Kal (American, male)", 50 },
        PitchRow { "Flite Kal (American, male)", 230 },
        PitchRow { "Flite Alan (Scottish, male)", 100 },
        PitchRow { "Flite Alan (Scottish, male)", 400 },
        PitchRow { "Flite Sally (American, female)", 60 },
        PitchRow { "Flite Sally (American, female)", 250 }),
    RowName);

} // namespace
} // namespace storvane
