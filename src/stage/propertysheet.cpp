/*
 * Shows a loaded character's name, sizes, voice and animation names in a separate window that
 * Close or Escape hides rather than closes. showCharacter refills the fields from the character,
 * or shows a placeholder when given none; summary joins the three text lines into one text.
 * VoiceNameOf turns a voice mode id into the voice list's display name when one of its ids
 * matches.
 */
#include "stage/propertysheet.h"

#include "stage/agentcharacter.h"

#include "seams/voicelist.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>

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
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::hide);
    layout->addRow(buttons);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::hide);
    m_voice->setWordWrap(true);
    resize(320, 440);
}

QString VoiceNameOf(const std::string &modeId, const IVoiceList *voices)
{
    // Ids may carry surrounding spaces and braces; both sides are stripped alike, so "{ABC}"
    // matches "abc" under the case-insensitive compare.
    const auto bare = [](const std::string &id) {
        QString text = QString::fromStdString(id).trimmed();
        if (text.startsWith(u'{') && text.endsWith(u'}'))
            text = text.mid(1, text.size() - 2);
        return text;
    };
    const QString wanted = bare(modeId);
    if (voices) {
        try {
            // Engines are numbered from 1 through countEngines() inclusive.
            for (int index = 1; index <= voices->countEngines(); ++index)
                if (bare(voices->modeID(index)).compare(wanted, Qt::CaseInsensitive) == 0)
                    return QString::fromStdString(voices->modeName(index));
        } catch (const std::exception &) {
            // A voice list that fails leaves the id, which still tells voices apart.
        }
    }
    // With no list, no match or a failing list, the id is returned as given, braces included.
    return QString::fromStdString(modeId);
}

void PropertySheet::showCharacter(const AgentCharacter *character, const IVoiceList *voices)
{
    // Cleared first so no entries of an earlier character remain, in both branches.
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
    // The first pair is the character's current size, the second the model's own width and height.
    m_size->setText(tr("%1 × %2 pixels (drawn at %3 × %4)")
                        .arg(character->width())
                        .arg(character->height())
                        .arg(model.width)
                        .arg(model.height));
    const std::string mode = character->ttsModeID();
    m_voice->setText(tr("%1, pitch %2 Hz, speed %3 words a minute")
                         .arg(mode.empty() ? tr("default voice") : VoiceNameOf(mode, voices))
                         .arg(model.voicePitchHz)
                         .arg(model.voiceSpeedWpm));
    for (const auto &name : character->animationNames())
        m_animations->addItem(QString::fromStdString(name));
}

QString PropertySheet::summary() const
{
    // With no character the size and voice lines are empty, so the text still holds both line
    // breaks.
    return m_name->text() + "\n" + m_size->text() + "\n" + m_voice->text();
}

} // namespace storvane
