// A story of any bytes, read through the engine and its speech preparation
// against the simulated character: no crash, no hang, the reader left free.
#include "engine/storyengine.h"
#include "fuzzfolder.h"
#include "sim/simplatform.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &folder = storvane::fuzz::ScratchFolder("story");
    const std::string story = folder + "story.vpz";
    if (!storvane::fuzz::WriteScratchFile(story, data, size))
        return 0;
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
