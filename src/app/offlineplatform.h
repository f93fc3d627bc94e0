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
class EspeakSpeech;

/**
 * The devices of a reading rendered into a file: the real espeak-ng voices
 * and the audio graph (sound effects, the music player, MIDI and the
 * program's own mixer) rendering offline, around the simulated character,
 * clock, shell, screen and prompts. The character has no window but takes
 * its voice, size and animations from the real character files and speaks
 * into the graph; time passes on the simulated clock as fast as it renders.
 * Raises std::runtime_error when no voice can start.
 */
class OfflinePlatform
{
public:
    explicit OfflinePlatform(const Paths &paths);
    ~OfflinePlatform();

    Platform platform();
    SimClock &clock() { return m_sim.clock; }
    AudioGraph &graph();
    /** The messages the reading showed the user. */
    const std::vector<std::string> &messages() const { return m_sim.prompts.messages(); }

private:
    void useRealCharacterFiles(const Paths &paths);
    void speakIntoTheGraph();

    SimPlatform m_sim;
    std::unique_ptr<EspeakSpeech> m_speech;
    std::unique_ptr<AudioSystem> m_audio;
    CharacterLoaders m_loaders;
};

} // namespace storvane
