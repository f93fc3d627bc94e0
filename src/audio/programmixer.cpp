/*
 * Presents the audio graph as a mixer device with one destination and two sources, each with a
 * volume, a mute and a peak-meter control. A control id packs the line and the control kind, so
 * getControl and setControl can route a request to the graph without a table. open must come
 * first: every line and control query fails while the device is closed. setControl writes through
 * to the graph and then reports the changed id through the callback given to open.
 */
#include "audio/programmixer.h"

#include "audio/audiograph.h"

namespace storvane {

namespace {

// Control ids: line * 3 + kind + 1, line 0 = master, 1 = wave, 2 = synth.
enum Kind { Volume = 0, Mute = 1, Peak = 2 };
constexpr int LineCount = 3;
const char *const LineNames[LineCount] = { "Master Volume", "Wave", "SW Synth" };

// Example: the synth line (2) and Mute (1) give 2 * 3 + 1 + 1 = 8. Ids run from 1 to 9, so 0 is
// never a valid id.
uint32_t ControlId(int line, Kind kind)
{
    return uint32_t(line * 3 + int(kind) + 1);
}

bool SplitId(uint32_t id, int &line, Kind &kind)
{
    if (id < 1 || id > uint32_t(LineCount * 3))
        return false;
    line = int(id - 1) / 3;
    kind = Kind(int(id - 1) % 3);
    return true;
}

} // namespace

// Only device 0 exists, which matches deviceCount.
bool ProgramMixerDevice::caps(int device, MixerCaps &caps)
{
    if (device != 0)
        return false;
    caps.name = "Storvane Mixer";
    caps.destinations = 1;
    return true;
}

bool ProgramMixerDevice::open(int device, std::function<void(uint32_t)> onChange)
{
    if (device != 0)
        return false;
    // A second open just replaces the callback.
    m_open = true;
    m_onChange = std::move(onChange);
    return true;
}

void ProgramMixerDevice::close()
{
    m_open = false;
    m_onChange = nullptr;
}

bool ProgramMixerDevice::destinationLine(int destination, MixerLineInfo &line)
{
    if (!m_open || destination != 0)
        return false;
    line = MixerLineInfo {};
    line.destination = 0;
    // A source of -1 marks the destination itself, while sourceLine uses 0 and 1. This lets
    // lineControls map all three to line index source + 1.
    line.source = -1;
    line.name = LineNames[0];
    line.speakers = true;
    line.channels = 2;
    // The two connections are the Wave and SW Synth lines that sourceLine serves.
    line.connections = 2;
    line.controls = 3;
    return true;
}

bool ProgramMixerDevice::sourceLine(int destination, int source, MixerLineInfo &line)
{
    if (!m_open || destination != 0 || source < 0 || source > 1)
        return false;
    line = MixerLineInfo {};
    line.destination = 0;
    line.source = source;
    line.name = LineNames[source + 1];
    line.speakers = true;
    line.channels = 2;
    line.controls = 3;
    return true;
}

bool ProgramMixerDevice::lineControls(
    const MixerLineInfo &line, std::vector<MixerControlInfo> &controls)
{
    if (!m_open || line.destination != 0 || line.source < -1 || line.source > 1)
        return false;
    const int index = line.source + 1;
    controls = { { ControlId(index, Volume), MixerVolumeControl },
        { ControlId(index, Mute), MixerMuteControl },
        { ControlId(index, Peak), MixerPeakMeterControl } };
    return true;
}

bool ProgramMixerDevice::getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values)
{
    int line;
    Kind kind;
    if (!m_open || !SplitId(controlId, line, kind) || channels < 1)
        return false;
    // Volume reports the left and right levels. Peak on a source line replaces them with that
    // line's single peak, on both channels.
    uint16_t left = 0, right = 0;
    bool muted = false;
    if (line == 0) {
        m_graph.masterLevel(left, right);
        muted = m_graph.masterMuted();
    } else {
        const AudioLine l = line == 1 ? AudioLine::Wave : AudioLine::Synth;
        m_graph.lineLevel(l, left, right);
        muted = m_graph.lineMuted(l);
        if (kind == Peak)
            left = right = m_graph.linePeak(l);
    }
    // The master has no peak of its own: it reports the louder of the two source peaks, so with
    // wave 300 and synth 1200 it shows 1200.
    if (line == 0 && kind == Peak) {
        const uint16_t wave = m_graph.linePeak(AudioLine::Wave);
        const uint16_t synth = m_graph.linePeak(AudioLine::Synth);
        left = right = wave > synth ? wave : synth;
    }
    values.clear();
    // A mute control always yields a single value. Volume and peak yield one value per requested
    // channel, at most two.
    if (kind == Mute) {
        values.push_back(muted ? 1 : 0);
    } else {
        values.push_back(left);
        if (channels > 1)
            values.push_back(right);
    }
    return true;
}

bool ProgramMixerDevice::setControl(uint32_t controlId, const std::vector<uint32_t> &values)
{
    int line;
    Kind kind;
    if (!m_open || !SplitId(controlId, line, kind) || kind == Peak || values.empty())
        return false;
    if (kind == Volume) {
        // Values above 65535 are clamped rather than wrapped, so 70000 becomes 65535. A single
        // value sets both channels.
        const auto left = uint16_t(values[0] > 65535 ? 65535 : values[0]);
        const uint32_t r = values.size() > 1 ? values[1] : values[0];
        const auto right = uint16_t(r > 65535 ? 65535 : r);
        if (line == 0)
            m_graph.setMasterLevel(left, right);
        else
            m_graph.setLineLevel(line == 1 ? AudioLine::Wave : AudioLine::Synth, left, right);
    } else {
        // Only Mute can reach this branch, since Peak was rejected above. Any nonzero value mutes.
        if (line == 0)
            m_graph.setMasterMute(values[0] != 0);
        else
            m_graph.setLineMute(line == 1 ? AudioLine::Wave : AudioLine::Synth, values[0] != 0);
    }
    // The callback fires only for a successful set, after the graph has already changed.
    if (m_onChange)
        m_onChange(controlId);
    return true;
}

} // namespace storvane
