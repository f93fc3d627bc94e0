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

    std::vector<float> x(samples, samples + count);
    std::vector<double> rms;
    for (size_t start = 0; start + size_t(window + maxLag + 1) < count; start += size_t(hop)) {
        double e = 0;
        for (int j = 0; j < window; ++j) {
            const double v = x[start + size_t(j)];
            e += v * v;
        }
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
        const float *p = x.data() + f * size_t(hop);
        d[0] = 0;
        double running = 0;
        int known = 0; // d[1..known] are computed
        // The difference function is computed only as far as the search below looks: a voiced
        // frame is settled at its period, well short of the longest lag.
        auto computeTo = [&](int last) {
            while (known < last) {
                const int tau = ++known;
                // Eight sums side by side in single precision (exact for the differences of
                // 16-bit samples; the squares round to a part in ten million): the additions
                // no longer wait for one another and run four to an instruction.
                float acc[8] = {};
                const float *q = p + tau;
                int j = 0;
                for (; j + 8 <= window; j += 8)
                    for (int k = 0; k < 8; ++k) {
                        const float diff = p[j + k] - q[j + k];
                        acc[k] += diff * diff;
                    }
                double sum = ((double(acc[0]) + acc[1]) + (double(acc[2]) + acc[3]))
                    + ((double(acc[4]) + acc[5]) + (double(acc[6]) + acc[7]));
                for (; j < window; ++j) {
                    const double diff = double(p[j]) - double(q[j]);
                    sum += diff * diff;
                }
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
