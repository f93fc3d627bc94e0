#pragma once

#include "slots/characterhub.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace storvane {

/** The longest rendering a WAV file's 32-bit sizes can describe, in frames: about 6 h 45 min. */
constexpr int64_t kWavMaxFrames = (int64_t(0xFFFFFFFFu) - 36) / 4;

/** What a rendering produced, for callers that measure it. */
struct WavRenderResult
{
    /** Frames written (stereo, 44100 a second). */
    int64_t frames = 0;
    /** Virtual time the reading took, in ms. */
    int64_t storyMs = 0;
};

/**
 * Reads the story at storyPath through the real engine, voices it with the
 * real espeak-ng voices and plays its sound effects and music through the
 * real audio graph, but renders everything into the WAV file outPath
 * (16-bit PCM, stereo, 44100 Hz) instead of the speakers, as fast as the
 * machine allows. The characters are those of a live reading, run by the
 * real character engine without windows in rendered time, their frame
 * sounds included: a wait costs only the silence it leaves in the file.
 *
 * The reading goes on until the story has ended, however long that takes;
 * music still playing then goes on for at most ten minutes more.
 *
 * Answers the exit status: 0 done; 2 the story cannot be read; 1 the
 * output cannot be written (no name, a folder, the story itself, a missing
 * folder, a full disk), no voice can start or the reading is longer than
 * maxFrames (lowered only to try that limit without hours of sound). On
 * failure a message goes to err and outPath is left as it was.
 */
int RunWav(const std::string &outPath, const std::string &storyPath, const Paths &paths,
    std::ostream &err, WavRenderResult *result = nullptr, int64_t maxFrames = kWavMaxFrames);

} // namespace storvane
