// Loading cost of a classic character file of about 2 MB: reading it (images decoded when
// first drawn), reading with every image decoded, and decoding one image.
#include "acs/acswriter.h"

#include "stage/classiccharacterloader.h"
#include "stagemodel/acsreader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

using namespace storvane;
using namespace storvane::testing;

namespace {

/** A character like a real one: mostly transparent pictures of shaded shapes, packed. */
AcsCharacterPlan largePlan()
{
    // The plan is a 128 by 128 character whose 256 palette entries are i * 0x010203 kept to 24
    // bits, so entry 2 is 0x020406.
    AcsCharacterPlan s;
    s.width = 128;
    s.height = 128;
    for (uint32_t i = 0; i < 256; ++i)
        s.palette.push_back(i * 0x010203u & 0xFFFFFF);
    s.names = { { 0x0409, "Large", "A large character" } };
    // A fixed seed of 7 makes every run build the same pixels, so the file and its timings stay
    // comparable from run to run.
    std::mt19937 random(7);
    for (int i = 0; i < 700; ++i) {
        AcsImagePlan image;
        image.width = 128;
        image.height = 128;
        image.packing = AcsImagePlan::Packing::BackReferences;
        // Each of the 700 images is one disc whose centre and radius cycle with i; for i = 55 that
        // is cx 45, cy 75, r 45, and pixels outside the disc keep index 0.
        const double cx = 40 + i % 50, cy = 50 + i % 30, r = 30 + i % 20;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                uint8_t index = 0;
                if (d < r)
                    index = uint8_t(16 + int(d) % 40 + (random() % 4 == 0 ? random() % 8 : 0));
                image.indices.push_back(index);
            }
        s.images.push_back(std::move(image));
    }
    // One second of sine at 22050 samples is stored twice, as ADPCM at 22050 Hz and as mono PCM at
    // 11025 Hz; a first frame picks one of the two by a % 2.
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(6000 * std::sin(double(i) * 0.07));
    s.sounds = { MakeAdpcmWav(tone, 22050), MakePcmWav(tone, 11025, 1) };
    for (int a = 0; a < 80; ++a) {
        AcsAnimationPlan animation { "Animation" + std::to_string(a), 1, "", {} };
        for (int f = 0; f < 12; ++f) {
            AcsFramePlan frame;
            frame.images
                = { { uint32_t((a * 12 + f) % 700), 0, 0 }, { uint32_t((a * 7 + f) % 700), 4, 4 } };
            // Only frame 0 of each animation names a sound; the other frames get 0xFFFF instead of
            // an index.
            frame.sound = f == 0 ? uint16_t(a % 2) : uint16_t(0xFFFF);
            // Frames 0 to 10 exit to the next frame and frame 11 gets -2.
            frame.exit = int16_t(f < 11 ? f + 1 : -2);
            if (f == 5)
                frame.branches = { { 2, 50 } };
            for (uint8_t t = 0; t < 7; ++t)
                frame.overlays.push_back({ t, false, uint16_t(t), 50, 60, false });
            animation.frames.push_back(frame);
        }
        s.animations.push_back(std::move(animation));
    }
    s.states = { { "Showing", { "Animation0" } }, { "Speaking", { "Animation1" } } };
    return s;
}

// The file is written once, on the first call, and shared by every benchmark, so building the plan
// and writing it stay out of all timed loops.
const std::shared_ptr<const std::vector<uint8_t>> &largeFile()
{
    static const auto file = std::make_shared<const std::vector<uint8_t>>(WriteAcs(largePlan()));
    return file;
}

void BM_ReadLazily(benchmark::State &state)
{
    const auto &file = largeFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(AcsReader().read(file, "large.acs"));
    // The file size in MiB is reported next to the times.
    state.counters["file_MB"] = double(file->size()) / (1024 * 1024);
}
BENCHMARK(BM_ReadLazily)->Unit(benchmark::kMillisecond);

void BM_LoadFromDisk(benchmark::State &state)
{
    // The file is written before the loop, so only loading is timed, and removed after it.
    const std::string path = "/tmp/acs_bench_large.acs";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(largeFile()->data()),
            std::streamsize(largeFile()->size()));
    }
    // Unlike BM_ReadLazily, each iteration here also reads the file from disk.
    const ClassicCharacterLoader loader(kAcsEnglish);
    for (auto _ : state)
        benchmark::DoNotOptimize(loader.load(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadFromDisk)->Unit(benchmark::kMillisecond);

void BM_ReadDecodingEveryImage(benchmark::State &state)
{
    const auto &file = largeFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            AcsReader(kAcsEnglish, AcsReader::Images::Now).read(file, "large.acs"));
}
BENCHMARK(BM_ReadDecodingEveryImage)->Unit(benchmark::kMillisecond);

void BM_DecodeOneImage(benchmark::State &state)
{
    // The model is read once, untimed; each iteration decodes the next image, cycling through all
    // 700, into the same vector.
    const CharacterModel model = AcsReader().read(largeFile(), "large.acs");
    std::vector<uint32_t> pixels;
    size_t i = 0;
    for (auto _ : state) {
        model.images[i++ % model.images.size()].decodePixels(pixels);
        // Using the pixel data keeps the decode from being optimised away.
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DecodeOneImage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
