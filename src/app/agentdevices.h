#pragma once

#include "audio/audiosystem.h"
#include "speech/speechvoices.h"
#include "stage/agentengine.h"

namespace storvane {

/**
 * What the character engine speaks, sounds and lists voices with: the
 * program's voices (null when none could be started) and audio.
 */
inline AgentDevices DevicesOf(SpeechVoices *speech, AudioSystem &audio)
{
    AgentDevices devices;
    devices.speech = speech;
    devices.audio = &audio.graph();
    devices.soundFiles = &audio.soundFiles();
    devices.voices = speech;
    return devices;
}

} // namespace storvane
