/*
 * Simulates a mixer as nested plain data behind the IMixerDevice seam: devices hold destinations,
 * destinations hold source lines, and lines hold controls. The seam calls address lines by
 * destination and source number on the one device chosen by open(). They reach controls by id
 * through find, which searches every device, and findOnOpenDevice, which also requires the open
 * one. Builder calls give each new control the next id from m_nextId. setControl records each
 * successful write and, like changeControl, reports it through the callback passed to open until
 * close drops it. The failure settings make chosen calls return false.
 */
#include "sim/simmixer.h"

#include <algorithm>
#include <utility>

namespace storvane {

SimMixerDevice::SimMixerDevice()
{
    // Ids are handed out in the order of these calls; the microphone is the one mono line, so each
    // of its controls holds a single value.
    const int card = addDevice("Sim AudioPCI Sound Card");
    const int playback = addDestination(card, "Volume Control", true);
    addVolumeAndMute(card, playback, -1, 50000);
    addControl(card, playback, -1, MixerPeakMeterControl, 0);
    const int wave = addSource(card, playback, "Wave");
    addVolumeAndMute(card, playback, wave, 40000);
    addControl(card, playback, wave, MixerPeakMeterControl, 0);
    const int synth = addSource(card, playback, "SW Synth");
    addVolumeAndMute(card, playback, synth, 30000);

    const int recording = addDestination(card, "Recording Control", false);
    addVolumeAndMute(card, recording, -1, 45000);
    const int microphone = addSource(card, recording, "Microphone", 1);
    addVolumeAndMute(card, recording, microphone, 20000);
}

int SimMixerDevice::deviceCount()
{
    return int(m_devices.size());
}

bool SimMixerDevice::caps(int device, MixerCaps &caps)
{
    if (device < 0 || device >= deviceCount())
        return false;
    caps.name = m_devices[size_t(device)].name;
    caps.destinations = int(m_devices[size_t(device)].destinations.size());
    return true;
}

bool SimMixerDevice::open(int device, std::function<void(uint32_t controlId)> onChange)
{
    // The forced failure is checked before the device number, so setFailOpen(true) fails every
    // device.
    if (m_failOpen || device < 0 || device >= deviceCount())
        return false;
    m_open = device;
    m_onChange = std::move(onChange);
    ++m_openCount;
    return true;
}

void SimMixerDevice::close()
{
    m_open = -1;
    m_onChange = nullptr;
    ++m_closeCount;
}

bool SimMixerDevice::destinationLine(int destination, MixerLineInfo &line)
{
    // With no device open m_open is -1, so lineAt returns null and every line query fails.
    const Line *found = lineAt(m_open, destination, -1);
    if (!found || destination == m_failDestination)
        return false;
    const Destination &d = m_devices[size_t(m_open)].destinations[size_t(destination)];
    line = MixerLineInfo {};
    line.destination = destination;
    line.source = -1;
    line.name = found->name;
    line.speakers = d.speakers;
    line.channels = found->channels;
    // connections counts the destination's sources, which a caller then asks for with
    // sourceLine(destination, 0 .. connections - 1).
    line.connections = int(d.sources.size());
    line.controls = int(found->controls.size());
    return true;
}

bool SimMixerDevice::sourceLine(int destination, int source, MixerLineInfo &line)
{
    // A negative source would make lineAt return the destination line itself, so it is refused
    // here.
    const Line *found = source < 0 ? nullptr : lineAt(m_open, destination, source);
    if (!found)
        return false;
    line = MixerLineInfo {};
    line.destination = destination;
    line.source = source;
    line.name = found->name;
    line.speakers = m_devices[size_t(m_open)].destinations[size_t(destination)].speakers;
    line.channels = found->channels;
    line.controls = int(found->controls.size());
    return true;
}

bool SimMixerDevice::lineControls(
    const MixerLineInfo &line, std::vector<MixerControlInfo> &controls)
{
    // The line is looked up again from the numbers in the info, so source -1 lists the destination
    // line's controls; an empty failure name turns the name check off.
    const Line *found = lineAt(m_open, line.destination, line.source);
    if (!found || (!m_failControlsOf.empty() && found->name == m_failControlsOf))
        return false;
    controls.clear();
    for (const Control &control : found->controls)
        controls.push_back({ control.id, control.type });
    return true;
}

bool SimMixerDevice::getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values)
{
    const Control *control = findOnOpenDevice(controlId);
    if (!control || control->values.empty() || channels < 1 || m_failRead.count(controlId))
        return false;
    values.clear();
    for (int c = 0; c < channels; ++c)
        values.push_back(control->values[std::min(size_t(c), control->values.size() - 1)]);
    return true;
}

bool SimMixerDevice::setControl(uint32_t controlId, const std::vector<uint32_t> &values)
{
    Control *control = const_cast<Control *>(findOnOpenDevice(controlId));
    if (!control || control->values.empty() || values.empty() || m_failWrite.count(controlId))
        return false;
    for (size_t c = 0; c < control->values.size(); ++c)
        control->values[c] = values[std::min(c, values.size() - 1)];
    // The write is recorded as given, before the notification, so a handler that reads writes()
    // already sees it.
    m_writes.push_back({ controlId, values });
    // A real mixer tells every opener about a change, the writer included.
    if (m_onChange)
        m_onChange(controlId);
    return true;
}

void SimMixerDevice::clear()
{
    // Closing first counts the close and drops the change callback; m_nextId, the failure settings
    // and the counters are kept, so new controls continue the id sequence.
    if (m_open >= 0)
        close();
    m_devices.clear();
    m_writes.clear();
}

int SimMixerDevice::addDevice(const std::string &name)
{
    m_devices.push_back({ name, {} });
    return deviceCount() - 1;
}

int SimMixerDevice::addDestination(int device, const std::string &name, bool speakers, int channels)
{
    // at() throws std::out_of_range for a device number that does not exist, unlike the seam
    // calls, which return false.
    auto &destinations = m_devices.at(size_t(device)).destinations;
    destinations.push_back({ Line { name, channels, {} }, speakers, {} });
    return int(destinations.size()) - 1;
}

int SimMixerDevice::addSource(int device, int destination, const std::string &name, int channels)
{
    auto &sources = m_devices.at(size_t(device)).destinations.at(size_t(destination)).sources;
    sources.push_back(Line { name, channels, {} });
    return int(sources.size()) - 1;
}

uint32_t SimMixerDevice::addControl(
    int device, int destination, int source, uint32_t type, uint32_t value)
{
    Line *line = lineAt(device, destination, source);
    if (!line)
        return MixerNoControl;
    // The id equal to MixerNoControl is skipped so no added control carries it.
    if (m_nextId == MixerNoControl)
        ++m_nextId;
    const uint32_t id = m_nextId++;
    // Each control gets one value per channel of its line, at least one, all starting at `value`.
    line->controls.push_back(
        { id, type, std::vector<uint32_t>(size_t(std::max(line->channels, 1)), value) });
    return id;
}

uint32_t SimMixerDevice::addVolumeAndMute(
    int device, int destination, int source, uint32_t level, bool muted)
{
    const uint32_t volume = addControl(device, destination, source, MixerVolumeControl, level);
    addControl(device, destination, source, MixerMuteControl, muted ? 1 : 0);
    return volume;
}

uint32_t SimMixerDevice::controlOf(int device, int destination, int source, uint32_t type) const
{
    if (const Line *line = lineAt(device, destination, source)) {
        for (const Control &control : line->controls) {
            if (control.type == type)
                return control.id;
        }
    }
    return MixerNoControl;
}

std::vector<uint32_t> SimMixerDevice::value(uint32_t controlId) const
{
    const Control *control = find(controlId);
    return control ? control->values : std::vector<uint32_t> {};
}

void SimMixerDevice::setValue(uint32_t controlId, const std::vector<uint32_t> &values)
{
    // The whole vector is replaced, so the value count may differ from the line's channel count;
    // unknown ids are ignored.
    if (Control *control = find(controlId))
        control->values = values;
}

void SimMixerDevice::changeControl(uint32_t controlId, const std::vector<uint32_t> &values)
{
    setValue(controlId, values);
    // Only a control on the open device notifies, and only while a callback set by open is still
    // held.
    if (m_onChange && findOnOpenDevice(controlId))
        m_onChange(controlId);
}

SimMixerDevice::Line *SimMixerDevice::lineAt(int device, int destination, int source)
{
    // The non-const overloads reuse the const search and cast the result back, so the lookup rules
    // live in one place.
    return const_cast<Line *>(std::as_const(*this).lineAt(device, destination, source));
}

const SimMixerDevice::Line *SimMixerDevice::lineAt(int device, int destination, int source) const
{
    if (device < 0 || device >= int(m_devices.size()))
        return nullptr;
    const auto &destinations = m_devices[size_t(device)].destinations;
    if (destination < 0 || destination >= int(destinations.size()))
        return nullptr;
    const Destination &d = destinations[size_t(destination)];
    // Any negative source, not only -1, selects the destination line itself.
    if (source < 0)
        return &d.line;
    if (source >= int(d.sources.size()))
        return nullptr;
    return &d.sources[size_t(source)];
}

SimMixerDevice::Control *SimMixerDevice::find(uint32_t controlId)
{
    return const_cast<Control *>(std::as_const(*this).find(controlId));
}

const SimMixerDevice::Control *SimMixerDevice::find(uint32_t controlId) const
{
    // A destination line's controls are searched before its source lines; the first id match is
    // returned.
    for (const Device &device : m_devices) {
        for (const Destination &d : device.destinations) {
            for (const Control &control : d.line.controls) {
                if (control.id == controlId)
                    return &control;
            }
            for (const Line &line : d.sources) {
                for (const Control &control : line.controls) {
                    if (control.id == controlId)
                        return &control;
                }
            }
        }
    }
    return nullptr;
}

const SimMixerDevice::Control *SimMixerDevice::findOnOpenDevice(uint32_t controlId) const
{
    if (m_open < 0 || m_open >= int(m_devices.size()))
        return nullptr;
    const Control *control = find(controlId);
    if (!control)
        return nullptr;
    // Ids are unique across devices, so the control must sit on the open one.
    for (const Destination &d : m_devices[size_t(m_open)].destinations) {
        for (const Control &c : d.line.controls) {
            if (&c == control)
                return control;
        }
        for (const Line &line : d.sources) {
            for (const Control &c : line.controls) {
                if (&c == control)
                    return control;
            }
        }
    }
    return nullptr;
}

} // namespace storvane
