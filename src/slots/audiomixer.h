#pragma once

#include "seams/mixerdevice.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace storvane {

class TAudioMixer;

/** A control of a line changed: the line's destination and source numbers. */
using TNotifyMixerChange = std::function<void(int16_t destination, int16_t source)>;

/** One mixer line (or the device itself) as found when the mixer was opened. */
struct TMixDetails
{
    /** Destination number; -1 for the device entry. */
    int16_t destination = -1;
    /** 0 = the destination line itself, 1, 2 ... its source lines; -1 for the device entry. */
    int16_t source = -1;
    /** The line's full name; the device's name for the device entry. */
    std::string name;
    uint32_t volumeControl = MixerNoControl;
    uint32_t muteControl = MixerNoControl;
    uint32_t meterControl = MixerNoControl;
    /** Channel levels read when the list was built (right is 0 for a mono line). */
    uint16_t left = 0;
    uint16_t right = 0;
    /** 1 or 2 when the line has a peak meter, else 0. */
    uint16_t meterChannels = 0;
    /** FlagNoMute while no mute control was found, plus FlagMonoVolume; 0 for the device. */
    uint16_t flags = 0;
    uint8_t muted = 0;
    uint8_t mono = 0;
    /** The line belongs to a destination that feeds the speakers. */
    uint8_t speakers = 0;
    /** A volume or mute control was recorded. */
    uint8_t hasControls = 0;

    static constexpr uint16_t FlagNoMute = 128;
    static constexpr uint16_t FlagMonoVolume = 64;
};

/** The mixer component's working state: the open device and its line list. */
struct TMixerSettings
{
    explicit TMixerSettings(TAudioMixer &owner)
        : owner(owner)
    { }

    TAudioMixer &owner;
    /** The device of the line list is open on the mixer seam (and must be closed). */
    bool handleOpen = false;
    /** The device entry, then each destination line followed by its source lines. */
    std::vector<TMixDetails> lines;
    /** The device was opened and its lines enumerated. */
    bool open = false;
};

/**
 * The program's mixer component. Opens one mixer device, lists its
 * destination and source lines with their volume, mute and peak-meter
 * controls, finds lines by fragments of their names and reads or writes
 * their levels and mute switches. Failing control reads and writes leave
 * their message in LastMixerError and never throw.
 */
class TAudioMixer
{
public:
    static constexpr const char *kVersion = "4.1 (32bit)";
    static constexpr const char *kVolumeGetError = "Volume GetControlError in Mixer";
    static constexpr const char *kMuteGetError = "Mute GetControlError in Mixer";
    static constexpr const char *kVolumeSetError = "Volume SetControlError in Mixer";
    static constexpr const char *kMuteSetError = "Mute SetControlError in Mixer";

    /** The device may be null: the mixer then never opens. */
    explicit TAudioMixer(IMixerDevice *device);
    ~TAudioMixer();
    TAudioMixer(const TAudioMixer &) = delete;
    TAudioMixer &operator=(const TAudioMixer &) = delete;

    int MixerDeviceID() const { return m_mixerDeviceId; }
    /** Choosing a different device opens it at once. */
    void setMixerDeviceID(int device);

    std::string Version() const { return kVersion; }
    /** The version is fixed; writing it keeps the fixed text. */
    void setVersion(const std::string &) { }

    /** Called when a volume or mute control of a listed line changes. */
    TNotifyMixerChange OnMixerChange;

    /** The message of the last failed control read or write; empty until one fails. */
    std::string LastMixerError;

    /** True once the device is open; opens MixerDeviceID while it is not. */
    bool Ready();

    /**
     * Opens the device and enumerates its lines; false when it has none or a
     * step fails. The result is also the component's open state.
     */
    bool OpenMixer(int device);

    /** Names of the destination lines, at their destination numbers. */
    std::vector<std::string> DestinationNames() const;
    /**
     * Names of a destination's lines at their source numbers (0 = the
     * destination line); a line without volume and mute controls is "".
     */
    std::vector<std::string> SourceNames(int16_t destination) const;

    /**
     * Finds a line by case-insensitive name fragments: the last destination
     * whose name holds the first fragment, then the last of its lines whose
     * name holds the second. An empty fragment matches nothing.
     */
    bool FindMixerLine(const std::string &destinationPart, const std::string &sourcePart,
        int16_t &destination, int16_t &source) const;

    /** How far a read of a line's level and mute state got. */
    enum class LineRead { NotFound, Failed, Read };

    /**
     * Reads a line's current levels (right = left on a mono line) and mute
     * state. True whenever the line exists, even when a read failed; the
     * outputs then keep what was read before the failure.
     */
    bool GetLineVolume(const std::string &destinationPart, const std::string &sourcePart,
        uint16_t &left, uint16_t &right, bool &muted);
    /** GetLineVolume that also tells whether every read succeeded. */
    LineRead ReadLineVolume(const std::string &destinationPart, const std::string &sourcePart,
        uint16_t &left, uint16_t &right, bool &muted);

    /**
     * Writes a line's levels (left only on a mono line) and mute switch,
     * each when the line has that control. True whenever the line exists.
     */
    bool SetLineVolume(const std::string &destinationPart, const std::string &sourcePart,
        bool muted, uint16_t left, uint16_t right);

    const TMixerSettings &Settings() const { return m_settings; }
    const std::vector<TMixDetails> &Lines() const { return m_settings.lines; }

private:
    bool enumerate(int device);
    bool AddMixerLine(const MixerLineInfo &line, bool speakers);
    void closeDevice();
    void controlChanged(uint32_t controlId);
    const TMixDetails *entry(int16_t destination, int16_t source) const;
    bool readControl(uint32_t id, int channels, std::vector<uint32_t> &values);
    bool writeControl(uint32_t id, const std::vector<uint32_t> &values);

    IMixerDevice *m_device;
    int m_mixerDeviceId = 0;
    TMixerSettings m_settings;
};

} // namespace storvane
