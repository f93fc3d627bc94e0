// Renders a long generated story with --wav into a temporary file:
//   /0  speech, gestures and sound effects (about six minutes)
//   /1  the same with a ten-minute MIDI song under it all, played to its end
// Counter: realtime_factor = seconds of audio rendered per second of wall
// time (the aim is 100 or more); audio_s is the rendered length.

#include "app/wavrender.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace storvane;

namespace {

namespace fs = std::filesystem;

void vlq(std::string &out, uint32_t n)
{
    char bytes[5];
    int count = 0;
    bytes[count++] = char(n & 0x7f);
    while (n >>= 7)
        bytes[count++] = char((n & 0x7f) | 0x80);
    while (count)
        out += bytes[--count];
}

/** A type 0 MIDI file: a piano walking up and down a scale for about seconds. */
std::string song(int seconds)
{
    std::string track;
    vlq(track, 0);
    track += std::string("\xFF\x51\x03\x07\xA1\x20", 6); // 120 beats a minute
    vlq(track, 0);
    track += std::string("\xC0\x00", 2);
    const int notes[] = { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62 };
    for (int i = 0; i < seconds * 2; ++i) { // a quarter note (96 ticks) is half a second
        const char key = char(notes[i % 14]);
        vlq(track, 0);
        track += std::string { '\x90', key, '\x50' };
        vlq(track, 96);
        track += std::string { '\x80', key, '\x00' };
    }
    vlq(track, 0);
    track += std::string("\xFF\x2F\x00", 3);
    auto be = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i)
            s += char((v >> (8 * i)) & 0xff);
        return s;
    };
    return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(96, 2) + "MTrk"
        + be(uint32_t(track.size()), 4) + track;
}

struct Fixture
{
    fs::path dir;
    Paths paths;

    explicit Fixture(bool music)
    {
        dir = fs::temp_directory_path() / ("storvane-wavbench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "app");
        fs::copy_file(std::string(STORVANE_TEST_DATA) + "/wav/tone.wav", dir / "tone.wav",
            fs::copy_options::overwrite_existing);
        std::ofstream(dir / "song.mid", std::ios::binary) << song(600);
        std::ostringstream story;
        if (music)
            story << "&&SFXsong.mid=volume=40\r\n";
        const char *sentences[] = {
            "Once upon a time there was a little house at the edge of a great green wood.",
            "Every morning the old baker walked down the hill to open his shop.",
            "The children of the village ran after him, hoping for a warm roll.",
            "One day a strange bird with silver feathers sat on the chimney.",
        };
        for (int i = 0; i < 60; ++i) {
            story << sentences[i % 4] << "\r\n";
            story << "&&" << (i % 2 ? "Wave" : "Explain") << " " << sentences[(i + 1) % 4]
                  << "\r\n";
            story << "&&SFXtone.wav\r\n";
            if (i % 10 == 9)
                story << "%%5000\r\n";
        }
        std::ofstream(dir / "long.vpz", std::ios::binary) << story.str();
        paths.appDir = (dir / "app").string() + "/";
        paths.charactersDir = (dir / "characters").string() + "/";
        paths.extraCharacterDirs = { std::string(STORVANE_SOURCE_DATA_DIR) + "/characters/" };
    }
    ~Fixture() { fs::remove_all(dir); }
};

void BM_WavLongStory(benchmark::State &state)
{
    Fixture fixture(state.range(0) != 0);
    std::ostringstream err;
    double audioSeconds = 0;
    for (auto _ : state) {
        WavRenderResult result;
        if (RunWav((fixture.dir / "out.wav").string(), (fixture.dir / "long.vpz").string(),
                fixture.paths, err, &result)
            != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        audioSeconds += double(result.frames) / 44100.0;
    }
    state.counters["audio_s"] = audioSeconds / double(state.iterations());
    state.counters["realtime_factor"]
        = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WavLongStory)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
