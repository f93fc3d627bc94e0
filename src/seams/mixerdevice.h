#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace storvane {

/** Control types as the mixer reports them. */
enum MixerControlType : uint32_t {
    MixerVolumeControl = 0x50030001,
    MixerMuteControl = 0x20010002,
    MixerPeakMeterControl = 0x10020001,
};

/** The control id that stands for "no control"; devices never give a control this id. */
constexpr uint32_t MixerNoControl = 0xFFFF;

struct MixerCaps
{
    std::string name;
    int destinations = 0;
};

struct MixerLineInfo
{
    int destination = 0;
    /** -1 for a destination line, else the source's number on its destination. */
    int source = -1;
    std::string name;
    bool speakers = false; // component type: speakers destination
    int channels = 1;
    int connections = 0; // source count of a destination line
    int controls = 0;
};

struct MixerControlInfo
{
    uint32_t id = 0;
    uint32_t type = 0;
};

/**
 * An audio mixer: numbered devices, each with destination lines and their
 * source lines, each line with volume, mute and peak-meter controls.
 * Failing calls answer false. Levels are 0..65535 per channel.
 */
class IMixerDevice
{
public:
    virtual ~IMixerDevice() = default;
    virtual int deviceCount() = 0;
    virtual bool caps(int device, MixerCaps &caps) = 0;
    /** Opens a device; onChange is called with a control id when a control changes. */
    virtual bool open(int device, std::function<void(uint32_t controlId)> onChange) = 0;
    virtual void close() = 0;
    virtual bool destinationLine(int destination, MixerLineInfo &line) = 0;
    virtual bool sourceLine(int destination, int source, MixerLineInfo &line) = 0;
    virtual bool lineControls(const MixerLineInfo &line, std::vector<MixerControlInfo> &controls)
        = 0;
    virtual bool getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values) = 0;
    virtual bool setControl(uint32_t controlId, const std::vector<uint32_t> &values) = 0;
};

} // namespace storvane
