/*
 * Shows a BalloonPicture in a frameless, always-on-top window that takes neither focus nor mouse
 * clicks. Each change goes to the picture first, and the window is then resized, moved or reshaped
 * to match. Where the desktop cannot show translucency, the window is cut to the balloon's outline
 * instead.
 */
#include "stage/balloonwindow.h"

#include "stage/desktopshape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace storvane {

BalloonWindow::BalloonWindow()
    : QWidget(nullptr,
        Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Storvane balloon"));
    m_picture.setFont(font());
    m_shaped = !DesktopShowsTranslucency();
}

void BalloonWindow::setLook(const BalloonLook &look)
{
    m_picture.setLook(look);
    update();
}

void BalloonWindow::setText(const QString &text, int shownLength, bool sizeToText)
{
    m_picture.setText(text, shownLength, sizeToText);
    if (size() != m_picture.size()) {
        resize(m_picture.size());
        updateShape();
    }
    update();
}

void BalloonWindow::placeNear(const QRect &character)
{
    // Without a primary screen, the balloon is kept within a 16384-pixel square.
    QRect screen(0, 0, 1 << 14, 1 << 14);
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    m_picture.placeNear(character, screen);
    move(m_picture.topLeft());
    // Moving can flip or shift the tail, which changes the outline even when the size stays the
    // same.
    updateShape();
    update();
}

void BalloonWindow::updateShape()
{
    if (!m_shaped)
        return;
    // The border is drawn 1.5 pixels wide on the outline: the cut leaves it whole.
    const QPainterPath outline = m_picture.outline();
    QPainterPathStroker stroker;
    // Two pixels wide reaches a pixel past the outline on each side, beyond the 0.75 pixels of
    // border lying outside it.
    stroker.setWidth(2);
    const QPainterPath path = outline.united(stroker.createStroke(outline));
    setMask(QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill));
}

void BalloonWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_picture.paint(painter);
}

} // namespace storvane
