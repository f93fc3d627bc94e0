/*
 * Builds the program's real devices and hands them out as one Platform of plain pointers. The
 * constructor makes the audio system first, then tries the voices and records each failure in
 * m_problems, and last builds the agent engine over both. Later calls only read the members, so
 * every Platform pointer lasts as long as this object.
 */
#include "app/realplatform.h"

#include "app/agentdevices.h"
#include "audio/audiosystem.h"
#include "speech/speechvoices.h"
#include "stage/agentengine.h"
#include "stage/classiccharacterloader.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace storvane {

RealPlatform::RealPlatform(const Paths &paths, SoundDevice sound)
    : m_audio(std::make_unique<AudioSystem>(
        sound == SoundDevice::Now ? AudioSystem::Output::Device : AudioSystem::Output::DeviceLater))
{
    try {
        m_speech = std::make_unique<SpeechVoices>();
    } catch (const std::exception &error) {
        m_problems += std::string("No voices: ") + error.what() + "\n";
    }
    // The music player's notices reach the engine on the user-interface thread.
    m_audio->mediaPlayer().setPoster([](std::function<void()> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    });
    if (!m_audio->midiError().empty())
        m_problems += "No MIDI music: " + m_audio->midiError() + "\n";

    AgentEngineOptions options;
    options.charactersDir = paths.charactersDir;
    // The engine gets the voices (null when they failed) and the audio. The members are declared
    // audio, speech, then agent, so the engine is destroyed first and never outlives them.
    m_agent = std::make_unique<AgentEngine>(
        DevicesOf(m_speech.get(), *m_audio), options, AllCharacterLoaders());
}

RealPlatform::~RealPlatform() = default;

void RealPlatform::openSound()
{
    m_audio->openDevice();
}

Platform RealPlatform::platform()
{
    Platform p;
    p.agent = m_agent.get();
    p.voices = m_speech.get();
    p.media = &m_audio->mediaPlayer();
    p.midi = &m_audio->midiOutput();
    p.mixer = &m_audio->mixer();
    p.shell = &m_shell;
    p.screen = &m_screen;
    p.clock = &m_clock;
    p.random = &m_random;
    p.prompts = &m_prompts;
    return p;
}

} // namespace storvane
