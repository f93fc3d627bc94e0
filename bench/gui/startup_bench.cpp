// Starts the editor as a user would and times it to its first painted main
// window, as the program itself reports it with STORVANE_STARTUP_PROBE set
// (measured from the moment the kernel started the process). Without a
// display the offscreen platform is used.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/** One start: the reported time in ms, or a negative value when the program failed. */
double startOnce()
{
    const std::string command = std::string("STORVANE_STARTUP_PROBE=1 SDL_AUDIODRIVER=dummy ")
        + (std::getenv("DISPLAY") ? "" : "QT_QPA_PLATFORM=offscreen ") + "'" STORVANE_PROGRAM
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

void BM_StartToShownMainWindow(benchmark::State &state)
{
    for (auto _ : state) {
        const double ms = startOnce();
        if (ms < 0) {
            state.SkipWithError("the editor did not start");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_StartToShownMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

BENCHMARK_MAIN();
