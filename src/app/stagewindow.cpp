/*
 * A top-level widget that redraws itself on a timer by painting the live desktop into an image:
 * each visible character window's current picture at its geometry, then each visible balloon at
 * its position, all scaled into the window with the desktop's shape kept and m_background around
 * it. Unlike StagePicture it reads the live windows rather than the engine's state. ShowStage
 * keeps a single such window per parent.
 */
#include "app/stagewindow.h"

#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/balloonwindow.h"
#include "stage/characterwindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace storvane {

StageWindow::StageWindow(AgentEngine &engine, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_engine(engine)
    , m_timer(new QTimer(this))
{
    setWindowTitle("Stage");
    // paintEvent covers the whole widget with the image, so Qt need not erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(640, 360);
    // As often as a video's pictures come.
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Integer division gives 33 ms, about 30 updates a second.
    m_timer->start(1000 / 30);
}

QImage StageWindow::picture(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_background);
    // Used when there is no primary screen.
    QRect desktop(0, 0, 1024, 768);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        desktop = screen->geometry();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole desktop fits, its shape kept, in the middle of the window.
    const double scale = std::min(double(size.width()) / std::max(1, desktop.width()),
        double(size.height()) / std::max(1, desktop.height()));
    painter.translate((size.width() - desktop.width() * scale) / 2,
        (size.height() - desktop.height() * scale) / 2);
    painter.scale(scale, scale);
    // A desktop whose top-left is not at the origin still starts at the window's offset.
    painter.translate(-desktop.topLeft());
    for (const auto &[id, character] : m_engine.characters()) {
        const CharacterWindow &window = character->window();
        if (window.isVisible())
            painter.drawImage(window.geometry(), window.picture());
    }
    // Balloons over every character, as on the desktop.
    for (const auto &[id, character] : m_engine.characters()) {
        const BalloonWindow &balloon = character->balloon();
        if (!balloon.isVisible())
            continue;
        painter.save();
        painter.translate(balloon.pos());
        balloon.picture().paint(painter);
        painter.restore();
    }
    return image;
}

void StageWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, picture(size()));
}

void ShowStage(QWidget *parent, IAgentControl *agents)
{
    // Nothing is shown unless the agents are an AgentEngine.
    auto *engine = dynamic_cast<AgentEngine *>(agents);
    if (!engine)
        return;
    // Only a direct child is looked for, so a parent always reuses the one window it made.
    auto *window = parent->findChild<StageWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new StageWindow(*engine, parent);
    window->show();
    window->raise();
}

} // namespace storvane
