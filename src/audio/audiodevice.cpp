/*
 * Plays an AudioGraph through a sound output from a loadable module, with the graph pulled by the
 * output's callback. The constructor tries the default driver, then "dummy"; if the module or both
 * drivers fail, a thread renders the graph into a discarded buffer in real time. The destructor
 * stops whichever of the two is running.
 */
#include "audio/audiodevice.h"

#include "audio/audiograph.h"
#include "audio/soundoutput.h"
#include "common/loadablemodule.h"

#include <chrono>
#include <iostream>

namespace storvane {

namespace {

// Callback given to the output: userdata is the graph, which writes count frames into frames.
void Pull(void *userdata, int16_t *frames, int count)
{
    static_cast<AudioGraph *>(userdata)->render(frames, count);
}

} // namespace

AudioDevice::AudioDevice(AudioGraph &graph)
    : m_graph(graph)
{
    const KeptEntry &open = KeptModuleEntry("libstorvane-sdl.so", "StorvaneOpenSoundOutput");
    if (open.entry) {
        const auto openOutput = reinterpret_cast<decltype(&StorvaneOpenSoundOutput)>(open.entry);
        // A null driver lets the output pick its default; the first one that opens is kept.
        for (const char *driver : { static_cast<const char *>(nullptr), "dummy" }) {
            m_output.reset(
                openOutput(driver, AudioGraph::SampleRate, AudioGraph::Channels, Pull, &m_graph));
            if (m_output) {
                m_driver = m_output->driver();
                return;
            }
        }
    } else {
        std::cerr << "storvane: no sound: " << open.failure << "\n";
    }
    m_driver = "silent";
    m_silent = std::thread([this] { runSilent(); });
}

AudioDevice::~AudioDevice()
{
    // The output is released before the silent thread is told to stop; only one of the two ever
    // runs.
    m_output.reset();
    m_stop = true;
    if (m_silent.joinable())
        m_silent.join();
}

void AudioDevice::runSilent()
{
    using clock = std::chrono::steady_clock;
    // At 44100 frames a second, 441 frames are 10 ms of sound.
    constexpr int block = 441; // 10 ms
    std::vector<int16_t> sink(block * AudioGraph::Channels);
    auto next = clock::now();
    while (!m_stop) {
        m_graph.render(sink.data(), block);
        // Sleeping until an absolute time keeps the pace from drifting; a render that runs late
        // makes the next wait shorter, or none at all.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

} // namespace storvane
