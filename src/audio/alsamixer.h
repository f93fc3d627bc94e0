#pragma once

#include "seams/mixerdevice.h"

#include <memory>

namespace storvane {

/**
 * The sound cards' own mixers through ALSA: device n is the n-th card. Its
 * destination 0, "Master Volume", carries the card's Master element and has
 * the other playback elements as source lines; destination 1, "Recording
 * Control", has the capture elements. With no card there are no devices.
 */
class AlsaMixerDevice : public IMixerDevice
{
public:
    AlsaMixerDevice();
    ~AlsaMixerDevice() override;

    int deviceCount() override;
    bool caps(int device, MixerCaps &caps) override;
    bool open(int device, std::function<void(uint32_t controlId)> onChange) override;
    void close() override;
    bool destinationLine(int destination, MixerLineInfo &line) override;
    bool sourceLine(int destination, int source, MixerLineInfo &line) override;
    bool lineControls(const MixerLineInfo &line, std::vector<MixerControlInfo> &controls) override;
    bool getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values) override;
    bool setControl(uint32_t controlId, const std::vector<uint32_t> &values) override;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

/**
 * All mixers in one numbering: device 0 is the program's own mixer, then
 * the sound cards' mixers.
 */
class MixerDeviceSet : public IMixerDevice
{
public:
    MixerDeviceSet(IMixerDevice &program, IMixerDevice &cards)
        : m_program(program)
        , m_cards(cards)
    { }

    int deviceCount() override { return 1 + m_cards.deviceCount(); }
    bool caps(int device, MixerCaps &caps) override;
    bool open(int device, std::function<void(uint32_t controlId)> onChange) override;
    void close() override;
    bool destinationLine(int destination, MixerLineInfo &line) override;
    bool sourceLine(int destination, int source, MixerLineInfo &line) override;
    bool lineControls(const MixerLineInfo &line, std::vector<MixerControlInfo> &controls) override;
    bool getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values) override;
    bool setControl(uint32_t controlId, const std::vector<uint32_t> &values) override;

private:
    IMixerDevice *current() { return m_open; }

    IMixerDevice &m_program;
    IMixerDevice &m_cards;
    IMixerDevice *m_open = nullptr;
};

} // namespace storvane
