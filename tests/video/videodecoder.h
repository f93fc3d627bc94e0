#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace storvane::testing {

/** A video (or sound) file read back whole through libavformat and libavcodec. */
struct DecodedVideo
{
    bool ok = false;
    std::string error;
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    double fps = 0;
    /** Every picture as straight RGBA, with its time in seconds. */
    std::vector<QImage> pictures;
    std::vector<double> pictureTimes;
    /** The sound folded to mono, at 44100 a second, in -1..1. */
    std::vector<float> sound;

    double pictureSeconds() const { return fps > 0 ? double(pictures.size()) / fps : 0; }
    double soundSeconds() const { return double(sound.size()) / 44100.0; }
    /** The picture shown at t seconds. */
    const QImage &pictureAt(double t) const;
};

DecodedVideo DecodeVideo(const std::string &path);

} // namespace storvane::testing
