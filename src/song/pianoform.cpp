/*
 * Builds and runs the Song Builder window, where the user composes a song line by clicking note
 * keys. A click on a key puts its pitch in Pitch and speaks SingWord at that pitch. Add Note
 * writes a pitch tag at SongMemo's caret, Play speaks the line with the monotone and speed prefix,
 * and Add Line inserts that line into the script editor's memo. m_songCopied becomes false on any
 * edit that clearSong() does not make (m_quietChange), and the close handler asks before dropping
 * such an edit.
 */
#include "song/pianoform.h"

#include "colormemo/applycolorrules.h"
#include "colormemo/colormemo.h"
#include "dialogs/scripteditor.h"
#include "engine/storyengine.h"
#include "seams/system.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace storvane {

namespace {

// Radio item i (its button id is also i) selects speed kSpeeds[i]. For example, Medium has id 2
// and speed "110".
const char *const kSpeedItems[] = { "Very Slow", "Slow", "Medium", "Fast", "Very Fast" };
const char *const kSpeeds[] = { "50", "80", "110", "130", "160" };
constexpr int kMedium = 2;

// A line edit with a coloured background and black text, so the text stays readable on the light
// colours used.
QLineEdit *ColouredEdit(QWidget *parent, const char *name, const QString &text, QColor colour)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, colour);
    pal.setColor(QPalette::Text, Qt::black);
    edit->setPalette(pal);
    return edit;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

} // namespace

// A key's index here is also its index in Keys, and Button1Click uses that index to find a clicked
// key's pitch. The array is built once, on first call.
const std::array<TPianoForm::NoteKey, 32> &TPianoForm::NoteKeys()
{
    // Equal-tempered pitches from C2 to G4 (A2 = 110 Hz), rounded to whole hertz.
    static const std::array<NoteKey, 32> keys { {
        { "Button1", "C", 65 },
        { "Button9", "", 69 },
        { "Button2", "D", 73 },
        { "Button10", "", 78 },
        { "Button3", "E", 82 },
        { "Button4", "F", 87 },
        { "Button11", "", 92 },
        { "Button5", "G", 98 },
        { "Button12", "", 104 },
        { "Button6", "A", 110 },
        { "Button13", "", 117 },
        { "Button7", "B", 123 },
        { "Button14", "C", 131 },
        { "Button22", "", 139 },
        { "Button15", "D", 147 },
        { "Button23", "", 156 },
        { "Button16", "E", 165 },
        { "Button17", "F", 175 },
        { "Button24", "", 185 },
        { "Button18", "G", 196 },
        { "Button25", "", 208 },
        { "Button19", "A", 220 },
        { "Button26", "", 233 },
        { "Button20", "B", 247 },
        { "Button8", "C", 262 },
        { "Button33", "", 277 },
        { "Button27", "D", 294 },
        { "Button34", "", 311 },
        { "Button28", "E", 330 },
        { "Button29", "F", 349 },
        { "Button35", "", 370 },
        { "Button30", "G", 392 },
    } };
    return keys;
}

// A dialog-style window with a title bar and a fixed size of 688×170.
TPianoForm::TPianoForm(StoryEngine &engine, IScriptEditor &editor, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_engine(engine)
    , m_editor(editor)
{
    setObjectName("TPianoForm");
    setWindowTitle("Song Builder");
    setFixedSize(688, 170);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 167, 79));
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    setPalette(pal);
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    Label1 = new QLabel("Song Line", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(3, 1, 120, 14);

    SongMemo = new TColorMemo(this);
    SongMemo->setObjectName("SongMemo");
    SongMemo->setGeometry(3, 15, 682, 38);
    SongMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    SongMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SongMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // SongMemoClick is driven from mouse releases on the viewport, because that widget, not the
    // memo itself, receives the mouse events.
    SongMemo->viewport()->installEventFilter(this);
    // Every edit to the song, typed or inserted, passes through SongMemoChange.
    connect(SongMemo, &QPlainTextEdit::textChanged, this, [this] { SongMemoChange(); });

    // White keys in a row, black keys raised above them and centred on the gaps.
    constexpr int left = 8, blackTop = 62, whiteTop = 82;
    // whites counts the white keys already placed. A black key sits 6 px left of the next white
    // slot. For the first black key whites is 1, so x = 8 + 16 − 6 = 18, and its 13 px span 18–31
    // centres on 24, the border between the first two white keys.
    int whites = 0;
    for (size_t i = 0; i < NoteKeys().size(); ++i) {
        const NoteKey &key = NoteKeys()[i];
        const bool white = key.caption[0] != '\0';
        QPushButton *button = new QPushButton(key.caption, this);
        button->setObjectName(key.name);
        // Keys never take keyboard focus, so clicking them leaves the focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        if (white) {
            button->setGeometry(left + whites * 16, whiteTop, 16, 40);
            button->setStyleSheet(
                "QPushButton { background: white; color: black; border: 1px solid "
                "#404040; padding-top: 18px; }"
                "QPushButton:pressed { background: #d0d0d0; }");
            ++whites;
        } else {
            button->setGeometry(left + whites * 16 - 6, blackTop, 13, 30);
            button->setStyleSheet("QPushButton { background: black; border: 1px solid #202020; }"
                                  "QPushButton:pressed { background: #505050; }");
        }
        // Each key passes itself as Sender, and Button1Click finds the key's index from it.
        connect(button, &QPushButton::clicked, this, [this, button] { Button1Click(button); });
        Keys[i] = button;
    }
    // Black keys (empty caption) reach from 62 to 92 and white keys start at 82. Raising the black
    // keys draws them over the 10 px where they overlap.
    for (QPushButton *key : Keys)
        if (key->text().isEmpty())
            key->raise();

    Button31 = Button(this, "Button31", "Clear", QRect(8, 136, 60, 24));
    connect(Button31, &QPushButton::clicked, this, [this] { Button31Click(); });
    PlayBtn = Button(this, "PlayBtn", "Play", QRect(76, 136, 60, 24));
    connect(PlayBtn, &QPushButton::clicked, this, [this] { PlayBtnClick(); });
    AddNoteBtn = Button(this, "AddNoteBtn", "Add Note", QRect(144, 136, 80, 24));
    connect(AddNoteBtn, &QPushButton::clicked, this, [this] { AddNoteBtnClick(); });

    Label3 = new QLabel("Sing Word", this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(328, 62, 90, 14);
    SingWord = ColouredEdit(this, "SingWord", "dah", QColor(206, 255, 206));
    SingWord->setGeometry(328, 77, 90, 22);
    Label2 = new QLabel("Pitch", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(328, 106, 90, 14);
    Pitch = ColouredEdit(this, "Pitch", QString(), QColor(128, 255, 255));
    Pitch->setGeometry(328, 121, 90, 22);

    SpeedSel = new QGroupBox("Song Speed", this);
    SpeedSel->setObjectName("SpeedSel");
    SpeedSel->setGeometry(432, 58, 110, 108);
    SpeedItems = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto *item = new QRadioButton(kSpeedItems[i], SpeedSel);
        item->setGeometry(8, 16 + i * 18, 96, 18);
        SpeedItems->addButton(item, i);
    }
    // Medium is the starting speed.
    SpeedItems->button(kMedium)->setChecked(true);

    HelpBtn = Button(this, "HelpBtn", "Help", QRect(556, 62, 124, 26));
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    AddLine = Button(this, "AddLine", "Add Line To Script", QRect(556, 96, 124, 26));
    connect(AddLine, &QPushButton::clicked, this, [this] { AddLineClick(); });
    DoneBtn = Button(this, "DoneBtn", "Done", QRect(556, 130, 124, 26));
    connect(DoneBtn, &QPushButton::clicked, this, [this] { DoneBtnClick(); });

    // Centres the window on the primary screen, and only when there is one.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // FormCreate
    ApplySongColorRules(*SongMemo);
    // Reset last, so nothing done while the window is set up counts as an uncopied change.
    m_songCopied = true;
}

QString TPianoForm::SongSpeedTag() const
{
    const int item = SpeedItems->checkedId();
    // checkedId() is −1 when no item is checked, which gives "\spd=\". Medium gives "\spd=110\".
    return QString("\\spd=") + (item >= 0 && item < 5 ? kSpeeds[item] : "") + "\\";
}

QString TPianoForm::SongLinePrefix() const
{
    return "\\chr=\"monotone\"\\" + SongSpeedTag();
}

void TPianoForm::Button1Click(QObject *Sender)
{
    // The sender's index in Keys picks its NoteKey. For example, Keys[9] gives 117, so Pitch shows
    // "117" and SingWord is spoken at 117 Hz. A sender that is not a key does nothing.
    for (size_t i = 0; i < Keys.size(); ++i) {
        if (Keys[i] != Sender)
            continue;
        const QString n = QString::number(NoteKeys()[i].value);
        Pitch->setText(n);
        // Heard only: a capital M, as the note is never written into the song.
        m_engine.speech.SpeakLine(
            ("\\chr=\"Monotone\"\\\\pit=" + n + "\\" + SingWord->text()).toStdString());
        return;
    }
}

void TPianoForm::PlayBtnClick()
{
    m_engine.speech.SpeakLine((SongLinePrefix() + SongMemo->toPlainText()).toStdString());
}

void TPianoForm::AddNoteBtnClick()
{
    // The tag starts with a blank and uses Pitch as typed, so 117 gives " \pit=117\" and an empty
    // Pitch gives " \pit=\".
    InsertNote(" \\pit=" + Pitch->text() + "\\");
}

void TPianoForm::InsertNote(const QString &text)
{
    QTextCursor cursor = SongMemo->textCursor();
    cursor.insertText(text);
    SongMemo->setTextCursor(cursor);
}

void TPianoForm::SongMemoClick()
{
    // The word in front of which the user clicked: up to its blank, else 15 characters.
    const QString song = SongMemo->toPlainText();
    // t starts one character after the caret, and p is the offset of the first blank in t plus
    // one. So p characters from s reach up to that blank. For the song "ab cd" with s = 0, t is "b
    // cd", p is 2, and the word is "ab". With no blank (p = 0) or p over 25, 15 characters are
    // taken.
    const int s = SongMemo->textCursor().selectionStart();
    const QString t = song.mid(s + 1, 5000);
    int p = int(t.indexOf(' ')) + 1;
    if (p == 0 || p > 25)
        p = 15;
    SingWord->setText(song.mid(s, p));
}

void TPianoForm::SongMemoChange()
{
    // The edits made by clearSong() are skipped here, so clearing the song does not count as an
    // uncopied change.
    if (!m_quietChange)
        m_songCopied = false;
}

void TPianoForm::clearSong()
{
    // The flag is set around the clear so that the textChanged it fires leaves m_songCopied alone.
    m_quietChange = true;
    SongMemo->clear();
    m_quietChange = false;
}

void TPianoForm::Button31Click()
{
    clearSong();
}

void TPianoForm::AddLineClick()
{
    const QString line = SongLinePrefix() + SongMemo->toPlainText() + "\n";
    TColorMemo &memo = m_editor.memo1();
    // The line replaces the selection and the caret stays right after it, so
    // lines added one after the other follow each other in the story.
    QTextCursor cursor = memo.textCursor();
    cursor.insertText(line);
    memo.setTextCursor(cursor);

    // Set before clearSong(), which does not touch the flag, so the emptied song counts as copied.
    m_songCopied = true;
    // The beep only sounds when the platform offers prompts.
    if (IPrompts *prompts = m_engine.hub.platform().prompts)
        prompts->beep();
    clearSong();
}

void TPianoForm::DoneBtnClick()
{
    close();
}

void TPianoForm::HelpBtnClick()
{
    // Nothing happens until a help viewer has been set.
    if (m_help)
        m_help("hpad140");
}

bool TPianoForm::FormCloseQuery()
{
    if (m_songCopied)
        return true;
    IPrompts *prompts = m_engine.hub.platform().prompts;
    // With nothing uncopied, or with no way to ask, the window closes without a question.
    if (!prompts)
        return true;
    prompts->beep();
    // Only Yes closes the window; No and Cancel both keep it open.
    return prompts->askYesNoCancel("You have made changes that have not been copied to the script\n"
                                   "Do you still want to exit?")
        == PromptAnswer::Yes;
}

void TPianoForm::closeEvent(QCloseEvent *event)
{
    // Every close, Done included, goes through FormCloseQuery.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TPianoForm::eventFilter(QObject *watched, QEvent *event)
{
    // On release the caret has already moved to the clicked spot, so SongMemoClick reads the new
    // position. The event still passes on to the base class.
    if (watched == SongMemo->viewport() && event->type() == QEvent::MouseButtonRelease)
        SongMemoClick();
    return QWidget::eventFilter(watched, event);
}

} // namespace storvane
