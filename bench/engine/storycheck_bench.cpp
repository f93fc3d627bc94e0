// The story checker over a generated story of 50 000 lines (text with commands and speech
// tags, character changes every 500 lines, waits, sounds and web lines).
//   FullCheck:      the whole story checked from scratch, as --check and opening a story do
//   OneKeystroke:   one character typed into a text line in the middle, then re-checked,
//                   as the editor does while typing
//   CharacterTyped: one character typed into a "$$CC" line, so the lines up to the next
//                   change are re-checked with the other character
// Aims: a full check under 100 ms, a keystroke under 1 ms.

#include "engine/storycheck.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace storvane;

namespace {

/** A characters folder and a story folder in the temporary folder, removed at the end. */
struct World
{
    World()
    {
        root = std::filesystem::temp_directory_path()
            / ("storycheck-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "characters");
        std::filesystem::create_directories(root / "story");
        std::ofstream(root / "characters" / "Merlin.vpc") << "-";
        std::ofstream(root / "characters" / "Genie.vpc") << "-";
        std::ofstream(root / "story" / "bell.wav") << "-";
    }
    ~World() { std::filesystem::remove_all(root); }

    StoryCheckSetup setup() const
    {
        StoryCheckSetup setup;
        setup.paths.appDir = (root / "app").string() + "/";
        setup.paths.charactersDir = (root / "characters").string() + "/";
        setup.storyFolder = (root / "story").string();
        setup.startCharacter = (root / "characters" / "Merlin.vpc").string();
        setup.animationsOf = [](const std::string &) {
            return std::optional<std::vector<std::string>>(
                std::vector<std::string> { "Wave", "Greet", "Blink", "Explain", "Pleased" });
        };
        setup.voiceInstalled = [](const std::string &id) { return id == "voice-1"; };
        return setup;
    }

    std::filesystem::path root;
};

std::vector<std::string> story(size_t lines)
{
    std::vector<std::string> out;
    out.reserve(lines);
    for (size_t i = 0; i < lines; ++i) {
        switch (i % 500 == 0 ? 9 : i % 8) {
        case 0:
            out.push_back("Once upon a time &&wave there was a story, told line by line.");
            break;
        case 1:
            out.push_back("It had \\pit=180\\ high \\emp\\ words and &&greet greetings.");
            break;
        case 2:
            out.push_back("Ring &&sfxbell.wav the bell; then listen to what follows next");
            break;
        case 3:
            out.push_back("and a line that goes on without an end, &&blink blinking");
            break;
        case 4:
            out.push_back("%%2000");
            break;
        case 5:
            out.push_back("@@Look at this&&wwwhttps://example.org/page");
            break;
        case 6:
            out.push_back("Short one.");
            break;
        case 7:
            out.push_back("");
            break;
        default:
            out.push_back(i % 1000 == 0 ? "$$CCGenie&&voice-1&&100&&150&&10"
                                        : "$$CCMerlin&&voice-1&&100&&150&&10");
            break;
        }
    }
    return out;
}

void FullCheck(benchmark::State &state)
{
    World world;
    const std::vector<std::string> lines = story(size_t(state.range(0)));
    size_t problems = 0;
    for (auto _ : state) {
        StoryChecker checker(world.setup());
        checker.setLines(lines);
        problems = checker.errorCount() + checker.warningCount();
        benchmark::DoNotOptimize(problems);
    }
    state.counters["problems"] = double(problems);
    state.counters["lines_per_second"]
        = benchmark::Counter(double(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
}

/** Each iteration is two keystrokes: a letter typed at column, then taken back. */
void keystrokes(benchmark::State &state, size_t line, size_t column)
{
    World world;
    const std::vector<std::string> lines = story(size_t(state.range(0)));
    StoryChecker checker(world.setup());
    checker.setLines(lines);
    std::string typed = lines[line];
    typed.insert(column, 1, 'x');
    size_t rechecked = 0;
    for (auto _ : state) {
        const auto range = checker.replaceLines(line, 1, { typed });
        rechecked = range.second - range.first;
        checker.replaceLines(line, 1, { lines[line] });
    }
    state.counters["lines_rechecked"] = double(rechecked);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

void OneKeystroke(benchmark::State &state)
{
    keystrokes(state, 25001, 10);
}

/** The name of a "$$CC" line spoilt: the 499 lines up to the next change follow another. */
void CharacterTyped(benchmark::State &state)
{
    keystrokes(state, 25000, 6);
}

} // namespace

BENCHMARK(FullCheck)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(OneKeystroke)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CharacterTyped)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
