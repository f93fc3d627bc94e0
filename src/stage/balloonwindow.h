#pragma once

#include "stagemodel/charactermodel.h"

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QWidget>

namespace storvane {

/**
 * The word balloon over a speaking character: a rounded box with a tail
 * pointing at the character, showing the first part of the text.
 */
class BalloonWindow : public QWidget
{
    Q_OBJECT
public:
    BalloonWindow();

    /**
     * Sets the whole text and how many bytes of it show. With sizeToText the
     * box fits the whole text (so it does not grow word by word); otherwise
     * it keeps a fixed width.
     */
    void setText(const QString &text, int shownLength, bool sizeToText);
    QString shownText() const { return m_text.left(m_shown); }
    /** Takes the character's own colours, font and line count. */
    void setLook(const BalloonLook &look);
    /** Puts the balloon above the character box, or below it near the top of the screen. */
    void placeNear(const QRect &character);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /** The box with its tail, in window coordinates. */
    QPainterPath outline() const;
    /** Without a compositing manager, cuts the window to the outline. */
    void updateShape();
    QSize textArea() const;
    /** The start of a text, as much as the box can show: a long speech is never laid out whole. */
    QString showable(const QString &text) const;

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
    /** Cut to the outline, as no compositing manager shows the see-through corners. */
    bool m_shaped = false;
};

} // namespace storvane
