#pragma once

#include "seams/mixerdevice.h"

namespace storvane {

class AudioGraph;

/**
 * The program's own mixer: one device, "Storvane Mixer", whose playback
 * destination "Master Volume" has the source lines "Wave" (speech and
 * sound effects) and "SW Synth" (MIDI music). Every line has a volume, a
 * mute and a peak-meter control, and they set the audio graph's levels,
 * so they change what is heard.
 */
class ProgramMixerDevice : public IMixerDevice
{
public:
    explicit ProgramMixerDevice(AudioGraph &graph)
        : m_graph(graph)
    { }

    int deviceCount() override { return 1; }
    bool caps(int device, MixerCaps &caps) override;
    bool open(int device, std::function<void(uint32_t controlId)> onChange) override;
    void close() override;
    bool destinationLine(int destination, MixerLineInfo &line) override;
    bool sourceLine(int destination, int source, MixerLineInfo &line) override;
    bool lineControls(const MixerLineInfo &line, std::vector<MixerControlInfo> &controls) override;
    bool getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values) override;
    bool setControl(uint32_t controlId, const std::vector<uint32_t> &values) override;

private:
    AudioGraph &m_graph;
    bool m_open = false;
    std::function<void(uint32_t)> m_onChange;
};

} // namespace storvane
