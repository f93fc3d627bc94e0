/*
 * Forwards each VideoEncoder call to a VideoEncoderBackend made by a factory function looked up in
 * a separately loaded module. open makes the backend on first use and keeps it in m for the later
 * calls, which answer false, or an empty name, while m is still null. supports has no instance, so
 * it makes and drops a backend of its own just to ask. The destructor calls discard, so an encoder
 * dropped unfinished removes its temporary file.
 */
#include "video/videoencoder.h"

#include "video/videobackend.h"

#include "common/loadablemodule.h"

namespace storvane {

namespace {

/** The module holding the FFmpeg encoder. */
constexpr const char *kModule = "libstorvane-ffmpeg.so";

using NewEncoder = VideoEncoderBackend *(*)();

/**
 * A new encoder from the module, loaded once and kept to the end of the
 * process; null with the reason on why ("PATH: ...") when it cannot be loaded.
 */
std::unique_ptr<VideoEncoderBackend> newBackend(const std::string &path, std::string &why)
{
    const KeptEntry &kept = KeptModuleEntry(kModule, "StorvaneNewVideoEncoder");
    // A null entry means the lookup failed, and kept.failure then holds the reason.
    const auto make = reinterpret_cast<NewEncoder>(kept.entry);
    if (!make) {
        why = path + ": the video encoder cannot be loaded (" + kept.failure + ")";
        return nullptr;
    }
    return std::unique_ptr<VideoEncoderBackend>(make());
}

} // namespace

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder()
{
    discard();
}

bool VideoEncoder::supports(const std::string &path, bool alpha, std::string &why)
{
    const auto backend = newBackend(path, why);
    return backend && backend->supports(path, alpha, why);
}

bool VideoEncoder::open(const std::string &path, const VideoFormat &format, std::string &error)
{
    if (!m) {
        m = newBackend(path, error);
        if (!m) {
            // Gives, for example, "cannot write out.mp4: the video encoder cannot be loaded
            // (...)".
            error = "cannot write " + error;
            return false;
        }
    }
    return m->open(path, format, error);
}

bool VideoEncoder::addPicture(const uint32_t *argb, int stride, std::string &error)
{
    return m && m->addPicture(argb, stride, error);
}

bool VideoEncoder::repeatPicture(std::string &error)
{
    return m && m->repeatPicture(error);
}

bool VideoEncoder::addAudio(const int16_t *samples, int frames, std::string &error)
{
    return m && m->addAudio(samples, frames, error);
}

bool VideoEncoder::finish(std::string &error)
{
    return m && m->finish(error);
}

void VideoEncoder::discard()
{
    if (m)
        m->discard();
}

std::string VideoEncoder::codecNames() const
{
    return m ? m->codecNames() : std::string();
}

} // namespace storvane
