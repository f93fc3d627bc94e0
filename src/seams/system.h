#pragma once

#include <cstdint>
#include <string>

namespace storvane {

/** Opens web addresses in the user's browser. */
class IShell
{
public:
    virtual ~IShell() = default;
    /** Only http and https addresses are opened; answers whether it was. */
    virtual bool openUrl(const std::string &url) = 0;
};

/** The primary screen's size in pixels. */
class IScreen
{
public:
    virtual ~IScreen() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

/**
 * The tick count and the event dispatch every wait goes through. In the
 * program it is the Qt event loop; in tests and traces it is a virtual
 * clock that jumps to the next scheduled event.
 */
class IClockPump
{
public:
    virtual ~IClockPump() = default;
    virtual int64_t tickMs() = 0;
    /**
     * Dispatches pending events once. May sleep until an event arrives or
     * the tick count reaches untilTickMs, whichever comes first.
     */
    virtual void processEvents(int64_t untilTickMs) = 0;
};

class IRandom
{
public:
    virtual ~IRandom() = default;
    /** A uniformly drawn whole number from 0 to bound - 1 (0 when bound < 1). */
    virtual int next(int bound) = 0;
    virtual void seedFromClock() = 0;
};

enum class PromptAnswer { Yes, No, Cancel, Ok };

/** Message boxes and the beep, so that tests never block on a dialog. */
class IPrompts
{
public:
    virtual ~IPrompts() = default;
    virtual void message(const std::string &text) = 0;
    virtual void error(const std::string &text) = 0;
    virtual PromptAnswer askYesNoCancel(const std::string &text) = 0;
    virtual PromptAnswer askYesNo(const std::string &text) = 0;
    /**
     * The question before unsaved changes would be lost: Yes stands for
     * Save, No for Discard. Message boxes show those words on the buttons.
     */
    virtual PromptAnswer askSaveDiscardCancel(const std::string &text)
    {
        return askYesNoCancel(text);
    }
    virtual void beep() = 0;
};

} // namespace storvane
