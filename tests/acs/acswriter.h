#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace storvane::testing {

/**
 * Builds small classic character files for tests, the benchmark and the
 * fuzzer's seeds. Every field the reader looks at can be set; the layout is
 * a header, then each block in turn, with locators patched in.
 */
struct AcsImagePlan
{
    enum class Packing { Raw, LiteralOnly, BackReferences };
    int width = 0;
    int height = 0;
    /** Palette indices, top row first, width * height of them. */
    std::vector<uint8_t> indices;
    Packing packing = Packing::Raw;
};

struct AcsFrameImagePlan
{
    uint32_t image = 0;
    int16_t x = 0;
    int16_t y = 0;
};

struct AcsOverlayPlan
{
    uint8_t type = 0;
    bool replaceTop = false;
    uint16_t image = 0;
    int16_t x = 0;
    int16_t y = 0;
    /** Written as a region block the reader must step over. */
    bool region = false;
};

struct AcsFramePlan
{
    /** First image on top. */
    std::vector<AcsFrameImagePlan> images;
    uint16_t sound = 0xFFFF;
    uint16_t hundredths = 10;
    int16_t exit = -1;
    std::vector<std::pair<uint16_t, uint16_t>> branches; // frame, percent
    std::vector<AcsOverlayPlan> overlays;
};

struct AcsAnimationPlan
{
    std::string name;
    uint8_t transition = 1;
    std::string returnName;
    std::vector<AcsFramePlan> frames;
};

struct AcsNamePlan
{
    uint16_t language = 0x0409;
    std::string name;
    std::string description;
};

struct AcsCharacterPlan
{
    uint16_t width = 32;
    uint16_t height = 32;
    uint8_t transparent = 0;
    /** 0xRRGGBB colours. */
    std::vector<uint32_t> palette;
    bool voice = false;
    uint32_t voiceSpeed = 0;
    uint16_t voicePitch = 0;
    bool voiceExtra = false;
    uint16_t voiceLanguage = 0x0409; // with voiceExtra
    uint16_t voiceGender = 1; // 1 female, 2 male
    bool balloon = false;
    uint8_t balloonLines = 0;
    uint8_t balloonCharsPerLine = 0;
    uint32_t balloonText = 0, balloonFill = 0, balloonBorder = 0; // 0xRRGGBB
    std::string balloonFont;
    int32_t balloonFontHeight = 0;
    int32_t balloonFontWeight = 400;
    bool balloonItalic = false;
    bool trayIcon = false;
    std::vector<AcsNamePlan> names;
    std::vector<std::pair<std::string, std::vector<std::string>>> states;
    std::vector<AcsImagePlan> images;
    /** Whole WAV files. */
    std::vector<std::vector<uint8_t>> sounds;
    std::vector<AcsAnimationPlan> animations;
};

std::vector<uint8_t> WriteAcs(const AcsCharacterPlan &plan);

/**
 * Packs data in the bit-stream format: literal bytes only, or greedy copies
 * of earlier bytes (offsets of every width the format has, lengths up to
 * the longest) where they save space.
 */
std::vector<uint8_t> AcsCompress(const std::vector<uint8_t> &data, bool backReferences);

/** A 16-bit PCM WAV file of the samples. */
std::vector<uint8_t> MakePcmWav(const std::vector<int16_t> &samples, int rate, int channels);
/** An MS-ADPCM WAV file of the samples, encoded by libsndfile. */
std::vector<uint8_t> MakeAdpcmWav(const std::vector<int16_t> &samples, int rate);

/** Writes bytes to the file at path, replacing it. */
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);

/** A character that uses every feature: the reference the reader tests check against. */
AcsCharacterPlan FullCharacterPlan();

} // namespace storvane::testing
