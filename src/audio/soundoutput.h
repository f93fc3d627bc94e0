#pragma once

#include <cstdint>
#include <string>

namespace storvane {

/**
 * The sound card as AudioDevice sees it: SDL2 audio, which lives in a module
 * of its own (libstorvane-sdl.so) loaded when the device is first opened, so
 * that the editor's start does not wait for SDL and the display, audio
 * server and input libraries it pulls in. Closed when deleted.
 */
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    /** The driver in use ("pulseaudio", "alsa", "dummy" ...). */
    virtual std::string driver() const = 0;
};

/** Fills count frames of 16-bit samples, the channels interleaved; called on the sound thread. */
using PullFrames = void (*)(void *userdata, int16_t *frames, int count);

} // namespace storvane

/**
 * The module's one entry: plays what pull gives at rate and channels through
 * driver (null: the one SDL picks), or null when that cannot be opened. Owned
 * by the caller.
 */
extern "C" storvane::SoundOutput *StorvaneOpenSoundOutput(
    const char *driver, int rate, int channels, storvane::PullFrames pull, void *userdata);
