#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

namespace storvane {

class AgentCharacter;

/** A small window telling the character's name, size, voice and animations. */
class PropertySheet : public QWidget
{
    Q_OBJECT
public:
    PropertySheet();
    void showCharacter(const AgentCharacter *character);

    QString summary() const;
    QListWidget *animationList() const { return m_animations; }

private:
    QLabel *m_name;
    QLabel *m_size;
    QLabel *m_voice;
    QListWidget *m_animations;
};

} // namespace storvane
