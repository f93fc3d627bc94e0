// Starts the editor as a user would and times it to its first painted main
// window, as the program itself reports it with STORVANE_STARTUP_PROBE set
// (measured from the moment the kernel started the process), side by side
// with a minimal Qt widgets program (minimal_qt) timed the same way. The two
// are started in turn, so both see the same load on the machine. Without a
// display the offscreen platform is used.
//
//   BM_StartToShownMainWindow  the usual start: the voice catalogue is kept
//                              from an earlier start (one untimed start first)
//   BM_FirstStartToShownMainWindow  a first start: no voice catalogue yet
//
// Counters: storvane_ms and minimal_ms (medians) and ratio = their quotient
// (the aim is 1.5 or less).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/** One start: the reported time in ms, or a negative value when the program failed. */
double startOnce(const std::string &program, const std::string &environment = "")
{
    const std::string command = "STORVANE_STARTUP_PROBE=1 SDL_AUDIODRIVER=dummy " + environment
        + " " + (std::getenv("DISPLAY") ? "" : "QT_QPA_PLATFORM=offscreen ") + "'" + program
        + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[256];
    double ms = -1;
    while (std::fgets(line, sizeof line, pipe))
        std::sscanf(line, "storvane: main window shown after %lf ms", &ms);
    return pclose(pipe) == 0 ? ms : -1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void sideBySide(benchmark::State &state, bool firstStart)
{
    namespace fs = std::filesystem;
    const fs::path cache
        = fs::temp_directory_path() / ("storvane-startup-" + std::to_string(getpid()));
    if (!firstStart)
        startOnce(STORVANE_PROGRAM); // makes the voice catalogue of the user's cache
    std::vector<double> editor, minimal;
    for (auto _ : state) {
        const double m = startOnce(MINIMAL_QT_PROGRAM);
        std::string environment;
        if (firstStart) {
            fs::remove_all(cache);
            environment = "XDG_CACHE_HOME='" + cache.string() + "'";
        }
        const double ms = startOnce(STORVANE_PROGRAM, environment);
        if (ms < 0 || m < 0) {
            state.SkipWithError(ms < 0 ? "the editor did not start" : "minimal_qt did not start");
            break;
        }
        editor.push_back(ms);
        minimal.push_back(m);
        state.SetIterationTime(ms / 1000.0);
    }
    fs::remove_all(cache);
    state.counters["storvane_ms"] = median(editor);
    state.counters["minimal_ms"] = median(minimal);
    state.counters["ratio"] = median(minimal) > 0 ? median(editor) / median(minimal) : 0;
}

void BM_StartToShownMainWindow(benchmark::State &state)
{
    sideBySide(state, false);
}
BENCHMARK(BM_StartToShownMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_FirstStartToShownMainWindow(benchmark::State &state)
{
    sideBySide(state, true);
}
BENCHMARK(BM_FirstStartToShownMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
