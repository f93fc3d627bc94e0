#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace storvane {

class AudioGraph;

/**
 * Plays an audio graph through SDL2 audio. When no sound device can be
 * opened (no card, a remote session) it uses SDL's dummy driver, and when
 * even that fails a silent sink that pulls the mix in real time, so clips
 * still advance and finish. Never blocks and never fails.
 */
class AudioDevice
{
public:
    explicit AudioDevice(AudioGraph &graph);
    ~AudioDevice();
    AudioDevice(const AudioDevice &) = delete;
    AudioDevice &operator=(const AudioDevice &) = delete;

    /** The SDL driver in use ("pulseaudio", "alsa", "dummy" ...) or "silent". */
    const std::string &driverName() const { return m_driver; }

private:
    bool openSdl(const char *driver);
    void runSilent();

    AudioGraph &m_graph;
    std::string m_driver;
    unsigned m_sdlDevice = 0;
    bool m_sdlAudioStarted = false;
    std::thread m_silent;
    std::atomic<bool> m_stop { false };
};

} // namespace storvane
