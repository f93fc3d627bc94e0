#include "app/afterfirstpaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace storvane {

namespace {

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> then, int maxWaitMs)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
        QTimer::singleShot(maxWaitMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_posted) {
            m_posted = true;
            // After the paint is on screen, behind whatever the paint itself queued, and one
            // more turn of the event loop later: what else was waiting for this paint to be
            // done (the start-up probe's report) goes first, however the watches were set.
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { run(); }); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        if (!m_then)
            return;
        auto then = std::move(m_then);
        m_then = nullptr;
        parent()->removeEventFilter(this);
        then();
    }

    std::function<void()> m_then;
    bool m_posted = false;
};

} // namespace

void AfterFirstPaint(QWidget *window, std::function<void()> then, int maxWaitMs)
{
    new FirstPaintWatch(window, std::move(then), maxWaitMs);
}

} // namespace storvane
