/*
 * Renders a story reading into a WAV file instead of the speakers. RunWav checks the story and the
 * output path, opens the writer, then hands ReadOffline three callbacks: begin builds a Recording
 * bound to the offline platform's audio graph and the engine's hub, renderUntil lets it fill the
 * file up to each new point of virtual time, and stopped reports whether it has asked the reading
 * to end. A Recording ends the reading by setting the hub's StopRequested. After ReadOffline
 * returns, RunWav checks interruption, a failed write and an over-long reading, in that order,
 * before the writer finishes the file.
 */
#include "app/wavrender.h"

#include "app/offlineplatform.h"
#include "app/offlinereading.h"
#include "app/storystart.h"
#include "app/termination.h"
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

// With an error_code, a path that does not exist yet, such as a WAV file not yet written, yields
// false instead of throwing.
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
    // A missing path is not a directory, so a new output name passes this check.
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
    // The frame limit is the lower of the caller's limit and what the writer itself can hold.
    Recording(AudioGraph &graph, WavFileWriter &writer, CharacterHub &hub, int64_t maxFrames)
        : m_graph(graph)
        , m_writer(writer)
        , m_hub(hub)
        , m_maxFrames(std::min(maxFrames, writer.maxFrames()))
    { }

    // Renders exactly the frames that virtual time toMs calls for. At 44100 a second, toMs 1500
    // wants 1500 * 44100 / 1000 = 66150 frames; from an empty file that is 16 blocks of 4096 and
    // one of 614.
    void renderUntil(int64_t toMs)
    {
        // The first signal seen marks the recording interrupted and asks the engine to stop; from
        // then on no more frames are rendered.
        if (!interrupted && TerminationSignals::received() != 0) {
            interrupted = true;
            m_hub.StopRequested = true;
            return;
        }
        if (interrupted)
            return;
        const int64_t wanted = toMs * kRate / 1000;
        // A reading past the limit is flagged once and the engine asked to stop, but frames are
        // still rendered up to the limit.
        if (wanted > m_maxFrames && !tooLong) {
            tooLong = true;
            m_hub.StopRequested = true;
        }
        const int64_t target = std::min(wanted, m_maxFrames);
        // The first failed write ends the loop, and every later call renders nothing more.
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
    // The writer is opened before the reading starts, so an unwritable path fails before any voice
    // is started.
    WavFileWriter writer(kRate, kChannels);
    std::string error;
    if (!writer.open(outPath, error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    std::unique_ptr<Recording> recording;
    OfflineRendering rendering;
    // The Recording can only be made here, once the platform's graph and the engine exist; the
    // other two callbacks reach it through the same pointer.
    rendering.begin = [&](OfflinePlatform &devices, StoryEngine &engine) {
        recording = std::make_unique<Recording>(devices.graph(), writer, engine.hub, maxFrames);
    };
    rendering.renderUntil = [&recording](int64_t toMs) { recording->renderUntil(toMs); };
    rendering.stopped = [&recording] { return recording->stopped(); };
    int64_t storyMs = 0;
    if (const int status = ReadOffline(storyPath, paths, err, rendering, &storyMs); status != 0)
        return status;
    // An interruption is checked first, so the unfinished file is discarded even when a write also
    // failed.
    if (const int signal = TerminationSignals::received(); signal != 0) {
        writer.discard();
        err << "storvane: interrupted; " << outPath << " was not written\n";
        return TerminationSignals::exitStatus(signal);
    }
    if (recording->writeFailed) {
        err << "storvane: " << recording->error << "\n";
        return 1;
    }
    if (recording->tooLong) {
        writer.discard();
        err << "storvane: the reading of " << storyPath
            << " is longer than a WAV file can hold (about 6 h 45 min)\n";
        return 1;
    }
    // The counts are taken before finish, from the frames written so far.
    if (result) {
        result->frames = writer.frames();
        result->storyMs = storyMs;
    }
    if (!writer.finish(error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace storvane
