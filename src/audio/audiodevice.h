#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace storvane {

class AudioGraph;
class SoundOutput;

/**
 * Plays an audio graph through SDL2 audio (loaded here, as soundoutput.h
 * says). When no sound device can be opened (no card, a remote session) it
 * uses SDL's dummy driver, and when even that fails a silent sink that pulls
 * the mix in real time, so clips still advance and finish. Never blocks and
 * never fails.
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
    void runSilent();

    AudioGraph &m_graph;
    std::string m_driver;
    std::unique_ptr<SoundOutput> m_output;
    std::thread m_silent;
    std::atomic<bool> m_stop { false };
};

} // namespace storvane
