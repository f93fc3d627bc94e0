/*
 * Tests AcsReader on character files built in memory by WriteAcs, mostly from FullCharacterPlan:
 * the settings, names, images, frames, states and sounds it reads back, and the errors it raises
 * for truncated and damaged files. readPlan and readError wrap a read under the fixed path kPath.
 * Damage cases alter either the plan before writing or the written bytes, whose offsets come from
 * WriteAcs's layout: the image list's locator at byte 20 and twelve bytes per image list entry.
 */
#include "acs/acswriter.h"

#include "seams/agentcontrol.h"
#include "stagemodel/acsreader.h"
#include "stagemodel/acssound.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Only a name: nothing is read from disk, but it appears in every error message, and its stem
// "wizard" becomes the character's name when the file has none.
const std::string kPath = "/chars/wizard.acs";

CharacterModel readPlan(const AcsCharacterPlan &plan, uint16_t language = kAcsEnglish,
    AcsReader::Images images = AcsReader::Images::Lazily)
{
    auto data = std::make_shared<std::vector<uint8_t>>(WriteAcs(plan));
    return AcsReader(language, images).read(data, kPath);
}

std::string readError(
    const std::vector<uint8_t> &bytes, AcsReader::Images images = AcsReader::Images::Lazily)
{
    try {
        AcsReader(kAcsEnglish, images).read(std::make_shared<std::vector<uint8_t>>(bytes), kPath);
    } catch (const AgentError &e) {
        return e.what();
    }
    return {};
}

/** What a written image should look like: palette colours, transparent index cleared. */
std::vector<uint32_t> expectedPixels(const AcsCharacterPlan &plan, const AcsImagePlan &image)
{
    std::vector<uint32_t> out;
    // The transparent index becomes 0, all four channels clear; any other index becomes its
    // palette colour with alpha 0xFF, so index 1 gives 0xFFFF0000.
    for (uint8_t index : image.indices)
        out.push_back(index == plan.transparent ? 0u : 0xFF000000u | plan.palette[index]);
    return out;
}

class AcsReaderFull : public ::testing::Test
{
protected:
    AcsCharacterPlan plan = FullCharacterPlan();
    CharacterModel model = readPlan(plan);
};

} // namespace

TEST_F(AcsReaderFull, CharacterSettings_ComeFromTheFile)
{
    EXPECT_EQ(model.name, "Wizard");
    EXPECT_EQ(model.description, "A wizard");
    EXPECT_EQ(model.width, 40);
    EXPECT_EQ(model.height, 30);
    EXPECT_EQ(model.voiceSpeedWpm, 170);
    EXPECT_EQ(model.voicePitchHz, 130);
    EXPECT_EQ(model.voiceModeId, "");
    EXPECT_EQ(model.voiceLanguage, "en-us");
    EXPECT_EQ(model.voiceGender, VoiceGender::Female);
    ASSERT_TRUE(model.balloon);
    // WriteAcs stores balloon colours red first, yet they come back as 0xRRGGBB, the same form the
    // plan gave.
    EXPECT_EQ(model.balloon->text, 0x102030u);
    EXPECT_EQ(model.balloon->fill, 0xFFFFE1u);
    EXPECT_EQ(model.balloon->border, 0x405060u);
    EXPECT_EQ(model.balloon->fontFamily, "DejaVu Sans");
    // The plan's font height is -13 and its weight 700; the reader yields 13 pixels and bold.
    EXPECT_EQ(model.balloon->fontPixels, 13);
    EXPECT_TRUE(model.balloon->bold);
    EXPECT_TRUE(model.balloon->italic);
    EXPECT_EQ(model.balloon->lines, 3);
    EXPECT_EQ(model.balloon->charsPerLine, 28);
}

TEST(AcsReader, Name_IsTheUsersLanguageThenEnglishThenTheFirstThenTheFileName)
{
    AcsCharacterPlan plan = FullCharacterPlan();
    // Language IDs 0x0407 German, 0x0809 British English and 0x040C French, so English is present
    // only under a non-US ID.
    plan.names = { { 0x0407, "Zauberer", "Ein Zauberer" }, { 0x0809, "Wizard", "A wizard" },
        { 0x040C, "Magicien", "Un magicien" } };
    struct Row
    {
        const char *locale;
        const char *name;
    };
    // An Austrian German locale finds the German name and a bare "fr" the French one; Japanese and
    // an empty locale, with no match, fall back to the English entry.
    for (const Row row : { Row { "de_AT.UTF-8", "Zauberer" }, Row { "fr", "Magicien" },
             Row { "ja_JP", "Wizard" }, Row { "", "Wizard" } })
        EXPECT_EQ(readPlan(plan, AcsReader::languageFromCode(row.locale)).name, row.name)
            << row.locale;
    plan.names = { { 0x0410, "Mago", "" } };
    // Language 0x07 has no entry in a list holding only Italian (0x0410), so the first entry is
    // used.
    EXPECT_EQ(readPlan(plan, 0x07).name, "Mago");
    plan.names.clear();
    EXPECT_EQ(readPlan(plan).name, "wizard");
}

TEST_F(AcsReaderFull, Images_DecodeToPaletteColoursTopRowFirst_WithTransparency)
{
    ASSERT_EQ(model.images.size(), plan.images.size());
    for (auto images : { AcsReader::Images::Lazily, AcsReader::Images::Now }) {
        const CharacterModel read = readPlan(plan, kAcsEnglish, images);
        for (size_t i = 0; i < plan.images.size(); ++i) {
            const CharacterImage &image = read.images[i];
            EXPECT_EQ(image.kind, CharacterImage::Kind::Argb32);
            EXPECT_EQ(image.width, plan.images[i].width);
            EXPECT_EQ(image.height, plan.images[i].height);
            std::vector<uint32_t> pixels = image.pixels;
            // In the lazy mode pixels stay empty until decodePixels is called; Now mode has
            // already filled them.
            if (images == AcsReader::Images::Lazily) {
                EXPECT_TRUE(pixels.empty()) << "decoded before it was needed";
                ASSERT_TRUE(image.decodePixels);
                ASSERT_TRUE(image.decodePixels(pixels)) << i;
            }
            EXPECT_EQ(pixels, expectedPixels(plan, plan.images[i])) << "image " << i;
        }
    }
}

TEST_F(AcsReaderFull, Frames_KeepLayersBranchesExitsAndAllSevenMouths)
{
    ASSERT_EQ(model.animations.size(), 4u);
    const CharacterAnimation &wave = model.animations[size_t(model.findAnimation("wave"))];
    ASSERT_EQ(wave.frames.size(), 3u);
    // The file lists the top image first; the model draws bottom to top.
    const AnimationFrame &f0 = wave.frames[0];
    ASSERT_EQ(f0.layers.size(), 2u);
    EXPECT_EQ(f0.layers[0].image, 0);
    EXPECT_EQ(f0.layers[1].image, 1);
    EXPECT_EQ(f0.layers[1].x, 5);
    EXPECT_EQ(f0.layers[1].y, 2);
    // The plan gives 15 hundredths of a second, read as 150 ms.
    EXPECT_EQ(f0.durationMs, 150);
    EXPECT_EQ(f0.sound, 0);
    // A plan exit of -1 stays -1, while -2 on the last frame becomes 3, the frame count.
    EXPECT_EQ(f0.exitBranch, -1);
    ASSERT_EQ(f0.branches.size(), 2u);
    EXPECT_EQ(f0.branches[0].frame, 2);
    EXPECT_EQ(f0.branches[0].percent, 40);
    EXPECT_EQ(f0.branches[1].frame, 0);
    EXPECT_EQ(f0.branches[1].percent, 30);
    EXPECT_FALSE(f0.canTalk());
    EXPECT_EQ(wave.frames[1].exitBranch, 2);
    EXPECT_EQ(wave.frames[1].durationMs, 0);
    // 0xFFFF in the file's sound field reads as -1, no sound.
    EXPECT_EQ(wave.frames[1].sound, -1);
    EXPECT_EQ(wave.frames[2].exitBranch, 3) << "-2 ends the animation";
    EXPECT_EQ(wave.frames[2].layers[0].x, -2);
    EXPECT_EQ(wave.frames[2].sound, 1);
    // The plan writes the return name as "WAVERETURN"; it comes back with the spelling of the
    // existing animation.
    EXPECT_EQ(wave.returnAnimation, "WaveReturn");

    const CharacterAnimation &speak = model.animations[size_t(model.findAnimation("Speak"))];
    const AnimationFrame &talking = speak.frames[0];
    ASSERT_TRUE(talking.canTalk());
    for (int t = 0; t < kMouthShapeCount; ++t) {
        ASSERT_TRUE(talking.mouths[size_t(t)]) << t;
        const FrameLayer &mouth = *talking.mouths[size_t(t)];
        EXPECT_EQ(mouth.image, 3 + t);
        EXPECT_EQ(mouth.x, 6 + t);
        EXPECT_EQ(mouth.y, 4);
        // Each of the seven shapes keeps the plan's image, position and replace-top flag; shapes
        // 0, 3 and 6 also carry a region in the file, which must not disturb them.
        EXPECT_EQ(mouth.replacesTop, t == 0 || t == 5) << t;
    }
    // No transition: asked to end, it stops at once.
    for (const auto &frame : speak.frames)
        EXPECT_EQ(frame.exitBranch, 2);
    EXPECT_EQ(speak.returnAnimation, "");
}

TEST_F(AcsReaderFull, States_UseTheEnginesNames_AndOnlyAnimationsThatExist)
{
    using V = std::vector<std::string>;
    // The plan spells these states "SHOWING" and "speaking" and lists "WAVE"; the model uses the
    // engine's spelling of each state and the animation's own name.
    EXPECT_EQ(model.states.at("Showing"), V { "Wave" });
    // "Missing", listed for speaking in the plan, names no animation and is dropped.
    EXPECT_EQ(model.states.at("Speaking"), V { "Speak" });
    EXPECT_EQ(model.states.at("IdlingLevel1"), (V { "Wave", "RestPose" }));
    EXPECT_EQ(model.states.at("Hearing"), V { "RestPose" });
    // The plan has no RestPose state, yet the model has one holding the RestPose animation.
    EXPECT_EQ(model.states.at("RestPose"), V { "RestPose" });
}

TEST_F(AcsReaderFull, Sounds_PcmAndMsAdpcmDecodeWhenFirstPlayed)
{
    ASSERT_EQ(model.sounds.size(), 2u);
    for (const auto &sound : model.sounds) {
        EXPECT_TRUE(sound.path.empty());
        EXPECT_FALSE(sound.clip);
        ASSERT_TRUE(sound.decodeClip);
    }
    const auto pcm = model.sounds[0].decodeClip();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->sampleRate, 8000);
    EXPECT_EQ(pcm->channels, 1);
    ASSERT_EQ(pcm->samples.size(), 400u);
    EXPECT_EQ(pcm->samples[0], -10000);
    // The plan's ramp is i * 50 - 10000, so sample 399 is 9950.
    EXPECT_EQ(pcm->samples[399], 399 * 50 - 10000);

    const auto adpcm = model.sounds[1].decodeClip();
    ASSERT_TRUE(adpcm);
    EXPECT_EQ(adpcm->sampleRate, 11025);
    ASSERT_GE(adpcm->samples.size(), 2000u);
    double error = 0;
    // MS-ADPCM is lossy, so the first 2000 samples are compared to the sine within 1500 against an
    // amplitude of 8000.
    for (int i = 0; i < 2000; ++i)
        error = std::max(error, std::abs(adpcm->samples[size_t(i)] - 8000 * std::sin(i * 0.05)));
    EXPECT_LT(error, 1500) << "MS-ADPCM should follow the tone closely";

    std::string why;
    // A RIFF tag followed by too few bytes must be refused with a reason.
    const std::vector<uint8_t> junk = { 'R', 'I', 'F', 'F', 1, 2, 3 };
    EXPECT_FALSE(DecodeWavBytes(junk.data(), junk.size(), why));
    EXPECT_FALSE(why.empty());
}

TEST(AcsReader, EveryCutShortFile_RaisesAReadableError)
{
    const std::vector<uint8_t> whole = WriteAcs(FullCharacterPlan());
    // Every prefix, from empty to one byte short, must fail with the standard message rather than
    // read past the end.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        const std::string error = readError(cut);
        ASSERT_FALSE(error.empty()) << "length " << length;
        ASSERT_NE(error.find("The character file " + kPath + " cannot be used"), std::string::npos)
            << error;
    }
}

namespace {

struct Damage
{
    const char *name;
    std::function<void(AcsCharacterPlan &)> plan;
    std::function<void(std::vector<uint8_t> &)> bytes;
    const char *message;
};

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t get32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16
        | uint32_t(b[at + 3]) << 24;
}

} // namespace

TEST(AcsReader, DamagedFiles_RaiseAnErrorSayingWhatIsWrong)
{
    // Offset 20 holds the image list's locator and offset 16 the length half of the animation
    // list's locator; offset 0 is the signature.
    const Damage cases[] = {
        { "signature", nullptr, [](auto &b) { b[0] ^= 1; }, "not an Agent 2.0 character file" },
        { "locator past the end", nullptr, [](auto &b) { put32(b, 20, uint32_t(b.size()) - 4); },
            "the image list lies outside" },
        { "huge locator size", nullptr, [](auto &b) { put32(b, 16, 0xFFFFFFF0u); },
            "the animation list lies outside" },
        { "huge image count", nullptr, [](auto &b) { put32(b, get32(b, 20), 0x000FFFFF); },
            "the image list is cut short (it claims 1048575 images)" },
        { "absurd image count", nullptr, [](auto &b) { put32(b, get32(b, 20), 0xFFFFFFFF); },
            "the image list has too many images" },
        { "frame names a missing image",
            [](auto &s) { s.animations[0].frames[0].images[0].image = 99; }, nullptr,
            "animation \"RestPose\" names image 99, which does not exist" },
        { "mouth names a missing image",
            [](auto &s) { s.animations[3].frames[0].overlays[2].image = 1000; }, nullptr,
            "names image 1000" },
        { "frame names a missing sound", [](auto &s) { s.animations[0].frames[0].sound = 7; },
            nullptr, "names sound 7, which does not exist" },
        { "character too large", [](auto &s) { s.width = 60000; }, nullptr, "out of range" },
        { "raw image short of pixels", nullptr,
            [](auto &b) {
                // The first image's data size, just after its five header bytes.
                const size_t list = get32(b, 20);
                // The image list begins with a four-byte count, so its first entry's locator,
                // whose first word is the image's offset, sits at list + 4.
                const size_t image = get32(b, list + 4);
                // The data size sits six bytes into the image block, after a zero byte, the 16-bit
                // width and height and the packed flag; 4 is far below the 200 bytes that the
                // padded 18 × 10 body needs.
                put32(b, image + 6, 4);
            },
            "image 0 holds fewer pixels" },
    };
    for (const Damage &d : cases) {
        AcsCharacterPlan plan = FullCharacterPlan();
        // A plan change goes through WriteAcs, so the file is otherwise well formed; a byte change
        // damages the finished file.
        if (d.plan)
            d.plan(plan);
        std::vector<uint8_t> bytes = WriteAcs(plan);
        if (d.bytes)
            d.bytes(bytes);
        const std::string error = readError(bytes);
        EXPECT_NE(error.find(d.message), std::string::npos) << d.name << ": " << error;
        EXPECT_NE(error.find(kPath), std::string::npos) << d.name;
    }
}

TEST(AcsReader, DamagedCompressedImage_IsAnErrorWhenDecodedNow_AndDrawsNothingLater)
{
    AcsCharacterPlan plan = FullCharacterPlan();
    std::vector<uint8_t> bytes = WriteAcs(plan);
    // Image 2 is packed with copies: make it claim a larger picture than the stream holds,
    // by widening it in its header. The stream then ends early.
    const size_t list = get32(bytes, 20);
    // Each image list entry is an eight-byte locator and a four-byte word, so entry 2 starts at
    // list + 4 + 24.
    const size_t image = get32(bytes, list + 4 + 2 * 12);
    // Byte 1 is the low byte of the width: 37 becomes 60, so the decoder expects more pixels than
    // the packed stream holds.
    bytes[image + 1] = 60;
    const std::string error = readError(bytes, AcsReader::Images::Now);
    EXPECT_NE(error.find("image 2: the compressed data"), std::string::npos) << error;

    // Read without decoding images up front, the file loads, and the damage surfaces only when
    // image 2 is decoded.
    const CharacterModel lazy
        = AcsReader().read(std::make_shared<std::vector<uint8_t>>(bytes), kPath);
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(lazy.images[2].decodePixels(pixels));
    EXPECT_TRUE(lazy.images[1].decodePixels(pixels)) << "other images still draw";
}
