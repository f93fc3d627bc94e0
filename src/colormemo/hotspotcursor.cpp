/*
 * Draws the hot-spot pointer into a 32 x 32 pixmap once and hands out that same cursor on every
 * later call.
 */
#include "colormemo/hotspotcursor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace storvane {

namespace {

QCursor MakeHandCursor()
{
    QPixmap pixmap(32, 32);
    // The transparent fill leaves only the hand visible, and with antialiasing off the edge pixels
    // are drawn without blending.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Index finger pointing up with its tip at (13, 9), three folded fingers
    // and the thumb to the left, palm below.
    QPainterPath hand;
    hand.moveTo(11, 11);
    hand.quadTo(11, 9, 13, 9);
    hand.quadTo(15, 9, 15, 11);
    hand.lineTo(15, 17);
    hand.lineTo(17, 16.5);
    hand.quadTo(19, 16.5, 19, 18);
    hand.lineTo(21, 17.5);
    hand.quadTo(23, 17.5, 23, 19);
    hand.lineTo(24, 19);
    hand.quadTo(26, 19, 26, 21);
    hand.lineTo(26, 26);
    hand.quadTo(26, 30, 22, 30);
    hand.lineTo(15, 30);
    hand.quadTo(13, 30, 12, 28);
    hand.lineTo(7, 22);
    hand.quadTo(6, 20, 8, 19.5);
    hand.quadTo(9.5, 19.5, 11, 21);
    hand.closeSubpath();

    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // The two short strokes mark the folds between the folded fingers.
    p.drawLine(QPointF(19, 18), QPointF(19, 22));
    p.drawLine(QPointF(23, 19), QPointF(23, 22.5));
    // The painter must finish before the pixmap is made into a cursor.
    p.end();
    return QCursor(pixmap, 13, 9);
}

} // namespace

const QCursor &crHotSpot()
{
    static const QCursor cursor = MakeHandCursor();
    return cursor;
}

} // namespace storvane
