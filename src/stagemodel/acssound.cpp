/*
 * Decodes a WAV file held in memory by giving libsndfile a read-only virtual file over the bytes,
 * then copies the frames out as 16-bit samples. The callbacks below share one MemoryFile whose
 * position they move. DecodeWavBytes keeps that MemoryFile on its stack and closes the SNDFILE
 * before it returns. Mono and stereo pass through as they are, and wider sounds are averaged down
 * to stereo.
 */
#include "stagemodel/acssound.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace storvane {

namespace {

// A minute of 48 kHz stereo: longer than any character's sound, and it keeps a damaged
// header from asking for gigabytes.
constexpr sf_count_t kMaxSamples = sf_count_t(48000) * 60 * 2;

/** A read-only view of the bytes for libsndfile's virtual input. */
struct MemoryFile
{
    const uint8_t *data;
    sf_count_t size;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void *user)
{
    return static_cast<MemoryFile *>(user)->size;
}

// Offsets count from 0 for SEEK_SET. A target outside 0..size answers -1 and leaves the position
// as it was: with size 100 and position 90, SEEK_CUR +20 fails.
sf_count_t memorySeek(sf_count_t offset, int whence, void *user)
{
    auto *file = static_cast<MemoryFile *>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->size;
    const sf_count_t target = base + offset;
    if (target < 0 || target > file->size)
        return -1;
    file->position = target;
    return target;
}

sf_count_t memoryRead(void *buffer, sf_count_t count, void *user)
{
    auto *file = static_cast<MemoryFile *>(user);
    // A position at or past the end gives zero bytes rather than a negative count, and a read
    // across the end is cut short: with size 100 and position 96, a count of 10 copies 4.
    const sf_count_t available = std::max<sf_count_t>(0, file->size - file->position);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
    if (n > 0)
        std::memcpy(buffer, file->data + file->position, size_t(n));
    file->position += n;
    return n;
}

// The file is only opened for reading, so a write reports nothing written.
sf_count_t memoryWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t memoryTell(void *user)
{
    return static_cast<MemoryFile *>(user)->position;
}

} // namespace

std::shared_ptr<const PcmClip> DecodeWavBytes(const uint8_t *data, size_t size, std::string &error)
{
    // Only WAV is embedded in characters; other formats are not handed to the decoders at all.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "the sound is not a WAV file";
        return nullptr;
    }
    SF_VIRTUAL_IO io { memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell };
    MemoryFile memory { data, sf_count_t(size) };
    SF_INFO info {};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) {
        error = std::string("the sound cannot be decoded: ") + sf_strerror(nullptr);
        return nullptr;
    }
    // Frames are capped per channel so the buffer never holds more than kMaxSamples samples in
    // all: with 6 channels that is at most 960000 frames.
    if (info.channels < 1 || info.channels > 64 || info.samplerate <= 0 || info.samplerate > 384000
        || info.frames < 0 || info.frames > kMaxSamples / info.channels) {
        sf_close(file);
        error = "the sound is damaged or too long";
        return nullptr;
    }
    std::vector<int16_t> raw(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_short(file, raw.data(), info.frames);
    sf_close(file);
    // Keeps only the frames actually read. A header claiming 1000 stereo frames of which 800
    // decode leaves 1600 samples, and a negative answer leaves none.
    raw.resize(size_t(std::max<sf_count_t>(got, 0)) * size_t(info.channels));

    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = info.samplerate;
    if (info.channels <= 2) {
        clip->channels = info.channels;
        clip->samples = std::move(raw);
        return clip;
    }
    // Fold extra channels into left (even) and right (odd).
    clip->channels = 2;
    const size_t frames = raw.size() / size_t(info.channels);
    clip->samples.assign(frames * 2, 0);
    // With 5 channels, channels 0, 2 and 4 average into left and 1 and 3 into right; an int sum of
    // 64 16-bit values cannot overflow.
    for (size_t f = 0; f < frames; ++f) {
        int sum[2] = { 0, 0 }, count[2] = { 0, 0 };
        for (int ch = 0; ch < info.channels; ++ch) {
            sum[ch % 2] += raw[f * size_t(info.channels) + size_t(ch)];
            ++count[ch % 2];
        }
        clip->samples[f * 2] = int16_t(sum[0] / std::max(1, count[0]));
        clip->samples[f * 2 + 1] = int16_t(sum[1] / std::max(1, count[1]));
    }
    return clip;
}

} // namespace storvane
