#include "app/wavrender.h"

#include "app/offlineplatform.h"
#include "app/storystart.h"
#include "audio/audiograph.h"
#include "engine/storyengine.h"
#include "export/wavwriter.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace storvane {

namespace {

constexpr int kRate = AudioGraph::SampleRate;
constexpr int kChannels = AudioGraph::Channels;
/** How long music may go on after the reading before the file ends anyway. */
constexpr int64_t kMusicTailMs = 10 * 60 * 1000;

bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

/** 0 when the WAV file may be written at outPath; else says why and answers the exit status. */
int refuseOutput(const std::string &outPath, const std::string &storyPath, std::ostream &err)
{
    std::error_code ec;
    if (outPath.empty()) {
        err << "storvane: no name given for the WAV file\n";
        return 2;
    }
    if (std::filesystem::is_directory(outPath, ec)) {
        err << "storvane: cannot write " << outPath << ": it is a folder\n";
        return 2;
    }
    if (sameFile(outPath, storyPath)) {
        err << "storvane: the WAV file " << outPath << " would overwrite the story itself\n";
        return 2;
    }
    return 0;
}

/**
 * Whatever time passes on the clock is rendered, frame for frame, straight
 * into the file. The reading is stopped when the file cannot take more.
 */
class Recording
{
public:
    Recording(AudioGraph &graph, WavFileWriter &writer, CharacterHub &hub, int64_t maxFrames)
        : m_graph(graph)
        , m_writer(writer)
        , m_hub(hub)
        , m_maxFrames(std::min(maxFrames, writer.maxFrames()))
    { }

    void renderUntil(int64_t toMs)
    {
        const int64_t wanted = toMs * kRate / 1000;
        if (wanted > m_maxFrames && !tooLong) {
            tooLong = true;
            m_hub.StopRequested = true;
        }
        const int64_t target = std::min(wanted, m_maxFrames);
        while (!writeFailed && m_writer.frames() < target) {
            const int n = int(std::min<int64_t>(kBlockFrames, target - m_writer.frames()));
            m_graph.render(m_block.data(), n);
            writeFailed = !m_writer.write(m_block.data(), n, error);
        }
        if (writeFailed)
            m_hub.StopRequested = true;
    }

    bool stopped() const { return writeFailed || tooLong; }

    bool writeFailed = false;
    bool tooLong = false;
    std::string error;

private:
    static constexpr int kBlockFrames = 4096;

    AudioGraph &m_graph;
    WavFileWriter &m_writer;
    CharacterHub &m_hub;
    int64_t m_maxFrames;
    std::vector<int16_t> m_block = std::vector<int16_t>(size_t(kBlockFrames) * kChannels);
};

} // namespace

int RunWav(const std::string &outPath, const std::string &storyPath, const Paths &paths,
    std::ostream &err, WavRenderResult *result, int64_t maxFrames)
{
    if (!CheckStoryReadable(storyPath, err))
        return 2;
    if (const int status = refuseOutput(outPath, storyPath, err))
        return status;
    ReportSettingsProblems(paths, err);

    WavFileWriter writer(kRate, kChannels);
    std::string error;
    if (!writer.open(outPath, error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    std::unique_ptr<OfflinePlatform> devices;
    try {
        devices = std::make_unique<OfflinePlatform>(paths);
    } catch (const std::exception &e) {
        err << "storvane: no voices: " << e.what() << "\n";
        return 1;
    }

    StoryEngine engine(devices->platform(), paths);
    Recording recording(devices->graph(), writer, engine.hub, maxFrames);
    SimClock &clock = devices->clock();
    clock.setAdvanceObserver([&recording](int64_t, int64_t toMs) { recording.renderUntil(toMs); });
    ReadStoryAtStartUp(engine, storyPath);
    clock.runUntilIdle();
    // Music that outlasts the reading plays to its end (within bounds).
    const int64_t musicEnd = clock.tickMs() + kMusicTailMs;
    while (devices->graph().active() && !recording.stopped() && clock.tickMs() < musicEnd)
        clock.advanceTo(clock.tickMs() + 100);
    clock.runUntilIdle(1000);
    clock.setAdvanceObserver(nullptr);

    for (const std::string &message : devices->messages())
        err << "storvane: " << message << "\n";
    if (recording.writeFailed) {
        err << "storvane: " << recording.error << "\n";
        return 1;
    }
    if (recording.tooLong) {
        writer.discard();
        err << "storvane: the reading of " << storyPath
            << " is longer than a WAV file can hold (about 6 h 45 min)\n";
        return 1;
    }
    if (result) {
        result->frames = writer.frames();
        result->storyMs = clock.tickMs();
    }
    if (!writer.finish(error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace storvane
