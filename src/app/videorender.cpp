/*
 * Renders a story offline into a video file. RunVideo checks the story, background and output,
 * opens a VideoEncoder, and hands ReadOffline an OfflineRendering whose callbacks drive a
 * VideoRecording. Each time the reading's clock moves, the recording takes the sound from the
 * audio graph in blocks up to that time, then adds every picture due before it, repeating the last
 * picture when the stage did not change. A progress refusal, a termination signal or an encoder
 * error each stop the reading through the hub's StopRequested, and the file is discarded.
 * EstimateReadingMs measures a reading on the simulated platform.
 */
#include "app/videorender.h"

#include "app/offlineplatform.h"
#include "app/offlinereading.h"
#include "app/stagepicture.h"
#include "app/storystart.h"
#include "app/termination.h"
#include "audio/audiograph.h"
#include "engine/storyengine.h"
#include "sim/simplatform.h"
#include "stage/agentengine.h"
#include "video/videoencoder.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>

namespace storvane {

namespace {

constexpr int kRate = AudioGraph::SampleRate;
constexpr int kChannels = AudioGraph::Channels;
/** The desktop height a video's stage stands for; its width follows the picture's shape. */
constexpr int kStageHeight = 768;

bool number(const std::string &text, int low, int high, int &value)
{
    // Accepts only up to six plain digits, so std::stoi can neither throw nor overflow. "", "+5",
    // "-1" and " 30" are refused; "0016" is read as 16.
    if (text.empty() || text.size() > 6
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

/** Fonts and pictures need a Qt application; a rendering needs no screen. */
void ensureGuiApplication()
{
    // An application that already exists, such as the editor's, is reused. Otherwise one offscreen
    // QGuiApplication is made with static storage, because it keeps argc and argv by reference; it
    // lives until the process exits.
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "storvane";
    static char *argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
}

bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    // The error_code form answers false instead of throwing when the video file does not exist
    // yet. equivalent compares the files themselves, so another spelling of the story's path still
    // matches.
    return std::filesystem::equivalent(a, b, ec);
}

/**
 * Whatever time passes on the clock is rendered into the video: the sound
 * first, then every picture whose time has come.
 */
class VideoRecording
{
public:
    VideoRecording(AudioGraph &graph, VideoEncoder &encoder, CharacterHub &hub,
        const AgentEngine &characters, StagePicture &stage, const VideoOptions &options, bool alpha)
        : m_graph(graph)
        , m_encoder(encoder)
        , m_hub(hub)
        , m_characters(characters)
        , m_stage(stage)
        , m_fps(options.fps)
        , m_alpha(alpha)
    { }

    void renderUntil(int64_t toMs)
    {
        // A termination signal is noticed once; from then on no more is rendered and the reading
        // is asked to stop.
        if (!interrupted && TerminationSignals::received() != 0) {
            interrupted = true;
            m_hub.StopRequested = true;
        }
        if (interrupted)
            return;
        // Example: toMs = 1000 at kRate 44100 gives 44100 frames, added as ten full blocks of 4096
        // (40960 frames) and one of 3140.
        const int64_t target = toMs * kRate / 1000;
        while (!failed && m_soundFrames < target) {
            const int n = int(std::min<int64_t>(kBlockFrames, target - m_soundFrames));
            m_graph.render(m_block.data(), n);
            m_soundFrames += n;
            failed = !m_encoder.addAudio(m_block.data(), n, error);
        }
        // Pictures strictly before toMs: what happens at toMs has not happened yet.
        while (!failed && m_pictures * 1000 < toMs * m_fps)
            picture();
        if (failed)
            m_hub.StopRequested = true;
    }

    /** Pictures until the sound's end is covered. */
    void finish()
    {
        // Picture n is needed while n / fps is before the sound's end. A sound of 66150 frames
        // (1.5 s) at 30 fps takes pictures 0 to 44; picture 45 would fall at the end itself. A
        // reading with no sound still gets one picture, so the video has a frame.
        while (!failed && m_pictures * kRate < m_soundFrames * m_fps)
            picture();
        if (!failed && m_pictures == 0)
            picture();
    }

    int64_t pictures() const { return m_pictures; }
    int64_t soundFrames() const { return m_soundFrames; }

    bool failed = false;
    bool interrupted = false; // by SIGINT or SIGTERM
    std::string error;

private:
    static constexpr int kBlockFrames = 4096;

    /** The next picture: the characters as they stand until the clock's next event. */
    void picture()
    {
        bool changed = true;
        const QImage &drawn = m_stage.draw(m_characters, &changed);
        // The first picture is always encoded in full; later ones that did not change only repeat
        // the previous picture.
        if (!changed && m_pictures > 0) {
            failed = !m_encoder.repeatPicture(error);
        } else if (m_alpha) {
            // The encoder takes straight alpha; an opaque picture is the same either way.
            const QImage straight = drawn.convertToFormat(QImage::Format_ARGB32);
            // The pointer refers to the local converted copy, which lives only until addPicture
            // returns. Rows are passed with their stride in bytes.
            failed = !m_encoder.addPicture(reinterpret_cast<const uint32_t *>(straight.constBits()),
                int(straight.bytesPerLine()), error);
        } else {
            failed = !m_encoder.addPicture(reinterpret_cast<const uint32_t *>(drawn.constBits()),
                int(drawn.bytesPerLine()), error);
        }
        ++m_pictures;
    }

    AudioGraph &m_graph;
    VideoEncoder &m_encoder;
    CharacterHub &m_hub;
    const AgentEngine &m_characters;
    StagePicture &m_stage;
    int m_fps;
    bool m_alpha;
    int64_t m_soundFrames = 0;
    int64_t m_pictures = 0;
    // One block of interleaved samples: kBlockFrames frames times kChannels.
    std::vector<int16_t> m_block = std::vector<int16_t>(size_t(kBlockFrames) * kChannels);
};

} // namespace

bool ParseVideoOptions(
    const std::vector<std::string> &args, VideoOptions &options, std::ostream &err)
{
    // Options are read in pairs, each checked before its value; a repeated option overrides the
    // earlier one. Empty args answer true and leave options as they were.
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string &option = args[i];
        if (option != "--size" && option != "--fps" && option != "--background") {
            err << "storvane: unknown option " << option << " for --video\n";
            return false;
        }
        if (i + 1 >= args.size()) {
            err << "storvane: " << option << " needs a value\n";
            return false;
        }
        const std::string &value = args[i + 1];
        if (option == "--size") {
            const size_t x = value.find('x');
            int width = 0, height = 0;
            // The first x splits the text, so "1280x720x2" leaves "720x2" as the height and is
            // refused. Odd sizes such as "1281x720" are refused too.
            if (x == std::string::npos || !number(value.substr(0, x), 16, 7680, width)
                || !number(value.substr(x + 1), 16, 4320, height) || width % 2 || height % 2) {
                err << "storvane: --size wants WIDTHxHEIGHT, even numbers from 16x16 to "
                       "7680x4320, not "
                    << value << "\n";
                return false;
            }
            options.width = width;
            options.height = height;
        } else if (option == "--fps") {
            if (!number(value, 1, 120, options.fps)) {
                err << "storvane: --fps wants a number of pictures a second from 1 to 120, not "
                    << value << "\n";
                return false;
            }
        } else {
            // The background is accepted as any text here; RunVideo checks it when it loads it.
            options.background = value;
        }
    }
    return true;
}

int64_t EstimateReadingMs(const std::string &storyPath, const Paths &paths)
{
    std::ostringstream quiet;
    // The check's messages go to a stream that is dropped, so an unreadable story only yields 0.
    if (!CheckStoryReadable(storyPath, quiet))
        return 0;
    SimPlatform sim;
    sim.log.setKeep(false);
    StoryEngine engine(sim.platform(), paths);
    ReadStoryAtStartUp(engine, storyPath);
    // Runs the simulated clock until nothing more is scheduled; the time it reached is the length
    // of the reading.
    sim.clock.runUntilIdle();
    return sim.clock.tickMs();
}

int RunVideo(const std::string &outPath, const std::string &storyPath, const VideoOptions &options,
    const Paths &paths, std::ostream &err, VideoRenderResult *result,
    const std::function<bool(int64_t storyMs)> &progress)
{
    // Checked first, so an unreadable story answers 2 before an application is made or any file is
    // touched.
    if (!CheckStoryReadable(storyPath, err))
        return 2;
    ensureGuiApplication();

    StageBackground background;
    if (options.background == "transparent") {
        background.kind = StageBackground::Kind::Transparent;
    } else if (!options.background.empty()) {
        const QString value = QString::fromStdString(options.background);
        // A colour name is tried before a file path, so a file named like a colour is taken as the
        // colour.
        if (QColor::isValidColorName(value)) {
            background.colour = QColor::fromString(value);
        } else if (background.image.load(value); !background.image.isNull()) {
            background.kind = StageBackground::Kind::Image;
        } else {
            err << "storvane: the background " << options.background
                << " is neither a colour nor an image that can be read\n";
            return 2;
        }
    }
    // Only "transparent" needs an alpha channel; an image background gives opaque pictures.
    const bool alpha = background.kind == StageBackground::Kind::Transparent;

    std::string error;
    // These checks come before the encoder opens, so on these errors the file at outPath is left
    // as it was.
    if (outPath.empty()) {
        err << "storvane: no name given for the video file\n";
        return 1;
    }
    if (sameFile(outPath, storyPath)) {
        err << "storvane: the video file " << outPath << " would overwrite the story itself\n";
        return 1;
    }
    if (!VideoEncoder::supports(outPath, alpha, error)) {
        err << "storvane: cannot write " << error << "\n";
        return 1;
    }
    ReportSettingsProblems(paths, err);

    // Interrupted, the unfinished file is removed (by the encoder) rather than left half-written.
    TerminationScope termination;
    VideoFormat format;
    format.width = options.width;
    format.height = options.height;
    format.fps = options.fps;
    format.alpha = alpha;
    format.sampleRate = kRate;
    format.channels = kChannels;
    VideoEncoder encoder;
    if (!encoder.open(outPath, format, error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    const QSize picture(options.width, options.height);
    // The stage keeps the picture's shape at a height of 768: 1920x1080 gives 768 * 1920 / 1080 =
    // 1365.3, rounded to 1365x768, and 640x480 gives 1024x768.
    const QSize screen(
        int(std::lround(double(kStageHeight) * options.width / options.height)), kStageHeight);
    StagePicture stage(picture, screen, background);

    std::unique_ptr<VideoRecording> recording;
    OfflineRendering rendering;
    StoryEngine *engine = nullptr;
    // Runs first, when the reading's devices exist; the later callbacks rely on the engine and
    // recording that it sets.
    rendering.begin = [&](OfflinePlatform &devices, StoryEngine &readingEngine) {
        engine = &readingEngine;
        devices.screen().setSize(screen.width(), screen.height());
        recording = std::make_unique<VideoRecording>(devices.graph(), encoder, readingEngine.hub,
            devices.characters(), stage, options, alpha);
    };
    bool cancelled = false;
    rendering.renderUntil = [&](int64_t toMs) {
        recording->renderUntil(toMs);
        // Progress is told the time after that time has been rendered. The first false answer
        // cancels once and asks the reading to stop.
        if (progress && !cancelled && !progress(toMs)) {
            cancelled = true;
            engine->hub.StopRequested = true;
        }
    };
    rendering.stopped = [&] { return recording->failed || recording->interrupted || cancelled; };
    int64_t storyMs = 0;
    // The pictures of the last moment are drawn while the characters still stand there.
    rendering.finished = [&](int64_t) {
        // After a cancel or a signal, no closing pictures are drawn, because the file is
        // discarded.
        if (!cancelled && !recording->interrupted)
            recording->finish();
    };
    if (const int status = ReadOffline(storyPath, paths, err, rendering, &storyMs); status != 0)
        return status;
    // A signal is reported before a cancel or a failure, and the exit status is derived from the
    // signal.
    if (const int signal = TerminationSignals::received(); signal != 0) {
        encoder.discard();
        err << "storvane: interrupted; " << outPath << " was not written\n";
        return TerminationSignals::exitStatus(signal);
    }
    if (cancelled) {
        encoder.discard();
        err << "storvane: the video " << outPath << " was cancelled; no file was written\n";
        return 1;
    }
    if (recording->failed) {
        encoder.discard();
        err << "storvane: " << recording->error << "\n";
        return 1;
    }
    // The counts are filled in before finish, so a caller gets them even if writing the end of the
    // file fails.
    if (result) {
        result->pictures = recording->pictures();
        result->soundFrames = recording->soundFrames();
        result->storyMs = storyMs;
        result->codecs = encoder.codecNames();
    }
    if (!encoder.finish(error)) {
        err << "storvane: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace storvane
