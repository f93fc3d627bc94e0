#include "app/trace.h"

#include "app/storystart.h"
#include "engine/storyengine.h"
#include "sim/simplatform.h"

#include <ostream>

namespace storvane {

int RunTrace(const std::string &storyPath, const Paths &paths, std::ostream &out, std::ostream &err)
{
    if (!CheckStoryReadable(storyPath, err))
        return 2;
    ReportSettingsProblems(paths, err);
    ReportReadingProblems(storyPath, paths, err);

    SimPlatform sim;
    sim.log.setKeep(false);
    sim.log.setListener([&out](const SimCall &call) { out << call.toJson() << '\n'; });
    StoryEngine engine(sim.platform(), paths);
    ReadStoryAtStartUp(engine, storyPath);
    sim.clock.runUntilIdle();
    out.flush();
    return 0;
}

} // namespace storvane
