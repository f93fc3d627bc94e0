// Costs of the character engine: loading a character, drawing a frame from the
// kept pictures, first drawing at a new size, and a minute of idle playing.
#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/characterfiles.h"
#include "stage/framerenderer.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace storvane;

namespace {

// STORVANE_CHARACTERS is a directory path given at build time.
const std::string kBramble = STORVANE_CHARACTERS "/bramble.vpc";

void BM_LoadCharacter(benchmark::State &state)
{
    // The loaders are built once; each iteration loads the whole character file.
    const CharacterLoaders loaders;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaders.load(kBramble));
}
BENCHMARK(BM_LoadCharacter)->Unit(benchmark::kMillisecond);

void BM_FrameFromCache(benchmark::State &state)
{
    auto model = std::make_shared<CharacterModel>(CharacterLoaders().load(kBramble));
    FrameRenderer renderer(model);
    const int wave = model->findAnimation("Wave");
    const int frames = int(model->animations[size_t(wave)].frames.size());
    // Every frame of Wave is drawn once before timing, so the loop measures frames already kept; f
    // then wraps over the frame count.
    for (int f = 0; f < frames; ++f)
        renderer.frame(wave, f, MouthShape::Closed);
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.frame(wave, f, MouthShape::Closed));
        f = (f + 1) % frames;
    }
}
BENCHMARK(BM_FrameFromCache);

void BM_FirstFrameAtNewSize(benchmark::State &state)
{
    auto model = std::make_shared<CharacterModel>(CharacterLoaders().load(kBramble));
    FrameRenderer renderer(model);
    const int rest = model->findAnimation("RestPose");
    int side = int(state.range(0));
    for (auto _ : state) {
        // The side alternates between the argument and one more, so each iteration asks for a size
        // other than the last: for Arg 128 it draws at 129, 128, 129 and so on.
        side = side == int(state.range(0)) ? side + 1 : int(state.range(0));
        renderer.setSize(QSize(side, side));
        benchmark::DoNotOptimize(renderer.frame(rest, 0, MouthShape::Closed));
    }
}
BENCHMARK(BM_FirstFrameAtNewSize)->Arg(13)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

/** One minute of an idle character on screen, stepped on a manual clock. */
void BM_IdleMinute(benchmark::State &state)
{
    AgentEngineOptions options;
    // With a manual clock, time moves only through advance; advance(0) runs the engine once at
    // time zero before timing starts.
    options.manualClock = true;
    AgentEngine engine(AgentDevices {}, options);
    engine.load("c", kBramble);
    auto character = engine.loaded("c");
    character->setIdleOn(true);
    character->show(true);
    engine.advance(0);
    for (auto _ : state)
        engine.advance(60000);
}
BENCHMARK(BM_IdleMinute)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is always forced, so the benchmark runs without a display; the
    // QApplication lives for the whole run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
