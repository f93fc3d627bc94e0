/*
 * Checks ParseTaggedSpeech, which turns text with backslash tags into display text plus spoken
 * segments, each carrying its own settings, and separately checks Sha1 and VoiceModeUuid. The
 * parameterised cases compare both sides of each parse. The plain tests follow the settings from
 * segment to segment. The mapping test checks that spoken positions point back into the shown
 * text.
 */
#include "casename.h"
#include "speech/nameuuid.h"
#include "speech/speechtags.h"

#include <gtest/gtest.h>

namespace storvane {
namespace {

// Joins all segments into one string and writes a pause segment as its length between bars, so one
// expected string covers both spoken text and pauses.
std::string Spoken(const TaggedSpeech &t)
{
    std::string s;
    for (const auto &seg : t.segments)
        s += seg.pause ? "|" + std::to_string(seg.pauseMs) + "|" : seg.spoken;
    return s;
}

struct TagCase
{
    const char *text;
    const char *display;
    const char *spoken;
};

class SpeechTagsTest : public testing::TestWithParam<TagCase>
{
};

TEST_P(SpeechTagsTest, TagsAreRemovedFromWhatIsShownAndSpoken)
{
    const TagCase &c = GetParam();
    const TaggedSpeech t = ParseTaggedSpeech(c.text, 100, 150);
    EXPECT_EQ(t.displayText, c.display);
    EXPECT_EQ(Spoken(t), c.spoken);
}

// By these rows, a map tag shows its second string and speaks its first. Unknown tags and
// one-string maps vanish, each lone backslash is dropped, and an unclosed tag discards the rest of
// the text.
INSTANTIATE_TEST_SUITE_P(Cases, SpeechTagsTest,
    testing::Values(TagCase { "\\pit=120\\\\spd=150\\\\vol=65535\\Hello there.", "Hello there.",
                        "Hello there." },
        TagCase { "Say \\map=\"Vehlo\"=\"Vello\"\\ now", "Say Vello now", "Say Vehlo now" },
        TagCase { "Wait\\pau=500\\ then", "Wait then", "Wait|500| then" },
        TagCase { "a \\foo=\"bar\"\\b \\Mrk=3\\c \\ctx=\"e-mail\"\\d", "a b c d", "a b c d" },
        TagCase { "back\\ slash \\", "back slash ", "back slash " },
        TagCase { "open \\pit=100 never closed", "open ", "open " },
        TagCase { "\\map=\"only one\"\\x", "x", "x" }),
    [](const auto &info) { return testnames::CaseName(info.index, info.param.text); });

TEST(SpeechTags, SettingsFollowTheTagsInOrder)
{
    // Tag names match regardless of case (CHR, Spd), and each tag changes only its own setting, so
    // segment 2 still has pitch 120 from the first tag.
    const TaggedSpeech t = ParseTaggedSpeech(
        "\\pit=120\\one \\CHR=\"whisper\"\\two \\Spd=60\\\\vol=100\\three \\rst\\four", 90, 170);
    ASSERT_EQ(t.segments.size(), 4u);
    EXPECT_EQ(t.segments[0].settings.pitchHz, 120);
    EXPECT_EQ(t.segments[0].settings.style, SpeechStyle::Normal);
    EXPECT_EQ(t.segments[1].settings.style, SpeechStyle::Whisper);
    EXPECT_EQ(t.segments[2].settings.speedWpm, 60);
    EXPECT_EQ(t.segments[2].settings.volume, 100);
    EXPECT_EQ(t.segments[2].settings.pitchHz, 120);
    // \rst\ goes back to the voice's own settings.
    EXPECT_EQ(t.segments[3].settings.pitchHz, 90);
    EXPECT_EQ(t.segments[3].settings.speedWpm, 170);
    EXPECT_EQ(t.segments[3].settings.style, SpeechStyle::Normal);
    EXPECT_EQ(t.segments[3].settings.volume, 65535);
}

TEST(SpeechTags, EmphasisCoversOnlyTheNextWord)
{
    const TaggedSpeech t = ParseTaggedSpeech("I \\emp\\really mean it", 100, 150);
    ASSERT_EQ(t.segments.size(), 3u);
    EXPECT_FALSE(t.segments[0].settings.emphasis);
    EXPECT_TRUE(t.segments[1].settings.emphasis);
    EXPECT_EQ(t.segments[1].spoken, "really");
    EXPECT_FALSE(t.segments[2].settings.emphasis);
}

TEST(SpeechTags, SongLineGivesEachSyllableItsPitch)
{
    const TaggedSpeech t
        = ParseTaggedSpeech("\\chr=\"monotone\"\\\\spd=80\\ \\pit=131\\la \\pit=196\\li", 100, 150);
    ASSERT_EQ(t.segments.size(), 2u);
    EXPECT_EQ(t.segments[0].settings.pitchHz, 131);
    EXPECT_EQ(t.segments[0].settings.style, SpeechStyle::Monotone);
    EXPECT_EQ(t.segments[1].settings.pitchHz, 196);
    // The space left between the speed tag and the first pitch tag stays in the display text, yet
    // only two segments come out, one per syllable.
    EXPECT_EQ(t.displayText, " la li");
}

TEST(SpeechTags, MappedTextPointsAtTheShownWord)
{
    const TaggedSpeech t = ParseTaggedSpeech("ok \\map=\"ha ha\"=\"lol\"\\", 100, 150);
    ASSERT_EQ(t.segments.size(), 1u);
    const auto &seg = t.segments[0];
    ASSERT_EQ(seg.spoken, "ok ha ha");
    // displayBegin and displayEnd are indexed by spoken position. Spoken index 3 starts "ha ha"
    // and maps to display index 3, where "lol" starts in "ok lol". Spoken index 7, the last "a",
    // ends at display 6, the end of "lol".
    EXPECT_EQ(seg.displayBegin[3], 3);
    EXPECT_EQ(seg.displayEnd[7], 6);
}

TEST(NameUuid, Sha1AndVersion5FollowTheStandard)
{
    std::string hex;
    // Writes each digest byte as two lowercase hex digits and compares the result with the known
    // digest of "abc".
    for (unsigned char c : Sha1("abc"))
        hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    EXPECT_EQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string id = VoiceModeUuid("espeak-ng/gmw/en");
    EXPECT_EQ(id, VoiceModeUuid("espeak-ng/gmw/en"));
    EXPECT_NE(id, VoiceModeUuid("espeak-ng/gmw/en+f2"));
    // A version-5 name UUID in 8-4-4-4-12 form is 36 characters long. Index 14 holds the version
    // digit and index 19 the variant digit, which must be 8, 9, A or B in uppercase as this check
    // is written.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '5');
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos);
}

} // namespace
} // namespace storvane
