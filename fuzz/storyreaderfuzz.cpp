// A story of any bytes, read through the engine and its speech preparation
// against the simulated character: no crash, no hang, the reader left free.
#include "engine/storyengine.h"
#include "sim/simplatform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string folder = "/tmp/storvane-fuzz-" + std::to_string(::getpid()) + "/";
    static const bool made = [] {
        std::string command = folder;
        return ::mkdir(command.c_str(), 0700) == 0 || errno == EEXIST;
    }();
    if (!made)
        return 0;
    const std::string story = folder + "story.vpz";
    if (FILE *file = std::fopen(story.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    storvane::SimPlatform sim;
    sim.log.setKeep(false);
    sim.agent.traits().speakMsPerCharacter = 1;
    storvane::Paths paths;
    paths.appDir = folder;
    paths.charactersDir = folder;
    storvane::StoryEngine engine(sim.platform(), paths);
    engine.reader.ReadFile(story);
    if (engine.hub.ReadingBusy)
        std::abort();
    sim.clock.runUntilIdle(600000);
    return 0;
}
