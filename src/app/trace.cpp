#include "app/trace.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "sim/simplatform.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace storvane {

bool CheckStoryReadable(const std::string &storyPath, std::ostream &err)
{
    errno = 0;
    FileHandle probe(std::fopen(storyPath.c_str(), "rb"));
    if (!probe || !FileExists(storyPath)) {
        err << "storvane: cannot read the story " << storyPath << ": "
            << (errno ? std::strerror(errno) : "not a file") << "\n";
        return false;
    }
    return true;
}

int RunTrace(const std::string &storyPath, const Paths &paths, std::ostream &out, std::ostream &err)
{
    if (!CheckStoryReadable(storyPath, err))
        return 2;

    SimPlatform sim;
    sim.log.setKeep(false);
    sim.log.setListener([&out](const SimCall &call) { out << call.toJson() << '\n'; });
    StoryEngine engine(sim.platform(), paths);

    // Start-up: the main character's slot becomes live.
    engine.hub.CurrentSlot = 1;
    engine.slots.SelectSlot(0);

    engine.hub.StoryFolder = FolderOf(storyPath) == storyPath ? std::string() : FolderOf(storyPath);
    engine.reader.ReadFile(storyPath);
    sim.clock.runUntilIdle();
    out.flush();
    return 0;
}

} // namespace storvane
