// Speech and mixing speed: time to the first audio sample of a sentence, and
// how many times faster than real time a long text renders, next to the
// espeak-ng command line on the same text.
#include "audio/audiosystem.h"
#include "speech/espeakspeech.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace storvane;

const std::string Sentence = "\\pit=110\\\\spd=160\\\\vol=65535\\Hello there, how are you today?";
const std::string Plain = "Hello there, how are you today?";

std::string LongText()
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Once upon a time a small dragon lived in a cave by the sea, and every morning it "
                "flew over the village to see what the people were doing. ";
    return text;
}

EspeakSpeech &Speech()
{
    static EspeakSpeech speech;
    return speech;
}

void BM_SpeechFirstSample(benchmark::State &state)
{
    Speech().render("warm up", "", 110, 160);
    for (auto _ : state) {
        SpeechAudio a = Speech().render(Sentence, "", 110, 160);
        benchmark::DoNotOptimize(a.samples.data());
    }
    state.SetLabel("render returns with the first sample ready");
}
BENCHMARK(BM_SpeechFirstSample)->Unit(benchmark::kMillisecond);

/** From nothing (run it alone, in a fresh process): espeak-ng started, the voice list built and
 * the voice measured, then a sentence. */
void BM_SpeechColdFirstSample(benchmark::State &state)
{
    for (auto _ : state) {
        EspeakSpeech speech;
        SpeechAudio a = speech.render(Sentence, "", 110, 160);
        benchmark::DoNotOptimize(a.samples.data());
    }
}
BENCHMARK(BM_SpeechColdFirstSample)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SpeechLongText(benchmark::State &state)
{
    const std::string text = "\\pit=110\\\\spd=160\\" + LongText();
    double audioSeconds = 0;
    for (auto _ : state) {
        SpeechAudio a = Speech().render(text, "", 110, 160);
        audioSeconds += double(a.samples.size()) / a.sampleRate;
    }
    state.counters["realtime_factor"]
        = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate); // audio seconds per second
}
BENCHMARK(BM_SpeechLongText)->Unit(benchmark::kMillisecond)->UseRealTime();

/** The espeak-ng program writing WAV to a pipe: time to its first byte, and to the end. */
void EspeakCli(benchmark::State &state, const std::string &text, bool firstByteOnly)
{
    const std::string command = "espeak-ng --stdout \"" + text + "\"";
    size_t bytes = 0;
    for (auto _ : state) {
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("espeak-ng is not installed");
            return;
        }
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, firstByteOnly ? 1 : sizeof buffer, pipe)) > 0) {
            bytes += n;
            if (firstByteOnly)
                break;
        }
        state.PauseTiming();
        while (fread(buffer, 1, sizeof buffer, pipe) > 0) { }
        pclose(pipe);
        state.ResumeTiming();
    }
    if (!firstByteOnly)
        state.counters["realtime_factor"]
            = benchmark::Counter(double(bytes) / 2 / 22050, benchmark::Counter::kIsRate);
}

void BM_EspeakCliFirstByte(benchmark::State &state)
{
    EspeakCli(state, Plain, true);
}
BENCHMARK(BM_EspeakCliFirstByte)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EspeakCliLongText(benchmark::State &state)
{
    EspeakCli(state, LongText(), false);
}
BENCHMARK(BM_EspeakCliLongText)->Unit(benchmark::kMillisecond)->UseRealTime();

/** Mixing speech, an effect and MIDI music offline. */
void BM_MixOffline(benchmark::State &state)
{
    AudioSystem audio(AudioSystem::Output::Offline);
    const SpeechAudio said
        = Speech().render("\\pit=110\\" + LongText().substr(0, 400), "", 110, 160);
    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = said.sampleRate;
    clip->samples = said.samples;
    const std::string song = std::string(STORVANE_TEST_DATA) + "/audio/twonotes.mid";
    double audioSeconds = 0;
    for (auto _ : state) {
        audio.graph().play(AudioLine::Wave, clip);
        auto &player = audio.mediaPlayer();
        player.setFileName(song);
        player.open();
        player.play();
        const auto mix = audio.offline()->renderUntilIdle(int64_t(AudioGraph::SampleRate) * 60);
        audioSeconds += double(mix.size() / 2) / AudioGraph::SampleRate;
    }
    state.counters["realtime_factor"]
        = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixOffline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
