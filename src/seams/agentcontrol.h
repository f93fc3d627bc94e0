#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace storvane {

/**
 * Raised by every failing character-control call. The message is the
 * control's own text; callers match fragments of it (for example
 * "character is already" when an identifier is in use).
 */
class AgentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** Request states, with the numbers the character control reports. */
enum class RequestStatus : int {
    Complete = 0,
    Failed = 1,
    Pending = 2,
    Interrupted = 3,
    InProgress = 4,
};

/**
 * One queued character request (show, hide, play, speak, move, load).
 * Requests are compared by identity: the reader waits for one particular
 * request object to complete.
 */
class IRequest
{
public:
    virtual ~IRequest() = default;
    /** May raise AgentError when the request can no longer be asked. */
    virtual RequestStatus status() const = 0;
};
using RequestPtr = std::shared_ptr<IRequest>;

/** Balloon style bits the program sets. */
enum BalloonStyleBits : uint32_t {
    BalloonOn = 0x1,
    BalloonSizeToText = 0x2,
    BalloonAutoHide = 0x4,
    BalloonAutoPace = 0x8,
};

/**
 * A loaded character. Every call may raise AgentError; after the character
 * has been unloaded the object stays valid but its calls raise.
 */
class ICharacter
{
public:
    virtual ~ICharacter() = default;

    virtual RequestPtr show(bool fast) = 0;
    virtual RequestPtr hide(bool fast) = 0;
    /** Raises when the character has no animation of that name. */
    virtual RequestPtr play(const std::string &animation) = 0;
    /** Speaks tagged text; with a sound-file URL plays that file instead, mouth moving. */
    virtual RequestPtr speak(const std::string &text, const std::string &url) = 0;
    /** Moves the character's top left corner; speed in ms, 0 = at once. */
    virtual RequestPtr moveTo(int16_t x, int16_t y, int speedMs) = 0;
    /** Drops every queued request; an empty type list means all types. */
    virtual void stopAll(const std::string &types) = 0;

    virtual int left() const = 0;
    virtual int top() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual bool visible() const = 0;

    virtual std::string name() const = 0;
    /** The voice's base pitch (Hz) and speed (words a minute). */
    virtual int pitch() const = 0;
    virtual int speed() const = 0;
    /** "{GUID}" of a voice; raises when no such voice is installed. */
    virtual void setTTSModeID(const std::string &modeId) = 0;
    virtual std::string ttsModeID() const = 0;

    /** Speech input status; 0 = no speech input. */
    virtual int srStatus() const = 0;
    virtual void listen(bool on) = 0;

    virtual void setIdleOn(bool on) = 0;
    virtual void setSoundEffectsOn(bool on) = 0;
    virtual void setAutoPopupMenu(bool on) = 0;
    virtual void setBalloonStyle(uint32_t style) = 0;
    virtual uint32_t balloonStyle() const = 0;

    virtual std::vector<std::string> animationNames() const = 0;
};
using CharacterPtr = std::shared_ptr<ICharacter>;

/** Receives the character control's events on the user-interface thread. */
class IAgentEvents
{
public:
    virtual ~IAgentEvents() = default;
    virtual void requestComplete(const RequestPtr &request) = 0;
    virtual void dblClick() = 0;
    /**
     * The voice has begun a word of a speak request: [from, to) are its
     * bytes in shownText, the request's text as its balloon shows it (the
     * speech tags left out, a \map\ tag's shown text in its place). Only
     * voices that know where their words are tell it.
     */
    virtual void wordSpoken(
        const RequestPtr & /*request*/, const std::string & /*shownText*/, int /*from*/, int /*to*/)
    { }
};

/**
 * The character control: loads characters by identifier from character
 * files and announces request completion and double-clicks.
 */
class IAgentControl
{
public:
    virtual ~IAgentControl() = default;

    virtual bool connected() const = 0;
    /** Raises AgentError; the text holds "character is already" when the id is in use. */
    virtual RequestPtr load(const std::string &id, const std::string &path) = 0;
    virtual CharacterPtr character(const std::string &id) = 0;
    virtual void unload(const std::string &id) = 0;
    virtual void setEventSink(IAgentEvents *sink) = 0;
    virtual void showPropertySheet() = 0;
};

} // namespace storvane
