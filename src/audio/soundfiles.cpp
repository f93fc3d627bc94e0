#include "audio/soundfiles.h"

#include "common/files.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>

namespace storvane {

namespace {
// Longer than any sound effect or song; keeps a damaged header from asking for gigabytes.
constexpr sf_count_t MaxFrames = sf_count_t(48000) * 60 * 30;
} // namespace

bool SoundFiles::decode(const std::string &path, PcmClip &clip, std::string &error)
{
    // A regular file of a sound's size only: a link to a device or a named pipe never ends.
    const int fd = OpenRegularFile(path, FileLimits::kSound, error);
    if (fd < 0)
        return false;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd }; // after sf_close(): the descriptor stays ours
    SF_INFO info {};
    SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
        error = "Cannot read the sound file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.samplerate <= 0 || info.frames < 0 || info.frames > MaxFrames) {
        sf_close(file);
        error = "The sound file " + path + " is damaged or too long.";
        return false;
    }
    // Read block by block: the header's frame count is only a claim (a few hundred bytes can
    // claim half an hour), so memory follows the sound actually decoded.
    const size_t channels = size_t(info.channels);
    constexpr sf_count_t BlockFrames = 4096;
    std::vector<int16_t> block(size_t(BlockFrames) * channels);
    clip.sampleRate = info.samplerate;
    clip.channels = std::min(info.channels, 2);
    clip.samples.clear();
    clip.samples.reserve(size_t(std::min<sf_count_t>(info.frames, BlockFrames * 256)) * 2);
    sf_count_t total = 0;
    while (total < MaxFrames) {
        const sf_count_t got
            = sf_readf_short(file, block.data(), std::min(BlockFrames, MaxFrames - total));
        if (got <= 0)
            break;
        total += got;
        if (channels <= 2) {
            clip.samples.insert(clip.samples.end(), block.begin(),
                block.begin() + ptrdiff_t(size_t(got) * channels));
            continue;
        }
        // Fold extra channels into left (even) and right (odd).
        for (size_t f = 0; f < size_t(got); ++f) {
            int sum[2] = { 0, 0 }, count[2] = { 0, 0 };
            for (size_t ch = 0; ch < channels; ++ch) {
                sum[ch % 2] += block[f * channels + ch];
                ++count[ch % 2];
            }
            clip.samples.push_back(int16_t(sum[0] / std::max(1, count[0])));
            clip.samples.push_back(int16_t(sum[1] / std::max(1, count[1])));
        }
    }
    sf_close(file);
    return true;
}

} // namespace storvane
