/*
 * Owns the editor's six tool windows and carries out the main-window commands that go through
 * them. Both constructors end in create(), which makes the windows with the editor's main window
 * as parent and keeps them in QPointers, so a window deleted elsewhere reads back as null. The
 * first constructor also builds a preview player of its own over the real audio graph. Each
 * command either opens a window, or asks through the prompt or sound chooser and then types script
 * text at the editor's cursor. CancelWaits ends a pending prompt or chooser wait, both on
 * application quit and before the windows are deleted.
 */
#include "app/toolwindows.h"

#include "app/programpaths.h"
#include "app/realplatform.h"
#include "audio/audiosystem.h"
#include "colormemo/colormemo.h"
#include "common/textroutines.h"
#include "dialogs/aboutform.h"
#include "dialogs/animationform.h"
#include "dialogs/answerform.h"
#include "dialogs/scripteditor.h"
#include "dialogs/sounds.h"
#include "dialogs/webform.h"
#include "engine/storyengine.h"
#include "song/pianoform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace storvane {

/** The chooser's own player, so that previews never cut the story's music. */
struct ToolWindows::Preview
{
    // Null when no MIDI synth could be made; the player is then given a null synth.
    std::unique_ptr<MidiSynth> midi;
    std::unique_ptr<AudioMediaPlayer> player;
};

// QPointer fields become null once their window is deleted, so later code can test them instead of
// holding a dangling pointer.
struct ToolWindows::Windows
{
    QPointer<Tsounds> sounds;
    QPointer<TAboutForm> about;
    QPointer<TAnswerForm> answer;
    QPointer<TPianoForm> piano;
    QPointer<TWebForm> web;
    QPointer<TAnimationForm> animation;
};

ToolWindows::ToolWindows(StoryEngine &engine, RealPlatform &devices, IScriptEditor &editor)
    : m_engine(engine)
    , m_editor(editor)
    , m_preview(std::make_unique<Preview>())
    , m_windows(std::make_unique<Windows>())
{
    AudioSystem &audio = devices.audio();
    // A synth that fails with MediaError leaves midi empty, and construction goes on so WAV
    // previews still work.
    try {
        m_preview->midi = std::make_unique<MidiSynth>();
    } catch (const MediaError &) {
        // Without a sound font MIDI previews fail to open; WAV previews still play.
    }
    m_preview->player = std::make_unique<AudioMediaPlayer>(
        audio.graph(), audio.soundFiles(), m_preview->midi.get());
    // Player callbacks are queued on the application object, so they run on its thread in a later
    // turn of the event loop rather than inside the player's own call.
    m_preview->player->setPoster([](std::function<void()> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    });
    // The user's own list beside the settings comes before the one shipped with the program.
    create(*m_preview->player,
        { engine.hub.paths().appDir + "animations.txt", DataDir() + "animations.txt" });
}

ToolWindows::ToolWindows(StoryEngine &engine, IMediaPlayer &previewPlayer, IScriptEditor &editor,
    std::vector<std::string> animationLists)
    : m_engine(engine)
    , m_editor(editor)
    , m_windows(std::make_unique<Windows>())
{
    create(previewPlayer, std::move(animationLists));
}

// m_engine and m_editor must already be set, since the song builder, web dialog and animation
// picker take them here.
void ToolWindows::create(IMediaPlayer &previewPlayer, std::vector<std::string> animationLists)
{
    QWidget *main = m_editor.mainWindow();
    m_windows->sounds = new Tsounds(previewPlayer, main);
    m_windows->about = new TAboutForm(main);
    m_windows->answer = new TAnswerForm(main);
    m_windows->piano = new TPianoForm(m_engine, m_editor, main);
    m_windows->web = new TWebForm(m_editor, main);
    // The first readable entry of animationLists is the one used, so the order of the list sets
    // precedence.
    m_windows->animation = new TAnimationForm(m_engine, m_editor, std::move(animationLists), main);
    // A wait must not outlive the program's event loop.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
        m_windows->answer, [this] { CancelWaits(); });
}

ToolWindows::~ToolWindows()
{
    // Waits end before any window is deleted. Windows are then deleted in reverse order of
    // creation; a QPointer already null makes its delete a no-op.
    CancelWaits();
    delete m_windows->animation;
    delete m_windows->web;
    delete m_windows->piano;
    delete m_windows->answer;
    delete m_windows->about;
    delete m_windows->sounds;
}

Tsounds &ToolWindows::sounds()
{
    return *m_windows->sounds;
}
TAnswerForm &ToolWindows::answerForm()
{
    return *m_windows->answer;
}
TPianoForm &ToolWindows::pianoForm()
{
    return *m_windows->piano;
}
TWebForm &ToolWindows::webForm()
{
    return *m_windows->web;
}
TAnimationForm &ToolWindows::animationForm()
{
    return *m_windows->animation;
}
// Returns a pointer rather than a reference because the about box can be gone and this then yields
// null.
TAboutForm *ToolWindows::aboutForm() const
{
    return m_windows->about;
}

void ToolWindows::InsertAniBtnClick()
{
    TAnimationForm &picker = *m_windows->animation;
    picker.show();
    // Inside the main window's right edge, 5 pixels from its top and right.
    if (QWidget *main = m_editor.mainWindow()) {
        const QRect frame = main->frameGeometry();
        // Example: a main frame at left 100 and width 800 with a picker 300 wide places the picker
        // at x = 100 + 800 − 300 − 5 = 595, and y = frame top + 5.
        picker.move(
            frame.left() + frame.width() - picker.frameGeometry().width() - 5, frame.top() + 5);
    }
    picker.show();
    picker.raise();
}

void ToolWindows::SfxAddBtnClick()
{
    const std::optional<QString> chosen = m_windows->sounds->Choose("", "Select Sound Effect");
    if (!chosen)
        return; // the chooser was closed: the command is called off
    QString file = *chosen;
    // Only MIDI files get a volume prompt and a "&&wait" in front of the "&&SFX". Cancelling that
    // prompt calls off the whole command. An answer IsInteger rejects still inserts the sound,
    // just without a volume.
    if (ExtensionOf(file.toStdString()) == "mid") {
        const std::optional<QString> vol = m_windows->answer->Ask(
            "Select Volume Level", "Enter the Volume Desired (percentage 0-100)", "50");
        if (!vol)
            return;
        if (IsInteger(vol->toStdString()))
            file += "=volume=" + *vol;
        m_editor.InsertAtCursor("&&wait");
    }
    if (!file.isEmpty())
        m_editor.InsertAtCursor("&&SFX" + SoundReference(file, m_engine.hub.StoryFolder));
}

// Example: chosen "/data/story/sfx/boom.wav=volume=40" with story folder "/data/story" splits into
// the file and "=volume=40". The relative path is "sfx/boom.wav" (12 characters), and 12 + 10 ≤
// 34, so the result is "sfx/boom.wav=volume=40". A file in "/data/other" gives
// "../other/boom.wav", which is refused, so the result is "boom.wav=volume=40".
QString SoundReference(const QString &chosen, const std::string &storyFolder)
{
    // The reader looks for a sound beside the story, then in the settings folder; a command
    // ends at a blank and takes at most kMaxSoundReference characters of the name.
    const qsizetype equals = chosen.indexOf(QStringLiteral("=volume="));
    const QString file = equals < 0 ? chosen : chosen.left(equals);
    const QString options = equals < 0 ? QString() : chosen.mid(equals);
    // The old programs' stories name sounds with backslashes too.
    const QString bare = QString::fromStdString(FileNameOf(file.toStdString()));
    if (storyFolder.empty() || QFileInfo(file).isRelative())
        return bare + options;
    const QString relative = QDir(QString::fromStdString(storyFolder)).relativeFilePath(file);
    // The length limit counts the volume suffix together with the path, because both travel in the
    // same command.
    if (relative.contains(u' ') || relative.size() + options.size() > kMaxSoundReference
        || relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../")))
        return bare + options;
    return relative + options;
}

void ToolWindows::VolChgBtnClick()
{
    const QString vol
        = AskAnswer("Select Volume Level", "Enter the Volume Desired (percentage 10-100)", "50");
    // An answer IsInteger rejects, including a closed prompt's empty answer if IsInteger refuses
    // it, inserts nothing.
    if (!IsInteger(vol.toStdString()))
        return;
    m_editor.InsertAtCursor("&&wait");
    m_editor.InsertAtCursor("&&SFX=volume=" + vol);
}

void ToolWindows::AddPreloadStatement1Click()
{
    QString url = AskAnswer(
        "Sound Effects URL", "Enter the URL for the directory of the sound files", "http://");
    // The untouched default counts as no answer. A URL without a final slash gets one, so file
    // names can be appended to it directly.
    if (url.isEmpty() || url == "http://")
        return;
    if (!url.endsWith('/'))
        url += '/';
    const QString line = "$$preload " + url;

    // One preload statement, always at the top of the story.
    QTextDocument *document = m_editor.memo1().document();
    QTextCursor cursor(document);
    // The removal and the insertion form one edit block, so a single undo restores the old text.
    cursor.beginEditBlock();
    if (!document->isEmpty()) {
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // Only the first line that contains "$$preload", in any letter case, is removed; the
            // loop breaks after it.
            if (!block.text().toLower().contains("$$preload"))
                continue;
            QTextCursor remove(block); // the whole line with one line break
            remove.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            // A line followed by another takes its trailing line break. The last line of several
            // takes the break in front of it instead. A lone line loses only its text, so the
            // document is then empty.
            if (block.next().isValid())
                remove.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            else if (block.previous().isValid()) {
                // The last line: take the line break in front of it instead.
                remove.setPosition(block.position() - 1);
                // block.length() counts the block's line break, so position + length − 1 is the
                // end of its text. Example: in "a\n$$preload x" the selection runs from the break
                // at 1 to the end at 13, which leaves "a".
                remove.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            }
            remove.removeSelectedText();
            break;
        }
    }
    cursor.movePosition(QTextCursor::Start);
    // Into an empty document the statement goes in without a line break, so no empty line follows
    // it.
    cursor.insertText(document->isEmpty() ? line : line + "\n");
    cursor.endEditBlock();
}

void ToolWindows::InsertWebPageLoad1Click()
{
    m_windows->web->show();
    m_windows->web->raise();
    m_windows->web->activateWindow();
}

void ToolWindows::SongBuilder1Click()
{
    m_windows->piano->show();
    m_windows->piano->raise();
    m_windows->piano->activateWindow();
}

void ToolWindows::About1Click()
{
    // The about box can be gone once closed; a fresh one is made on demand, parented to the main
    // window.
    if (!m_windows->about)
        m_windows->about = new TAboutForm(m_editor.mainWindow());
    m_windows->about->show();
    m_windows->about->raise();
    m_windows->about->activateWindow();
}

QString ToolWindows::AskAnswer(const QString &question, const QString &initial)
{
    // The one-argument form uses a fixed title.
    return m_windows->answer->AskAnswer("Vellopal Storvane", question, initial);
}

QString ToolWindows::AskAnswer(
    const QString &title, const QString &question, const QString &initial)
{
    return m_windows->answer->AskAnswer(title, question, initial);
}

QString ToolWindows::ChooseSound(const QString &initialFile, const QString &labelText)
{
    return m_windows->sounds->ChooseSound(initialFile, labelText);
}

void ToolWindows::CancelWaits()
{
    // Both pointers are checked because this runs at quit and in the destructor, when either
    // window may already be deleted.
    if (m_windows->answer)
        m_windows->answer->CancelWait();
    if (m_windows->sounds)
        m_windows->sounds->CancelWait();
}

// Only the song builder and the web-page dialog take the viewer.
void ToolWindows::SetHelpViewer(const std::function<void(const QString &topic)> &viewer)
{
    m_windows->piano->SetHelpViewer(viewer);
    m_windows->web->SetHelpViewer(viewer);
}

} // namespace storvane
