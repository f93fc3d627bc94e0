/*
 * Offers a popup of names to complete while script text is typed in the memo. eventFilter takes a
 * name on Enter or Tab and notes whether a key typed text. The memo's textChanged then calls
 * update, which reads the text before the caret, gathers names from the Sources callbacks and
 * shows the filtered list. insert replaces the typed prefix with the chosen name.
 */
#include "app/scriptcompleter.h"

#include "app/problemspanel.h"
#include "colormemo/colormemo.h"
#include "common/textroutines.h"
#include "engine/scriptsyntax.h"
#include "engine/storyengine.h"
#include "slots/slotfile.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

#include <algorithm>
#include <filesystem>

namespace storvane {

ScriptCompleter::ScriptCompleter(TColorMemo &memo, Sources sources, QObject *parent)
    : QObject(parent)
    , m_memo(memo)
    , m_sources(std::move(sources))
    , m_completer(new QCompleter(this))
    , m_model(new QStringListModel(this))
{
    m_completer->setObjectName("scriptCompleter");
    m_completer->setModel(m_model);
    m_completer->setWidget(&m_memo);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchStartsWith);
    // A click on a name in the list.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
        &ScriptCompleter::insert);
    // The filter sits on both the memo and the popup, because while the popup is open the keys
    // reach the memo through it.
    m_memo.installEventFilter(this);
    m_completer->popup()->installEventFilter(this);
    connect(&m_memo, &QPlainTextEdit::textChanged, this, [this] {
        // Only typing opens the list; a story opened or a command inserted does not. While the
        // list is open the keys reach the memo through it, past the filter.
        if (m_typed || m_completer->popup()->isVisible())
            update();
        m_typed = false;
    });
}

bool ScriptCompleter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    QAbstractItemView *popup = m_completer->popup();
    if (popup->isVisible()) {
        switch (key->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Tab: {
            // Take the chosen name (the first when none is chosen); the memo gets no line
            // break or tab.
            QModelIndex chosen = popup->currentIndex();
            if (!chosen.isValid())
                chosen = m_completer->completionModel()->index(0, 0);
            // The popup is hidden before the insert, so the textChanged that the insert causes
            // does not call update and open the list again.
            popup->hide();
            if (chosen.isValid())
                insert(chosen.data().toString());
            return true;
        }
        case Qt::Key_Escape:
        case Qt::Key_Backtab:
            // Only the memo's key is swallowed here; the popup's key goes on unhandled to the
            // completer.
            if (watched == &m_memo) {
                popup->hide();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == &m_memo)
        m_typed = !key->text().isEmpty();
    return QObject::eventFilter(watched, event);
}

void ScriptCompleter::update()
{
    const QTextCursor caret = m_memo.textCursor();
    const QString before = caret.block().text().left(caret.positionInBlock());
    // The text before the caret decides which kind of names is offered and the prefix they are
    // filtered by.
    const CompletionPoint point = CompletionAt(before.toStdString());
    QStringList names;
    switch (point.kind) {
    case CompletionKind::None:
        break;
    case CompletionKind::Command:
        if (m_sources.animationsAt)
            names = m_sources.animationsAt(caret.blockNumber());
        for (const std::string &word : CommandWords())
            names << QString::fromStdString(word);
        break;
    case CompletionKind::Character:
        if (m_sources.characters)
            names = m_sources.characters();
        break;
    case CompletionKind::SoundFile:
        if (m_sources.soundFiles)
            names = m_sources.soundFiles();
        break;
    }
    const QString prefix = QString::fromStdString(point.prefix);
    if (names.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    // Animation names may repeat command words. Duplicates are dropped, and the sort ignores case
    // to match the completer's case rule.
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    if (m_model->stringList() != names)
        m_model->setStringList(names);
    m_prefixLength = int(prefix.size());
    m_completer->setCompletionPrefix(prefix);
    // With prefix "wave" and "Wave" as the only match, the name is already typed out, so the list
    // stays closed.
    if (m_completer->completionCount() == 0
        || (m_completer->completionCount() == 1
            && m_completer->currentCompletion().compare(prefix, Qt::CaseInsensitive) == 0)) {
        m_completer->popup()->hide(); // nothing to offer, or typed out already
        return;
    }
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    QRect rect = m_memo.cursorRect();
    rect.setWidth(m_completer->popup()->sizeHintForColumn(0)
        + m_completer->popup()->verticalScrollBar()->sizeHint().width());
    m_completer->complete(rect);
}

void ScriptCompleter::insert(const QString &name)
{
    QTextCursor caret = m_memo.textCursor();
    // Selects the typed prefix, for example "wa" before the caret, so that "Wave" replaces it with
    // the list's own spelling instead of being added after it.
    caret.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, m_prefixLength);
    caret.insertText(name);
    m_memo.setTextCursor(caret);
}

namespace {

/** The names without extension of the regular files in folder whose extension is one of these. */
QStringList filesIn(const std::string &folder, const std::vector<std::string> &extensions)
{
    QStringList names;
    // With no story folder the list is empty. A folder that cannot be read ends the scan quietly
    // with whatever was found so far.
    if (folder.empty())
        return names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        const std::string name = it->path().filename().string();
        // Extensions are compared in lower case, so "BANG.WAV" matches "wav". The names are
        // returned with their extension.
        const std::string extension = LowerCase(ExtensionOf(name));
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            names << QString::fromStdString(name);
    }
    return names;
}

} // namespace

ScriptCompleter *AttachScriptCompleter(TColorMemo &memo, ProblemsPanel &panel, StoryEngine &engine)
{
    CharacterHub &hub = engine.hub;
    ScriptCompleter::Sources sources;
    // The callbacks hold the panel and the hub by reference, so both must outlive the memo, which
    // owns the completer.
    sources.animationsAt = [&panel](int line) {
        QStringList names;
        // A line number below zero is taken as the first line, and a character with no known
        // animations gives no names.
        const std::string file = panel.checker().characterAt(size_t(std::max(0, line)));
        if (const std::vector<std::string> *animations = panel.checker().animationsOf(file))
            for (const std::string &name : *animations)
                names << QString::fromStdString(name);
        return names;
    };
    sources.characters = [&hub] {
        QStringList names;
        std::vector<std::string> extensions;
        for (const std::string &extension : CharacterFileExtensions())
            extensions.push_back(LowerCase(extension.substr(1)));
        for (const std::string &folder : CharacterFolders(hub.paths()))
            for (const QString &file : filesIn(folder, extensions))
                names << file.left(file.lastIndexOf('.'));
        return names;
    };
    sources.soundFiles = [&hub] {
        return filesIn(hub.StoryFolder,
            { "wav", "mid", "midi", "mp3", "ogg", "oga", "flac", "aif", "aiff", "au", "snd" });
    };
    return new ScriptCompleter(memo, std::move(sources), &memo);
}

} // namespace storvane
