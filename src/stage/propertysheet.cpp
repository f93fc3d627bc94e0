#include "stage/propertysheet.h"

#include "stage/agentcharacter.h"

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>

namespace storvane {

PropertySheet::PropertySheet()
    : QWidget(nullptr, Qt::Window)
    , m_name(new QLabel)
    , m_size(new QLabel)
    , m_voice(new QLabel)
    , m_animations(new QListWidget)
{
    setWindowTitle(tr("Character properties"));
    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Name:"), m_name);
    layout->addRow(tr("Size:"), m_size);
    layout->addRow(tr("Voice:"), m_voice);
    layout->addRow(tr("Animations:"), m_animations);
    resize(320, 420);
}

void PropertySheet::showCharacter(const AgentCharacter *character)
{
    m_animations->clear();
    if (!character) {
        m_name->setText(tr("(no character loaded)"));
        m_size->clear();
        m_voice->clear();
        return;
    }
    const CharacterModel &model = character->model();
    m_name->setText(QString::fromStdString(model.name));
    m_name->setToolTip(QString::fromStdString(model.description));
    m_size->setText(tr("%1 × %2 pixels (drawn at %3 × %4)")
                        .arg(character->width())
                        .arg(character->height())
                        .arg(model.width)
                        .arg(model.height));
    const std::string mode = character->ttsModeID();
    m_voice->setText(tr("%1, pitch %2 Hz, speed %3 words a minute")
                         .arg(mode.empty() ? tr("default voice") : QString::fromStdString(mode))
                         .arg(model.voicePitchHz)
                         .arg(model.voiceSpeedWpm));
    for (const auto &name : character->animationNames())
        m_animations->addItem(QString::fromStdString(name));
}

QString PropertySheet::summary() const
{
    return m_name->text() + "\n" + m_size->text() + "\n" + m_voice->text();
}

} // namespace storvane
