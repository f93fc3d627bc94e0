// The main window's file, edit and recovery commands: New, Save in place,
// the unsaved-changes question, the title, Undo/Redo, Find/Replace, Word
// Wrap and the recovery copy.
#include "app/editordialogs.h"
#include "app/exportaudio.h"
#include "app/findbar.h"
#include "app/inifile.h"
#include "app/recovery.h"
#include "app/storyform.h"
#include "app/storytext.h"
#include "colormemo/applycolorrules.h"
#include "colormemo/colormemo.h"
#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "seams/system.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTimer>

#include <ctime>
#include <filesystem>

namespace storvane {

namespace {

constexpr const char *kEditorSection = "Editor";
constexpr const char *kWordWrapKey = "WordWrap";
/** How long after the last keystroke the recovery copy is written. */
constexpr int kRecoveryDelayMs = 3000;

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

/**
 * Keeps Alt chords out of the story: Alt with a letter that is no menu's
 * mnemonic would otherwise type the letter. AltGr (which the desktop does
 * not report as Alt) still types its characters.
 */
class AltChordFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)
                && !key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void TStoryForm::buildEditorCommands(QMenu &file, QMenu &edit)
{
    New1 = new QAction("&New", this);
    New1->setObjectName("New1");
    New1->setShortcut(QKeySequence::New);
    connect(New1, &QAction::triggered, this, [this] { NewClick(); });
    file.insertAction(LoadFile1, New1);
    Save1 = new QAction("&Save", this);
    Save1->setObjectName("Save1");
    Save1->setShortcut(QKeySequence::Save);
    connect(Save1, &QAction::triggered, this, [this] { SaveClick(); });
    file.insertAction(SaveFile1, Save1);
    SaveFile1->setText("Save File &As...");
    SaveFile1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ExportAudio1 = new QAction("&Export Audio...", this);
    ExportAudio1->setObjectName("ExportAudio1");
    connect(ExportAudio1, &QAction::triggered, this, [this] { ExportAudioClick(); });
    file.insertAction(Exit1, ExportAudio1);
    file.insertSeparator(Exit1);
    m_audioExport = new AudioExport(QCoreApplication::applicationFilePath(), this);

    QAction *first = edit.actions().isEmpty() ? nullptr : edit.actions().first();
    Undo1 = new QAction("&Undo", this);
    Undo1->setShortcut(QKeySequence::Undo);
    Undo1->setEnabled(false);
    connect(Undo1, &QAction::triggered, m_memo1, &QPlainTextEdit::undo);
    connect(m_memo1, &QPlainTextEdit::undoAvailable, Undo1, &QAction::setEnabled);
    Redo1 = new QAction("&Redo", this);
    Redo1->setShortcut(QKeySequence::Redo);
    Redo1->setEnabled(false);
    connect(Redo1, &QAction::triggered, m_memo1, &QPlainTextEdit::redo);
    connect(m_memo1, &QPlainTextEdit::redoAvailable, Redo1, &QAction::setEnabled);
    Find1 = new QAction("&Find...", this);
    Find1->setShortcut(QKeySequence::Find);
    connect(Find1, &QAction::triggered, this, [this] { m_findBar->showFind(); });
    FindNext1 = new QAction("Find &Next", this);
    FindNext1->setShortcut(QKeySequence(Qt::Key_F3));
    connect(FindNext1, &QAction::triggered, this, [this] {
        if (m_findBar->findEdit->text().isEmpty())
            m_findBar->showFind();
        else
            m_findBar->findNext();
    });
    Replace1 = new QAction("R&eplace...", this);
    Replace1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(Replace1, &QAction::triggered, this, [this] { m_findBar->showReplace(); });
    WordWrap1 = new QAction("Word &Wrap", this);
    WordWrap1->setCheckable(true);
    connect(WordWrap1, &QAction::toggled, this, [this](bool on) {
        setWordWrap(on);
        IniFile ini;
        std::string error;
        if (ini.load(nativePath(settingsFile()), error)) {
            ini.setValue(kEditorSection, kWordWrapKey, on ? "1" : "0");
            ini.save(nativePath(settingsFile()), error);
        }
    });
    for (QAction *action : { Undo1, Redo1 })
        edit.insertAction(first, action);
    edit.insertSeparator(first);
    for (QAction *action : { Find1, FindNext1, Replace1 })
        edit.insertAction(first, action);
    edit.insertSeparator(first);
    edit.insertAction(first, WordWrap1);
    edit.insertSeparator(first);

    // The find bar sits under the editor, in the editor's own column.
    m_findBar = new FindBar(*m_memo1, m_memo1->parentWidget());
    if (auto *row = qobject_cast<QBoxLayout *>(m_memo1->parentWidget()->layout())) {
        auto *editorColumn = new QVBoxLayout;
        editorColumn->setSpacing(0);
        const int at = row->indexOf(m_memo1);
        row->removeWidget(m_memo1);
        editorColumn->addWidget(m_memo1, 1);
        editorColumn->addWidget(m_findBar);
        row->insertLayout(at, editorColumn, 1);
    }

    m_memo1->installEventFilter(new AltChordFilter(this));

    m_recoveryId = NewRecoveryId();
    m_recoveryTimer = new QTimer(this);
    m_recoveryTimer->setSingleShot(true);
    m_recoveryTimer->setInterval(kRecoveryDelayMs);
    connect(m_recoveryTimer, &QTimer::timeout, this, [this] { WriteRecoveryCopyNow(); });

    IniFile ini;
    std::string error;
    ini.load(nativePath(settingsFile()), error);
    // On unless the user turned it off: long story lines would otherwise run out of sight.
    const bool wrap = ini.value(kEditorSection, kWordWrapKey) != "0";
    WordWrap1->blockSignals(true);
    WordWrap1->setChecked(wrap);
    WordWrap1->blockSignals(false);
    setWordWrap(wrap);
}

void TStoryForm::setWordWrap(bool on)
{
    m_memo1->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_memo1->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
}

QString TStoryForm::TitleText() const
{
    QString name = QFileInfo(m_document.fileName()).fileName();
    if (name.isEmpty())
        name = m_sampleName.isEmpty() ? QStringLiteral("Untitled") : m_sampleName;
    return name + (m_document.isModified() ? QStringLiteral("*") : QString())
        + QStringLiteral(" — Vellopal Storvane Rev. ") + kRevision;
}

void TStoryForm::updateTitle()
{
    setWindowTitle(TitleText());
}

void TStoryForm::storyReplaced()
{
    dropRecoveryCopy();
    updateTitle();
}

void TStoryForm::dropRecoveryCopy()
{
    m_recoveryTimer->stop();
    // Only the copy this window wrote: another window's copy is that window's to remove.
    if (!m_recoveryCopy.empty())
        RemoveRecoveryCopy(m_recoveryCopy);
    m_recoveryCopy.clear();
}

bool TStoryForm::MayReplaceStory()
{
    if (!m_document.isModified())
        return true;
    IPrompts *p = prompts();
    if (!p)
        return false;
    p->beep();
    QString name = QFileInfo(m_document.fileName()).fileName();
    if (name.isEmpty())
        name = m_sampleName.isEmpty() ? QStringLiteral("the new story") : m_sampleName;
    const QString question
        = QStringLiteral("You have made changes to %1 that have not been saved.\n\n"
                         "Save them, discard them, or cancel?")
              .arg(name);
    switch (p->askSaveDiscardCancel(question.toStdString())) {
    case PromptAnswer::Yes:
        return SaveClick();
    case PromptAnswer::No:
        dropRecoveryCopy();
        return true;
    default:
        return false;
    }
}

void TStoryForm::NewClick()
{
    if (!MayReplaceStory())
        return;
    m_memo1->setPlainText(QString());
    m_document.clear();
    m_sampleName.clear();
    storyReplaced();
}

bool TStoryForm::SaveClick()
{
    if (m_document.fileName().isEmpty())
        return SaveFile1Click();
    return saveTo(m_document.fileName());
}

void TStoryForm::setRenderProgram(const QString &program)
{
    delete m_audioExport;
    m_audioExport = new AudioExport(program, this);
}

void TStoryForm::ExportAudioClick()
{
    IPrompts *p = prompts();
    if (m_audioExport->running()) {
        if (p)
            p->message("An export is running already.");
        return;
    }
    if (m_memo1->toPlainText().trimmed().isEmpty()) {
        if (p)
            p->message("The story is empty: there is nothing to export.");
        return;
    }
    QString proposed = m_document.fileName().isEmpty()
        ? (m_sampleName.isEmpty() ? QStringLiteral("story") : m_sampleName)
        : m_document.fileName();
    proposed = QFileInfo(proposed).completeBaseName() + QStringLiteral(".wav");
    const QString folder = m_document.saveFolder();
    const QString out = m_dialogs.saveFileName(
        this, "Export Audio", folder, QDir(folder).filePath(proposed), "WAV audio (*.wav)", "wav");
    if (out.isEmpty())
        return;
    // A saved story is rendered from its file, so sounds named beside it are found. Edits not
    // yet saved are rendered from a hidden copy in the folder a reading looks for sounds in
    // first (the story's, else the one of the story opened last), removed at the end; where
    // that cannot be written, in the settings folder, where the reading looks next.
    QString story = m_document.fileName();
    std::shared_ptr<QTemporaryFile> copy;
    if (story.isEmpty() || m_document.isModified()) {
        const QString storyFolder = !story.isEmpty()
            ? QFileInfo(story).absolutePath()
            : QString::fromStdString(m_engine.hub.StoryFolder);
        QString error;
        copy = WriteStoryCopy({ storyFolder, QString::fromStdString(m_engine.hub.paths().appDir) },
            ReaderText(m_memo1->toPlainText()), error);
        if (!copy) {
            if (p)
                p->error(error.toStdString());
            return;
        }
        story = copy->fileName();
    }
    ExportAudio1->setEnabled(false);
    m_audioExport->start(story, out, [this, out, copy](bool written, const QString &why) {
        ExportAudio1->setEnabled(true);
        if (written) {
            statusBar()->showMessage(QStringLiteral("Audio exported to %1").arg(out), 10000);
        } else if (why.isEmpty()) {
            statusBar()->showMessage("Export cancelled: no file was written.", 10000);
        } else if (IPrompts *prompt = prompts()) {
            prompt->error(QStringLiteral("Could not export the audio to \"%1\":\n%2")
                              .arg(out, why)
                              .toStdString());
        }
    });
}

namespace {

/** An encoding's name as a recovery copy keeps it. */
std::string encodingName(StoryEncoding encoding)
{
    switch (encoding) {
    case StoryEncoding::Utf8:
        return "UTF-8";
    case StoryEncoding::Windows1252:
        return "Windows-1252";
    case StoryEncoding::Utf16LE:
        return "UTF-16LE";
    case StoryEncoding::Utf16BE:
        return "UTF-16BE";
    }
    return "UTF-8";
}

/** The encoding of that name; UTF-8 for a copy that names none or one this program lacks. */
StoryEncoding encodingNamed(const std::string &name)
{
    // Every encoding encodingName names.
    for (const StoryEncoding encoding : { StoryEncoding::Utf8, StoryEncoding::Windows1252,
             StoryEncoding::Utf16LE, StoryEncoding::Utf16BE })
        if (name == encodingName(encoding))
            return encoding;
    return StoryEncoding::Utf8;
}

/**
 * "story.vpz in /home/ann/tales, kept 2026-12-17 22:40", or for a story never saved
 * "A story that was never saved ("Once upon a time"), kept 2026-12-17 22:40".
 */
QString copyCaption(const RecoveryRecord &record)
{
    const QString path = QFile::decodeName(record.storyPath.c_str());
    // Stories never saved have no name to tell them apart: their first words do.
    QString start = QString::fromStdString(record.text).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (start.size() > 40)
        start = start.left(40).trimmed() + QChar(0x2026);
    const QString story = !path.isEmpty()
        ? QStringLiteral("%1 in %2").arg(QFileInfo(path).fileName(), QFileInfo(path).path())
        : start.isEmpty() ? QStringLiteral("A story that was never saved")
                          : QStringLiteral("A story that was never saved (\"%1\")").arg(start);
    const QString when = QDateTime::fromSecsSinceEpoch(record.savedAt)
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return QStringLiteral("%1, kept %2").arg(story, when);
}

} // namespace

std::string TStoryForm::recoveryFile() const
{
    return RecoveryCopyPath(
        m_engine.hub.paths().appDir, nativePath(m_document.fileName()), m_recoveryId);
}

bool TStoryForm::WriteRecoveryCopyNow(std::string *error)
{
    if (!m_document.isModified())
        return true;
    RecoveryRecord record;
    record.storyPath = nativePath(m_document.fileName());
    record.savedAt = int64_t(std::time(nullptr));
    record.text = m_memo1->toPlainText().toStdString();
    record.encoding = encodingName(m_document.encoding());
    record.editor = ThisEditor();
    const std::string file = recoveryFile();
    std::string why;
    if (!WriteRecoveryCopy(file, record, why)) {
        if (error)
            *error = why;
        return false;
    }
    // The story took another name since the last copy: the copy under the old name goes.
    if (!m_recoveryCopy.empty() && m_recoveryCopy != file)
        RemoveRecoveryCopy(m_recoveryCopy);
    m_recoveryCopy = file;
    return true;
}

bool TStoryForm::OfferRecovery()
{
    // A copy whose editor still runs is that editor's unsaved work, not a loss.
    std::vector<FoundRecoveryCopy> copies;
    for (FoundRecoveryCopy &copy : FindRecoveryCopies(m_engine.hub.paths().appDir))
        if (!EditorRunning(copy.record.editor))
            copies.push_back(std::move(copy));
    IPrompts *p = prompts();
    if (copies.empty() || !p)
        return false;
    if (copies.size() == 1) {
        const RecoveryRecord &record = copies[0].record;
        const QString story = record.storyPath.empty()
            ? QStringLiteral("a story that was never saved")
            : QStringLiteral("\"%1\"").arg(QFile::decodeName(record.storyPath.c_str()));
        const QString when = QDateTime::fromSecsSinceEpoch(record.savedAt)
                                 .toLocalTime()
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        const QString question = QStringLiteral(
            "The editor ended without saving the changes to %1.\nA copy of them was kept at "
            "%2.\n\nRestore it? (No throws the copy away.)")
                                     .arg(story, when);
        switch (p->askYesNoCancel(question.toStdString())) {
        case PromptAnswer::Yes:
            return restoreRecoveryCopy(copies[0].path, record);
        case PromptAnswer::No:
            RemoveRecoveryCopy(copies[0].path);
            return false;
        default:
            return false; // kept for the next start
        }
    }
    while (!copies.empty()) {
        QStringList captions;
        for (const FoundRecoveryCopy &copy : copies)
            captions << copyCaption(copy.record);
        const RecoveryChoice choice = m_dialogs.chooseRecovery(this,
            QStringLiteral("The editor ended without saving the changes to these stories; a "
                           "copy of each was kept. Restore one? Those not restored are offered "
                           "again at the next start."),
            captions);
        if (choice.index < 0 || choice.index >= int(copies.size()))
            return false;
        const FoundRecoveryCopy &copy = copies[size_t(choice.index)];
        switch (choice.action) {
        case RecoveryChoice::Action::Restore:
            return restoreRecoveryCopy(copy.path, copy.record);
        case RecoveryChoice::Action::Discard:
            RemoveRecoveryCopy(copy.path);
            copies.erase(copies.begin() + choice.index);
            break;
        case RecoveryChoice::Action::Later:
            return false;
        }
    }
    return false;
}

bool TStoryForm::restoreRecoveryCopy(const std::string &copy, const RecoveryRecord &record)
{
    if (!MayReplaceStory())
        return false;
    dropRecoveryCopy();
    // The copy becomes this window's own, in one step, so that another editor starting now
    // cannot restore it as well; it is then written again under this window's name.
    const std::string mine
        = RecoveryCopyPath(m_engine.hub.paths().appDir, record.storyPath, m_recoveryId);
    std::error_code ec;
    std::filesystem::rename(copy, mine, ec);
    if (ec) {
        if (IPrompts *p = prompts())
            p->error(QStringLiteral("The copy \"%1\" could not be restored: %2")
                         .arg(QFile::decodeName(copy.c_str()), QString::fromStdString(ec.message()))
                         .toStdString());
        return false;
    }
    m_recoveryCopy = mine;
    m_memo1->setPlainText(QString::fromStdString(record.text));
    ApplyColorRules(*m_memo1);
    const QString path = QFile::decodeName(record.storyPath.c_str());
    m_document.adopt(path, encodingNamed(record.encoding));
    m_sampleName.clear();
    if (!path.isEmpty())
        m_engine.hub.StoryFolder = AddBackslash(FolderOf(record.storyPath));
    // The copy now names this editor, which is running: no other start offers it.
    WriteRecoveryCopyNow();
    updateTitle();
    return true;
}

} // namespace storvane
