#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace storvane {

class VideoEncoderBackend;

/** What a video file holds: picture size and rate, and the sound it is given. */
struct VideoFormat
{
    int width = 1280;
    int height = 720;
    int fps = 30;
    /** Keep an alpha channel (.mov ProRes 4444 or .webm VP9); .mp4 cannot. */
    bool alpha = false;
    /** The sound given to addAudio: interleaved 16-bit samples. */
    int sampleRate = 44100;
    int channels = 2;
};

/**
 * Writes pictures and sound into a video file through FFmpeg's libraries.
 * The container and codecs follow the file's extension: .mp4 H.264 + AAC,
 * .webm VP9 + Opus, .mov H.264 (ProRes 4444 with alpha) + 16-bit PCM.
 * Everything goes into a hidden temporary file beside the target, which
 * takes the target's name only when finish() succeeds; a failure or
 * discard() removes it, so the target is never left half written.
 * Pictures and sound are streamed: they are converted and encoded on a
 * thread of the encoder's own, at most a few pictures behind the caller,
 * and nothing is kept beyond that and the codecs' own look-ahead. A
 * failure there is answered by the next call.
 */
class VideoEncoder
{
public:
    VideoEncoder();
    ~VideoEncoder(); // discards an unfinished file
    VideoEncoder(const VideoEncoder &) = delete;
    VideoEncoder &operator=(const VideoEncoder &) = delete;

    /**
     * Whether the extension of path names a container we write with the
     * given alpha choice; else why not, on why.
     */
    static bool supports(const std::string &path, bool alpha, std::string &why);

    /** Starts the temporary file; false with a message naming the file on error. */
    bool open(const std::string &path, const VideoFormat &format, std::string &error);
    /**
     * Adds the next picture: width * height pixels, each a 32-bit word
     * 0xAARRGGBB in the machine's byte order (alpha not premultiplied),
     * rows stride bytes apart.
     */
    bool addPicture(const uint32_t *argb, int stride, std::string &error);
    /** Adds the last picture once more: a still stage costs no conversion. */
    bool repeatPicture(std::string &error);
    /** Adds sound: frames * channels interleaved samples. */
    bool addAudio(const int16_t *samples, int frames, std::string &error);
    /** Flushes the codecs, writes the index and gives the file its name. */
    bool finish(std::string &error);
    /** Drops the temporary file. */
    void discard();

    /** The codecs in use, e.g. "libx264/aac", for messages and tests. */
    std::string codecNames() const;

private:
    /** The FFmpeg encoder from its module, made on the first open. */
    std::unique_ptr<VideoEncoderBackend> m;
};

} // namespace storvane
