#pragma once

#include "video/videoencoder.h"

#include <cstdint>
#include <string>

namespace storvane {

/**
 * What VideoEncoder forwards to: the FFmpeg encoder, which lives in a module
 * of its own (libstorvane-ffmpeg.so) loaded on the first video, so that the
 * editor and --wav never load FFmpeg and the hundred libraries it pulls in.
 * The calls mean what VideoEncoder's do.
 */
class VideoEncoderBackend
{
public:
    virtual ~VideoEncoderBackend() = default;
    virtual bool supports(const std::string &path, bool alpha, std::string &why) const = 0;
    virtual bool open(const std::string &path, const VideoFormat &format, std::string &error) = 0;
    virtual bool addPicture(const uint32_t *argb, int stride, std::string &error) = 0;
    virtual bool repeatPicture(std::string &error) = 0;
    virtual bool addAudio(const int16_t *samples, int frames, std::string &error) = 0;
    virtual bool finish(std::string &error) = 0;
    virtual void discard() = 0;
    virtual std::string codecNames() const = 0;
};

} // namespace storvane

/** The module's one entry: a new encoder, owned by the caller. */
extern "C" storvane::VideoEncoderBackend *StorvaneNewVideoEncoder();
