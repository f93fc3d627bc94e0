/*
 * Builds the audio parts in order: the MIDI synthesizer, whose failure is kept as a message
 * instead of thrown, then the music player over it, then the one output that Output selects.
 */
#include "audio/audiosystem.h"

#include "seams/mediaplayer.h"

namespace storvane {

AudioSystem::AudioSystem(Output output)
{
    try {
        m_midi = std::make_unique<MidiSynth>();
    } catch (const MediaError &e) {
        // m_midi stays null, so the player rejects MIDI files.
        m_midiError = e.what();
    }
    m_player = std::make_unique<AudioMediaPlayer>(m_graph, m_files, m_midi.get());
    if (output == Output::Offline)
        m_offline = std::make_unique<OfflineRenderer>(m_graph);
    else if (output == Output::Device)
        m_device = std::make_unique<AudioDevice>(m_graph);
    m_deviceLater = output == Output::DeviceLater;
}

void AudioSystem::openDevice()
{
    if (m_deviceLater && !m_device)
        m_device = std::make_unique<AudioDevice>(m_graph);
}

AudioSystem::~AudioSystem()
{
    m_device.reset(); // stop pulling before the parts it pulls from go
    m_player.reset();
}

} // namespace storvane
