#pragma once

#include "audio/alsamixer.h"
#include "audio/audiodevice.h"
#include "audio/audiograph.h"
#include "audio/audiomediaplayer.h"
#include "audio/midisynth.h"
#include "audio/offlinerenderer.h"
#include "audio/programmixer.h"
#include "audio/soundfiles.h"

#include <memory>
#include <string>

namespace storvane {

/**
 * Every real audio part of the program, wired together: the graph, its
 * output (the sound device, or memory), sound files, the music player, the
 * MIDI output volume and the mixers (device 0 the program's own, then the
 * sound cards). Construction never fails: without a sound device the mix
 * goes to a silent sink, without a sound font MIDI files fail to open.
 */
class AudioSystem
{
public:
    /** DeviceLater: the sound device opens on openDevice(); until then the mix waits. */
    enum class Output { Device, Offline, DeviceLater };

    explicit AudioSystem(Output output);
    ~AudioSystem();

    /** Opens the sound device of Output::DeviceLater, once; does nothing otherwise. */
    void openDevice();

    AudioGraph &graph() { return m_graph; }
    ISoundFiles &soundFiles() { return m_files; }
    AudioMediaPlayer &mediaPlayer() { return *m_player; }
    IMidiOutput &midiOutput() { return m_midiOutput; }
    IMixerDevice &mixer() { return m_mixers; }
    ProgramMixerDevice &programMixer() { return m_programMixer; }
    /** Set for Output::Offline only. */
    OfflineRenderer *offline() { return m_offline.get(); }
    /** Set for Output::Device, and for Output::DeviceLater once opened. */
    AudioDevice *device() { return m_device.get(); }
    /** Why MIDI music is unavailable; empty when it is available. */
    const std::string &midiError() const { return m_midiError; }

private:
    AudioGraph m_graph;
    SoundFiles m_files;
    std::unique_ptr<MidiSynth> m_midi;
    std::string m_midiError;
    std::unique_ptr<AudioMediaPlayer> m_player;
    AudioMidiOutput m_midiOutput { m_graph };
    ProgramMixerDevice m_programMixer { m_graph };
    AlsaMixerDevice m_alsaMixer;
    MixerDeviceSet m_mixers { m_programMixer, m_alsaMixer };
    std::unique_ptr<OfflineRenderer> m_offline;
    std::unique_ptr<AudioDevice> m_device;
    bool m_deviceLater = false;
};

} // namespace storvane
