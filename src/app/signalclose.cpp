#include "app/signalclose.h"

#include "app/storyform.h"
#include "app/termination.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <functional>
#include <iostream>

namespace storvane {

void CloseForTermination(TStoryForm &form)
{
    if (form.StoryModified()) {
        std::string error;
        if (form.WriteRecoveryCopyNow(&error))
            std::cerr << "storvane: the unsaved story was kept in " << form.recoveryFile() << "\n";
        else
            std::cerr << "storvane: the unsaved story could not be kept: " << error << "\n";
    }
    form.CloseWithoutAsking();
    // Other windows, or a question the user left open, must not keep the program running.
    QCoreApplication::exit(0);
}

namespace {

/**
 * Drops the keys still queued when a termination signal came, and closes at
 * the first of them. The window system hands queued keys over in one go,
 * ahead of the signal's wake-up, and a keystroke may take a while (its line
 * is laid out again), so a signal would otherwise wait for all of them.
 */
class KeysAfterSignal : public QObject
{
public:
    KeysAfterSignal(std::function<void()> close, QObject *parent)
        : QObject(parent)
        , m_close(std::move(close))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (TerminationSignals::received() == 0
            || (type != QEvent::KeyPress && type != QEvent::KeyRelease
                && type != QEvent::ShortcutOverride && type != QEvent::InputMethod))
            return QObject::eventFilter(watched, event);
        // Not from inside the key's delivery: the window closes once the queue is through.
        QMetaObject::invokeMethod(this, m_close, Qt::QueuedConnection);
        return true;
    }

private:
    std::function<void()> m_close;
};

} // namespace

void CloseOnTerminationSignals(TStoryForm &form)
{
    TerminationSignals::install(); // normally done already, before the devices start
    if (TerminationSignals::wakeFd() < 0)
        return;
    auto *notifier
        = new QSocketNotifier(TerminationSignals::wakeFd(), QSocketNotifier::Read, &form);
    auto close = [&form, notifier] {
        if (!notifier->isEnabled())
            return; // closed already
        TerminationSignals::drain();
        notifier->setEnabled(false);
        CloseForTermination(form);
    };
    QObject::connect(notifier, &QSocketNotifier::activated, &form, close);
    QCoreApplication::instance()->installEventFilter(new KeysAfterSignal(close, &form));
}

} // namespace storvane
