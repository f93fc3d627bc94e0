#pragma once

#include "app/storydocument.h"
#include "dialogs/scripteditor.h"

#include <QMainWindow>

#include <array>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace storvane {

class IEditorDialogs;
class IPrompts;
class StoryEngine;
class TColorMemo;
class ToolWindows;

/**
 * The main window and the program: the story script in the colour memo,
 * the commands that insert script constructs at the caret, the read
 * buttons, story files with the recent-file list, and the way to every
 * other window. Closing it ends the program.
 */
class TStoryForm : public QMainWindow, public IScriptEditor
{
    Q_OBJECT

public:
    static constexpr const char *kRevision = "1.09";
    static constexpr const char *kLoadFilter
        = "Vellopal, Text, and Web Documents (*.vpz *.txt *.htm *.html)";
    static constexpr const char *kSaveFilter
        = "Vellopal, Text and Web Documents (*.vpz *.txt *.htm *.html)";
    static constexpr const char *kUnsavedQuestion
        = "You have made changes that have not been saved.\rAre you sure you want to exit?";
    /** Story files larger than this are refused rather than loaded into the editor. */
    static constexpr qint64 kMaxStoryBytes = StoryDocument::kMaxStoryBytes;

    /** Message boxes and beeps go to the engine's prompts; file dialogs and help to dialogs. */
    TStoryForm(StoryEngine &engine, IEditorDialogs &dialogs, QWidget *parent = nullptr);
    ~TStoryForm() override;

    /** The character options window the "Character Options" item shows. */
    void setCharacterWindow(QWidget *window) { m_characterWindow = window; }
    /** The tool windows behind the dialog commands; without them those commands do nothing. */
    void setToolWindows(ToolWindows *tools) { m_tools = tools; }

    // IScriptEditor
    void InsertInline(const QString &text) override;
    void InsertAtCursor(const QString &text) override;
    TColorMemo &memo1() override { return *m_memo1; }
    QWidget *mainWindow() override { return this; }

    // Window events.
    void FormCreate();
    void FormActivate();
    /** True when the window may close; asks first when there are unsaved changes. */
    bool FormCloseQuery();
    /**
     * Closes the window without asking about unsaved changes, when nobody
     * can answer (a logout); the caller has kept the changes safe first.
     */
    void CloseWithoutAsking();
    void memo1Change();

    // Commands.
    void InsertExpClick();
    void CharChgBtnClick();
    void MoveRelBtnClick();
    void PronounceBtnClick();
    void ProTryBtnClick();
    void ReadAllBtnClick();
    void ReadCursorClick();
    void ReadSelBtnClick();
    void Exit1Click();
    void CharacterOptions1Click();
    void SongBuilder1Click();
    void Contents1Click();

    // Story files and the recent list.
    void LoadFile1Click();
    void SaveFile1Click();
    /** A recent item was chosen (0 for recent1 ... 4 for recent5). */
    void recent1Click(int index);
    /** Opens a story into the editor and makes it the most recent; false when it could not be read.
     */
    bool OpenStory(const QString &path);
    void LoadRecentList();
    void AddRecentFile(const QString &path);
    /** Shows a story without making it the current file or a recent one (the welcome story). */
    bool ShowSample(const QString &path);

    /** The story's file, encoding, modified flag and recent list. */
    const StoryDocument &document() const { return m_document; }
    bool StoryModified() const { return m_document.isModified(); }
    /** The name the next save proposes; empty until a story was opened or saved. */
    const QString &currentFile() const { return m_document.fileName(); }
    /** The folder the open dialog starts in. */
    const QString &openFolder() const { return m_document.openFolder(); }
    StoryEncoding encoding() const { return m_document.encoding(); }
    /** The settings file with the recent list. */
    QString settingsFile() const;
    /** The path behind recent item index (0..4); empty when the item is free. */
    QString recentPath(int index) const;

    // Controls, by their design names.
    QPushButton *InsertAniBtn;
    QGroupBox *ExpressionBox;
    QButtonGroup *Expression;
    QPushButton *InsertExp;
    QComboBox *CharSel;
    QPushButton *CharChgBtn;
    QPushButton *SfxAddBtn;
    QPushButton *VolChgBtn;
    QLineEdit *Movex;
    QLineEdit *MoveY;
    QPushButton *MoveRelBtn;
    QLineEdit *PronounceEdit;
    QPushButton *PronounceBtn;
    QPushButton *ProTryBtn;
    QPushButton *ReadAllBtn;
    QPushButton *ReadCursor;
    QPushButton *ReadSelBtn;

    // Menu items.
    QAction *LoadFile1;
    QAction *SaveFile1;
    QAction *Exit1;
    std::array<QAction *, StoryDocument::kRecentCount> recent {};
    QAction *CharacterOptions1;
    QAction *AddPreloadStatement1;
    QAction *SongBuilder1;
    QAction *InsertWebPageLoad1;
    QAction *About1;
    QAction *Contents1;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildEditor(QWidget *parent);
    QWidget *buildCommandColumn(QWidget *parent);
    void addExpressionPanel(QWidget *parent, QVBoxLayout &column);
    void addCharacterPanel(QWidget *parent, QVBoxLayout &column);
    void addSoundPanel(QWidget *parent, QVBoxLayout &column);
    void addMovePanel(QWidget *parent, QVBoxLayout &column);
    void addPronouncePanel(QWidget *parent, QVBoxLayout &column);
    void addReadPanel(QWidget *parent, QVBoxLayout &column);
    void connectCommands();
    void buildMenu();
    void showRecentList();
    /** The slot the character box names: its item index, or -1 for a typed text. */
    int chosenSlot() const;
    IPrompts *prompts() const;

    StoryEngine &m_engine;
    IEditorDialogs &m_dialogs;
    TColorMemo *m_memo1;
    QWidget *m_characterWindow = nullptr;
    ToolWindows *m_tools = nullptr;
    StoryDocument m_document;
    bool m_closeWithoutAsking = false;
};

} // namespace storvane
