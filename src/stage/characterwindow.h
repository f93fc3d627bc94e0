#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>

namespace storvane {

/**
 * The frameless, translucent, always-on-top window a character stands in.
 * It shows one picture at a time, can be dragged, and reports double-clicks
 * and the pop-up menu request to its owner.
 */
class CharacterWindow : public QWidget
{
    Q_OBJECT
public:
    CharacterWindow();

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    /** True when the window is cut to its picture's shape (no compositing manager runs). */
    bool shaped() const { return m_shaped; }

    std::function<void()> doubleClicked;
    /** The user dragged the window to a new top-left corner. */
    std::function<void(QPoint)> dragged;
    /** Right button: the owner decides whether a menu shows. */
    std::function<void(QPoint globalPos)> menuRequested;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    bool m_shaped = false;
    bool m_dragging = false;
    QPoint m_grab;
};

} // namespace storvane
