#pragma once

#include "seams/system.h"

#include <random>

class QWidget;

namespace storvane {

/**
 * The Qt event loop as the program's clock and message pump: a wait
 * sleeps until the next event or its deadline, so waiting costs no CPU.
 */
class QtClockPump : public IClockPump
{
public:
    int64_t tickMs() override;
    void processEvents(int64_t untilTickMs) override;
};

/** Opens http and https addresses in the user's browser; nothing else. */
class QtShell : public IShell
{
public:
    bool openUrl(const std::string &url) override;
};

/** The primary screen's size; a usual size when there is no screen. */
class QtScreen : public IScreen
{
public:
    int width() const override;
    int height() const override;
};

class StdRandom : public IRandom
{
public:
    StdRandom();
    int next(int bound) override;
    void seedFromClock() override;

private:
    std::mt19937 m_engine;
};

/** Message boxes owned by the main window; the beep of the desktop. */
class QtPrompts : public IPrompts
{
public:
    void setParent(QWidget *parent) { m_parent = parent; }
    void message(const std::string &text) override;
    void error(const std::string &text) override;
    PromptAnswer askYesNoCancel(const std::string &text) override;
    PromptAnswer askYesNo(const std::string &text) override;
    PromptAnswer askSaveDiscardCancel(const std::string &text) override;
    void beep() override;

private:
    QWidget *m_parent = nullptr;
};

} // namespace storvane
