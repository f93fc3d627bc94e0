#pragma once

#include "seams/mixerdevice.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace storvane {

/**
 * A mixer made of plain data: devices, their destination lines and source
 * lines, each line with volume, mute and peak-meter controls. Tests build
 * the layout they need, make any call fail on demand and read back what
 * was written. The default layout is one sound card with a playback
 * destination "Volume Control" (sources "Wave" and "SW Synth") and a
 * recording destination "Recording Control" (source "Microphone").
 */
class SimMixerDevice : public IMixerDevice
{
public:
    struct Control
    {
        uint32_t id = 0;
        uint32_t type = 0;
        /** One value per channel of the line. */
        std::vector<uint32_t> values;
    };
    struct Line
    {
        std::string name;
        int channels = 2;
        std::vector<Control> controls;
    };
    struct Destination
    {
        Line line;
        bool speakers = false;
        std::vector<Line> sources;
    };
    struct Device
    {
        std::string name;
        std::vector<Destination> destinations;
    };
    /** A successful control write. */
    struct Write
    {
        uint32_t id = 0;
        std::vector<uint32_t> values;
        bool operator==(const Write &) const = default;
    };

    /** Builds the default layout. */
    SimMixerDevice();

    // IMixerDevice
    int deviceCount() override;
    bool caps(int device, MixerCaps &caps) override;
    bool open(int device, std::function<void(uint32_t controlId)> onChange) override;
    void close() override;
    bool destinationLine(int destination, MixerLineInfo &line) override;
    bool sourceLine(int destination, int source, MixerLineInfo &line) override;
    bool lineControls(const MixerLineInfo &line, std::vector<MixerControlInfo> &controls) override;
    bool getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values) override;
    bool setControl(uint32_t controlId, const std::vector<uint32_t> &values) override;

    // Building a layout. `source` -1 names the destination line itself.
    void clear();
    int addDevice(const std::string &name);
    int addDestination(int device, const std::string &name, bool speakers, int channels = 2);
    int addSource(int device, int destination, const std::string &name, int channels = 2);
    /** Adds a control with every channel at `value`; returns its id. */
    uint32_t addControl(int device, int destination, int source, uint32_t type, uint32_t value);
    /** Adds a volume control at `level` and a mute switch at `muted`; returns the volume id. */
    uint32_t addVolumeAndMute(
        int device, int destination, int source, uint32_t level, bool muted = false);
    /** The id of a line's first control of a type, or MixerNoControl. */
    uint32_t controlOf(int device, int destination, int source, uint32_t type) const;

    /** A control's values, empty for an unknown id. */
    std::vector<uint32_t> value(uint32_t controlId) const;
    /** Sets a control without recording a write or notifying. */
    void setValue(uint32_t controlId, const std::vector<uint32_t> &values);
    /** A control moved from outside the program: sets it and notifies the opener. */
    void changeControl(uint32_t controlId, const std::vector<uint32_t> &values);

    // Failures on demand.
    void failRead(uint32_t controlId) { m_failRead.insert(controlId); }
    void failWrite(uint32_t controlId) { m_failWrite.insert(controlId); }
    void setFailOpen(bool fail) { m_failOpen = fail; }
    /** Reading destination line `destination` fails (-1: none fails). */
    void setFailDestination(int destination) { m_failDestination = destination; }
    /** Listing the controls of lines named `name` fails. */
    void setFailControlsOf(const std::string &name) { m_failControlsOf = name; }

    const std::vector<Write> &writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    /** The open device, or -1. */
    int openDevice() const { return m_open; }
    int openCount() const { return m_openCount; }
    int closeCount() const { return m_closeCount; }
    std::vector<Device> &devices() { return m_devices; }

private:
    Line *lineAt(int device, int destination, int source);
    const Line *lineAt(int device, int destination, int source) const;
    Control *find(uint32_t controlId);
    const Control *find(uint32_t controlId) const;
    const Control *findOnOpenDevice(uint32_t controlId) const;

    std::vector<Device> m_devices;
    uint32_t m_nextId = 1;
    int m_open = -1;
    int m_openCount = 0;
    int m_closeCount = 0;
    std::function<void(uint32_t)> m_onChange;
    std::vector<Write> m_writes;
    std::set<uint32_t> m_failRead;
    std::set<uint32_t> m_failWrite;
    bool m_failOpen = false;
    int m_failDestination = -1;
    std::string m_failControlsOf;
};

} // namespace storvane
