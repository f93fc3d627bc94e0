#pragma once

#include "app/storydocument.h"
#include "dialogs/scripteditor.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <string>

class QAction;
class QButtonGroup;
class QTimer;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace storvane {

class AudioExport;
class FindBar;
class IEditorDialogs;
class IPrompts;
struct RecoveryRecord;
class StoryEngine;
class TColorMemo;
class ToolWindows;

/**
 * How the character box names a slot: its number ("Main" for slot 0) and
 * its character, so that slots holding the same character are told apart.
 */
QString SlotCaption(int slot, const QString &character);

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
    /** Story files larger than this are refused rather than loaded into the editor. */
    static constexpr qint64 kMaxStoryBytes = StoryDocument::kMaxStoryBytes;

    /** Message boxes and beeps go to the engine's prompts; file dialogs and help to dialogs. */
    TStoryForm(StoryEngine &engine, IEditorDialogs &dialogs, QWidget *parent = nullptr);
    ~TStoryForm() override;

    // ---- The usual editor commands (storyfilecommands.cpp) ----
    /** An empty story without a name, after the unsaved-changes question. */
    void NewClick();
    /** Saves in place when the story has a name, else asks for one; true when saved. */
    bool SaveClick();
    /**
     * Before unsaved changes would be lost (another story, a new one, the
     * end of the program): Save, Discard or Cancel. True when the caller may
     * go on: nothing was changed, the story was saved, or the user discarded.
     */
    bool MayReplaceStory();
    /** "name* — program": the story's name, a star while it has unsaved changes. */
    QString TitleText() const;
    /**
     * This window's recovery copy of the story it shows, beside the
     * settings; no other window writes or removes it.
     */
    std::string recoveryFile() const;
    /**
     * Writes the recovery copy now when the story has unsaved changes (the
     * timer's work); false with the reason in error when it cannot be written.
     */
    bool WriteRecoveryCopyNow(std::string *error = nullptr);
    /**
     * Offers the recovery copies left by editors that ended without saving
     * (not those of editors still running): one is asked about, several are
     * listed, newest first. True when one was restored.
     */
    bool OfferRecovery();
    /**
     * File > Export Audio: asks for a WAV file and renders the story into it,
     * with a progress dialog and Cancel.
     */
    void ExportAudioClick();
    /** The rendering behind Export Audio. */
    AudioExport &audioExport() { return *m_audioExport; }
    /** The program that renders for Export Audio (this program, unless a test says otherwise). */
    void setRenderProgram(const QString &program);
    /** The find and replace bar under the editor. */
    FindBar &findBar() { return *m_findBar; }

    // ---- Reading (readcommands.cpp) ----
    /** True from a read command until the last request of its reading has ended. */
    bool ReadingRunning() const { return m_readingRunning; }
    /** Ends the reading at once: speech, animations, sounds and music. */
    void StopClick();
    /** Looks whether the reading has ended and shows who speaks; the reading timer's work. */
    void ReadingTick();
    /**
     * Counts elapsedMs of the character standing idle (shown, no reading, no
     * request running) and hides it once the options' "Hide Agent When Idle"
     * time has passed; the idle timer's work.
     */
    void IdleTick(int elapsedMs);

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
    /** Asks for a name and saves there (Save As); true when the story was saved. */
    bool SaveFile1Click();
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
    QPushButton *StopBtn;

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
    QAction *New1;
    QAction *ExportAudio1;
    QAction *Save1;
    QAction *Undo1;
    QAction *Redo1;
    QAction *Find1;
    QAction *FindNext1;
    QAction *Replace1;
    QAction *WordWrap1;
    QAction *ReadAll1;
    QAction *ReadCursor1;
    QAction *ReadSel1;
    QAction *Stop1;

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

    // The usual editor commands (storyfilecommands.cpp).
    void buildEditorCommands(QMenu &file, QMenu &edit);
    void updateTitle();
    void setWordWrap(bool on);
    /** Saves to chosen, asking before a read-only file is replaced; true when saved. */
    bool saveTo(QString chosen);
    void storyReplaced();
    /** Removes this window's recovery copy, if it wrote one. */
    void dropRecoveryCopy();
    /** Brings a copy back as the story edited, taking it over as this window's copy. */
    bool restoreRecoveryCopy(const std::string &copy, const RecoveryRecord &record);

    // Reading (readcommands.cpp).
    void buildReadMenu();
    /** Runs one read command unless a reading is running, which it tells instead. */
    void runReading(const std::function<void()> &read);
    void setReadButtonsEnabled(bool enabled);
    bool requestsPending() const;

    StoryEngine &m_engine;
    IEditorDialogs &m_dialogs;
    TColorMemo *m_memo1;
    QWidget *m_characterWindow = nullptr;
    ToolWindows *m_tools = nullptr;
    StoryDocument m_document;
    bool m_closeWithoutAsking = false;
    bool m_activatedBefore = false;
    /** The name the title shows for a story shown without a file (the welcome story). */
    QString m_sampleName;
    QTimer *m_recoveryTimer = nullptr;
    /** Names this window's recovery copies apart from every other window's. */
    std::string m_recoveryId;
    /** The recovery copy this window wrote last; empty when it has none. */
    std::string m_recoveryCopy;
    FindBar *m_findBar = nullptr;
    AudioExport *m_audioExport = nullptr;
    QTimer *m_readingTimer = nullptr;
    bool m_readingRunning = false;
    bool m_readerReturned = false;
    bool m_stopPressed = false;
    QTimer *m_idleTimer = nullptr;
    int m_idleMs = 0;
};

} // namespace storvane
