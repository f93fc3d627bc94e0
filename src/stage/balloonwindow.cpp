#include "stage/balloonwindow.h"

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
}

void BalloonWindow::setLook(const BalloonLook &look)
{
    m_picture.setLook(look);
    update();
}

void BalloonWindow::setText(const QString &text, int shownLength, bool sizeToText)
{
    m_picture.setText(text, shownLength, sizeToText);
    if (size() != m_picture.size())
        resize(m_picture.size());
    update();
}

void BalloonWindow::placeNear(const QRect &character)
{
    QRect screen(0, 0, 1 << 14, 1 << 14);
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    m_picture.placeNear(character, screen);
    move(m_picture.topLeft());
    update();
}

void BalloonWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_picture.paint(painter);
}

} // namespace storvane
