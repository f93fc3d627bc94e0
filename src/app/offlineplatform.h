#pragma once

#include "seams/platform.h"
#include "sim/simplatform.h"
#include "slots/characterhub.h"

#include <memory>
#include <string>
#include <vector>

namespace storvane {

class AgentEngine;
class AudioGraph;
class AudioSystem;
class SpeechVoices;

/**
 * The devices of a reading rendered into a file: the real character engine
 * (without windows), the real voices and the audio graph (sound effects,
 * the music player, MIDI and the program's own mixer) rendering offline,
 * with the simulated clock, shell, screen and prompts. The characters are
 * those of a live reading, loaded from the same files; their speech and
 * frame sounds play in the graph, and time passes on the simulated clock
 * as fast as it renders. A long speech plays while it is being rendered,
 * so no reading holds more than half a minute of it.
 * Raises std::runtime_error when no voice can start.
 */
class OfflinePlatform
{
public:
    explicit OfflinePlatform(const Paths &paths);
    ~OfflinePlatform();

    Platform platform();
    SimClock &clock() { return m_sim.clock; }
    /** The characters, whose state the pictures of a video show. */
    AgentEngine &characters() { return *m_agent; }
    /** The desktop the story sees. */
    SimScreen &screen() { return m_sim.screen; }
    AudioGraph &graph();
    /** The messages the reading showed the user. */
    const std::vector<std::string> &messages() const { return m_sim.prompts.messages(); }

private:
    SimPlatform m_sim;
    std::unique_ptr<SpeechVoices> m_speech;
    std::unique_ptr<AudioSystem> m_audio;
    std::unique_ptr<AgentEngine> m_agent; // last: its voice stops before the voices go
};

} // namespace storvane
