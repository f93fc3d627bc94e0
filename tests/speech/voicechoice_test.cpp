// Classic character files name a voice of an engine that is not here; the
// nearest installed voice by language and gender speaks for it.
#include "speech/speechvoices.h"
#include "stagemodel/voicechoice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace storvane {
namespace {

TEST(NearestVoice, CharactersOfDifferentLanguageAndGenderGetDifferentFittingVoices)
{
    SpeechVoices speech;
    const std::vector<VoiceInfo> voices = speech.voices();
    const auto info = [&](const std::string &modeId) {
        for (const VoiceInfo &v : voices)
            if (v.modeId == modeId)
                return v;
        return VoiceInfo {};
    };
    struct Row
    {
        const char *language;
        VoiceGender gender;
    };
    const Row rows[] = { { "en-us", VoiceGender::Female }, { "en-us", VoiceGender::Male },
        { "en-gb", VoiceGender::Female }, { "fr", VoiceGender::Male } };
    std::set<std::string> chosen;
    for (const Row &row : rows) {
        const VoiceInfo v = info(NearestVoice(voices, row.language, row.gender));
        SCOPED_TRACE(std::string(row.language) + " -> " + v.name);
        EXPECT_EQ(v.gender, row.gender);
        // "fr" is any French; "en-us" is that English.
        EXPECT_EQ(v.language.substr(0, std::strlen(row.language)), row.language);
        EXPECT_TRUE(chosen.insert(v.modeId).second) << "two characters share " << v.name;
    }
    // A file that says nothing keeps the first voice, as it always had.
    EXPECT_EQ(NearestVoice(voices, "", VoiceGender::Unknown), voices.front().modeId);
    EXPECT_EQ(NearestVoice({}, "en-us", VoiceGender::Male), "");
}

} // namespace
} // namespace storvane
