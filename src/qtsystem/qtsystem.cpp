/*
 * Backs the system interfaces with Qt and the standard library: a steady-clock tick count with an
 * event pump that sleeps in the Qt dispatcher until a deadline, a browser opener, the primary
 * screen's size, a Mersenne Twister random source and modal message boxes. The prompts are owned
 * by whatever widget setParent last gave; until it is called the parent is null and the boxes have
 * no owner.
 */
#include "qtsystem/qtsystem.h"

#include "common/weburl.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace storvane {

namespace {

QString text(const std::string &utf8)
{
    // The explicit length means the conversion does not search for a terminating zero, and
    // embedded zero bytes are kept.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

int64_t QtClockPump::tickMs()
{
    // Steady clock, so changes to the wall clock never make ticks jump or run backwards.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void QtClockPump::processEvents(int64_t untilTickMs)
{
    QAbstractEventDispatcher *dispatcher
        = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher) {
        // No event loop (a command-line run): nothing to dispatch, so just sleep.
        const int64_t left = untilTickMs - tickMs();
        // A deadline already passed returns at once without sleeping.
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        return;
    }
    const int64_t left = untilTickMs - tickMs();
    if (left <= 0) {
        // Past the deadline: dispatch what is queued once, without waiting for more.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // A timer wakes the loop at the deadline; until then the thread sleeps in the dispatcher.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // The clamp keeps the cast to int in range; for example, 3,000,000,000 ms left becomes
    // 1,073,741,824. The timer is local, so it is stopped when the function returns and never
    // fires later.
    wake.start(int(std::min<int64_t>(left, 1 << 30)));
    // Returns once some event has been handled, either the timer at the deadline or an earlier
    // one.
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool QtShell::openUrl(const std::string &url)
{
    if (!IsWebAddress(url))
        return false;
    // Both checks must pass. StrictMode makes a malformed address invalid instead of having Qt
    // correct it.
    const QUrl address(text(url), QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https"))
        return false;
    return QDesktopServices::openUrl(address);
}

int QtScreen::width() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // No primary screen, for example when no display is attached, gives the fallback width.
    return screen ? screen->geometry().width() : 1024;
}

int QtScreen::height() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
}

StdRandom::StdRandom()
    : m_engine(std::random_device {}())
{ }

int StdRandom::next(int bound)
{
    // No number is drawn here, so the engine's state does not advance.
    if (bound < 1)
        return 0;
    // For example, bound 6 gives 0 to 5 inclusive.
    return std::uniform_int_distribution<int>(0, bound - 1)(m_engine);
}

void StdRandom::seedFromClock()
{
    // The tick count is cut to 32 bits for the seed.
    m_engine.seed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void QtPrompts::message(const std::string &message)
{
    QMessageBox::information(m_parent, QApplication::applicationDisplayName(), text(message));
}

void QtPrompts::error(const std::string &message)
{
    QMessageBox::critical(m_parent, QApplication::applicationDisplayName(), text(message));
}

PromptAnswer QtPrompts::askYesNoCancel(const std::string &question)
{
    switch (QMessageBox::question(m_parent, QApplication::applicationDisplayName(), text(question),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    // Closing the box without a button also lands here as Cancel.
    default:
        return PromptAnswer::Cancel;
    }
}

PromptAnswer QtPrompts::askYesNo(const std::string &question)
{
    // Any answer but Yes, including closing the box, counts as No.
    return QMessageBox::question(m_parent, QApplication::applicationDisplayName(), text(question),
               QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes
        ? PromptAnswer::Yes
        : PromptAnswer::No;
}

PromptAnswer QtPrompts::askSaveDiscardCancel(const std::string &question)
{
    switch (QMessageBox::warning(m_parent, QApplication::applicationDisplayName(), text(question),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save:
        return PromptAnswer::Yes;
    case QMessageBox::Discard:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Cancel;
    }
}

void QtPrompts::beep()
{
    QApplication::beep();
}

} // namespace storvane
