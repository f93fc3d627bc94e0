#pragma once

#include "slots/characterhub.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace storvane {

/** The choices of a video rendering. */
struct VideoOptions
{
    int width = 1280;
    int height = 720;
    int fps = 30;
    /** A colour (a name or #RRGGBB), an image file, or "transparent"; empty: keying green. */
    std::string background;
};

/**
 * Reads the options after `--video OUT FILE` (--size WxH, --fps N,
 * --background COLOUR|IMAGE|transparent) into options; false with a
 * message on err when one is unknown, lacks its value or is out of range.
 */
bool ParseVideoOptions(
    const std::vector<std::string> &args, VideoOptions &options, std::ostream &err);

/** What a video rendering produced, for callers that measure it. */
struct VideoRenderResult
{
    int64_t pictures = 0;
    int64_t soundFrames = 0; // stereo, 44100 a second
    int64_t storyMs = 0;
    std::string codecs;
};

/**
 * Renders the story at storyPath into the video file outPath: the sound
 * track exactly as --wav renders it, and at each picture time n / fps the
 * desktop of the reading scaled to the picture, every visible character
 * with its frame, mouth and word balloon. The container and codecs follow
 * the extension (.mp4, .webm, .mov). The desktop the story sees has the
 * picture's shape, so nothing is stretched.
 *
 * Answers the exit status: 0 done; 2 the story cannot be read or the
 * background image cannot; 1 the output cannot be written (no name, a
 * folder, the story itself, an unknown extension, transparency in .mp4,
 * a missing folder, a full disk) or no voice can start. On failure a
 * message naming the file goes to err and outPath is left as it was.
 * progress, when given, is told the reading's time as it passes (on the
 * calling thread); when it answers false the rendering stops there, leaves
 * no file and answers 1.
 */
int RunVideo(const std::string &outPath, const std::string &storyPath, const VideoOptions &options,
    const Paths &paths, std::ostream &err, VideoRenderResult *result = nullptr,
    const std::function<bool(int64_t storyMs)> &progress = nullptr);

/**
 * About how long a reading of the story lasts, in ms, from a quick reading
 * against the simulated character (its fixed speaking rate): enough to
 * show how far a rendering has got. 0 when the story cannot be read.
 */
int64_t EstimateReadingMs(const std::string &storyPath, const Paths &paths);

} // namespace storvane
