/*
 * Builds character files and sound clips in memory for the tests. Bytes appends little-endian
 * fields and length-prefixed UTF-16 text, and reserves eight-byte locators that are patched once
 * the block they point to is written. AcsCompress finds back-references through hash chains and
 * emits them with writeCopy through BitWriter. WriteAcs lays out a header of four locators
 * followed by names, information, animations, images and sounds, and FullCharacterPlan is the
 * sample character most tests read back.
 */
#include "acs/acswriter.h"

#include <sndfile.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace storvane::testing {

namespace {

class Bytes
{
public:
    std::vector<uint8_t> data;

    size_t size() const { return data.size(); }
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void raw(const std::vector<uint8_t> &bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    /** Length, UTF-16 characters (ASCII and Latin-1 here) and a terminating zero unless empty. */
    void text(const std::string &utf8)
    {
        std::vector<uint16_t> units;
        for (size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // A lead byte of 0xC0 or above takes the next byte as its continuation: "é", C3 A9,
            // gives (0x03 << 6) | 0x29 = 0xE9.
            if (c >= 0xC0 && i + 1 < utf8.size()) {
                units.push_back(uint16_t(((c & 0x1F) << 6) | (utf8[++i] & 0x3F)));
            } else {
                units.push_back(c);
            }
        }
        // The count excludes the terminator, so an empty string is just four zero bytes.
        u32(uint32_t(units.size()));
        for (uint16_t unit : units)
            u16(unit);
        if (!units.empty())
            u16(0);
    }
    /** A locator to be filled in later; answers where it is. */
    size_t locatorSlot()
    {
        const size_t at = size();
        u32(0);
        u32(0);
        return at;
    }
    // Offset and length are each written as four little-endian bytes over the zeros that
    // locatorSlot left.
    void patch(size_t at, size_t offset, size_t length)
    {
        for (int i = 0; i < 4; ++i) {
            data[at + size_t(i)] = uint8_t(offset >> (8 * i));
            data[at + 4 + size_t(i)] = uint8_t(length >> (8 * i));
        }
    }
};

// Fills each byte from its least significant bit upward, starting a new byte whenever the previous
// one holds eight bits.
class BitWriter
{
public:
    void bit(uint32_t b)
    {
        if (m_count == 0)
            m_out.push_back(0);
        if (b)
            m_out.back() |= uint8_t(1u << m_count);
        m_count = (m_count + 1) % 8;
    }
    void bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    std::vector<uint8_t> finish()
    {
        // Pads the last byte with ones, then appends six 0xFF bytes that mark the end; the decoder
        // test removes these to build a stream with no end mark.
        while (m_count != 0)
            bit(1);
        for (int i = 0; i < 6; ++i)
            m_out.push_back(0xFF);
        return std::move(m_out);
    }

private:
    // Every stream starts with one zero byte ahead of the first bit.
    std::vector<uint8_t> m_out { 0x00 };
    int m_count = 0;
};

// A copy is a 1 flag, a unary selector for the offset width (up to three more ones, ended by a 0
// except after the third), the offset minus its class's bias, then the length. Offset 600 exceeds
// 64 and 576 but not 4672, so ones = 2, giving 1 1 1 0 followed by 600 - 577 = 23 in 12 bits.
void writeCopy(BitWriter &w, size_t offset, size_t length)
{
    static const size_t kLimit[4] = { 64, 576, 4672, 4672 + 0xFFFFE };
    static const int kBits[4] = { 6, 9, 12, 20 };
    static const size_t kBias[4] = { 1, 65, 577, 4673 };
    int ones = 0;
    while (offset > kLimit[ones])
        ++ones;
    w.bit(1);
    for (int i = 0; i < ones; ++i)
        w.bit(1);
    if (ones < 3)
        w.bit(0);
    w.bits(uint32_t(offset - kBias[ones]), kBits[ones]);
    // Lengths start at 2, or at 3 for 20-bit offsets, so rest counts up from that minimum.
    const size_t rest = length - 2 - (ones == 3 ? 1 : 0);
    // rest is coded as k ones, a zero and k more bits, where k = floor(log2(rest + 1)): length 10
    // gives rest 8 and k 3, so 1 1 1 0 then 8 - 7 = 1 in three bits; length 2 gives a lone 0.
    const int k = std::bit_width(rest + 1) - 1;
    for (int i = 0; i < k; ++i)
        w.bit(1);
    w.bit(0);
    w.bits(uint32_t(rest - ((size_t(1) << k) - 1)), k);
}

std::vector<uint8_t> readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::vector<uint8_t> AcsCompress(const std::vector<uint8_t> &data, bool backReferences)
{
    // Offsets beyond 4672 use the 20-bit form, so this window lets that form appear in tests.
    constexpr size_t kWindow = 8192; // reaches the 20-bit offsets
    // At most 4096, or 4097 for 20-bit offsets, which keeps the length code within eleven leading
    // ones.
    constexpr size_t kMaxLength = 4096;
    constexpr int kCandidates = 48;
    // Chains of earlier positions with the same next three bytes.
    std::vector<long> head(size_t(1) << 16, -1), previous(data.size(), -1);
    const auto hash = [&](size_t i) {
        const uint32_t key = data[i] | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16;
        // Multiplicative hash: the top 16 bits of the 32-bit product index the 65536 heads.
        return (key * 2654435761u) >> 16;
    };
    const auto remember = [&](size_t i) {
        if (i + 2 < data.size()) {
            previous[i] = head[hash(i)];
            head[hash(i)] = long(i);
        }
    };
    const auto matchLength = [&](size_t from, size_t pos, size_t offset) {
        // Matches may overlap pos, so a copy at offset 1 reproduces a run of any length; shorter
        // than the minimum, the result is 0 and a literal is written instead.
        const size_t limit = std::min(kMaxLength + (offset > 4672 ? 1 : 0), data.size() - pos);
        size_t n = 0;
        while (n < limit && data[from + n] == data[pos + n])
            ++n;
        return n >= (offset > 4672 ? 3u : 2u) ? n : 0;
    };
    BitWriter w;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t bestLength = 0, bestOffset = 0;
        if (backReferences && pos > 0) {
            // The byte before (runs), then the chain.
            bestLength = matchLength(pos - 1, pos, 1);
            bestOffset = 1;
            long from = pos + 2 < data.size() ? head[hash(pos)] : -1;
            // Chains run from newer to older positions, so the walk stops at the first one beyond
            // the window.
            for (int c = 0; c < kCandidates && from >= 0 && pos - size_t(from) <= kWindow;
                 ++c, from = previous[size_t(from)]) {
                const size_t n = matchLength(size_t(from), pos, pos - size_t(from));
                // Strictly longer only, so at equal length the offset found first is kept.
                if (n > bestLength) {
                    bestLength = n;
                    bestOffset = pos - size_t(from);
                }
            }
        }
        const size_t step = bestLength > 0 ? bestLength : 1;
        if (bestLength > 0) {
            writeCopy(w, bestOffset, bestLength);
        } else {
            // A literal costs nine bits: a 0 flag and the byte, least significant bit first.
            w.bit(0);
            w.bits(data[pos], 8);
        }
        // Positions inside a copy are remembered too, so later data can refer into them.
        for (size_t i = 0; i < step; ++i)
            remember(pos + i);
        pos += step;
    }
    return w.finish();
}

std::vector<uint8_t> WriteAcs(const AcsCharacterPlan &plan)
{
    Bytes out;
    // The signature, then four locators: information at byte 4, animations at 12, images at 20 and
    // sounds at 28, the offsets the reader tests poke.
    out.u32(0xABCDABC3);
    const size_t infoSlot = out.locatorSlot();
    const size_t animationsSlot = out.locatorSlot();
    const size_t imagesSlot = out.locatorSlot();
    const size_t soundsSlot = out.locatorSlot();

    // The names block is written before the information block that points at it.
    const size_t namesAt = out.size();
    out.u16(uint32_t(plan.names.size()));
    for (const auto &name : plan.names) {
        out.u16(name.language);
        out.text(name.name);
        out.text(name.description);
        out.text("");
    }
    const size_t namesEnd = out.size();

    const size_t infoAt = out.size();
    out.u16(0);
    out.u16(2);
    const size_t namesSlot = out.locatorSlot();
    out.patch(namesSlot, namesAt, namesEnd - namesAt);
    for (int i = 0; i < 16; ++i)
        out.u8(0x10 + i);
    out.u16(plan.width);
    out.u16(plan.height);
    out.u8(plan.transparent);
    // A flag word whose bits follow plan.voice and plan.balloon, with one further bit set in every
    // file.
    out.u32((plan.voice ? 0x20 : 0) | (plan.balloon ? 0x200 : 0x100) | 0x100000);
    out.u16(2);
    out.u16(0);
    if (plan.voice) {
        for (int i = 0; i < 32; ++i)
            out.u8(0xA0 + i);
        out.u32(plan.voiceSpeed);
        out.u16(plan.voicePitch);
        out.u8(plan.voiceExtra);
        if (plan.voiceExtra) {
            out.u16(plan.voiceLanguage);
            out.text("American");
            out.u16(plan.voiceGender);
            out.u16(30);
            out.text("Cheerful");
        }
    }
    if (plan.balloon) {
        const auto colour = [&](uint32_t rgb) { // stored red first
            out.u8(rgb >> 16);
            out.u8(rgb >> 8);
            out.u8(rgb);
            out.u8(0);
        };
        out.u8(plan.balloonLines);
        out.u8(plan.balloonCharsPerLine);
        colour(plan.balloonText);
        colour(plan.balloonFill);
        colour(plan.balloonBorder);
        out.text(plan.balloonFont);
        out.u32(uint32_t(plan.balloonFontHeight));
        out.u32(uint32_t(plan.balloonFontWeight));
        out.u8(plan.balloonItalic);
        out.u8(0);
    }
    out.u32(uint32_t(plan.palette.size()));
    for (uint32_t rgb : plan.palette) { // stored blue first
        out.u8(rgb);
        out.u8(rgb >> 8);
        out.u8(rgb >> 16);
        out.u8(0);
    }
    out.u8(plan.trayIcon);
    if (plan.trayIcon) {
        out.u32(6);
        out.raw({ 1, 2, 3, 4, 5, 6 });
        out.u32(3);
        out.raw({ 7, 8, 9 });
    }
    out.u16(uint32_t(plan.states.size()));
    for (const auto &[state, names] : plan.states) {
        out.text(state);
        out.u16(uint32_t(names.size()));
        for (const auto &name : names)
            out.text(name);
    }
    out.patch(infoSlot, infoAt, out.size() - infoAt);

    // Animations: each one's information, then the list pointing at them.
    std::vector<std::pair<size_t, size_t>> animationBlocks;
    for (const auto &animation : plan.animations) {
        const size_t at = out.size();
        std::string upper = animation.name;
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Each animation block holds its name upper-cased, while the list below keeps the plan's
        // spelling.
        out.text(upper);
        out.u8(animation.transition);
        out.text(animation.returnName);
        out.u16(uint32_t(animation.frames.size()));
        for (const auto &frame : animation.frames) {
            out.u16(uint32_t(frame.images.size()));
            for (const auto &image : frame.images) {
                out.u32(image.image);
                // Positions are cast to 16 bits, so -2 is written as 0xFFFE and must read back as
                // -2.
                out.u16(uint16_t(image.x));
                out.u16(uint16_t(image.y));
            }
            out.u16(frame.sound);
            out.u16(frame.hundredths);
            out.u16(uint16_t(frame.exit));
            out.u8(uint32_t(frame.branches.size()));
            for (const auto &[target, percent] : frame.branches) {
                out.u16(target);
                out.u16(percent);
            }
            out.u8(uint32_t(frame.overlays.size()));
            for (const auto &overlay : frame.overlays) {
                out.u8(overlay.type);
                out.u8(overlay.replaceTop);
                out.u16(overlay.image);
                out.u8(0);
                out.u8(overlay.region);
                out.u16(uint16_t(overlay.x));
                out.u16(uint16_t(overlay.y));
                // An overlay may name a missing image, as a damage test does, so its size fields
                // fall back to 0 rather than index past plan.images.
                const bool known = overlay.image < plan.images.size();
                out.u16(known ? uint32_t(plan.images[overlay.image].width / 2) : 0);
                out.u16(known ? uint32_t(plan.images[overlay.image].height / 2) : 0);
                if (overlay.region) {
                    out.u32(5);
                    out.raw({ 0xDE, 0xAD, 0xBE, 0xEF, 0x00 });
                }
            }
        }
        animationBlocks.emplace_back(at, out.size() - at);
    }
    const size_t animationListAt = out.size();
    out.u32(uint32_t(plan.animations.size()));
    for (size_t i = 0; i < plan.animations.size(); ++i) {
        out.text(plan.animations[i].name);
        const size_t slot = out.locatorSlot();
        out.patch(slot, animationBlocks[i].first, animationBlocks[i].second);
    }
    out.patch(animationsSlot, animationListAt, out.size() - animationListAt);

    std::vector<std::pair<size_t, size_t>> imageBlocks;
    for (const auto &image : plan.images) {
        // Rows are padded to a multiple of four bytes and stored bottom row first: for the 18 × 10
        // body the stride is 20, the buffer 200 bytes, and row 0 lands at byte 180.
        const size_t stride = (size_t(image.width) + 3) & ~size_t(3);
        std::vector<uint8_t> bits(stride * size_t(image.height), 0);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                bits[size_t(image.height - 1 - y) * stride + size_t(x)]
                    = image.indices.at(size_t(y) * size_t(image.width) + size_t(x));
        const size_t at = out.size();
        // Six header bytes: a zero byte, width, height and the packed flag; the 32-bit size of the
        // stored data follows.
        out.u8(0);
        out.u16(uint32_t(image.width));
        out.u16(uint32_t(image.height));
        const bool packed = image.packing != AcsImagePlan::Packing::Raw;
        out.u8(packed);
        const std::vector<uint8_t> stored = packed
            ? AcsCompress(bits, image.packing == AcsImagePlan::Packing::BackReferences)
            : bits;
        out.u32(uint32_t(stored.size()));
        out.raw(stored);
        // An empty region, stored uncompressed.
        out.u32(0);
        out.u32(32);
        for (int i = 0; i < 32; ++i)
            out.u8(0);
        imageBlocks.emplace_back(at, out.size() - at);
    }
    const size_t imageListAt = out.size();
    out.u32(uint32_t(plan.images.size()));
    for (const auto &[at, length] : imageBlocks) {
        const size_t slot = out.locatorSlot();
        out.patch(slot, at, length);
        // Each list entry is the locator plus a four-byte word, twelve bytes in all.
        out.u32(0x12345678);
    }
    out.patch(imagesSlot, imageListAt, out.size() - imageListAt);

    std::vector<std::pair<size_t, size_t>> soundBlocks;
    for (const auto &sound : plan.sounds) {
        soundBlocks.emplace_back(out.size(), sound.size());
        out.raw(sound);
    }
    const size_t soundListAt = out.size();
    out.u32(uint32_t(plan.sounds.size()));
    for (const auto &[at, length] : soundBlocks) {
        const size_t slot = out.locatorSlot();
        out.patch(slot, at, length);
        out.u32(0);
    }
    out.patch(soundsSlot, soundListAt, out.size() - soundListAt);
    return std::move(out.data);
}

// A 44-byte PCM WAV header followed by the samples: 400 mono samples give 800 data bytes and a
// RIFF size of 836.
std::vector<uint8_t> MakePcmWav(const std::vector<int16_t> &samples, int rate, int channels)
{
    Bytes out;
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out.raw({ 'R', 'I', 'F', 'F' });
    out.u32(36 + bytes);
    out.raw({ 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    out.u32(16);
    out.u16(1);
    out.u16(uint32_t(channels));
    out.u32(uint32_t(rate));
    out.u32(uint32_t(rate * channels * 2));
    out.u16(uint32_t(channels * 2));
    out.u16(16);
    out.raw({ 'd', 'a', 't', 'a' });
    out.u32(bytes);
    for (int16_t s : samples)
        out.u16(uint16_t(s));
    return std::move(out.data);
}

std::vector<uint8_t> MakeAdpcmWav(const std::vector<int16_t> &samples, int rate)
{
    // libsndfile writes to a named file, so the clip goes through a mkstemp file that is read back
    // and removed; the descriptor is closed first so sf_open can open it by name.
    char path[] = "/tmp/acs_adpcm_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file");
    close(fd);
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM;
    SNDFILE *file = sf_open(path, SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(nullptr));
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    std::vector<uint8_t> bytes = readWhole(path);
    std::remove(path);
    return bytes;
}

AcsCharacterPlan FullCharacterPlan()
{
    AcsCharacterPlan s;
    s.width = 40;
    s.height = 30;
    s.transparent = 0;
    // Index 0 is the transparent one; the first five colours are distinct and the rest a grey ramp
    // i * 0x010101, filling all 256 entries.
    s.palette = { 0xFF00FF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456 };
    for (uint32_t i = 5; i < 256; ++i)
        s.palette.push_back(i * 0x010101);
    s.voice = true;
    s.voiceSpeed = 170;
    s.voicePitch = 130;
    s.voiceExtra = true;
    s.balloon = true;
    s.balloonLines = 3;
    s.balloonCharsPerLine = 28;
    s.balloonText = 0x102030;
    s.balloonFill = 0xFFFFE1;
    s.balloonBorder = 0x405060;
    s.balloonFont = "DejaVu Sans";
    // Negative height, from which the reader test expects 13 pixels; weight 700 reads as bold.
    s.balloonFontHeight = -13;
    s.balloonFontWeight = 700;
    s.balloonItalic = true;
    s.trayIcon = true;
    s.names = { { 0x0407, "Zauberer", "Ein Zauberer" }, { 0x0409, "Wizard", "A wizard" } };

    const auto pattern = [](int w, int h, auto f) {
        AcsImagePlan image;
        image.width = w;
        image.height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.indices.push_back(uint8_t(f(x, y)));
        return image;
    };
    // 0: body, 18 wide so its rows are padded; a transparent corner.
    s.images.push_back(
        pattern(18, 10, [](int x, int y) { return x < 3 && y < 3 ? 0 : 1 + (x + y) % 3; }));
    // 1: head, every row different so the row order shows.
    s.images.push_back(pattern(7, 5, [](int x, int y) { return y == 0 ? 4 : (x + 7 * y) % 256; }));
    s.images[1].packing = AcsImagePlan::Packing::LiteralOnly;
    // 2: runs and repeats for back-references.
    s.images.push_back(
        pattern(37, 23, [](int x, int y) { return y % 4 == 0 ? 2 : (x / 5 + y / 3) % 6; }));
    s.images[2].packing = AcsImagePlan::Packing::BackReferences;
    // 3..9: one mouth per shape, each its own colour.
    for (int t = 0; t < 7; ++t) {
        s.images.push_back(pattern(6, 3, [t](int, int) { return 10 + t; }));
        s.images.back().packing
            = t % 2 ? AcsImagePlan::Packing::BackReferences : AcsImagePlan::Packing::Raw;
    }

    std::vector<int16_t> ramp;
    for (int i = 0; i < 400; ++i)
        ramp.push_back(int16_t(i * 50 - 10000));
    std::vector<int16_t> tone;
    for (int i = 0; i < 2000; ++i)
        tone.push_back(int16_t(8000 * std::sin(i * 0.05)));
    // A 400-sample ramp at 8000 Hz as plain PCM and a 2000-sample sine at 11025 Hz as MS-ADPCM,
    // the two clips the reader and engine tests decode.
    s.sounds = { MakePcmWav(ramp, 8000, 1), MakeAdpcmWav(tone, 11025) };

    AcsAnimationPlan rest { "RestPose", 1, "", {} };
    // Frame fields in order: layers as (image, x, y), sound (0xFFFF for none), duration in
    // hundredths, exit, branches as (frame, percent), and mouth overlays.
    rest.frames.push_back({ { { 0, 0, 0 } }, 0xFFFF, 10, -1, {}, {} });
    // The return name is upper-cased here so the reader must match it to "WaveReturn" regardless
    // of case.
    AcsAnimationPlan wave { "Wave", 0, "WAVERETURN", {} };
    wave.frames.push_back(
        { { { 1, 5, 2 }, { 0, 0, 0 } }, 0, 15, -1, { { 2, 40 }, { 0, 30 } }, {} });
    wave.frames.push_back({ { { 2, 1, 1 } }, 0xFFFF, 0, 2, {}, {} });
    // Exit -2 on the last frame reads back as 3, past the final frame; x of -2 checks signed
    // positions.
    wave.frames.push_back({ { { 0, -2, 3 } }, 1, 20, -2, {}, {} });
    AcsAnimationPlan waveReturn { "WaveReturn", 1, "", {} };
    waveReturn.frames.push_back({ { { 0, 0, 0 } }, 0xFFFF, 5, -1, {}, {} });
    AcsAnimationPlan speak { "Speak", 2, "", {} };
    AcsFramePlan talking { { { 1, 5, 2 }, { 0, 0, 0 } }, 0xFFFF, 10, -1, {}, {} };
    for (uint8_t t = 0; t < 7; ++t)
        talking.overlays.push_back(
            { t, t == 0 || t == 5, uint16_t(3 + t), int16_t(6 + t), 4, t % 3 == 0 });
    speak.frames.push_back(talking);
    speak.frames.push_back({ { { 0, 0, 0 } }, 0xFFFF, 10, -1, {}, {} });
    s.animations = { rest, wave, waveReturn, speak };

    s.states = { { "SHOWING", { "Wave" } }, { "speaking", { "Speak", "Missing" } },
        { "IdlingLevel1", { "WAVE", "RestPose" } }, { "Hearing", { "RestPose" } } };
    return s;
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace storvane::testing
