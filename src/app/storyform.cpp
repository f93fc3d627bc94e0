/*
 * The main story-editing window: a colored text editor next to a fixed-width column of command
 * panels, with File, Edit, View and Help menus above. Command buttons build script constructs and
 * put them into the editor, either inline at the caret or on a line of their own. Reading buttons
 * pass the editor text, converted by ReaderText, to the engine's reader through runReading.
 * Loading, saving, the modified flag and the recent-file list live in m_document, whose signals
 * send errors to the prompts and refresh the recent menu entries. The constructor builds the
 * controls before the menu, then attaches helpers to the editor, and calls FormCreate last.
 */
#include "app/storyform.h"

#include "app/afterfirstpaint.h"
#include "app/editordialogs.h"
#include "app/problemspanel.h"
#include "app/readingfollower.h"
#include "app/recentfiles.h"
#include "app/scriptcompleter.h"
#include "app/stagewindow.h"
#include "app/toolwindows.h"
#include "app/videoexport.h"
#include "colormemo/applycolorrules.h"
#include "colormemo/colormemo.h"
#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "seams/system.h"
#include "seams/voicelist.h"
#include "slots/slotfile.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace storvane {

namespace {

/** A path as the file routines take it. */
std::string nativePath(const QString &path)
{
    // QFile::encodeName gives the path in the local 8-bit file name encoding, returned as a
    // std::string.
    return QFile::encodeName(path).toStdString();
}

/** The editor's text for a construct: its CR LF line breaks become the editor's. */
QString editorText(const QString &text)
{
    // CR LF pairs are replaced first so that each pair becomes one "\n" and not two; lone CRs
    // follow. For example, "a\r\nb\rc" becomes "a\nb\nc".
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

QString fromBytes(const std::string &text)
{
    // The explicit size keeps every byte of the string, embedded NULs included, and reads them as
    // UTF-8.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

/** The selection as plain text with the editor's line breaks. */
QString selectedText(const QTextCursor &cursor)
{
    // QTextCursor::selectedText marks line ends with U+2029 or U+2028 and not with "\n". They are
    // replaced so that the text matches what toPlainText gives.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Question asked by saveTo for each read-only target; %1 takes the chosen path.
constexpr const char *kReadOnlyQuestion
    = "\"%1\" is read-only.\n\nYes: replace it all the same.\nNo: save under another name."
      "\nCancel: do not save.";
QPushButton *newButton(QWidget *parent, const char *name, const QString &caption)
{
    // Each command button gets an object name and has autoDefault turned off.
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// One choice in the Expression panel: its caption, the text it inserts, and whether that text goes
// on its own line (InsertAtCursor) or inline at the caret (InsertInline).
struct ExpressionItem
{
    const char *item;
    const char *text;
    bool ownLine;
};

// The index of each entry is the id of its radio button in the Expression group, and
// InsertExpClick looks the entry up by that id. Of the eight entries, only "Wait Command" goes on
// its own line.
constexpr ExpressionItem kExpressions[] = {
    { "Emphasize word", "\\emp\\", false },
    { "Pause 1/2 sec", " \\pau=500\\ ", false },
    { "Pause 1 sec", " \\pau=1000\\ ", false },
    { "Whisper", "\\chr=\"Whisper\"\\", false },
    { "Raise Pitch", "^+ ", false },
    { "Raise Speed", "^@ ", false },
    { "Your Name", "## ", false },
    { "Wait Command", "&&wait", true },
};

} // namespace

QString SlotCaption(int slot, const QString &character)
{
    // Slot 0 is shown as "Main". For example, slot 0 with "Bob" gives "Main: Bob", and slot 3 with
    // an empty name gives just "3".
    const QString number = slot == 0 ? QStringLiteral("Main") : QString::number(slot);
    return character.isEmpty() ? number : number + QStringLiteral(": ") + character;
}

// The document's settings file is the application folder, passed through AddBackslash, joined with
// kSettingsFileName.
TStoryForm::TStoryForm(StoryEngine &engine, IEditorDialogs &dialogs, QWidget *parent)
    : QMainWindow(parent)
    , m_engine(engine)
    , m_dialogs(dialogs)
    , m_document(fromBytes(AddBackslash(engine.hub.paths().appDir)) + kSettingsFileName)
{
    setObjectName("StoryForm");
    // Document errors reach the user only when the platform has prompts; otherwise they go
    // unshown.
    connect(&m_document, &StoryDocument::errorOccurred, this, [this](const std::string &message) {
        if (IPrompts *p = prompts())
            p->error(message);
    });
    connect(&m_document, &StoryDocument::recentListChanged, this, [this] { showRecentList(); });
    setWindowTitle("Vellopal Storvane");
    buildControls();
    buildMenu();
    // This needs m_memo1, so it comes after buildControls. The problems panel attached to the
    // editor is handed straight to the script completer.
    AttachScriptCompleter(*m_memo1, *AttachProblemsPanel(*this, *m_memo1, m_engine), m_engine);
    new ReadingFollower(*m_memo1, m_engine, this);
    resize(700, 479);
    // Centers the 700×479 window on the available area of its screen, and leaves it in place when
    // there is no screen.
    if (const QScreen *screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // FormCreate runs once the menu exists, so the recent list it reads can be shown in the recent
    // actions.
    FormCreate();
}

TStoryForm::~TStoryForm() = default;

void TStoryForm::buildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    buildEditor(central);
    QWidget *commands = buildCommandColumn(central);

    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    // The editor takes all spare width (stretch 1) while the command column stays at its fixed 210
    // pixels.
    layout->addWidget(m_memo1, 1);
    layout->addWidget(commands);
    // This runs last because it connects buttons made by buildCommandColumn.
    connectCommands();
}

void TStoryForm::buildEditor(QWidget *parent)
{
    m_memo1 = new TColorMemo(parent);
    m_memo1->setObjectName("memo1");
    m_memo1->setMinimumSize(420, 300);
    // No wrapping and permanent scroll bars, so script lines are shown exactly as written.
    m_memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = m_memo1->palette();
    palette.setColor(QPalette::Base, QColor(255, 241, 198));
    palette.setColor(QPalette::Text, Qt::black);
    m_memo1->setPalette(palette);
    // Every text change goes through memo1Change, whether it is typed or set by loading.
    connect(m_memo1, &QPlainTextEdit::textChanged, this, [this] { memo1Change(); });
}

QWidget *TStoryForm::buildCommandColumn(QWidget *parent)
{
    // The panels top to bottom, made in that order so that Tab walks them so.
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    InsertAniBtn = newButton(parent, "InsertAniBtn", "Insert Animation");
    column->addWidget(InsertAniBtn);
    addExpressionPanel(parent, *column);
    column->addSpacing(4);
    addCharacterPanel(parent, *column);
    addSoundPanel(parent, *column);
    addMovePanel(parent, *column);
    addPronouncePanel(parent, *column);
    // The stretch pushes the Read panel to the bottom of the column.
    column->addStretch();
    addReadPanel(parent, *column);

    auto *columnWidget = new QWidget(parent);
    columnWidget->setLayout(column);
    // Zero margins line the column up with the outer layout's 4-pixel margins.
    column->setContentsMargins(0, 0, 0, 0);
    columnWidget->setFixedWidth(210);
    return columnWidget;
}

void TStoryForm::addExpressionPanel(QWidget *parent, QVBoxLayout &column)
{
    ExpressionBox = new QGroupBox("Expression", parent);
    ExpressionBox->setObjectName("Expression");
    Expression = new QButtonGroup(ExpressionBox);
    auto *expressionLayout = new QVBoxLayout(ExpressionBox);
    expressionLayout->setSpacing(0);
    expressionLayout->setContentsMargins(8, 2, 4, 4);
    // Each radio's id in the group is its index in kExpressions.
    for (int i = 0; i < int(std::size(kExpressions)); ++i) {
        auto *radio = new QRadioButton(kExpressions[i].item, ExpressionBox);
        Expression->addButton(radio, i);
        expressionLayout->addWidget(radio);
    }
    // The first choice starts checked, so an exclusive group has a checked id from the start.
    Expression->button(0)->setChecked(true);
    InsertExp = newButton(parent, "InsertExp", "Insert Expression");
    column.addWidget(ExpressionBox);
    column.addWidget(InsertExp);
}

void TStoryForm::addCharacterPanel(QWidget *parent, QVBoxLayout &column)
{
    CharSel = new QComboBox(parent);
    CharSel->setObjectName("CharSel");
    // The combo is editable, but NoInsert keeps typed text out of the list. The item index is the
    // slot number, with 0 the main character.
    CharSel->setEditable(true);
    CharSel->setInsertPolicy(QComboBox::NoInsert);
    CharSel->addItems({ "Main Character", "Character 1", "Character 2", "Character 3",
        "Character 4", "Character 5", "Character 6" });
    // With no current index and the placeholder caption, chosenSlot gives -1 until a character is
    // picked.
    CharSel->setCurrentIndex(-1);
    CharSel->setEditText("Select Character");
    CharSel->setMinimumContentsLength(10);
    CharSel->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CharChgBtn = newButton(parent, "CharChgBtn", "Insert Character Change");
    column.addWidget(CharSel);
    column.addWidget(CharChgBtn);
}

void TStoryForm::addSoundPanel(QWidget *parent, QVBoxLayout &column)
{
    SfxAddBtn = newButton(parent, "SfxAddBtn", "Insert Sound");
    VolChgBtn = newButton(parent, "VolChgBtn", "Vol Chg");
    auto *soundRow = new QHBoxLayout;
    // Stretch factors 3:2 share the row width between the two buttons; the Pronounce row uses the
    // same split.
    soundRow->addWidget(SfxAddBtn, 3);
    soundRow->addWidget(VolChgBtn, 2);
    column.addLayout(soundRow);
}

void TStoryForm::addMovePanel(QWidget *parent, QVBoxLayout &column)
{
    auto *moveBox = new QGroupBox(parent);
    Movex = new QLineEdit(moveBox);
    Movex->setObjectName("Movex");
    MoveY = new QLineEdit(moveBox);
    MoveY->setObjectName("MoveY");
    MoveRelBtn = newButton(moveBox, "MoveRelBtn", "Move Relative");
    auto *moveLayout = new QGridLayout(moveBox);
    moveLayout->setContentsMargins(6, 4, 6, 4);
    moveLayout->setVerticalSpacing(2);
    moveLayout->addWidget(new QLabel("X", moveBox), 0, 0);
    moveLayout->addWidget(Movex, 0, 1);
    moveLayout->addWidget(new QLabel("Y", moveBox), 0, 2);
    moveLayout->addWidget(MoveY, 0, 3);
    // The button fills the second row across all four grid columns.
    moveLayout->addWidget(MoveRelBtn, 1, 0, 1, 4);
    column.addWidget(moveBox);
}

void TStoryForm::addPronouncePanel(QWidget *parent, QVBoxLayout &column)
{
    PronounceEdit = new QLineEdit(parent);
    PronounceEdit->setObjectName("PronounceEdit");
    PronounceEdit->setPlaceholderText("spoken form");
    PronounceBtn = newButton(parent, "PronounceBtn", "Pronounce");
    ProTryBtn = newButton(parent, "ProTryBtn", "Try");
    column.addWidget(PronounceEdit);
    auto *pronounceRow = new QHBoxLayout;
    pronounceRow->addWidget(PronounceBtn, 3);
    pronounceRow->addWidget(ProTryBtn, 2);
    column.addLayout(pronounceRow);
}

void TStoryForm::addReadPanel(QWidget *parent, QVBoxLayout &column)
{
    auto *readBox = new QGroupBox(" Read ", parent);
    readBox->setObjectName("ReadGroup");
    ReadAllBtn = newButton(readBox, "ReadAllBtn", "All");
    ReadCursor = newButton(readBox, "ReadCursor", "Cursor");
    ReadSelBtn = newButton(readBox, "ReadSelBtn", "Selected");
    StopBtn = newButton(readBox, "StopBtn", "Stop");
    // Stop starts disabled.
    StopBtn->setEnabled(false);
    StopBtn->setToolTip("Stop the reading (Esc)");
    auto *readLayout = new QGridLayout(readBox);
    readLayout->setContentsMargins(6, 2, 6, 6);
    readLayout->setVerticalSpacing(2);
    readLayout->addWidget(ReadAllBtn, 0, 0);
    readLayout->addWidget(ReadCursor, 0, 1);
    readLayout->addWidget(ReadSelBtn, 0, 2);
    readLayout->addWidget(StopBtn, 1, 0, 1, 3);
    column.addWidget(readBox);
}

void TStoryForm::connectCommands()
{
    connect(InsertAniBtn, &QPushButton::clicked, this, [this] {
        // Tool commands go through m_tools; when it is null, the click does nothing.
        if (m_tools)
            m_tools->InsertAniBtnClick();
    });
    connect(InsertExp, &QPushButton::clicked, this, [this] { InsertExpClick(); });
    connect(CharChgBtn, &QPushButton::clicked, this, [this] { CharChgBtnClick(); });
    connect(SfxAddBtn, &QPushButton::clicked, this, [this] {
        if (m_tools)
            m_tools->SfxAddBtnClick();
    });
    connect(VolChgBtn, &QPushButton::clicked, this, [this] {
        if (m_tools)
            m_tools->VolChgBtnClick();
    });
    connect(MoveRelBtn, &QPushButton::clicked, this, [this] { MoveRelBtnClick(); });
    connect(PronounceBtn, &QPushButton::clicked, this, [this] { PronounceBtnClick(); });
    connect(ProTryBtn, &QPushButton::clicked, this, [this] { ProTryBtnClick(); });
    connect(ReadAllBtn, &QPushButton::clicked, this, [this] { ReadAllBtnClick(); });
    connect(ReadCursor, &QPushButton::clicked, this, [this] { ReadCursorClick(); });
    connect(ReadSelBtn, &QPushButton::clicked, this, [this] { ReadSelBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopClick(); });
}

void TStoryForm::buildMenu()
{
    QMenu *file = menuBar()->addMenu("&File");
    LoadFile1 = file->addAction("&Load File", this, [this] { LoadFile1Click(); });
    LoadFile1->setShortcut(QKeySequence::Open);
    SaveFile1 = file->addAction("&Save File", this, [this] { SaveFile1Click(); });
    SaveFile1->setShortcut(QKeySequence::Save);
    // The export receives the current file name and whether the editor holds unsaved changes.
    file->addAction("Export &Video…", this, [this] {
        ExportVideo(this, m_document.fileName(), m_document.isModified(), m_engine.hub.paths(),
            settingsFile());
    });
    Exit1 = file->addAction("E&xit", this, [this] { Exit1Click(); });
    file->addSeparator();
    // One action for each entry of recent, hidden until showRecentList gives it a path. k is
    // captured by value, so each action opens its own index; object names count from recent1.
    for (int k = 0; k < int(recent.size()); ++k) {
        recent[k] = file->addAction(QString(), this, [this, k] { recent1Click(k); });
        recent[k]->setObjectName(QStringLiteral("recent%1").arg(k + 1));
        recent[k]->setVisible(false);
    }

    QMenu *edit = menuBar()->addMenu("&Edit");
    CharacterOptions1
        = edit->addAction("&Character Options", this, [this] { CharacterOptions1Click(); });
    AddPreloadStatement1 = edit->addAction("Add &Preload Statement", this, [this] {
        if (m_tools)
            m_tools->AddPreloadStatement1Click();
    });
    SongBuilder1 = edit->addAction("&Song Builder", this, [this] { SongBuilder1Click(); });
    InsertWebPageLoad1 = edit->addAction("Insert &Web Page Load", this, [this] {
        if (m_tools)
            m_tools->InsertWebPageLoad1Click();
    });

    QMenu *view = menuBar()->addMenu("&View");
    view->addAction("&Stage", this, [this] { ShowStage(this, m_engine.hub.platform().agent); });

    QMenu *help = menuBar()->addMenu("&Help");
    About1 = help->addAction("&About", this, [this] {
        if (m_tools)
            m_tools->About1Click();
    });
    Contents1 = help->addAction("&Contents", this, [this] { Contents1Click(); });
    Contents1->setShortcut(QKeySequence::HelpContents);

    buildEditorCommands(*file, *edit);
    buildReadMenu();
}

IPrompts *TStoryForm::prompts() const
{
    // May be null; every caller in this file checks before use.
    return m_engine.hub.platform().prompts;
}

// ---- window events --------------------------------------------------------

void TStoryForm::FormCreate()
{
    // After the recent list is read, the story starts out unmodified.
    LoadRecentList();
    m_document.setModified(false);
    updateTitle();
}

void TStoryForm::FormActivate()
{
    // Names for slots beyond the combo's item count are ignored. Each caption comes from
    // SlotCaption, e.g. "2: Ann".
    m_engine.slots.RefreshCharacterNames([this](int slot, const std::string &name) {
        if (slot < CharSel->count())
            CharSel->setItemText(slot, SlotCaption(slot, fromBytes(name)));
    });
    ApplyColorRules(*m_memo1);
}

bool TStoryForm::event(QEvent *event)
{
    // The base class handles the event first, and its result is returned unchanged.
    const bool result = QMainWindow::event(event);
    // Activations after the first refresh the names at once; the first is deferred, as noted
    // below.
    if (event->type() == QEvent::WindowActivate && m_activatedBefore) {
        FormActivate();
    } else if (event->type() == QEvent::WindowActivate) {
        // The first activation comes before the window is painted: the look into the
        // character files waits until it is.
        m_activatedBefore = true;
        AfterFirstPaint(this, [this] { FormActivate(); });
    }
    return result;
}

bool TStoryForm::FormCloseQuery()
{
    // Set by CloseWithoutAsking, so the unsaved-changes question is skipped.
    if (m_closeWithoutAsking)
        return true;
    // The close goes ahead only if MayReplaceStory allows it; otherwise closeEvent ignores the
    // event and the window stays open.
    return MayReplaceStory();
}

void TStoryForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A reading still running would go on behind a closed window: stop it.
    if (m_engine.hub.ReadingBusy || m_readingRunning)
        StopClick();
    event->accept();
}

void TStoryForm::CloseWithoutAsking()
{
    m_closeWithoutAsking = true;
    close();
}

void TStoryForm::memo1Change()
{
    m_document.setModified(true);
    // QTimer::start restarts a running timer, so the interval counts from the latest change.
    if (m_recoveryTimer)
        m_recoveryTimer->start();
    updateTitle();
}

// ---- insertion ------------------------------------------------------------

void TStoryForm::InsertInline(const QString &text)
{
    const QString inserted = editorText(text);
    QTextCursor cursor = m_memo1->textCursor();
    // In an empty document the cursor is moved to the start. Otherwise insertText goes at the
    // caret and replaces any selection.
    if (m_memo1->document()->isEmpty())
        cursor.movePosition(QTextCursor::Start);
    cursor.insertText(inserted);
    m_memo1->setTextCursor(cursor);
}

// Puts the text on its own line at the selection start, replacing any selection.
void TStoryForm::InsertAtCursor(const QString &text)
{
    const QString inserted = editorText(text);
    QTextCursor cursor = m_memo1->textCursor();
    if (m_memo1->document()->isEmpty()) {
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(inserted);
        m_memo1->setTextCursor(cursor);
        return;
    }
    // characterAt reports a block boundary as a paragraph separator, which is how a caret at the
    // start of a line is detected.
    const int p = cursor.selectionStart();
    const bool afterLineBreak
        = p > 0 && m_memo1->document()->characterAt(p - 1) == QChar::ParagraphSeparator;
    // Example: with "ab|cd" and "&&wait", the text becomes "ab\n&&wait\ncd". At the start of a
    // line only the trailing break is added. An empty document gets the bare text.
    cursor.insertText(afterLineBreak ? inserted + u'\n' : u'\n' + inserted + u'\n');
    m_memo1->setTextCursor(cursor);
}

void TStoryForm::InsertExpClick()
{
    const int index = Expression->checkedId();
    // Guards against no checked button (-1) and ids outside the table.
    if (index < 0 || index >= int(std::size(kExpressions)))
        return;
    const ExpressionItem &expression = kExpressions[index];
    if (expression.ownLine)
        InsertAtCursor(expression.text);
    else
        InsertInline(expression.text);
}

int TStoryForm::chosenSlot() const
{
    // Gives the index only when an item is picked and the edit text still equals that item's
    // caption. Picking "Character 2" gives 2; typing over it, or the "Select Character"
    // placeholder, gives -1.
    const int index = CharSel->currentIndex();
    if (index < 0 || CharSel->itemText(index) != CharSel->currentText())
        return -1;
    return index;
}

void TStoryForm::CharChgBtnClick()
{
    // The inserted line is a CR LF, then "$$CC", then "&&"-separated fields: the character file's
    // name without folder or extension, the voice mode, pitch, speed and size. For example, with
    // an empty mode: "$$CCAnn&&&&5&&3&&100".
    const TCharacterOptions record = GetSlotOptions(m_engine.hub.paths(), chosenSlot());
    const std::string name = StripExtension(FileNameOf(record.CharacterFile));
    std::string mode;
    if (IVoiceList *voices = m_engine.hub.platform().voices) {
        try {
            // The voice list is asked for the stored VoiceIndex plus one.
            mode = voices->modeID(record.VoiceIndex + 1);
        } catch (const std::exception &) {
            // No such voice: the line names none, and reading it falls back to the first voice.
        }
    }
    const std::string line = "\r\n$$CC" + name + "&&" + mode + "&&" + std::to_string(record.Pitch)
        + "&&" + std::to_string(record.Speed) + "&&" + std::to_string(record.Size);
    // InsertInline turns the leading CR LF into the editor's "\n".
    InsertInline(fromBytes(line));
}

void TStoryForm::MoveRelBtnClick()
{
    const QString x = Movex->text();
    const QString y = MoveY->text();
    // Both fields must pass IsInteger. X "10" and Y "-5" put "&&MoveToDelta10&&-5" on a line of
    // its own; otherwise the user gets a beep and an error.
    if (IsInteger(x.toStdString()) && IsInteger(y.toStdString())) {
        InsertAtCursor("&&MoveToDelta" + x + "&&" + y);
        return;
    }
    if (IPrompts *p = prompts()) {
        p->beep();
        p->error("X and Y must be valid numbers");
    }
}

void TStoryForm::PronounceBtnClick()
{
    QTextCursor cursor = m_memo1->textCursor();
    // Needs both a spoken form and a selection; otherwise nothing happens.
    if (PronounceEdit->text().isEmpty() || !cursor.hasSelection())
        return;
    // The selection is replaced by a map construct. Selecting "tomato" with spoken form "tomahto"
    // gives \map="tomahto"="tomato"\.
    cursor.insertText("\\map=\"" + PronounceEdit->text() + "\"=\"" + selectedText(cursor) + "\"\\");
    m_memo1->setTextCursor(cursor);
    if (IPrompts *p = prompts())
        p->beep();
}

void TStoryForm::ProTryBtnClick()
{
    // Speaks the spoken-form text as it stands, then calls HideCharacter(true).
    m_engine.speech.SpeakLine(PronounceEdit->text().toStdString());
    m_engine.commands.HideCharacter(true);
}

// ---- reading --------------------------------------------------------------

void TStoryForm::ReadAllBtnClick()
{
    // Each reading command runs inside runReading.
    runReading([this] { m_engine.reader.ReadAll(ReaderText(m_memo1->toPlainText())); });
}

void TStoryForm::ReadCursorClick()
{
    runReading([this] {
        const QString text = m_memo1->toPlainText();
        const int caret = m_memo1->textCursor().position();
        // The caret offset is measured by applying ReaderText to the text before the caret, so it
        // counts positions in the reader's text and not the editor's.
        m_engine.reader.ReadFromCaret(ReaderText(text), ReaderText(text.left(caret)).size());
    });
}

void TStoryForm::ReadSelBtnClick()
{
    // Without a selection nothing is read. Start and length are measured the same way as the caret
    // offset.
    if (!m_memo1->textCursor().hasSelection())
        return;
    runReading([this] {
        const QTextCursor cursor = m_memo1->textCursor();
        const QString text = m_memo1->toPlainText();
        const size_t start = ReaderText(text.left(cursor.selectionStart())).size();
        const size_t length = ReaderText(selectedText(cursor)).size();
        m_engine.reader.ReadSelection(ReaderText(text), start, length);
    });
}

// ---- menu -----------------------------------------------------------------

void TStoryForm::Exit1Click()
{
    close();
}

void TStoryForm::CharacterOptions1Click()
{
    // Does nothing when there is no character window; otherwise the window is shown, raised and
    // activated.
    if (!m_characterWindow)
        return;
    m_characterWindow->show();
    m_characterWindow->raise();
    m_characterWindow->activateWindow();
}

void TStoryForm::SongBuilder1Click()
{
    if (m_tools)
        m_tools->SongBuilder1Click();
}

void TStoryForm::Contents1Click()
{
    m_dialogs.showHelp("hpad130");
}

// ---- story files ----------------------------------------------------------

QString TStoryForm::settingsFile() const
{
    return m_document.settingsFile();
}

QString TStoryForm::recentPath(int index) const
{
    return m_document.recentPath(index);
}

void TStoryForm::LoadFile1Click()
{
    // Unsaved changes are settled first; a refusal stops the load before the dialog opens.
    if (!MayReplaceStory())
        return;
    // The dialog starts beside the story being edited, else beside the most recent one.
    const QString folder = m_document.fileName().isEmpty()
        ? m_document.openFolder()
        : QFileInfo(m_document.fileName()).path();
    const QString chosen = m_dialogs.openFileName(this, "Load File", folder, kLoadFilter);
    if (chosen.isEmpty())
        return;
    // A story that could not be opened leaves the folder of the one still shown.
    const std::string storyFolder = AddBackslash(FolderOf(nativePath(chosen)));
    // StoryFolder is set only when the story opened.
    if (OpenStory(chosen))
        m_engine.hub.StoryFolder = storyFolder;
}

bool TStoryForm::OpenStory(const QString &path)
{
    // An empty path fails without touching the document.
    if (path.isEmpty())
        return false;
    const bool opened
        = m_document.open(path, [this](const QString &text) { m_memo1->setPlainText(text); });
    // Color rules are applied whether or not the open succeeded. The sample name is cleared, and
    // storyReplaced called, only on success.
    ApplyColorRules(*m_memo1);
    if (opened) {
        m_sampleName.clear();
        storyReplaced();
    }
    return opened;
}

bool TStoryForm::ShowSample(const QString &path)
{
    // Loads through m_document.load rather than open and records the file name for the title.
    // Unlike OpenStory, it does not call storyReplaced.
    if (!m_document.load(path, [this](const QString &text) { m_memo1->setPlainText(text); }))
        return false;
    ApplyColorRules(*m_memo1);
    m_sampleName = QFileInfo(path).fileName();
    updateTitle();
    return true;
}

bool TStoryForm::SaveFile1Click()
{
    // The dialog starts in the save folder with the proposed name and the default suffix "vpz"; an
    // empty choice means no save and gives false.
    return saveTo(m_dialogs.saveFileName(
        this, "Save File", m_document.saveFolder(), m_document.proposedName(), kSaveFilter, "vpz"));
}

bool TStoryForm::saveTo(QString chosen)
{
    if (chosen.isEmpty())
        return false;
    // A read-only file is replaced only when the user says so; else another name, or no save.
    ReadOnlyFiles readOnly = ReadOnlyFiles::Refuse;
    // Repeats while the chosen file is read-only. Yes saves over it with Replace. No reopens the
    // dialog in that file's folder and checks the new choice. Cancel, or having no prompts, gives
    // up.
    while (IsReadOnlyFile(nativePath(chosen))) {
        IPrompts *p = prompts();
        const PromptAnswer answer = p
            ? p->askYesNoCancel(QString::fromUtf8(kReadOnlyQuestion).arg(chosen).toStdString())
            : PromptAnswer::Cancel;
        if (answer == PromptAnswer::Yes) {
            readOnly = ReadOnlyFiles::Replace;
            break;
        }
        if (answer != PromptAnswer::No)
            return false;
        chosen = m_dialogs.saveFileName(
            this, "Save File", QFileInfo(chosen).path(), chosen, kSaveFilter, "vpz");
        if (chosen.isEmpty())
            return false;
    }
    // A successful save calls storyReplaced; a failed one only updates the title.
    const bool saved = m_document.save(chosen, m_memo1->toPlainText(), readOnly);
    if (saved)
        storyReplaced();
    else
        updateTitle();
    return saved;
}

void TStoryForm::recent1Click(int index)
{
    // An empty path, as for an unused entry, does nothing.
    const QString path = recentPath(index);
    if (path.isEmpty())
        return;
    // A story that is gone is said once and leaves the list, instead of rising to its top.
    if (!QFileInfo::exists(path)) {
        // The missing file is taken off the list before any question about unsaved changes.
        m_document.removeRecent(path);
        if (IPrompts *p = prompts())
            p->error(QStringLiteral("\"%1\" is no longer there; it was taken off the recent list.")
                         .arg(path)
                         .toStdString());
        return;
    }
    // The current story is replaced only after MayReplaceStory allows it.
    if (!MayReplaceStory())
        return;
    OpenStory(path);
}

void TStoryForm::LoadRecentList()
{
    m_document.readRecentList();
}

void TStoryForm::AddRecentFile(const QString &path)
{
    m_document.addRecent(path);
}

void TStoryForm::showRecentList()
{
    // Null actions are skipped, and entries with no path are hidden.
    for (int k = 0; k < int(recent.size()); ++k) {
        QAction *item = recent[k];
        if (!item)
            continue;
        const QString path = m_document.recentPath(k);
        // The caption shows the path as it is: "&" would otherwise mark a shortcut.
        item->setText(QString(path).replace(u'&', QStringLiteral("&&")));
        item->setVisible(!path.isEmpty());
    }
}

} // namespace storvane
