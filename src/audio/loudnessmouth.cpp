/*
 * Splits a clip into windows of frameMs and measures each window's RMS over all channels. Each
 * level, in decibels below the clip's loudest window, maps to a mouth shape, and a shape is
 * recorded only where it changes.
 */
#include "audio/loudnessmouth.h"

#include <algorithm>
#include <cmath>

namespace storvane {

std::vector<SpeechMouth> MouthFromLoudness(const PcmClip &clip, int frameMs)
{
    std::vector<SpeechMouth> out;
    const int channels = std::max(1, clip.channels);
    const size_t frames = clip.samples.size() / size_t(channels);
    const size_t step
        = std::max<size_t>(1, size_t(clip.sampleRate) * size_t(std::max(frameMs, 1)) / 1000);
    std::vector<double> rms;
    for (size_t start = 0; start < frames; start += step) {
        const size_t end = std::min(frames, start + step);
        double e = 0;
        for (size_t i = start * size_t(channels); i < end * size_t(channels); ++i)
            e += double(clip.samples[i]) * clip.samples[i];
        rms.push_back(std::sqrt(e / double((end - start) * size_t(channels))));
    }
    const double loudest = rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end());
    for (size_t i = 0; i < rms.size(); ++i) {
        MouthShape shape = MouthShape::Closed;
        // Relative to the clip's loudest stretch, in decibels.
        const double db = loudest > 0 && rms[i] > 0 ? 20 * std::log10(rms[i] / loudest) : -100;
        // A clip whose loudest window is below 100 stays Closed throughout.
        if (loudest < 100 || db < -30)
            shape = MouthShape::Closed;
        else if (db < -20)
            shape = MouthShape::Narrow;
        else if (db < -14)
            shape = MouthShape::Wide1;
        else if (db < -9)
            shape = MouthShape::Medium;
        else if (db < -6)
            shape = MouthShape::Wide2;
        else if (db < -3)
            shape = MouthShape::Wide3;
        else
            shape = MouthShape::Wide4;
        if (out.empty() || out.back().shape != shape)
            out.push_back({ int64_t(i * step), shape });
    }
    // An empty clip yields the single entry {0, Closed}.
    if (out.empty() || out.back().shape != MouthShape::Closed)
        out.push_back({ int64_t(frames), MouthShape::Closed });
    return out;
}

} // namespace storvane
