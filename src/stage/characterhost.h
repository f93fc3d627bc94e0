#pragma once

#include "seams/agentcontrol.h"
#include "seams/audiooutput.h"

#include <cstdint>

namespace storvane {

class SpeechQueue;

/**
 * What a character on the desktop needs from the engine that runs it: the
 * engine's clock, a way to be run again soon, its devices and the channel
 * for its events. The engine runs each character on its ticks and asks it
 * for the next tick it needs; nothing here reaches the other characters.
 */
class ICharacterHost
{
public:
    virtual ~ICharacterHost() = default;

    /** The engine's clock in ms: the time the characters' ticks are given in. */
    virtual int64_t now() const = 0;
    /** Something changed: run the characters on a tick soon, never inside this call. */
    virtual void wake() = 0;
    /** A whole number from 0 to bound - 1. */
    virtual int random(int bound) = 0;
    /** Inactivity before idle animations start, when idle mode is on. */
    virtual int idleDelayMs() const = 0;
    /** Whether idle mode may start idle animations at all. */
    virtual bool idleAnimations() const { return true; }
    /** Whether the character stands in windows on the desktop; without, only its state is kept. */
    virtual bool windowed() const { return true; }
    /**
     * Whether time is rendered rather than lived: a character then waits for
     * its voice to be ready, and a streamed voice holds the sound until it
     * has rendered it, so nothing is late or cut short.
     */
    virtual bool renderedTime() const { return false; }

    /** Renders speech; without a speech engine it has no voices. */
    virtual SpeechQueue &speech() = 0;
    /** Either may be null: the character is then silent. */
    virtual IAudioOutput *audio() const = 0;
    virtual ISoundFiles *soundFiles() const = 0;

    /** Tells the listener a request has ended, on the tick it ended. */
    virtual void announce(const RequestPtr &request) = 0;
    virtual void announceDoubleClick() = 0;
    /** Tells the listener the voice has begun the word [from, to) of a speak request's shown text.
     */
    virtual void announceWord(
        const RequestPtr & /*request*/, const std::string & /*shownText*/, int /*from*/, int /*to*/)
    { }
};

} // namespace storvane
