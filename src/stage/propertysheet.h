#pragma once

#include <QWidget>

#include <string>

class QLabel;
class QListWidget;

namespace storvane {

class AgentCharacter;

class IVoiceList;

/**
 * The voice's name for a mode id (with or without braces, in any letter
 * case) from the installed voices; the id itself when no voice has it.
 */
QString VoiceNameOf(const std::string &modeId, const IVoiceList *voices);

/**
 * A small window telling the character's name, size, voice and animations;
 * Close and Escape hide it.
 */
class PropertySheet : public QWidget
{
    Q_OBJECT
public:
    PropertySheet();
    /** voices names the character's voice; without them its mode id is shown. */
    void showCharacter(const AgentCharacter *character, const IVoiceList *voices = nullptr);

    QString summary() const;
    QListWidget *animationList() const { return m_animations; }

private:
    QLabel *m_name;
    QLabel *m_size;
    QLabel *m_voice;
    QListWidget *m_animations;
};

} // namespace storvane
