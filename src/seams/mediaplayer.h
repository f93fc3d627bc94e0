#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace storvane {

class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class MediaMode { NotReady, Stopped, Playing, Paused, Open };

/**
 * The background-music player (MIDI and other sound files). Calls raise
 * MediaError on failure. When notification is asked for, the completion
 * handler runs once on the user-interface thread after the next stop or
 * the end of playback; it reads mode() to see what happened.
 */
class IMediaPlayer
{
public:
    virtual ~IMediaPlayer() = default;
    virtual void setFileName(const std::string &path) = 0;
    virtual void open() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual MediaMode mode() const = 0;
    /** Number of the output device the open file plays on. */
    virtual int deviceId() const = 0;
    virtual void setNotify(bool on) = 0;
    virtual void setNotifyHandler(std::function<void()> handler) = 0;
};

/**
 * The MIDI output volume of a device: the low word is the level (0..65535).
 * Raises MediaError for a device that does not exist.
 */
class IMidiOutput
{
public:
    virtual ~IMidiOutput() = default;
    virtual void setVolume(int deviceId, uint32_t level) = 0;
};

} // namespace storvane
