/*
 * Holds one instance of every simulated device and hands out a Platform whose pointers all point
 * at these members. Members are built in declaration order, so the clock exists before the log,
 * and the log before the devices that record into it; a returned Platform is valid only while this
 * object lives.
 */
#pragma once

#include "seams/platform.h"
#include "sim/simagent.h"
#include "sim/simclock.h"
#include "sim/simdevices.h"
#include "sim/simlog.h"
#include "sim/simmixer.h"

namespace storvane {

/** Every simulated device, wired into one Platform; shared by all tests and --trace. */
struct SimPlatform
{
    SimClock clock;
    SimLog log { clock };
    SimAgentControl agent { clock, log };
    SimVoiceList voices;
    SimMediaPlayer media { clock, log };
    SimMidiOutput midi { log };
    SimMixerDevice mixer;
    SimShell shell { log };
    SimScreen screen;
    SimRandom random;
    SimPrompts prompts;

    Platform platform()
    {
        Platform p;
        p.agent = &agent;
        p.voices = &voices;
        p.media = &media;
        p.midi = &midi;
        p.mixer = &mixer;
        p.shell = &shell;
        p.screen = &screen;
        p.clock = &clock;
        p.random = &random;
        p.prompts = &prompts;
        return p;
    }
};

} // namespace storvane
