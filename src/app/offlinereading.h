#pragma once

#include "slots/characterhub.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace storvane {

class OfflinePlatform;
class StoryEngine;

/** What a file rendered from a reading does as the reading's time passes. */
struct OfflineRendering
{
    /** Runs once the devices and the engine exist, before the story starts. */
    std::function<void(OfflinePlatform &devices, StoryEngine &engine)> begin;
    /**
     * Renders everything up to toMs of the reading's time; runs before the
     * events due then, so what it sees is what showed until then.
     */
    std::function<void(int64_t toMs)> renderUntil;
    /** True once the file can take no more: the reading ends early. */
    std::function<bool()> stopped;
    /** When set, runs at the reading's end (endMs), while its characters still stand there. */
    std::function<void(int64_t endMs)> finished;
};

/**
 * Reads the story at storyPath through the real engine, voices, sound
 * effects and music of OfflinePlatform, in rendered time: the reading goes
 * on until the story has ended, however long that takes, and music still
 * playing then goes on for at most ten minutes more. Messages the reading
 * showed go to err. The story must have been found readable.
 * Answers 0, or 1 when no voice can start (with a message on err);
 * storyMs gets the reading's length.
 */
int ReadOffline(const std::string &storyPath, const Paths &paths, std::ostream &err,
    const OfflineRendering &rendering, int64_t *storyMs = nullptr);

} // namespace storvane
