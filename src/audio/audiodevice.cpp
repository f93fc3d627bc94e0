#include "audio/audiodevice.h"

#include "audio/audiograph.h"

#include <SDL.h>

#include <chrono>

namespace storvane {

namespace {

void Pull(void *userdata, Uint8 *stream, int len)
{
    auto *graph = static_cast<AudioGraph *>(userdata);
    graph->render(
        reinterpret_cast<int16_t *>(stream), len / int(sizeof(int16_t) * AudioGraph::Channels));
}

} // namespace

AudioDevice::AudioDevice(AudioGraph &graph)
    : m_graph(graph)
{
    if (openSdl(nullptr) || openSdl("dummy"))
        return;
    m_driver = "silent";
    m_silent = std::thread([this] { runSilent(); });
}

AudioDevice::~AudioDevice()
{
    if (m_sdlDevice)
        SDL_CloseAudioDevice(m_sdlDevice);
    if (m_sdlAudioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_stop = true;
    if (m_silent.joinable())
        m_silent.join();
}

bool AudioDevice::openSdl(const char *driver)
{
    if (m_sdlAudioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_sdlAudioStarted = false;
    }
    if (driver)
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
    // The program handles SIGINT and SIGTERM itself; SDL's handlers would only post a quit
    // event that nothing reads, and the signals would be lost.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    m_sdlAudioStarted = true;
    SDL_AudioSpec want {};
    want.freq = AudioGraph::SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = AudioGraph::Channels;
    want.samples = 1024;
    want.callback = Pull;
    want.userdata = &m_graph;
    SDL_AudioSpec have {};
    m_sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_sdlDevice == 0)
        return false;
    const char *name = SDL_GetCurrentAudioDriver();
    m_driver = name ? name : "sdl";
    SDL_PauseAudioDevice(m_sdlDevice, 0);
    return true;
}

void AudioDevice::runSilent()
{
    using clock = std::chrono::steady_clock;
    constexpr int block = 441; // 10 ms
    std::vector<int16_t> sink(block * AudioGraph::Channels);
    auto next = clock::now();
    while (!m_stop) {
        m_graph.render(sink.data(), block);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

} // namespace storvane
