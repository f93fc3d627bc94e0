#pragma once

#include <memory>

namespace storvane {

class IMixerDevice;
class TAudioMixer;
struct TProgramOptions;

/**
 * Ties the background music's level to the speech level: reads the wave
 * line of the mixer and sets the MIDI or synthesizer line to it, shifted
 * by the background-music setting. Owns the mixer component, created on
 * first use.
 */
class OutputVolumes
{
public:
    OutputVolumes(IMixerDevice *device, const TProgramOptions &options);
    ~OutputVolumes();

    void SetOutputVolumes();
    /** The mixer component, or nullptr before the first SetOutputVolumes. */
    TAudioMixer *mixer() const { return m_mixer.get(); }

private:
    IMixerDevice *m_device;
    const TProgramOptions &m_options;
    std::unique_ptr<TAudioMixer> m_mixer;
};

} // namespace storvane
