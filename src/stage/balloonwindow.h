#pragma once

#include "stage/balloonpicture.h"
#include "stagemodel/charactermodel.h"

#include <QString>
#include <QWidget>

namespace storvane {

/**
 * The window the word balloon over a speaking character stands in; the
 * balloon itself is a BalloonPicture.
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
    QString shownText() const { return m_picture.shownText(); }
    /** Takes the character's own colours, font and line count. */
    void setLook(const BalloonLook &look);
    /** Puts the balloon above the character box, or below it near the top of the screen. */
    void placeNear(const QRect &character);
    /** The balloon as drawn, for pictures of the whole stage. */
    const BalloonPicture &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /** Without a compositing manager, cuts the window to the balloon's outline. */
    void updateShape();

    BalloonPicture m_picture;
    /** Cut to the outline, as no compositing manager shows the see-through corners. */
    bool m_shaped = false;
};

} // namespace storvane
