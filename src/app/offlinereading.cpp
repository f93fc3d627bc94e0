#include "app/offlinereading.h"

#include "app/offlineplatform.h"
#include "app/storystart.h"
#include "audio/audiograph.h"
#include "engine/storyengine.h"
#include "stage/charactercheck.h"

#include <memory>
#include <ostream>

namespace storvane {

namespace {
/** How long music may go on after the reading before the file ends anyway. */
constexpr int64_t kMusicTailMs = 10 * 60 * 1000;
} // namespace

int ReadOffline(const std::string &storyPath, const Paths &paths, std::ostream &err,
    const OfflineRendering &rendering, int64_t *storyMs)
{
    ReportReadingProblems(storyPath, paths, err);
    // A character file that cannot be loaded is never the one read with; the user hears of it.
    Paths checked = paths;
    checked.checkCharacter = MakeCharacterCheck([&err](const std::string &problem) {
        err << "storvane: " << problem << " It is skipped.\n";
    });
    std::unique_ptr<OfflinePlatform> devices;
    try {
        devices = std::make_unique<OfflinePlatform>(checked);
    } catch (const std::exception &e) {
        err << "storvane: no voices: " << e.what() << "\n";
        return 1;
    }

    StoryEngine engine(devices->platform(), checked);
    if (rendering.begin)
        rendering.begin(*devices, engine);
    SimClock &clock = devices->clock();
    clock.setAdvanceObserver([&rendering](int64_t, int64_t toMs) { rendering.renderUntil(toMs); });
    ReadStoryAtStartUp(engine, storyPath);
    // Everything the story queued plays to its end, however long that takes: only the file's
    // own limits stop a reading.
    while (!rendering.stopped() && clock.step()) { }
    // Music that outlasts the reading plays on to its end, within bounds: a long piece started
    // by the last line should not make hours of file.
    const int64_t musicEnd = clock.tickMs() + kMusicTailMs;
    while (devices->graph().active() && !rendering.stopped() && clock.tickMs() < musicEnd)
        clock.advanceTo(clock.tickMs() + 100);
    const bool musicCut = devices->graph().active() && !rendering.stopped();
    if (!rendering.stopped())
        clock.runUntilIdle(1000);
    clock.setAdvanceObserver(nullptr);
    if (rendering.finished)
        rendering.finished(clock.tickMs());

    for (const std::string &message : devices->messages())
        err << "storvane: " << message << "\n";
    if (musicCut)
        err << "storvane: the music still playing " << kMusicTailMs / 60000
            << " minutes after the reading ended was cut off there\n";
    if (storyMs)
        *storyMs = clock.tickMs();
    return 0;
}

} // namespace storvane
