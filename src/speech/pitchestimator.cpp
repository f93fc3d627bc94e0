#include "speech/pitchestimator.h"

#include <algorithm>
#include <cmath>

namespace storvane {

PitchEstimate EstimatePitch(
    const int16_t *samples, size_t count, int sampleRate, double minHz, double maxHz, int hopMs)
{
    PitchEstimate result;
    const int maxLag = int(std::ceil(sampleRate / minHz));
    const int minLag = std::max(2, int(std::floor(sampleRate / maxHz)));
    const int window = maxLag;
    const int hop = std::max(1, sampleRate * std::max(1, hopMs) / 1000);
    if (count < size_t(window) + size_t(maxLag) + 2)
        return result;

    std::vector<double> x(samples, samples + count);
    std::vector<double> rms;
    for (size_t start = 0; start + size_t(window + maxLag + 1) < count; start += size_t(hop)) {
        double e = 0;
        for (int j = 0; j < window; ++j)
            e += x[start + size_t(j)] * x[start + size_t(j)];
        rms.push_back(std::sqrt(e / window));
    }
    const double loudest = rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end());
    if (loudest < 30)
        return result;

    std::vector<double> d(size_t(maxLag) + 2);
    std::vector<double> pitches;
    for (size_t f = 0; f < rms.size(); ++f) {
        if (rms[f] < loudest * 0.1)
            continue;
        ++result.audibleFrames;
        const double *p = x.data() + f * size_t(hop);
        d[0] = 0;
        double running = 0;
        int known = 0; // d[1..known] are computed
        // The difference function is computed only as far as the search below looks: a voiced
        // frame is settled at its period, well short of the longest lag.
        auto computeTo = [&](int last) {
            while (known < last) {
                const int tau = ++known;
                // Four sums side by side: the additions no longer wait for one another.
                double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                const double *q = p + tau;
                int j = 0;
                for (; j + 4 <= window; j += 4) {
                    const double d0 = p[j] - q[j], d1 = p[j + 1] - q[j + 1];
                    const double d2 = p[j + 2] - q[j + 2], d3 = p[j + 3] - q[j + 3];
                    s0 += d0 * d0;
                    s1 += d1 * d1;
                    s2 += d2 * d2;
                    s3 += d3 * d3;
                }
                for (; j < window; ++j) {
                    const double diff = p[j] - q[j];
                    s0 += diff * diff;
                }
                const double sum = (s0 + s1) + (s2 + s3);
                running += sum;
                d[size_t(tau)] = running > 0 ? sum * tau / running : 1;
            }
        };
        // First dip below the threshold, then down to its local minimum.
        int best = -1;
        for (int tau = minLag; tau <= maxLag; ++tau) {
            computeTo(tau + 1);
            if (d[size_t(tau)] < 0.15) {
                while (tau + 1 <= maxLag && d[size_t(tau) + 1] < d[size_t(tau)]) {
                    ++tau;
                    computeTo(tau + 1);
                }
                best = tau;
                break;
            }
        }
        if (best < 0)
            continue;
        const double a = d[size_t(best) - 1], b = d[size_t(best)], c = d[size_t(best) + 1];
        const double denom = a - 2 * b + c;
        const double shift = std::abs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0;
        pitches.push_back(sampleRate / (best + std::clamp(shift, -1.0, 1.0)));
    }
    if (result.audibleFrames > 0)
        result.voicedFraction = double(pitches.size()) / result.audibleFrames;
    if (!pitches.empty()) {
        std::nth_element(
            pitches.begin(), pitches.begin() + long(pitches.size() / 2), pitches.end());
        result.hz = pitches[pitches.size() / 2];
    }
    return result;
}

} // namespace storvane
