/*
 * Presents each sound card's ALSA simple-mixer elements through IMixerDevice, and MixerDeviceSet
 * puts the program's own mixer ahead of them as device 0. open loads the card's active elements
 * once into Impl and sorts their indexes into a Master element, playback sources and capture
 * sources; the line queries read those lists. A control id packs an element index and a Kind, so
 * getControl and setControl reach the element without searching. Volumes travel on a 0..65535
 * scale and mute values are the inverse of ALSA's switches. Lines and controls need an open
 * device; close or a new open empties the lists, so old ids no longer find their element.
 */
#include "audio/alsamixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <string>

namespace storvane {

namespace {

// The low four bits of a control id; zero is not a valid kind.
enum Kind : uint32_t { PlaybackVolume = 1, PlaybackMute = 2, CaptureVolume = 3, CaptureMute = 4 };

// snd_card_next starts from -1 and gives -1 once no card is left, so the list holds card numbers
// in ascending order and is read afresh at every call.
std::vector<int> Cards()
{
    std::vector<int> cards;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        cards.push_back(card);
    return cards;
}

// ALSA error handler that prints nothing.
void Silent(const char *, int, const char *, int, const char *, ...) { }

} // namespace

struct AlsaMixerDevice::Impl
{
    snd_mixer_t *mixer = nullptr;
    std::vector<snd_mixer_elem_t *> elements;
    // Master is listed neither as a playback source nor among the other elements' lines;
    // destination 0 itself carries it.
    int master = -1; // element index of Master, or -1
    std::vector<int> playbackSources; // element indexes
    std::vector<int> captureSources;

    // Besides closing the mixer, clears every list, since their indexes and element pointers
    // belong to the mixer just closed.
    void close()
    {
        if (mixer)
            snd_mixer_close(mixer);
        mixer = nullptr;
        elements.clear();
        playbackSources.clear();
        captureSources.clear();
        master = -1;
    }

    // Decodes an id made by lineControls. Id 52 is (3 << 4) | 4: kind CaptureMute, element index
    // 2. An id below 16 gives index (0 - 1), which wraps to the largest uint32_t and so always
    // fails the size check.
    snd_mixer_elem_t *element(uint32_t id, Kind &kind)
    {
        kind = Kind(id & 0xF);
        const uint32_t index = (id >> 4) - 1;
        if (!mixer || index >= elements.size() || kind < PlaybackVolume || kind > CaptureMute)
            return nullptr;
        return elements[index];
    }
};

AlsaMixerDevice::AlsaMixerDevice()
    : m_impl(std::make_unique<Impl>())
{
    // The handler is set for the whole ALSA library, not just this object.
    snd_lib_error_set_handler(Silent);
}

AlsaMixerDevice::~AlsaMixerDevice()
{
    m_impl->close();
}

int AlsaMixerDevice::deviceCount()
{
    return int(Cards().size());
}

bool AlsaMixerDevice::caps(int device, MixerCaps &caps)
{
    // Device numbers are positions in the current card list, not ALSA card numbers; with cards 0
    // and 2, device 1 is card 2.
    const auto cards = Cards();
    if (device < 0 || device >= int(cards.size()))
        return false;
    char *name = nullptr;
    if (snd_card_get_name(cards[size_t(device)], &name) != 0 || !name)
        return false;
    caps.name = name;
    free(name);
    // Every card offers the same two destinations, playback and recording.
    caps.destinations = 2;
    return true;
}

bool AlsaMixerDevice::open(int device, std::function<void(uint32_t)>)
{
    // Any earlier mixer is closed first, so a failed open leaves nothing open.
    close();
    const auto cards = Cards();
    if (device < 0 || device >= int(cards.size()))
        return false;
    Impl &d = *m_impl;
    // Opens the card's hardware control device by card number, such as "hw:2".
    const std::string hw = "hw:" + std::to_string(cards[size_t(device)]);
    if (snd_mixer_open(&d.mixer, 0) < 0) {
        d.mixer = nullptr;
        return false;
    }
    // Attach, register the simple-element layer and load must all succeed; on any failure the
    // half-built mixer is closed and the lists stay empty.
    if (snd_mixer_attach(d.mixer, hw.c_str()) < 0
        || snd_mixer_selem_register(d.mixer, nullptr, nullptr) < 0 || snd_mixer_load(d.mixer) < 0) {
        d.close();
        return false;
    }
    // Inactive elements are skipped, so element indexes count only active ones.
    for (snd_mixer_elem_t *e = snd_mixer_first_elem(d.mixer); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e))
            continue;
        const int index = int(d.elements.size());
        d.elements.push_back(e);
        const bool playback
            = snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e);
        const bool capture
            = snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e);
        // Only the first playback element named "Master" is taken; a second one becomes an
        // ordinary source.
        if (playback && d.master < 0 && std::string(snd_mixer_selem_get_name(e)) == "Master")
            d.master = index;
        else if (playback)
            d.playbackSources.push_back(index);
        // An element with both playback and capture controls appears in both lists, and Master can
        // be a capture source too.
        if (capture)
            d.captureSources.push_back(index);
    }
    return true;
}

void AlsaMixerDevice::close()
{
    m_impl->close();
}

bool AlsaMixerDevice::destinationLine(int destination, MixerLineInfo &line)
{
    Impl &d = *m_impl;
    if (!d.mixer || destination < 0 || destination > 1)
        return false;
    // Starts from a default line so no field from an earlier query is left behind.
    line = MixerLineInfo {};
    line.destination = destination;
    line.source = -1;
    line.name = destination == 0 ? "Master Volume" : "Recording Control";
    line.speakers = destination == 0;
    line.connections = int(destination == 0 ? d.playbackSources.size() : d.captureSources.size());
    line.channels = 2;
    // The recording destination never has controls of its own; the playback destination has a
    // volume and a mute only when the card has Master.
    line.controls = destination == 0 && d.master >= 0 ? 2 : 0;
    if (destination == 0 && d.master >= 0)
        line.channels = snd_mixer_selem_is_playback_mono(d.elements[size_t(d.master)]) ? 1 : 2;
    return true;
}

bool AlsaMixerDevice::sourceLine(int destination, int source, MixerLineInfo &line)
{
    Impl &d = *m_impl;
    if (!d.mixer || destination < 0 || destination > 1)
        return false;
    // Source numbers are positions in that destination's list, not element indexes.
    const auto &list = destination == 0 ? d.playbackSources : d.captureSources;
    if (source < 0 || source >= int(list.size()))
        return false;
    snd_mixer_elem_t *e = d.elements[size_t(list[size_t(source)])];
    line = MixerLineInfo {};
    line.destination = destination;
    line.source = source;
    line.name = snd_mixer_selem_get_name(e);
    line.speakers = destination == 0;
    const bool mono = destination == 0 ? snd_mixer_selem_is_playback_mono(e)
                                       : snd_mixer_selem_is_capture_mono(e);
    line.channels = mono ? 1 : 2;
    line.controls = 2;
    return true;
}

bool AlsaMixerDevice::lineControls(
    const MixerLineInfo &line, std::vector<MixerControlInfo> &controls)
{
    Impl &d = *m_impl;
    if (!d.mixer)
        return false;
    int index = -1;
    // A negative source means the destination line itself.
    if (line.source < 0) {
        if (line.destination != 0)
            return controls.clear(), true;
        index = d.master;
    } else {
        const auto &list = line.destination == 0 ? d.playbackSources : d.captureSources;
        if (line.source >= int(list.size()))
            return false;
        index = list[size_t(line.source)];
    }
    controls.clear();
    // A playback destination without a Master element succeeds with no controls.
    if (index < 0)
        return true;
    snd_mixer_elem_t *e = d.elements[size_t(index)];
    // Ids start at 16 so that index 0 still has a nonzero upper part; element 0's playback volume
    // is (1 << 4) | 1 = 17.
    const uint32_t base = uint32_t(index + 1) << 4;
    if (line.destination == 0) {
        if (snd_mixer_selem_has_playback_volume(e))
            controls.push_back({ base | PlaybackVolume, MixerVolumeControl });
        if (snd_mixer_selem_has_playback_switch(e))
            controls.push_back({ base | PlaybackMute, MixerMuteControl });
    } else {
        if (snd_mixer_selem_has_capture_volume(e))
            controls.push_back({ base | CaptureVolume, MixerVolumeControl });
        if (snd_mixer_selem_has_capture_switch(e))
            controls.push_back({ base | CaptureMute, MixerMuteControl });
    }
    std::erase_if(controls, [](const MixerControlInfo &c) { return c.id == 0xFFFF; });
    return true;
}

namespace {

/** The element's volume range; false when it has none worth scaling to. */
bool volumeRange(snd_mixer_elem_t *e, bool playback, long &min, long &max)
{
    const int r = playback ? snd_mixer_selem_get_playback_volume_range(e, &min, &max)
                           : snd_mixer_selem_get_capture_volume_range(e, &min, &max);
    // Requiring max > min keeps the range from being empty, so the scaling below never divides by
    // zero.
    return r >= 0 && max > min;
}

} // namespace

bool AlsaMixerDevice::getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values)
{
    Kind kind;
    snd_mixer_elem_t *e = m_impl->element(controlId, kind);
    if (!e || channels < 1)
        return false;
    values.clear();
    // At most two channels are read; a caller asking for more still gets two values.
    const snd_mixer_selem_channel_id_t ch[2]
        = { SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT };
    if (kind == PlaybackVolume || kind == CaptureVolume) {
        long min = 0, max = 0;
        const bool play = kind == PlaybackVolume;
        if (!volumeRange(e, play, min, max))
            return false;
        for (int c = 0; c < std::min(channels, 2); ++c) {
            long v = 0;
            // A mono element is read on its mono channel for each requested channel, so both
            // values are the same.
            const auto channel
                = (play ? snd_mixer_selem_is_playback_mono(e) : snd_mixer_selem_is_capture_mono(e))
                ? SND_MIXER_SCHN_MONO
                : ch[c];
            if ((play ? snd_mixer_selem_get_playback_volume(e, channel, &v)
                      : snd_mixer_selem_get_capture_volume(e, channel, &v))
                < 0)
                return false;
            // Maps the element's range onto 0..65535; with min 0, max 87 and v 40, 40 * 65535 / 87
            // gives 30131.
            values.push_back(uint32_t((v - min) * 65535 / (max - min)));
        }
        return true;
    }
    int on = 0;
    const int r = kind == PlaybackMute
        ? snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_MONO, &on)
        : snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_MONO, &on);
    if (r < 0)
        return false;
    // A switch is read on one channel only, giving one value whatever channels asked for.
    values.push_back(on ? 0 : 1); // ALSA's switch is "on"; the mixer's control is "muted"
    return true;
}

bool AlsaMixerDevice::setControl(uint32_t controlId, const std::vector<uint32_t> &values)
{
    Kind kind;
    snd_mixer_elem_t *e = m_impl->element(controlId, kind);
    if (!e || values.empty())
        return false;
    if (kind == PlaybackVolume || kind == CaptureVolume) {
        long min = 0, max = 0;
        const bool play = kind == PlaybackVolume;
        if (!volumeRange(e, play, min, max))
            return false;
        // Values above 65535 are held at 65535, which gives max; with min -10, max 90 and 32768,
        // -10 + 32768 * 100 / 65535 gives 40.
        auto scale = [&](uint32_t v) {
            return min + long(std::min<uint32_t>(v, 65535)) * (max - min) / 65535;
        };
        const long left = scale(values[0]);
        // A single value sets both channels.
        const long right = scale(values.size() > 1 ? values[1] : values[0]);
        if (play) {
            if (snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, left) < 0)
                return false;
            // The right channel is written only on stereo elements, and its failure does not fail
            // the call.
            if (!snd_mixer_selem_is_playback_mono(e))
                snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, right);
        } else {
            if (snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, left) < 0)
                return false;
            if (!snd_mixer_selem_is_capture_mono(e))
                snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, right);
        }
        return true;
    }
    // A nonzero value means muted, so the ALSA switch is turned off; every channel of the element
    // is set alike.
    const int on = values[0] != 0 ? 0 : 1;
    return (kind == PlaybackMute ? snd_mixer_selem_set_playback_switch_all(e, on)
                                 : snd_mixer_selem_set_capture_switch_all(e, on))
        >= 0;
}

bool MixerDeviceSet::caps(int device, MixerCaps &caps)
{
    // Device 0 is the program's mixer; device n above it is card device n - 1.
    return device == 0 ? m_program.caps(0, caps) : m_cards.caps(device - 1, caps);
}

// The current device is closed first, and m_open is set only when the new one opens, so after a
// failure nothing is open.
bool MixerDeviceSet::open(int device, std::function<void(uint32_t)> onChange)
{
    close();
    IMixerDevice &target = device == 0 ? m_program : m_cards;
    if (!target.open(device == 0 ? 0 : device - 1, std::move(onChange)))
        return false;
    m_open = &target;
    return true;
}

void MixerDeviceSet::close()
{
    if (m_open)
        m_open->close();
    m_open = nullptr;
}

bool MixerDeviceSet::destinationLine(int destination, MixerLineInfo &line)
{
    // With nothing open, every line and control query answers false.
    return m_open && m_open->destinationLine(destination, line);
}

bool MixerDeviceSet::sourceLine(int destination, int source, MixerLineInfo &line)
{
    return m_open && m_open->sourceLine(destination, source, line);
}

bool MixerDeviceSet::lineControls(
    const MixerLineInfo &line, std::vector<MixerControlInfo> &controls)
{
    return m_open && m_open->lineControls(line, controls);
}

bool MixerDeviceSet::getControl(uint32_t controlId, int channels, std::vector<uint32_t> &values)
{
    return m_open && m_open->getControl(controlId, channels, values);
}

bool MixerDeviceSet::setControl(uint32_t controlId, const std::vector<uint32_t> &values)
{
    return m_open && m_open->setControl(controlId, values);
}

} // namespace storvane
