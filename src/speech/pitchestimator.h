#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace storvane {

/** What a stretch of audio sounds like: its fundamental and how much of it is voiced. */
struct PitchEstimate
{
    /** Median fundamental frequency over the voiced frames; 0 when none is voiced. */
    double hz = 0;
    /** Share of the audible frames that are periodic (0..1). */
    double voicedFraction = 0;
    int audibleFrames = 0;
};

/**
 * Estimates the fundamental frequency of mono 16-bit audio with the YIN
 * difference function (10 ms hop), looking between minHz and maxHz.
 * Frames much quieter than the loudest one are left out.
 */
PitchEstimate EstimatePitch(const int16_t *samples, size_t count, int sampleRate, double minHz = 50,
    double maxHz = 600, int hopMs = 10);

inline PitchEstimate EstimatePitch(const std::vector<int16_t> &samples, int sampleRate,
    double minHz = 50, double maxHz = 600, int hopMs = 10)
{
    return EstimatePitch(samples.data(), samples.size(), sampleRate, minHz, maxHz, hopMs);
}

} // namespace storvane
