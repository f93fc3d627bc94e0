#pragma once

#include "seams/audiooutput.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace storvane::testing_audio {

/** RMS of one channel of interleaved stereo, over frames [from, to). */
inline double ChannelRms(
    const std::vector<int16_t> &stereo, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, stereo.size() / 2);
    double e = 0;
    for (size_t f = from; f < to; ++f) {
        const double x = stereo[f * 2 + size_t(channel)];
        e += x * x;
    }
    return to > from ? std::sqrt(e / double(to - from)) : 0;
}

inline std::vector<int16_t> LeftChannel(const std::vector<int16_t> &stereo)
{
    std::vector<int16_t> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = stereo[i * 2];
    return out;
}

inline std::shared_ptr<PcmClip> Tone(
    double hz, double seconds, int rate = 22050, double amp = 10000)
{
    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = rate;
    clip->channels = 1;
    const auto n = size_t(seconds * rate);
    for (size_t i = 0; i < n; ++i)
        clip->samples.push_back(int16_t(amp * std::sin(2 * M_PI * hz * double(i) / rate)));
    return clip;
}

} // namespace storvane::testing_audio
