#pragma once

#include "seams/platform.h"
#include "sim/simplatform.h"
#include "slots/characterhub.h"
#include "stage/characterfiles.h"

#include <memory>
#include <string>
#include <vector>

namespace storvane {

class AudioGraph;
class AudioSystem;
class SpeechVoices;
class SpeechQueue;
struct SpeechJob;

/**
 * The devices of a reading rendered into a file: the real espeak-ng voices
 * and the audio graph (sound effects, the music player, MIDI and the
 * program's own mixer) rendering offline, around the simulated character,
 * clock, shell, screen and prompts. The character has no window but takes
 * its voice, size and animations from the real character files and speaks
 * into the graph; time passes on the simulated clock as fast as it renders.
 * A long speech plays while it is being rendered, so no reading holds more
 * than half a minute of it.
 * Raises std::runtime_error when no voice can start.
 */
class OfflinePlatform
{
public:
    explicit OfflinePlatform(const Paths &paths);
    ~OfflinePlatform();

    Platform platform();
    SimClock &clock() { return m_sim.clock; }
    /** The simulated characters, whose state the pictures of a video show. */
    SimAgentControl &characters() { return m_sim.agent; }
    /** The desktop the story sees. */
    SimScreen &screen() { return m_sim.screen; }
    AudioGraph &graph();
    /** The messages the reading showed the user. */
    const std::vector<std::string> &messages() const { return m_sim.prompts.messages(); }

private:
    struct Following;

    void useRealCharacterFiles(const Paths &paths);
    void speakIntoTheGraph();
    /** Looks again, a while later, whether a streamed speech has been rendered to its end. */
    void follow(std::shared_ptr<Following> following);

    SimPlatform m_sim;
    std::unique_ptr<SpeechVoices> m_speech;
    std::unique_ptr<AudioSystem> m_audio;
    std::unique_ptr<SpeechQueue> m_voice; // renders on a thread of its own, through m_speech
    std::shared_ptr<SpeechJob> m_speaking;
    CharacterLoaders m_loaders;
};

} // namespace storvane
