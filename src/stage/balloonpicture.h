#pragma once

#include "stagemodel/charactermodel.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace storvane {

/**
 * The word balloon over a speaking character as a picture: a rounded box
 * with a tail pointing at the character, showing the first part of the
 * text. The balloon window and the video frames both draw it through this,
 * so they look the same.
 */
class BalloonPicture
{
public:
    /**
     * Sets the whole text and how many bytes of it show. With sizeToText the
     * box fits the whole text (so it does not grow word by word); otherwise
     * it keeps a fixed width.
     */
    void setText(const QString &text, int shownLength, bool sizeToText);
    QString shownText() const { return m_text.left(m_shown); }
    /** Takes the character's own colours, font and line count. */
    void setLook(const BalloonLook &look);
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    /**
     * Puts the balloon above the character box, or below it near the top of
     * the screen, within screen.
     */
    void placeNear(const QRect &character, const QRect &screen);

    /** The balloon's size and its top-left corner in screen coordinates. */
    QSize size() const { return m_size; }
    QPoint topLeft() const { return m_topLeft; }
    /** The box with its tail, with the balloon's top-left corner at the origin. */
    QPainterPath outline() const;
    /** Draws the balloon with its top-left corner at the painter's origin. */
    void paint(QPainter &painter) const;

private:
    /** The box without its tail, with the balloon's top-left corner at the origin. */
    QRectF box() const;
    QSize textArea() const;
    /** The start of a text, as much as the box can show: a long speech is never laid out whole. */
    QString showable(const QString &text) const;

    QFont m_font;
    QColor m_textColor { 20, 20, 28 };
    QColor m_fill { 255, 255, 236 };
    QColor m_border { 40, 40, 48 };
    int m_maxLines = 6;
    int m_maxTextWidth = 240;
    QString m_text;
    int m_shown = 0;
    bool m_sizeToText = true;
    bool m_tailDown = true;
    int m_tailX = 0;
    QSize m_size { 1, 1 };
    QPoint m_topLeft;
};

} // namespace storvane
