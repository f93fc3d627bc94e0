/*
 * Runs the mixer component over the IMixerDevice seam. OpenMixer closes any open device, then
 * enumerate opens the chosen one. It fills m_settings.lines with a device entry followed by each
 * destination line and its source lines, reading volume, mute and peak-meter controls as it goes.
 * Name lookups, reads and writes use that list, and changes reported by the device come back
 * through controlChanged to OnMixerChange. handleOpen tracks whether the seam must still be
 * closed, while open tracks whether enumeration finished.
 */
#include "slots/audiomixer.h"

#include "common/textroutines.h"

#include <algorithm>

namespace storvane {

namespace {

// The last name holding the fragment, or -1. An empty fragment finds
// nothing, so the nameless lines (those without controls) stay unfound.
int lastMatch(const std::vector<std::string> &names, const std::string &fragment)
{
    int found = -1;
    // Every name is tested, so the last match wins: among "Volume Control" and "Recording Control"
    // the fragment "control" gives 1.
    for (size_t i = 0; i < names.size(); ++i) {
        if (FindNoCase(names[i], fragment) != std::string::npos)
            found = int(i);
    }
    return found;
}

uint16_t level(uint32_t value)
{
    // Device values above 16 bits are clamped, so 70000 reads as 65535.
    return uint16_t(std::min<uint32_t>(value, 65535));
}

// Places a name at its number; the list is built in enumeration order,
// so the number is normally the next position.
void placeName(std::vector<std::string> &names, int position, const std::string &name)
{
    // A negative number, as the device entry carries, is dropped; a number past the end grows the
    // list, leaving any gap as empty names.
    if (position < 0)
        return;
    const auto at = size_t(position);
    if (at >= names.size())
        names.resize(at + 1);
    names[at] = name;
}

} // namespace

TAudioMixer::TAudioMixer(IMixerDevice *device)
    : m_device(device)
    , m_settings(*this)
{ }

TAudioMixer::~TAudioMixer()
{
    closeDevice();
}

void TAudioMixer::setMixerDeviceID(int device)
{
    // An unchanged number keeps the current state, even when that device failed to open; Ready
    // retries it.
    if (device == m_mixerDeviceId)
        return;
    m_mixerDeviceId = device;
    OpenMixer(device);
}

bool TAudioMixer::Ready()
{
    // Each call retries the open while the component is closed, so a device that keeps failing is
    // enumerated again every time.
    if (!m_settings.open)
        OpenMixer(m_mixerDeviceId);
    return m_settings.open;
}

bool TAudioMixer::OpenMixer(int device)
{
    // A new list replaces the old one, and the device behind it is let go.
    closeDevice();
    m_settings.open = false;
    m_settings.lines.clear();
    if (!m_device)
        return false;
    try {
        // open is assigned only after enumeration returns, so controlChanged ignores any
        // notification that arrives during it.
        m_settings.open = enumerate(device);
    } catch (...) {
        // A throw may come after the seam was opened; handleOpen then stays true, and the next
        // OpenMixer or the destructor closes it.
        m_settings.open = false;
    }
    return m_settings.open;
}

bool TAudioMixer::enumerate(int device)
{
    if (m_device->deviceCount() <= 0)
        return false;
    MixerCaps caps;
    if (!m_device->caps(device, caps))
        return false;
    if (!m_device->open(device, [this](uint32_t id) { controlChanged(id); }))
        return false;
    // Set right after a successful open, so any later failure still leaves the device to be
    // closed.
    m_settings.handleOpen = true;

    TMixDetails deviceEntry;
    deviceEntry.name = caps.name;
    // The device entry goes in before the destination check, so a device with no destinations
    // leaves a one-entry list while reporting failure.
    m_settings.lines.push_back(deviceEntry);
    if (caps.destinations <= 0)
        return false;

    for (int d = 0; d < caps.destinations; ++d) {
        MixerLineInfo destination;
        // Any failing line query stops enumeration with false; the lines added so far stay, but
        // name lookups see an empty list while open is false.
        if (!m_device->destinationLine(d, destination))
            return false;
        // A line whose controls cannot be listed stays in the list without them.
        AddMixerLine(destination, destination.speakers);
        for (int s = 0; s < destination.connections; ++s) {
            MixerLineInfo source;
            if (!m_device->sourceLine(d, s, source))
                return false;
            AddMixerLine(source, destination.speakers);
        }
    }
    return true;
}

bool TAudioMixer::AddMixerLine(const MixerLineInfo &line, bool speakers)
{
    auto &lines = m_settings.lines;
    TMixDetails item;
    item.destination = int16_t(line.destination);
    // Numbers follow list order: a destination line follows an entry of another destination and
    // gets 0, and its sources get 1, 2 and so on. In the default simulated layout "Wave", seam
    // source 0 of destination 0, becomes (0, 1).
    item.source = (!lines.empty() && lines.back().destination == item.destination)
        ? int16_t(lines.back().source + 1)
        : int16_t(0);
    item.name = line.name;
    item.speakers = speakers ? 1 : 0;
    // Starts as having no mute; the flag is cleared only when a mute control is read.
    item.flags = TMixDetails::FlagNoMute;
    lines.push_back(item);
    TMixDetails &entry = lines.back();

    if (line.controls <= 0)
        return true;
    std::vector<MixerControlInfo> controls;
    if (!m_device->lineControls(line, controls))
        return false;

    // Two channel values are kept at most, so more are never asked for.
    const bool mono = line.channels <= 1;
    const int channels = mono ? 1 : 2;
    std::vector<uint32_t> values;
    for (const MixerControlInfo &control : controls) {
        if (control.id == MixerNoControl)
            continue;
        switch (control.type) {
        case MixerVolumeControl:
            // A volume control that cannot be read is not recorded; a later readable one replaces
            // an earlier one.
            if (!readControl(control.id, channels, values))
                break;
            entry.volumeControl = control.id;
            entry.left = level(values[0]);
            if (mono) {
                entry.mono = 1;
                entry.flags |= TMixDetails::FlagMonoVolume;
            } else {
                entry.right = level(values[1]);
            }
            entry.hasControls = 1;
            break;
        case MixerMuteControl:
            if (!readControl(control.id, 1, values) || entry.muteControl != MixerNoControl)
                break;
            entry.muteControl = control.id;
            entry.muted = values[0] != 0 ? 1 : 0;
            entry.hasControls = 1;
            entry.flags &= uint16_t(~TMixDetails::FlagNoMute);
            break;
        case MixerPeakMeterControl:
            if (!readControl(control.id, channels, values))
                break;
            entry.meterControl = control.id;
            entry.meterChannels = uint16_t(channels);
            break;
        default:
            break;
        }
    }
    return true;
}

void TAudioMixer::closeDevice()
{
    // Both flags drop before the seam call, so a close that throws still leaves the component
    // closed.
    if (!m_settings.handleOpen)
        return;
    m_settings.handleOpen = false;
    m_settings.open = false;
    try {
        m_device->close();
    } catch (...) { }
}

void TAudioMixer::controlChanged(uint32_t controlId)
{
    // Only volume and mute ids are reported, for the first matching line; meter changes are
    // ignored.
    if (!m_settings.open || !OnMixerChange || controlId == MixerNoControl)
        return;
    for (const TMixDetails &line : m_settings.lines) {
        if (line.volumeControl == controlId || line.muteControl == controlId) {
            OnMixerChange(line.destination, line.source);
            return;
        }
    }
}

std::vector<std::string> TAudioMixer::DestinationNames() const
{
    std::vector<std::string> names;
    if (!m_settings.open)
        return names;
    for (const TMixDetails &line : m_settings.lines) {
        // Source 0 entries are the destination lines; the device entry, with source -1, is
        // skipped.
        if (line.source == 0)
            placeName(names, line.destination, line.name);
    }
    return names;
}

std::vector<std::string> TAudioMixer::SourceNames(int16_t destination) const
{
    std::vector<std::string> names;
    if (!m_settings.open)
        return names;
    for (const TMixDetails &line : m_settings.lines) {
        if (line.destination == destination)
            placeName(names, line.source, line.hasControls ? line.name : std::string());
    }
    return names;
}

bool TAudioMixer::FindMixerLine(const std::string &destinationPart, const std::string &sourcePart,
    int16_t &destination, int16_t &source) const
{
    // The outputs are zeroed first and stay 0 on any failure, including a throw while the name
    // lists are built.
    destination = 0;
    source = 0;
    try {
        const int d = lastMatch(DestinationNames(), destinationPart);
        if (d < 0)
            return false;
        // With the default simulated layout, ("control", "mic") picks "Recording Control" (1) and
        // then "Microphone" (1).
        const int s = lastMatch(SourceNames(int16_t(d)), sourcePart);
        if (s < 0)
            return false;
        destination = int16_t(d);
        source = int16_t(s);
        return true;
    } catch (...) {
        destination = 0;
        source = 0;
        return false;
    }
}

const TMixDetails *TAudioMixer::entry(int16_t destination, int16_t source) const
{
    for (const TMixDetails &line : m_settings.lines) {
        if (line.destination == destination && line.source == source)
            return &line;
    }
    return nullptr;
}

bool TAudioMixer::GetLineVolume(const std::string &destinationPart, const std::string &sourcePart,
    uint16_t &left, uint16_t &right, bool &muted)
{
    return ReadLineVolume(destinationPart, sourcePart, left, right, muted) != LineRead::NotFound;
}

TAudioMixer::LineRead TAudioMixer::ReadLineVolume(const std::string &destinationPart,
    const std::string &sourcePart, uint16_t &left, uint16_t &right, bool &muted)
{
    int16_t destination = 0;
    int16_t source = 0;
    if (!FindMixerLine(destinationPart, sourcePart, destination, source))
        return LineRead::NotFound;
    const TMixDetails *line = entry(destination, source);
    if (!line)
        return LineRead::NotFound;

    std::vector<uint32_t> values;
    // Values come live from the device, not from the levels stored at enumeration; a line without
    // a volume control fails here with kVolumeGetError.
    if (!readControl(line->volumeControl, line->mono ? 1 : 2, values)) {
        LastMixerError = kVolumeGetError;
        return LineRead::Failed;
    }
    left = level(values[0]);
    right = line->mono ? left : level(values[1]);

    // The mute read comes after left and right are set, so its failure leaves them updated but
    // muted unchanged.
    if (!readControl(line->muteControl, 1, values)) {
        LastMixerError = kMuteGetError;
        return LineRead::Failed;
    }
    muted = values[0] != 0;
    return LineRead::Read;
}

bool TAudioMixer::SetLineVolume(const std::string &destinationPart, const std::string &sourcePart,
    bool muted, uint16_t left, uint16_t right)
{
    int16_t destination = 0;
    int16_t source = 0;
    if (!FindMixerLine(destinationPart, sourcePart, destination, source))
        return false;
    const TMixDetails *found = entry(destination, source);
    if (!found)
        return false;
    // A copy: a change handler run by the write may reopen the mixer and rebuild the list.
    const TMixDetails copy = *found;
    const TMixDetails *line = &copy;

    if (line->volumeControl != MixerNoControl) {
        std::vector<uint32_t> values { left };
        if (!line->mono)
            values.push_back(right);
        // A failed volume write records its message and returns true without attempting the mute
        // write.
        if (!writeControl(line->volumeControl, values)) {
            LastMixerError = kVolumeSetError;
            return true;
        }
    }
    if (line->muteControl != MixerNoControl) {
        if (!writeControl(line->muteControl, { muted ? 1u : 0u }))
            LastMixerError = kMuteSetError;
    }
    return true;
}

bool TAudioMixer::readControl(uint32_t id, int channels, std::vector<uint32_t> &values)
{
    // A line without the control reads as a failed read, as it does on the device.
    if (id == MixerNoControl || !m_device || !m_settings.handleOpen)
        return false;
    values.clear();
    try {
        if (!m_device->getControl(id, channels, values))
            return false;
    } catch (...) {
        return false;
    }
    // Too few values from a device would otherwise be read past the end.
    return values.size() >= size_t(channels);
}

bool TAudioMixer::writeControl(uint32_t id, const std::vector<uint32_t> &values)
{
    // The MixerNoControl check is left to callers, which skip lines without that control.
    if (!m_device || !m_settings.handleOpen)
        return false;
    try {
        return m_device->setControl(id, values);
    } catch (...) {
        return false;
    }
}

} // namespace storvane
