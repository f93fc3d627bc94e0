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
    std::vector<int16_t> raw(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_short(file, raw.data(), info.frames);
    sf_close(file);
    raw.resize(size_t(std::max<sf_count_t>(got, 0)) * size_t(info.channels));

    clip.sampleRate = info.samplerate;
    if (info.channels <= 2) {
        clip.channels = info.channels;
        clip.samples = std::move(raw);
        return true;
    }
    // Fold extra channels into left (even) and right (odd).
    clip.channels = 2;
    const size_t frames = raw.size() / size_t(info.channels);
    clip.samples.assign(frames * 2, 0);
    for (size_t f = 0; f < frames; ++f) {
        int sum[2] = { 0, 0 }, count[2] = { 0, 0 };
        for (int ch = 0; ch < info.channels; ++ch) {
            sum[ch % 2] += raw[f * size_t(info.channels) + size_t(ch)];
            ++count[ch % 2];
        }
        clip.samples[f * 2] = int16_t(sum[0] / std::max(1, count[0]));
        clip.samples[f * 2 + 1] = int16_t(sum[1] / std::max(1, count[1]));
    }
    return true;
}

} // namespace storvane
