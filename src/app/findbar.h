#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace storvane {

/**
 * The find and replace bar under the story editor. It stays open beside
 * the text (it is no dialog), so the user can edit, find the next place
 * and replace in turn. A search goes on from the caret and wraps around
 * the end of the text.
 */
class FindBar : public QWidget
{
    Q_OBJECT

public:
    FindBar(QPlainTextEdit &editor, QWidget *parent = nullptr);

    /** Shows the bar for finding, the selection (one line of it) as the text to find. */
    void showFind();
    /** Shows the bar with the replace row. */
    void showReplace();
    /** Hides the bar and gives the editor the focus back. */
    void close();

    /** Selects the next place of the text to find after the caret; false when there is none. */
    bool findNext(bool backward = false);
    /** Replaces the selection when it is the text to find, then finds the next place. */
    bool replaceOne();
    /** Replaces every place, as one step to undo; answers how many. */
    int replaceAll();

    QLineEdit *findEdit;
    QLineEdit *replaceEdit;
    QCheckBox *matchCase;
    QLabel *status;

private:
    bool selectionIsMatch() const;
    void setReplaceShown(bool shown);

    QPlainTextEdit &m_editor;
    QWidget *m_replaceRow;
};

} // namespace storvane
