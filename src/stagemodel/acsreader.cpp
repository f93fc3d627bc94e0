/*
 * Parses an Agent 2.0 character file held in memory into a CharacterModel, and decodes its
 * palette-indexed images into ARGB pixels. AcsReader::read wraps the shared bytes in a one-shot
 * Reader, which reads the header's four block locators and then walks the blocks in a fixed order:
 * character information, images, sounds, animations, and finally name resolution. Every block is
 * read through a bounds-checked Cursor, and any damage throws AgentError. Images are either
 * decoded during reading or later through closures that hold the shared bytes and palette. Sound
 * closures likewise hold the shared bytes.
 */
#include "stagemodel/acsreader.h"

#include "common/textencoding.h"
#include "common/textroutines.h"
#include "seams/agentcontrol.h"
#include "stagemodel/acsdecompressor.h"
#include "stagemodel/acssound.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace storvane {

namespace {

constexpr uint32_t kSignature = 0xABCDABC3;
constexpr uint32_t kVoiceFlag = 0x20;
constexpr uint32_t kBalloonFlag = 0x200;
constexpr uint16_t kNoSound = 0xFFFF;
constexpr int16_t kExitEnds = -2;
constexpr uint8_t kUseReturnAnimation = 0;
constexpr uint8_t kNoTransition = 2;

// Limits that keep a hostile file from asking for absurd amounts of work or memory. Real
// characters stay far below them.
/**
 * The language tag of a Windows language id: the language, and for the
 * English of America and of Britain the country, as voices name theirs.
 */
std::string LanguageTag(uint16_t langId)
{
    // Keys are primary language numbers. Only the low 10 bits of a language id select the entry,
    // so every regional variant other than the two English ones handled below maps to the bare
    // language.
    static const std::map<uint16_t, std::string> kTags = { { 0x01, "ar" }, { 0x04, "zh" },
        { 0x05, "cs" }, { 0x06, "da" }, { 0x07, "de" }, { 0x08, "el" }, { 0x09, "en" },
        { 0x0A, "es" }, { 0x0B, "fi" }, { 0x0C, "fr" }, { 0x0D, "he" }, { 0x0E, "hu" },
        { 0x10, "it" }, { 0x11, "ja" }, { 0x12, "ko" }, { 0x13, "nl" }, { 0x14, "nb" },
        { 0x15, "pl" }, { 0x16, "pt" }, { 0x19, "ru" }, { 0x1D, "sv" }, { 0x1F, "tr" } };
    if (langId == 0x0409)
        return "en-us";
    if (langId == 0x0809)
        return "en-gb";
    // For example, 0x0C07 masked with 0x3FF gives 0x07, so it yields "de". An unknown language
    // yields an empty tag.
    const auto it = kTags.find(uint16_t(langId & 0x3FF));
    return it == kTags.end() ? std::string() : it->second;
}

constexpr int kMaxCharacterSide = 2048;
constexpr int kMaxImageSide = 4096;
constexpr size_t kMaxImages = size_t(1) << 20;
constexpr size_t kMaxSounds = size_t(1) << 16;
constexpr size_t kMaxAnimations = 4096;
constexpr size_t kMaxTotalFrames = size_t(1) << 18;
constexpr size_t kMaxTotalLayers = size_t(1) << 22;

// Strips the directory and the last extension, so "dir/guide.acs" gives "guide". Because of the
// dot > 0 test, a name like ".acs" keeps its leading dot.
std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

/** Reads little-endian values from one block of the file; every read is bounds-checked. */
class Cursor
{
public:
    // m_path is held by reference. Cursors and the Reader exist only inside AcsReader::read, so
    // the caller's path outlives them.
    Cursor(const std::vector<uint8_t> &file, size_t begin, size_t end, const std::string &path,
        std::string where)
        : m_file(file)
        , m_pos(begin)
        , m_end(end)
        , m_path(path)
        , m_where(std::move(where))
    { }

    // The message names the file, the block or item being read (m_where) and the problem.
    [[noreturn]] void fail(const std::string &what) const
    {
        throw AgentError(
            "The character file " + m_path + " cannot be used: " + m_where + " " + what + ".");
    }

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_end - m_pos; }

    // Every typed read below goes through need(), so reading past m_end throws instead of touching
    // bytes of another block or past the file.
    void need(size_t count) const
    {
        if (count > remaining())
            fail("is cut short");
    }
    void skip(size_t count)
    {
        need(count);
        m_pos += count;
    }
    uint8_t u8()
    {
        need(1);
        return m_file[m_pos++];
    }
    uint16_t u16()
    {
        need(2);
        const uint16_t v = uint16_t(m_file[m_pos] | (m_file[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t u32()
    {
        need(4);
        const uint32_t v = uint32_t(m_file[m_pos]) | (uint32_t(m_file[m_pos + 1]) << 8)
            | (uint32_t(m_file[m_pos + 2]) << 16) | (uint32_t(m_file[m_pos + 3]) << 24);
        m_pos += 4;
        return v;
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }

    /** A count of items each at least itemSize bytes long, checked against what is left. */
    size_t count(uint32_t value, size_t itemSize, size_t limit, const char *what)
    {
        if (value > limit)
            fail("has too many " + std::string(what));
        if (size_t(value) * itemSize > remaining())
            fail("is cut short (it claims " + std::to_string(value) + " " + what + ")");
        return value;
    }

    /** Text stored as a length, UTF-16 characters and, unless empty, a terminating zero. */
    std::string text()
    {
        const uint32_t length = u32();
        if (length == 0)
            return {};
        // Checks room for length UTF-16 units plus the 2-byte terminator. With 10 bytes left,
        // length 4 passes (8 + 2) and length 5 fails.
        if (length > remaining() / 2 || remaining() / 2 - length < 1)
            fail("is cut short (in a text)");
        std::string out;
        out.reserve(length);
        for (uint32_t i = 0; i < length; ++i) {
            uint32_t code = u16();
            // Joins a high and low surrogate into one code point. For example, 0xD83D then 0xDE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low unit is only peeked at, and
            // it is consumed only when it really is a low surrogate.
            if (code >= 0xD800 && code < 0xDC00 && i + 1 < length) {
                const uint32_t low = uint32_t(m_file[m_pos] | (m_file[m_pos + 1] << 8));
                if (low >= 0xDC00 && low < 0xE000) {
                    m_pos += 2;
                    ++i;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
            }
            if (code >= 0xD800 && code < 0xE000)
                code = 0xFFFD; // a lone surrogate
            // Embedded zero units are dropped, not written into the UTF-8 result.
            if (code == 0)
                continue;
            AppendUtf8(out, char32_t(code));
        }
        // Consumes the terminating zero, whose room the check above already guaranteed.
        skip(2);
        return out;
    }

private:
    const std::vector<uint8_t> &m_file;
    size_t m_pos;
    size_t m_end;
    const std::string &m_path;
    std::string m_where;
};

// A block's offset and byte size within the whole file, validated by Reader::locator.
struct Locator
{
    size_t offset = 0;
    size_t size = 0;
};

struct ImageEntry
{
    // dataOffset is absolute in the file, so a lazy decode can find the bits using only the shared
    // bytes.
    size_t dataOffset = 0;
    size_t dataSize = 0;
    bool compressed = false;
    int width = 0;
    int height = 0;
};

// Rows are padded to a multiple of four bytes: width 5 gives 8, and width 8 stays 8.
size_t stride(int width)
{
    return (size_t(width) + 3) & ~size_t(3);
}

const char *const kStates[] = {
    CharacterStates::Showing,
    CharacterStates::Hiding,
    CharacterStates::Speaking,
    CharacterStates::MovingUp,
    CharacterStates::MovingDown,
    CharacterStates::MovingLeft,
    CharacterStates::MovingRight,
    CharacterStates::GesturingUp,
    CharacterStates::GesturingDown,
    CharacterStates::GesturingLeft,
    CharacterStates::GesturingRight,
    CharacterStates::IdlingLevel1,
    CharacterStates::IdlingLevel2,
    CharacterStates::IdlingLevel3,
    CharacterStates::RestPose,
};

/** The engine's spelling of a state name written in any letter case. */
std::string stateName(const std::string &name)
{
    // A name that matches none of the engine's states is kept as written.
    const std::string key = LowerCase(name);
    for (const char *state : kStates)
        if (LowerCase(state) == key)
            return state;
    return name;
}

/** Windows stores these colours red first, as 0x00BBGGRR. */
uint32_t colourRef(uint32_t value)
{
    // Swaps the red and blue bytes, so 0x00112233 becomes 0x00332211, that is 0x00RRGGBB.
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

class Reader
{
public:
    // m_data is declared before m_file, so it is initialised first and the reference m_file binds
    // to live bytes that the Reader keeps alive.
    Reader(std::shared_ptr<const std::vector<uint8_t>> data, const std::string &path,
        uint16_t language, AcsReader::Images images)
        : m_data(std::move(data))
        , m_file(*m_data)
        , m_path(path)
        , m_language(language)
        , m_imagesNow(images == AcsReader::Images::Now)
    { }

    CharacterModel read()
    {
        Cursor header(m_file, 0, m_file.size(), m_path, "the header");
        // 36 bytes cover the signature (4) plus four locators of 8 bytes each.
        if (m_file.size() < 36 || header.u32() != kSignature)
            fail("it is not an Agent 2.0 character file");
        const Locator info = locator(header, "the character information");
        const Locator animations = locator(header, "the animation list");
        const Locator images = locator(header, "the image list");
        const Locator sounds = locator(header, "the sound list");

        // The order matters. readCharacter sets m_palette and m_transparent, which addImage uses.
        // Images and sounds must be loaded before animations, because readFrame checks image and
        // sound indices against their counts.
        readCharacter(info);
        readImages(images);
        readSounds(sounds);
        readAnimations(animations);
        resolveNames();
        return std::move(m_model);
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        throw AgentError("The character file " + m_path + " cannot be used: " + what + ".");
    }

    Locator locator(Cursor &cursor, const std::string &what)
    {
        Locator l;
        l.offset = cursor.u32();
        l.size = cursor.u32();
        // Written as a subtraction so that offset + size cannot overflow before the comparison.
        if (l.offset > m_file.size() || l.size > m_file.size() - l.offset)
            fail(what + " lies outside the file");
        return l;
    }

    Cursor block(const Locator &l, std::string where) const
    {
        return Cursor(m_file, l.offset, l.offset + l.size, m_path, std::move(where));
    }

    void readCharacter(const Locator &where)
    {
        Cursor c = block(where, "the character information");
        c.u16(); // version
        c.u16();
        const Locator names = locator(c, "the list of names");
        c.skip(16); // the character's identifier
        m_model.width = c.u16();
        m_model.height = c.u16();
        if (m_model.width < 1 || m_model.height < 1 || m_model.width > kMaxCharacterSide
            || m_model.height > kMaxCharacterSide)
            fail("its size " + std::to_string(m_model.width) + " x "
                + std::to_string(m_model.height) + " is out of range");
        m_transparent = c.u8();
        const uint32_t flags = c.u32();
        c.u16(); // animation set version
        c.u16();

        if (flags & kVoiceFlag) {
            c.skip(16); // speech engine
            c.skip(16); // voice mode: the old engine's voices do not exist here; the nearest speaks
            const uint32_t speed = c.u32();
            const uint16_t pitch = c.u16();
            // Speed and pitch outside these ranges leave the model's defaults untouched.
            if (speed >= 10 && speed <= 1000)
                m_model.voiceSpeedWpm = int(speed);
            if (pitch >= 1 && pitch <= 1000)
                m_model.voicePitchHz = pitch;
            if (c.u8()) {
                m_model.voiceLanguage = LanguageTag(c.u16());
                c.text(); // dialect
                const uint16_t gender = c.u16();
                m_model.voiceGender = gender == 1 ? VoiceGender::Female
                    : gender == 2                 ? VoiceGender::Male
                                                  : VoiceGender::Unknown;
                c.u16(); // age
                c.text(); // style
            }
        }

        if (flags & kBalloonFlag) {
            BalloonLook look;
            look.lines = c.u8();
            look.charsPerLine = c.u8();
            look.text = colourRef(c.u32());
            look.fill = colourRef(c.u32());
            look.border = colourRef(c.u32());
            look.fontFamily = c.text();
            const int32_t height = c.i32();
            // INT32_MIN is tested first because std::abs of it would overflow. Other heights take
            // their magnitude, capped at 200 pixels.
            look.fontPixels = height == INT32_MIN ? 0 : std::min(std::abs(height), 200);
            // A stored font weight of 600 or more counts as bold.
            look.bold = c.i32() >= 600;
            look.italic = c.u8() != 0;
            c.u8(); // unused
            m_model.balloon = look;
        }

        // Entries are 4 bytes: blue, green, red and an unused byte. Indices past 255 are read and
        // discarded. Colours the file omits stay opaque black from the fill.
        const size_t colours = c.count(c.u32(), 4, 65536, "palette colours");
        m_palette = std::make_shared<AcsPalette>();
        m_palette->fill(0xFF000000u);
        for (size_t i = 0; i < colours; ++i) {
            const uint8_t blue = c.u8(), green = c.u8(), red = c.u8();
            c.u8();
            if (i < m_palette->size())
                (*m_palette)[i]
                    = 0xFF000000u | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
        }

        if (c.u8()) { // tray icon: two bitmaps we do not use
            // Each bitmap is a 32-bit length followed by that many bytes.
            c.skip(c.u32());
            c.skip(c.u32());
        }

        // The minimum of 6 bytes is the text length (4) and the animation count (2). Names listed
        // here are checked later, in resolveNames.
        const size_t states = c.count(c.u16(), 6, 65535, "states");
        for (size_t i = 0; i < states; ++i) {
            const std::string state = stateName(c.text());
            const size_t count = c.count(c.u16(), 4, 65535, "animations in a state");
            // States that appear twice, in any letter case, merge into one list through stateName.
            std::vector<std::string> &list = m_model.states[state];
            for (size_t a = 0; a < count; ++a)
                list.push_back(c.text());
        }

        readNames(names);
    }

    void readNames(const Locator &where)
    {
        if (where.size == 0)
            return;
        Cursor c = block(where, "the list of names");
        // The minimum of 14 bytes is a language (2) and three text lengths (4 each).
        const size_t count = c.count(c.u16(), 14, 65535, "names");
        struct Entry
        {
            uint16_t language;
            std::string name, description;
        };
        std::vector<Entry> entries;
        for (size_t i = 0; i < count; ++i) {
            Entry e;
            e.language = c.u16();
            e.name = c.text();
            e.description = c.text();
            c.text(); // extra data
            entries.push_back(std::move(e));
        }
        // The user's language, then English, then whatever comes first.
        const Entry *chosen = nullptr;
        // The !chosen test keeps the first match. An entry for the user's language therefore beats
        // an English one, and among several entries for the same language the earliest wins.
        for (uint16_t wanted : { m_language, kAcsEnglish }) {
            for (const Entry &e : entries)
                if ((e.language & 0x3FF) == wanted && !chosen)
                    chosen = &e;
        }
        if (!chosen && !entries.empty())
            chosen = &entries.front();
        if (chosen) {
            m_model.name = chosen->name;
            m_model.description = chosen->description;
        }
    }

    void readImages(const Locator &where)
    {
        Cursor list = block(where, "the image list");
        // Each entry is at least 12 bytes: the offset, the size and the checksum.
        const size_t count = list.count(list.u32(), 12, kMaxImages, "images");
        m_model.images.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const std::string what = "image " + std::to_string(i);
            const Locator l = locator(list, what);
            list.u32(); // checksum
            Cursor c = block(l, what);
            ImageEntry image;
            c.u8();
            image.width = c.u16();
            image.height = c.u16();
            image.compressed = c.u8() != 0;
            image.dataSize = c.u32();
            // The pixel bits start right after this 10-byte image header. skip then proves they
            // lie within the image's block.
            image.dataOffset = c.position();
            c.skip(image.dataSize);
            if (image.width > kMaxImageSide || image.height > kMaxImageSide)
                c.fail("is too large");
            // Only uncompressed data can be checked here. Compressed data is measured when it is
            // unpacked.
            if (!image.compressed && image.dataSize < stride(image.width) * size_t(image.height))
                c.fail("holds fewer pixels than its size needs");
            addImage(i, image);
        }
    }

    void addImage(size_t index, const ImageEntry &entry)
    {
        CharacterImage image;
        image.kind = CharacterImage::Kind::Argb32;
        image.name = "image " + std::to_string(index);
        image.width = entry.width;
        image.height = entry.height;
        if (m_imagesNow) {
            std::string error;
            if (!AcsDecodeImage(m_file.data() + entry.dataOffset, entry.dataSize, entry.compressed,
                    entry.width, entry.height, *m_palette, m_transparent, image.pixels, error))
                fail("image " + std::to_string(index) + ": " + error);
        } else {
            // The closure shares ownership of the file bytes and the palette, so the image can be
            // decoded after the Reader is gone. The error text is dropped, and only false reaches
            // the caller.
            image.decodePixels = [data = m_data, palette = m_palette, transparent = m_transparent,
                                     entry](std::vector<uint32_t> &pixels) {
                std::string error;
                return AcsDecodeImage(data->data() + entry.dataOffset, entry.dataSize,
                    entry.compressed, entry.width, entry.height, *palette, transparent, pixels,
                    error);
            };
        }
        m_model.images.push_back(std::move(image));
    }

    void readSounds(const Locator &where)
    {
        if (where.size == 0)
            return;
        Cursor list = block(where, "the sound list");
        const size_t count = list.count(list.u32(), 12, kMaxSounds, "sounds");
        m_model.sounds.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const Locator l = locator(list, "sound " + std::to_string(i));
            list.u32(); // checksum
            CharacterSound sound;
            // Kept as bytes and decoded when first played; one that cannot be decoded is silent.
            sound.decodeClip = [data = m_data, l]() {
                std::string error;
                return DecodeWavBytes(data->data() + l.offset, l.size, error);
            };
            m_model.sounds.push_back(std::move(sound));
        }
    }

    void readAnimations(const Locator &where)
    {
        Cursor list = block(where, "the animation list");
        // The minimum of 12 bytes is a text length (4) and a locator (8).
        const size_t count = list.count(list.u32(), 12, kMaxAnimations, "animations");
        m_model.animations.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            CharacterAnimation animation;
            animation.name = list.text();
            const std::string what = "animation \"" + animation.name + "\"";
            const Locator l = locator(list, what);
            Cursor c = block(l, what);
            c.text(); // the name again, in capitals
            const uint8_t transition = c.u8();
            const std::string returnName = c.text();
            // Any transition other than 0 discards the return name.
            if (transition == kUseReturnAnimation)
                animation.returnAnimation = returnName;
            // The minimum of 10 bytes per frame is the image count, sound, duration and exit (2
            // each) plus the branch and overlay counts (1 each).
            const size_t frames = c.count(c.u16(), 10, 65535, "frames");
            // The total runs across all animations, so the cap limits the whole file, not just one
            // animation.
            m_totalFrames += frames;
            if (m_totalFrames > kMaxTotalFrames)
                c.fail("brings the frame count beyond what the program can hold");
            for (size_t f = 0; f < frames; ++f)
                animation.frames.push_back(readFrame(c, int(frames)));
            // This overrides every exit branch read from the frames.
            if (transition == kNoTransition) // asked to end, it stops where it is
                for (auto &frame : animation.frames)
                    frame.exitBranch = int(frames);
            m_model.animations.push_back(std::move(animation));
        }
    }

    AnimationFrame readFrame(Cursor &c, int frameCount)
    {
        AnimationFrame frame;
        // Each layer is 8 bytes: a 32-bit image index and two 16-bit offsets.
        const size_t images = c.count(c.u16(), 8, 65535, "images in a frame");
        m_totalLayers += images;
        if (m_totalLayers > kMaxTotalLayers)
            c.fail("brings the image count beyond what the program can hold");
        frame.layers.resize(images);
        // The first image is on top, so it is drawn last.
        for (size_t i = 0; i < images; ++i) {
            // With 3 images, the first one read lands at index 2.
            FrameLayer &layer = frame.layers[images - 1 - i];
            layer.image = imageIndex(c, c.u32());
            layer.x = c.i16();
            layer.y = c.i16();
        }
        const uint16_t sound = c.u16();
        if (sound != kNoSound) {
            if (sound >= m_model.sounds.size())
                c.fail("names sound " + std::to_string(sound) + ", which does not exist");
            frame.sound = sound;
        }
        // Stored in hundredths of a second, so 5 becomes 50 ms.
        frame.durationMs = c.u16() * 10;
        const int16_t exit = c.i16();
        // With 4 frames, an exit of 7 or -2 gives 4 (ending the animation), -1 gives -1, and 2
        // stays 2.
        if (exit == kExitEnds || exit >= frameCount)
            frame.exitBranch = frameCount; // the animation ends at once
        else
            frame.exitBranch = exit < 0 ? -1 : exit;

        const size_t branches = c.u8();
        for (size_t b = 0; b < branches; ++b) {
            FrameBranch branch;
            // A target beyond the last frame is clamped to frameCount, and a chance above 100 is
            // clamped to 100.
            branch.frame = std::min<int>(c.u16(), frameCount);
            branch.percent = std::min<int>(c.u16(), 100);
            frame.branches.push_back(branch);
        }

        const size_t overlays = c.u8();
        for (size_t o = 0; o < overlays; ++o) {
            // All of an overlay's fields are read even when its type is out of range, so the
            // cursor stays aligned for what follows.
            const uint8_t type = c.u8();
            FrameLayer mouth;
            mouth.replacesTop = c.u8() != 0;
            mouth.image = imageIndex(c, c.u16());
            c.u8();
            const bool region = c.u8() != 0;
            mouth.x = c.i16();
            mouth.y = c.i16();
            c.u16(); // width and height: the image has them
            c.u16();
            // A region adds a length-prefixed block, which is skipped.
            if (region)
                c.skip(c.u32());
            if (type < kMouthShapeCount)
                frame.mouths[type] = mouth;
        }
        return frame;
    }

    int imageIndex(Cursor &c, uint32_t index) const
    {
        if (index >= m_model.images.size())
            c.fail("names image " + std::to_string(index) + ", which does not exist");
        return int(index);
    }

    /** Drops names of animations the file lacks, and fills in what the engine expects. */
    void resolveNames()
    {
        // emplace keeps the first spelling, so animations whose names differ only in case resolve
        // to the earliest one.
        std::map<std::string, std::string> byKey;
        for (const auto &animation : m_model.animations)
            byKey.emplace(LowerCase(animation.name), animation.name);
        const auto find = [&](const std::string &name) {
            auto it = byKey.find(LowerCase(name));
            return it == byKey.end() ? std::string() : it->second;
        };
        // An unknown return animation becomes an empty name.
        for (auto &animation : m_model.animations)
            animation.returnAnimation = find(animation.returnAnimation);
        for (auto &[state, names] : m_model.states) {
            std::vector<std::string> known;
            for (const auto &name : names)
                if (const std::string found = find(name); !found.empty())
                    known.push_back(found);
            names = std::move(known);
        }
        // operator[] creates the entry if it is missing. The branch below then either fills it
        // with an animation named RestPose or erases it, so no empty RestPose list remains.
        if (m_model.states[CharacterStates::RestPose].empty()) {
            if (const std::string rest = find("RestPose"); !rest.empty())
                m_model.states[CharacterStates::RestPose] = { rest };
            else
                m_model.states.erase(CharacterStates::RestPose);
        }
        // Falls back to the file's base name when no name entry exists.
        if (m_model.name.empty())
            m_model.name = baseName(m_path);
    }

    std::shared_ptr<const std::vector<uint8_t>> m_data;
    const std::vector<uint8_t> &m_file;
    const std::string &m_path;
    uint16_t m_language;
    bool m_imagesNow;

    CharacterModel m_model;
    // The palette index that decodes as fully transparent, read in readCharacter.
    int m_transparent = 0;
    std::shared_ptr<AcsPalette> m_palette;
    // Running totals for the frame and layer caps, kept across every animation.
    size_t m_totalFrames = 0;
    size_t m_totalLayers = 0;
};

} // namespace

bool AcsDecodeImage(const uint8_t *data, size_t size, bool compressed, int width, int height,
    const AcsPalette &palette, int transparentIndex, std::vector<uint32_t> &pixels,
    std::string &error)
{
    pixels.clear();
    // Zero or negative sizes are rejected here, including for lazily decoded images.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        error = "the image size is out of range";
        return false;
    }
    const size_t rowBytes = stride(width);
    // For example, width 5 and height 2 give rows of 8 bytes, so 16 bytes are needed. Compressed
    // data must unpack to exactly that.
    const size_t needed = rowBytes * size_t(height);
    std::vector<uint8_t> unpacked;
    const uint8_t *bits = data;
    if (compressed) {
        if (!AcsDecompress(data, size, needed, unpacked, error))
            return false;
        bits = unpacked.data();
    } else if (size < needed) {
        error = "the image holds fewer pixels than its size needs";
        return false;
    }
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom to top.
        const uint8_t *row = bits + size_t(height - 1 - y) * rowBytes;
        uint32_t *out = pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = row[x] == transparentIndex ? 0u : palette[row[x]];
    }
    return true;
}

AcsReader::AcsReader(uint16_t language, Images images)
    : m_language(language)
    , m_images(images)
{ }

CharacterModel AcsReader::read(
    std::shared_ptr<const std::vector<uint8_t>> data, const std::string &path) const
{
    // A null pointer is reported like an empty file, before a Reader exists.
    if (!data)
        throw AgentError("The character file " + path + " cannot be used: it is empty.");
    return Reader(std::move(data), path, m_language, m_images).read();
}

uint16_t AcsReader::languageFromCode(const std::string &code)
{
    static const std::map<std::string, uint16_t> kLanguages = {
        { "ar", 0x01 },
        { "bg", 0x02 },
        { "ca", 0x03 },
        { "zh", 0x04 },
        { "cs", 0x05 },
        { "da", 0x06 },
        { "de", 0x07 },
        { "el", 0x08 },
        { "en", 0x09 },
        { "es", 0x0A },
        { "fi", 0x0B },
        { "fr", 0x0C },
        { "he", 0x0D },
        { "hu", 0x0E },
        { "is", 0x0F },
        { "it", 0x10 },
        { "ja", 0x11 },
        { "ko", 0x12 },
        { "nl", 0x13 },
        { "nb", 0x14 },
        { "no", 0x14 },
        { "nn", 0x14 },
        { "pl", 0x15 },
        { "pt", 0x16 },
        { "ro", 0x18 },
        { "ru", 0x19 },
        { "hr", 0x1A },
        { "sk", 0x1B },
        { "sv", 0x1D },
        { "th", 0x1E },
        { "tr", 0x1F },
        { "id", 0x21 },
        { "uk", 0x22 },
        { "sl", 0x24 },
        { "et", 0x25 },
        { "lv", 0x26 },
        { "lt", 0x27 },
        { "vi", 0x2A },
        { "eu", 0x2D },
    };
    std::string key;
    // Takes the leading letters in lower case, so "pt_BR" gives "pt" (0x16). An empty or unknown
    // code gives English. The codes nb, no and nn share one number.
    for (char ch : code) {
        if (!std::isalpha(static_cast<unsigned char>(ch)))
            break;
        key += char(std::tolower(static_cast<unsigned char>(ch)));
    }
    auto it = kLanguages.find(key);
    return it == kLanguages.end() ? kAcsEnglish : it->second;
}

} // namespace storvane
