#include "app/trace.h"

#include "app/printedoutput.h"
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
    PrintedOutput printed(out);
    StoryEngine *reading = nullptr;
    sim.log.setListener([&](const SimCall &call) {
        out << call.toJson() << '\n';
        // A trace that cannot be written is not worth reading on for.
        if (!printed.good() && reading)
            reading->hub.StopRequested = true;
    });
    {
        StoryEngine engine(sim.platform(), paths);
        reading = &engine;
        ReadStoryAtStartUp(engine, storyPath);
        sim.clock.runUntilIdle();
        reading = nullptr; // what the engine does on its way out is traced too
    }
    return printed.finish(err, "the trace") ? 0 : 1;
}

} // namespace storvane
