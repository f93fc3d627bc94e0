#pragma once

namespace storvane {

class IAgentControl;
class IVoiceList;
class IMediaPlayer;
class IMidiOutput;
class IMixerDevice;
class IShell;
class IScreen;
class IClockPump;
class IRandom;
class IPrompts;

/**
 * Everything the core reaches in the outside world. The program fills it
 * with the real devices; tests and --trace with the simulated ones.
 */
struct Platform
{
    IAgentControl *agent = nullptr;
    IVoiceList *voices = nullptr;
    IMediaPlayer *media = nullptr;
    IMidiOutput *midi = nullptr;
    IMixerDevice *mixer = nullptr;
    IShell *shell = nullptr;
    IScreen *screen = nullptr;
    IClockPump *clock = nullptr;
    IRandom *random = nullptr;
    IPrompts *prompts = nullptr;
};

} // namespace storvane
