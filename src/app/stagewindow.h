#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QTimer;

namespace storvane {

class AgentEngine;
class IAgentControl;

/**
 * View, Stage: the desktop of a live reading in an ordinary window, scaled
 * to fit, as an exported video shows it: every visible character with its
 * current picture and its word balloon, over the keying green. A preview of
 * File, Export Video, and a way to watch a reading where free-floating
 * character windows cannot be placed.
 */
class StageWindow : public QWidget
{
    Q_OBJECT
public:
    explicit StageWindow(AgentEngine &engine, QWidget *parent = nullptr);

    /** The stage as the window shows it, at the given size. */
    QImage picture(QSize size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AgentEngine &m_engine;
    QTimer *m_timer;
    QColor m_background { 0, 177, 64 };
};

/**
 * View, Stage: shows the stage window of parent (made on first use) for the
 * live characters of agents; nothing when they are not on the desktop.
 */
void ShowStage(QWidget *parent, IAgentControl *agents);

} // namespace storvane
