#pragma once

#include "seams/audiooutput.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>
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

/**
 * Runs work on a thread of its own and answers whether it finished within
 * the limit. Work that hangs is left running (the process ends it), so
 * whatever it uses must be owned by the work itself, not by the test.
 */
inline bool FinishesWithin(std::chrono::milliseconds limit, std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, work = std::move(work)]() mutable {
        work();
        work = nullptr; // what it owned goes before the answer
        done->set_value();
    }).detach();
    return finished.wait_for(limit) == std::future_status::ready;
}

} // namespace storvane::testing_audio
