/*
 * A find-and-replace bar that works on one plain-text editor. It searches the editor's document
 * from the cursor, selects each match in the editor and reports in a status line. showFind and
 * showReplace open the bar with or without the replace row, and a one-line selection becomes the
 * text to find. Replace changes the current selection only when it matches and then moves to the
 * next match. Replace All edits the whole document in one undo step. Closing the bar, by its
 * button or by Escape, hides it and gives focus back to the editor.
 */
#include "app/findbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace storvane {

namespace {

// Each button gets an object name, so it can be looked up by name, and it never becomes the
// default button when focused.
QPushButton *barButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

FindBar::FindBar(QPlainTextEdit &editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    setObjectName("FindBar");
    // Escape in the bar closes it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    // The shortcut fires only while focus is in the bar or one of its children, so Escape in the
    // editor itself is left alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    findEdit = new QLineEdit(this);
    findEdit->setObjectName("FindEdit");
    findEdit->setPlaceholderText("Find");
    replaceEdit = new QLineEdit(this);
    replaceEdit->setObjectName("ReplaceEdit");
    replaceEdit->setPlaceholderText("Replace with");
    matchCase = new QCheckBox("Match &case", this);
    status = new QLabel(this);
    status->setObjectName("FindStatus");
    QPushButton *next = barButton(this, "FindNextBtn", "&Next");
    QPushButton *previous = barButton(this, "FindPreviousBtn", "&Previous");
    QPushButton *replace = barButton(this, "ReplaceBtn", "&Replace");
    QPushButton *replaceAllButton = barButton(this, "ReplaceAllBtn", "Replace &All");
    auto *closeButton = new QToolButton(this);
    closeButton->setObjectName("FindCloseBtn");
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setToolTip("Close (Esc)");

    auto *findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel("Find:", this));
    findRow->addWidget(findEdit, 1);
    findRow->addWidget(next);
    findRow->addWidget(previous);
    findRow->addWidget(matchCase);
    findRow->addWidget(closeButton);
    // The replace row is its own widget, so setReplaceShown can show or hide it as a whole.
    m_replaceRow = new QWidget(this);
    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->addWidget(new QLabel("Replace:", m_replaceRow));
    replaceRow->addWidget(replaceEdit, 1);
    replaceRow->addWidget(replace);
    replaceRow->addWidget(replaceAllButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(findRow);
    layout->addWidget(m_replaceRow);
    layout->addWidget(status);

    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(findEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(replace, &QPushButton::clicked, this, [this] { replaceOne(); });
    connect(replaceEdit, &QLineEdit::returnPressed, this, [this] { replaceOne(); });
    connect(replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    // The bar starts hidden; setReplaceShown is what shows it.
    hide();
}

void FindBar::setReplaceShown(bool shown)
{
    // Given on first use: its icon is the first the editor loads, and the bar starts hidden.
    findEdit->setClearButtonEnabled(true);
    m_replaceRow->setVisible(shown);
    // A message from an earlier search is cleared each time the bar opens.
    status->clear();
    show();
    const QTextCursor cursor = m_editor.textCursor();
    const QString selected = cursor.selectedText();
    // A selection within one line is what the user wants to find; a longer one is not.
    if (cursor.hasSelection() && !selected.contains(QChar::ParagraphSeparator))
        findEdit->setText(selected);
}

void FindBar::showFind()
{
    setReplaceShown(false);
    findEdit->setFocus();
    findEdit->selectAll();
}

void FindBar::showReplace()
{
    setReplaceShown(true);
    // With no text to find yet, the find field takes focus. Otherwise the replace field does, with
    // its text selected so it can be typed over.
    if (findEdit->text().isEmpty()) {
        findEdit->setFocus();
    } else {
        replaceEdit->setFocus();
        replaceEdit->selectAll();
    }
}

void FindBar::close()
{
    hide();
    m_editor.setFocus();
}

bool FindBar::findNext(bool backward)
{
    const QString wanted = findEdit->text();
    if (wanted.isEmpty()) {
        status->setText("Type the text to find.");
        return false;
    }
    QTextDocument::FindFlags flags;
    if (matchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (backward)
        flags |= QTextDocument::FindBackward;
    QTextDocument &document = *m_editor.document();
    // The search starts at the editor's cursor. A selected match is therefore stepped over: going
    // forward the search starts from its end, going backward from its start.
    QTextCursor found = document.find(wanted, m_editor.textCursor(), flags);
    bool wrapped = false;
    // With no match past the cursor, the search runs again from the document's start, or from its
    // end when going backward, and a hit there is reported as a wrap. For example, with the cursor
    // at the end and one match near the top, the second pass finds it.
    if (found.isNull()) {
        QTextCursor from(&document);
        if (backward)
            from.movePosition(QTextCursor::End);
        found = document.find(wanted, from, flags);
        wrapped = !found.isNull();
    }
    // When both passes find nothing, the text is nowhere in the document.
    if (found.isNull()) {
        status->setText(QStringLiteral("\"%1\" is not in the story.").arg(wanted));
        return false;
    }
    m_editor.setTextCursor(found);
    m_editor.ensureCursorVisible();
    status->setText(
        wrapped ? QStringLiteral("Went on from the other end of the story.") : QString());
    return true;
}

bool FindBar::selectionIsMatch() const
{
    const QString selected = m_editor.textCursor().selectedText();
    // This uses the same case rule as the search, so Replace accepts exactly what Find selected.
    const Qt::CaseSensitivity sensitivity
        = matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return !selected.isEmpty() && selected.compare(findEdit->text(), sensitivity) == 0;
}

bool FindBar::replaceOne()
{
    // Only a selection equal to the find text is replaced. Otherwise Replace just finds the next
    // match, so the first press selects a match and the second replaces it.
    if (selectionIsMatch()) {
        QTextCursor cursor = m_editor.textCursor();
        cursor.insertText(replaceEdit->text());
        m_editor.setTextCursor(cursor);
    }
    return findNext();
}

int FindBar::replaceAll()
{
    const QString wanted = findEdit->text();
    if (wanted.isEmpty()) {
        status->setText("Type the text to find.");
        return 0;
    }
    QTextDocument::FindFlags flags;
    if (matchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    QTextDocument &document = *m_editor.document();
    QTextCursor edit(&document);
    edit.beginEditBlock(); // one undo step for the lot
    int count = 0;
    // Each search resumes after the inserted text, so text inside a replacement is never matched
    // again. Replacing "a" with "aa" in "aa" gives "aaaa" with a count of 2.
    QTextCursor found = document.find(wanted, 0, flags);
    while (!found.isNull()) {
        found.insertText(replaceEdit->text());
        ++count;
        found = document.find(wanted, found, flags);
    }
    edit.endEditBlock();
    // Only a count of one takes the singular message; zero gives "0 places replaced."
    status->setText(count == 1 ? QStringLiteral("1 place replaced.")
                               : QStringLiteral("%1 places replaced.").arg(count));
    return count;
}

} // namespace storvane
