/*
 * Shows a character's current picture in a frameless, always-on-top tool window and turns mouse
 * input into callbacks for its owner. setPicture stores the image, recuts the window mask when no
 * compositor shows translucency, and schedules a repaint; paintEvent clears the window and draws
 * the picture at its origin. A left press starts a drag that moves the window on each mouse move
 * until release or a double-click, passing each new corner to dragged.
 */
#include "stage/characterwindow.h"

#include "stage/desktopshape.h"

#include <QMouseEvent>
#include <QPainter>

namespace storvane {

CharacterWindow::CharacterWindow()
    : QWidget(nullptr,
        Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Storvane character"));
    // Without a compositing manager the see-through pixels would show black: the window is
    // cut to the picture's shape instead, frame by frame.
    m_shaped = !DesktopShowsTranslucency();
}

void CharacterWindow::setPicture(const QImage &picture)
{
    // QImage shares its data, so an unchanged cached frame costs no repaint.
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    if (m_shaped)
        setMask(VisibleRegion(m_picture));
    update();
}

void CharacterWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode overwrites the old pixels with full transparency, so no outline of the previous
    // frame lingers; SourceOver then blends the picture normally.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_picture.isNull())
        painter.drawImage(QPoint(0, 0), m_picture);
}

void CharacterWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The cursor's offset from the window corner, kept so the window follows the cursor rather
        // than jumping its corner onto it.
        m_grab = event->globalPosition().toPoint() - pos();
    } else if (event->button() == Qt::RightButton && menuRequested) {
        menuRequested(event->globalPosition().toPoint());
    }
}

void CharacterWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint corner = event->globalPosition().toPoint() - m_grab;
    move(corner);
    if (dragged)
        dragged(corner);
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void CharacterWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_dragging = false;
    if (event->button() == Qt::LeftButton && doubleClicked)
        doubleClicked();
}

} // namespace storvane
