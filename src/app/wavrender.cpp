#include "app/wavrender.h"

#include "app/offlineplatform.h"
#include "app/storystart.h"
#include "app/termination.h"
#include "audio/audiograph.h"
#include "engine/storyengine.h"
#include "export/wavwriter.h"
#include "stage/charactercheck.h"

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

/** True when the WAV file may be written at outPath; else says why on err. */
bool outputAllowed(const std::string &outPath, const std::string &storyPath, std::ostream &err)
{
    std::error_code ec;
    if (outPath.empty()) {
        err << "storvane: no name given for the WAV file\n";
        return false;
    }
    if (std::filesystem::is_directory(outPath, ec)) {
        err << "storvane: cannot write " << outPath << ": it is a folder\n";
        return false;
    }
    if (sameFile(outPath, storyPath)) {
        err << "storvane: the WAV file " << outPath << " would overwrite the story itself\n";
        return false;
    }
    return true;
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
        if (!interrupted && TerminationSignals::received() != 0) {
            interrupted = true;
            m_hub.StopRequested = true;
            return;
        }
        if (interrupted)
            return;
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

    bool stopped() const { return writeFailed || tooLong || interrupted; }

    bool writeFailed = false;
    bool interrupted = false; // by SIGINT or SIGTERM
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

/** Handles SIGINT and SIGTERM for the length of one rendering. */
class TerminationScope
{
public:
    TerminationScope() { TerminationSignals::install(); }
    ~TerminationScope() { TerminationSignals::uninstall(); }
    TerminationScope(const TerminationScope &) = delete;
    TerminationScope &operator=(const TerminationScope &) = delete;
};

} // namespace

int RunWav(const std::string &outPath, const std::string &storyPath, const Paths &paths,
    std::ostream &err, WavRenderResult *result, int64_t maxFrames)
{
    if (!CheckStoryReadable(storyPath, err))
        return 2;
    if (!outputAllowed(outPath, storyPath, err))
        return 1;
    ReportSettingsProblems(paths, err);

    // Interrupted, the unfinished file is removed (by the writer) rather than left half-written.
    TerminationScope termination;
    WavFileWriter writer(kRate, kChannels);
    std::string error;
    if (!writer.open(outPath, error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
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
    Recording recording(devices->graph(), writer, engine.hub, maxFrames);
    SimClock &clock = devices->clock();
    clock.setAdvanceObserver([&recording](int64_t, int64_t toMs) { recording.renderUntil(toMs); });
    ReadStoryAtStartUp(engine, storyPath);
    // Everything the story queued plays to its end, however long that takes: only the file's
    // own size limit stops a reading.
    while (!recording.stopped() && clock.step()) { }
    // Music that outlasts the reading plays on to its end, within bounds: a long piece started
    // by the last line should not make hours of file.
    const int64_t musicEnd = clock.tickMs() + kMusicTailMs;
    while (devices->graph().active() && !recording.stopped() && clock.tickMs() < musicEnd)
        clock.advanceTo(clock.tickMs() + 100);
    const bool musicCut = devices->graph().active() && !recording.stopped();
    if (!recording.stopped())
        clock.runUntilIdle(1000);
    clock.setAdvanceObserver(nullptr);

    if (const int signal = TerminationSignals::received(); signal != 0) {
        writer.discard();
        err << "storvane: interrupted; " << outPath << " was not written\n";
        return TerminationSignals::exitStatus(signal);
    }
    for (const std::string &message : devices->messages())
        err << "storvane: " << message << "\n";
    if (musicCut)
        err << "storvane: the music still playing " << kMusicTailMs / 60000
            << " minutes after the reading ended was cut off there\n";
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
