#pragma once

#include "qtsystem/qtsystem.h"
#include "seams/platform.h"
#include "slots/characterhub.h"

#include <memory>
#include <string>

namespace storvane {

class AgentEngine;
class AudioSystem;
class SpeechVoices;

/**
 * The program's real devices: the on-screen character engine, espeak-ng
 * voices, the audio graph with its music player and mixers, and the Qt
 * clock, shell, screen and prompts. Needs a QApplication. Never fails:
 * without voices the characters are silent, without a sound device the
 * mix goes to a silent sink; problems() says what is missing.
 */
class RealPlatform
{
public:
    /**
     * SoundDevice::Later leaves the sound device (and its thread) closed until
     * openSound(), so that a window can be on screen first; the mix waits.
     */
    enum class SoundDevice { Now, Later };

    explicit RealPlatform(const Paths &paths, SoundDevice sound = SoundDevice::Now);
    ~RealPlatform();

    /** Opens the sound device of SoundDevice::Later, once. */
    void openSound();

    Platform platform();
    QtPrompts &prompts() { return m_prompts; }
    AgentEngine &agent() { return *m_agent; }
    AudioSystem &audio() { return *m_audio; }
    /** Null when espeak-ng could not start. */
    SpeechVoices *speech() { return m_speech.get(); }
    /** What is missing, one line each, for the user; empty when all is well. */
    const std::string &problems() const { return m_problems; }

private:
    QtClockPump m_clock;
    QtShell m_shell;
    QtScreen m_screen;
    StdRandom m_random;
    QtPrompts m_prompts;
    std::unique_ptr<AudioSystem> m_audio;
    std::unique_ptr<SpeechVoices> m_speech;
    std::unique_ptr<AgentEngine> m_agent;
    std::string m_problems;
};

} // namespace storvane
