// Reads generated stories of 1 and 10 MB through the engine.
//   ReadOnly:        the reader alone (the control reports itself disconnected,
//                    so sentences and commands stop at once)
//   WithSpeech:      every sentence prepared and queued on a character
// Counters: bytes_per_second is the script throughput; peak_rss_mb the
// process's peak memory, which should not grow with the story.

#include "engine/storyengine.h"
#include "sim/simplatform.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace storvane;

namespace {

/** A character that completes every request at once and keeps nothing. */
class CountingCharacter : public ICharacter
{
public:
    // Done reports Complete whenever asked, so the engine never has to wait on a request.
    struct Done : IRequest
    {
        RequestStatus status() const override { return RequestStatus::Complete; }
    };
    // Every request method hands back this one Done object, made with the character, so the timed
    // loop allocates no requests.
    RequestPtr done() { return m_done; }
    RequestPtr show(bool) override { return done(); }
    RequestPtr hide(bool) override { return done(); }
    RequestPtr play(const std::string &) override { return done(); }
    // Only speak does real work: it adds the text's length to m_spokenBytes, then completes like
    // the rest.
    RequestPtr speak(const std::string &text, const std::string &) override
    {
        m_spokenBytes += text.size();
        return done();
    }
    RequestPtr moveTo(int16_t, int16_t, int) override { return done(); }
    void stopAll(const std::string &) override { }
    // Position, a 128 by 128 size, pitch 100 and speed 150 are constants, and the setters drop
    // their values.
    int left() const override { return 0; }
    int top() const override { return 0; }
    int width() const override { return 128; }
    int height() const override { return 128; }
    void setWidth(int) override { }
    void setHeight(int) override { }
    bool visible() const override { return true; }
    std::string name() const override { return "bench"; }
    int pitch() const override { return 100; }
    int speed() const override { return 150; }
    void setTTSModeID(const std::string &) override { }
    std::string ttsModeID() const override { return {}; }
    int srStatus() const override { return 0; }
    void listen(bool) override { }
    void setIdleOn(bool) override { }
    void setSoundEffectsOn(bool) override { }
    void setAutoPopupMenu(bool) override { }
    void setBalloonStyle(uint32_t) override { }
    uint32_t balloonStyle() const override { return 0; }
    std::vector<std::string> animationNames() const override { return {}; }

    size_t m_spokenBytes = 0;
    RequestPtr m_done = std::make_shared<Done>();
};

// The agent's answer to connected() is set by each benchmark; load returns the character's
// finished request, and character() gives the same CountingCharacter for any name.
class CountingAgent : public IAgentControl
{
public:
    bool connected() const override { return m_connected; }
    RequestPtr load(const std::string &, const std::string &) override
    {
        return m_character->done();
    }
    CharacterPtr character(const std::string &) override { return m_character; }
    void unload(const std::string &) override { }
    void setEventSink(IAgentEvents *) override { }
    void showPropertySheet() override { }

    bool m_connected = true;
    std::shared_ptr<CountingCharacter> m_character = std::make_shared<CountingCharacter>();
};

// The story file in the temporary folder is reused when it is already at least megabytes MiB, so
// it is generated once per size and not per run.
std::string storyPath(size_t megabytes)
{
    const std::string path = (std::filesystem::temp_directory_path()
        / ("storvane-bench-" + std::to_string(megabytes) + "mb.vpz"))
                                 .string();
    // megabytes << 20 turns MiB into bytes: 10 gives 10485760.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) >= megabytes << 20)
        return path;
    // Seven lines are cycled, among them an empty line and two lines with no end mark that run on
    // into each other.
    const char *lines[] = {
        "Once upon a time there was a little robot who loved to read stories aloud.",
        "&&Wave Hello, my friend! How are you today? I am fine; thanks for asking.",
        "He paid 3.50 at 10:30. Then he said: \"Let us go\" and left... lol that was fun.",
        "^+Higher voices ^@faster words and www.example.org for more. Red|Green|Blue.",
        "",
        "A line without any end mark that runs on",
        "into the next line before it ends.",
    };
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    // The loop stops after the line that reaches the limit, so the file is at most one line longer
    // than megabytes << 20; each line ends in CRLF.
    for (size_t i = 0; written < megabytes << 20; ++i) {
        const std::string line = std::string(lines[i % 7]) + "\r\n";
        out << line;
        written += line.size();
    }
    return path;
}

// ru_maxrss is taken as kilobytes, so dividing by 1024 gives megabytes.
double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void read(benchmark::State &state, bool speak)
{
    // state.range(0) is the story size in MB, 1 or 10 as registered below.
    const std::string path = storyPath(size_t(state.range(0)));
    SimPlatform sim;
    CountingAgent agent;
    // With speak false the agent reports itself disconnected.
    agent.m_connected = speak;
    Platform platform = sim.platform();
    platform.agent = &agent;
    Paths paths;
    paths.appDir = std::filesystem::temp_directory_path().string() + "/";
    StoryEngine engine(platform, paths);
    // The hub is handed the counting character directly, so queued speech reaches it.
    engine.hub.LiveCharacter = agent.m_character;
    for (auto _ : state)
        engine.reader.ReadStoryFile(path, 1 << 30);
    // Iterations times file size lets the library report bytes per second.
    state.SetBytesProcessed(
        int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    // ru_maxrss is the peak of the whole process, so it also covers benchmarks that ran before
    // this one.
    state.counters["peak_rss_mb"] = peakRssMb();
}

void ReadOnly(benchmark::State &state)
{
    read(state, false);
}

void WithSpeech(benchmark::State &state)
{
    read(state, true);
}

} // namespace

// Each mode is registered for the 1 MB and the 10 MB story.
BENCHMARK(ReadOnly)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(WithSpeech)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
