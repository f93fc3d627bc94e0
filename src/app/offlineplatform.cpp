#include "app/offlineplatform.h"

#include "app/agentdevices.h"
#include "audio/audiosystem.h"
#include "speech/speechvoices.h"
#include "stage/agentengine.h"
#include "stage/classiccharacterloader.h"

namespace storvane {

OfflinePlatform::OfflinePlatform(const Paths &paths)
    : m_speech(std::make_unique<SpeechVoices>())
    , m_audio(std::make_unique<AudioSystem>(AudioSystem::Output::Offline))
{
    m_sim.log.setKeep(false);
    // The music player's notices come through the virtual clock, as the event loop brings them.
    SimClock &clock = m_sim.clock;
    m_audio->mediaPlayer().setPoster(
        [&clock](std::function<void()> call) { clock.schedule(clock.tickMs(), std::move(call)); });

    AgentEngineOptions options;
    options.charactersDir = paths.charactersDir;
    options.clock.now = [&clock] { return clock.tickMs(); };
    options.clock.schedule = [&clock](int64_t atMs, std::function<void()> call) {
        clock.schedule(atMs, std::move(call));
    };
    options.headless = true;
    // Idle animations never end, and a rendering ends when nothing more happens.
    options.idleAnimations = false;
    m_agent = std::make_unique<AgentEngine>(
        DevicesOf(m_speech.get(), *m_audio), options, AllCharacterLoaders());
}

OfflinePlatform::~OfflinePlatform() = default;

Platform OfflinePlatform::platform()
{
    // The clock, shell and screen stay simulated: a rendering has no desktop and opens no web
    // pages.
    Platform p = m_sim.platform();
    p.agent = m_agent.get();
    p.voices = m_speech.get();
    p.media = &m_audio->mediaPlayer();
    p.midi = &m_audio->midiOutput();
    p.mixer = &m_audio->programMixer(); // the program's own levels, never the sound card's
    return p;
}

AudioGraph &OfflinePlatform::graph()
{
    return m_audio->graph();
}

} // namespace storvane
