// The commands users expect of any editor: the unsaved-changes question
// before a story is replaced, Save in place and Save As, the title's
// modified mark, the recent list's missing files, Find/Replace, Alt chords,
// and a reading that is shown and can be stopped.
#include "guifixture.h"
#include "soundfixtures.h"

#include "app/editorapp.h"
#include "app/exportaudio.h"
#include "app/findbar.h"
#include "app/helpwindow.h"
#include "app/readingfollower.h"
#include "app/toolwindows.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Converts the fixture's std::string paths to the QString that the form's methods take.
QString q(const std::string &path)
{
    return QString::fromStdString(path);
}

/** The ways a story is replaced in the editor, each of which must first ask. */
enum class Replace { LoadFile, Recent, New, Close };

// One row of the parameterised test: the name of the generated test, how the story is replaced,
// and the answer queued for the question.
struct UnsavedCase
{
    const char *name;
    Replace how;
    PromptAnswer answer;
};

// Uses the row's name as the test's suffix, so a failure reports a name such as Recent_Cancel
// instead of an index.
std::string unsavedCaseName(const ::testing::TestParamInfo<UnsavedCase> &info)
{
    return info.param.name;
}

class UnsavedQuestion : public StoryFormTest, public ::testing::WithParamInterface<UnsavedCase>
{
};

} // namespace

TEST_P(UnsavedQuestion, ComesFirst_SaveSavesInPlace_DiscardDropsTheEdits_CancelKeepsAll)
{
    const UnsavedCase &row = GetParam();
    // Opening a.vpz after adding b.vpz to the recent list leaves b.vpz at index 1, which the
    // Recent case checks before it triggers that entry.
    m_dir.write("a.vpz", "first story\r\n");
    m_dir.write("b.vpz", "second story\r\n");
    form->AddRecentFile(q(m_dir.file("b.vpz")));
    ASSERT_TRUE(form->OpenStory(q(m_dir.file("a.vpz"))));
    memo().moveCursor(QTextCursor::End);
    // This edit makes the story modified; in the memo its line end is \n, while the file on disk
    // uses \r\n.
    memo().insertPlainText("edited\n");
    ASSERT_TRUE(form->StoryModified());

    // The answer is queued before the command runs, so the question the command asks is answered
    // at once.
    sim.prompts.queueAnswer(row.answer);
    bool closed = false;
    switch (row.how) {
    case Replace::LoadFile:
        // A file dialog answer is queued as well; with Cancel the dialog should not be reached, so
        // the answer stays in the queue.
        dialogs.answer(q(m_dir.file("b.vpz")));
        form->LoadFile1Click();
        break;
    case Replace::Recent:
        ASSERT_EQ(form->recentPath(1), q(m_dir.file("b.vpz")));
        form->recent[1]->trigger();
        break;
    case Replace::New:
        form->New1->trigger();
        break;
    case Replace::Close:
        // close() returns whether the window really closed, which a Cancel answer must keep false.
        closed = form->close();
        break;
    }
    // Every way of replacing the story asks first, and the first message names the story and says
    // that it is unsaved.
    ASSERT_FALSE(sim.prompts.messages().empty());
    EXPECT_THAT(sim.prompts.messages().front(), ::testing::HasSubstr("a.vpz"));
    EXPECT_THAT(sim.prompts.messages().front(), ::testing::HasSubstr("not been saved"));

    // The file is read before the branches, so every answer is checked against the bytes on disk.
    const std::string savedA = readFile(m_dir.file("a.vpz"));
    if (row.answer == PromptAnswer::Cancel) {
        EXPECT_EQ(text(), "first story\nedited\n");
        EXPECT_TRUE(form->StoryModified());
        EXPECT_EQ(savedA, "first story\r\n");
        EXPECT_FALSE(closed);
        EXPECT_TRUE(dialogs.answers.size() <= 1) << "no file dialog after Cancel";
        return;
    }
    // Save writes the edits over the story itself, without a dialog; Discard leaves it.
    EXPECT_EQ(
        savedA, row.answer == PromptAnswer::Yes ? "first story\r\nedited\r\n" : "first story\r\n");
    switch (row.how) {
    case Replace::LoadFile:
    case Replace::Recent:
        EXPECT_EQ(text(), "second story\n");
        EXPECT_EQ(form->currentFile(), q(m_dir.file("b.vpz")));
        break;
    case Replace::New:
        EXPECT_EQ(text(), "");
        EXPECT_TRUE(form->currentFile().isEmpty());
        break;
    case Replace::Close:
        EXPECT_TRUE(closed);
        break;
    }
    // The Close case is not checked here, because its window is already closed.
    if (row.how != Replace::Close) {
        EXPECT_FALSE(form->StoryModified());
    }
}

// New has no Save case; the other three ways each get Save, Discard and Cancel, which makes eleven
// rows in all.
INSTANTIATE_TEST_SUITE_P(EditorCommands, UnsavedQuestion,
    ::testing::Values(UnsavedCase { "LoadFile_Save", Replace::LoadFile, PromptAnswer::Yes },
        UnsavedCase { "LoadFile_Discard", Replace::LoadFile, PromptAnswer::No },
        UnsavedCase { "LoadFile_Cancel", Replace::LoadFile, PromptAnswer::Cancel },
        UnsavedCase { "Recent_Save", Replace::Recent, PromptAnswer::Yes },
        UnsavedCase { "Recent_Discard", Replace::Recent, PromptAnswer::No },
        UnsavedCase { "Recent_Cancel", Replace::Recent, PromptAnswer::Cancel },
        UnsavedCase { "New_Discard", Replace::New, PromptAnswer::No },
        UnsavedCase { "New_Cancel", Replace::New, PromptAnswer::Cancel },
        UnsavedCase { "Close_Save", Replace::Close, PromptAnswer::Yes },
        UnsavedCase { "Close_Discard", Replace::Close, PromptAnswer::No },
        UnsavedCase { "Close_Cancel", Replace::Close, PromptAnswer::Cancel }),
    unsavedCaseName);

TEST_F(StoryFormTest, Save_WritesInPlaceWhenNamed_SaveAsAndANewStoryAskForAName)
{
    m_dir.write("story.txt", "one\r\n");
    ASSERT_TRUE(form->OpenStory(q(m_dir.file("story.txt"))));
    memo().moveCursor(QTextCursor::End);
    memo().insertPlainText("two");
    form->Save1->trigger();
    EXPECT_EQ(readFile(m_dir.file("story.txt")), "one\r\ntwo") << "the .txt story is kept as it is";
    EXPECT_TRUE(dialogs.lastProposed.isEmpty()) << "no dialog for a named story";
    EXPECT_FALSE(form->StoryModified());

    dialogs.answer(q(m_dir.file("copy.vpz")));
    form->SaveFile1->trigger();
    // Save As proposes the story's name with the .vpz suffix in its own folder, even though the
    // story was opened as a .txt file.
    EXPECT_EQ(dialogs.lastProposed, q(m_dir.file("story.vpz")));
    EXPECT_EQ(readFile(m_dir.file("copy.vpz")), "one\r\ntwo");
    EXPECT_EQ(form->currentFile(), q(m_dir.file("copy.vpz")));

    form->New1->trigger();
    memo().insertPlainText("fresh");
    form->Save1->trigger(); // no name yet: the dialog asks, and is cancelled
    // The story is still modified after the dialog is cancelled; the next queued answer then
    // completes the save.
    EXPECT_TRUE(form->StoryModified());
    dialogs.answer(q(m_dir.file("fresh.vpz")));
    form->Save1->trigger();
    EXPECT_EQ(readFile(m_dir.file("fresh.vpz")), "fresh");
    // The shortcuts are checked too: Ctrl+Shift+S for Save As and Ctrl+S for Save.
    EXPECT_EQ(form->SaveFile1->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(form->Save1->shortcut(), QKeySequence("Ctrl+S"));
}

TEST_F(StoryFormTest, Title_NamesTheStory_AndMarksUnsavedChanges)
{
    // Every title ends with this program part; before it comes Untitled or the file's name, with
    // "*" added while edits are unsaved.
    const QString program = " — Vellopal Storvane Rev. 1.09";
    EXPECT_EQ(form->windowTitle(), "Untitled" + program);
    m_dir.write("welcome.vpz", "Hello.\r\n");
    // A shown sample takes the sample's file name in the title, and Save As then moves the title
    // to the new name.
    ASSERT_TRUE(form->ShowSample(q(m_dir.file("welcome.vpz"))));
    EXPECT_EQ(form->windowTitle(), "welcome.vpz" + program);
    memo().insertPlainText("x");
    EXPECT_EQ(form->windowTitle(), "welcome.vpz*" + program);

    dialogs.answer(q(m_dir.file("mine.vpz")));
    form->SaveFile1Click();
    EXPECT_EQ(form->windowTitle(), "mine.vpz" + program);
    memo().insertPlainText("y");
    EXPECT_EQ(form->windowTitle(), "mine.vpz*" + program);
    form->Save1->trigger();
    EXPECT_EQ(form->windowTitle(), "mine.vpz" + program);
}

TEST_F(StoryFormTest, RecentFile_ThatIsGone_IsToldOnceAndLeavesTheList)
{
    m_dir.write("kept.vpz", "kept\r\n");
    m_dir.write("gone.vpz", "gone\r\n");
    form->AddRecentFile(q(m_dir.file("kept.vpz")));
    // gone.vpz is added last, so it sits at index 0 and kept.vpz sits at index 1.
    form->AddRecentFile(q(m_dir.file("gone.vpz")));
    std::filesystem::remove(m_dir.file("gone.vpz"));
    // This unsaved text must survive: a missing file asks no unsaved-changes question and replaces
    // nothing.
    memo().setPlainText("unsaved work");

    form->recent[0]->trigger();
    ASSERT_EQ(sim.prompts.messages().size(), 1u) << "no unsaved-changes question for a gone file";
    EXPECT_THAT(sim.prompts.messages()[0], ::testing::HasSubstr("gone.vpz"));
    EXPECT_EQ(form->recentPath(0), q(m_dir.file("kept.vpz")));
    // The list closes up: slot 1 becomes empty and its action is hidden.
    EXPECT_TRUE(form->recentPath(1).isEmpty());
    EXPECT_FALSE(form->recent[1]->isVisible());
    EXPECT_EQ(text(), "unsaved work");
    // The removal also reaches the settings file.
    EXPECT_TRUE(readFile(appFile("Storvane.ini")).find("gone.vpz") == std::string::npos);
}

TEST_F(StoryFormTest, FindBar_FindsOnFromTheCaret_WrapsAround_AndReplaces)
{
    setText("Tom met tom. TOM left.", 0, 0);
    FindBar &bar = form->findBar();
    form->Find1->trigger();
    EXPECT_TRUE(bar.isVisibleTo(form.get()));
    bar.findEdit->setText("tom");

    const QStringList expected = { "Tom", "tom", "TOM", "Tom" }; // the last one after wrapping
    for (const QString &match : expected) {
        ASSERT_TRUE(bar.findNext());
        EXPECT_EQ(memo().textCursor().selectedText(), match);
    }
    // After wrapping, the selection is back on the first match at offset 0.
    EXPECT_EQ(memo().textCursor().selectionStart(), 0);
    bar.matchCase->setChecked(true);
    ASSERT_TRUE(bar.findNext());
    // With Match Case on, the lowercase "tom" matches only at offset 8, in "met tom".
    EXPECT_EQ(memo().textCursor().selectionStart(), 8);
    bar.findEdit->setText("Bob");
    EXPECT_FALSE(bar.findNext());
    // A failed search names the text searched for in the bar's status line.
    EXPECT_THAT(bar.status->text().toStdString(), ::testing::HasSubstr("Bob"));

    // Replace: the selected match is replaced and the next one selected.
    bar.matchCase->setChecked(false);
    bar.findEdit->setText("tom");
    bar.replaceEdit->setText("Ann");
    // The text is set again so that the replacements start from the original sentence.
    setText("Tom met tom. TOM left.", 0, 0);
    ASSERT_TRUE(bar.findNext());
    // replaceOne replaces the current selection and then selects the next match.
    bar.replaceOne();
    EXPECT_EQ(text(), "Ann met tom. TOM left.");
    EXPECT_EQ(memo().textCursor().selectedText(), "tom");
    // Replace All: every place, and one Undo brings them all back.
    EXPECT_EQ(bar.replaceAll(), 2);
    EXPECT_EQ(text(), "Ann met Ann. Ann left.");
    // All the replacements are undone together in a single step.
    form->Undo1->trigger();
    EXPECT_EQ(text(), "Ann met tom. TOM left.");
    form->Redo1->trigger();
    EXPECT_EQ(text(), "Ann met Ann. Ann left.");

    form->FindNext1->trigger(); // F3 finds on with the bar's text
    form->Replace1->trigger();
    EXPECT_TRUE(bar.replaceEdit->isVisibleTo(form.get()));
    form->StopClick(); // Escape with no reading closes the bar
    EXPECT_FALSE(bar.isVisibleTo(form.get()));
}

TEST_F(StoryFormTest, WordWrap_IsRememberedInTheSettings)
{
    EXPECT_TRUE(form->WordWrap1->isChecked()) << "on at first";
    EXPECT_EQ(memo().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    form->WordWrap1->trigger();
    EXPECT_EQ(memo().lineWrapMode(), QPlainTextEdit::NoWrap);
    // The form is destroyed and built anew, so the setting is read back as it would be after a
    // restart.
    form.reset();
    form = std::make_unique<TStoryForm>(engine(), dialogs);
    EXPECT_FALSE(form->WordWrap1->isChecked());
    EXPECT_EQ(memo().lineWrapMode(), QPlainTextEdit::NoWrap);
    // Turning wrap back on is remembered in the same way.
    form->WordWrap1->trigger();
    form.reset();
    form = std::make_unique<TStoryForm>(engine(), dialogs);
    EXPECT_TRUE(form->WordWrap1->isChecked());
}

TEST_F(StoryFormTest, AltChord_NeverTypesIntoTheStory)
{
    setText("", 0, 0);
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        const char *typed;
    } rows[] = { { Qt::AltModifier, "" }, { Qt::AltModifier | Qt::ShiftModifier, "" },
        { Qt::NoModifier, "q" }, { Qt::ShiftModifier, "qQ" } };
    for (const auto &row : rows) {
        // The event carries the letter as text even with Alt held, so only the memo's handling
        // keeps it out of the story.
        const QString letter = row.modifiers & Qt::ShiftModifier ? "Q" : "q";
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, row.modifiers, letter);
        QApplication::sendEvent(&memo(), &press);
        EXPECT_EQ(text(), row.typed) << int(row.modifiers);
    }
}

TEST_F(StoryFormTest, Reading_ButtonsStayOffUntilTheLastSpeechEnds_AndARepeatIsAnswered)
{
    setText("One sentence here.\nAnother sentence there.", 0, 0);
    form->ReadAllBtn->click();
    // The reader has handed everything over; the character still speaks.
    EXPECT_TRUE(form->ReadingRunning());
    for (QPushButton *button : { form->ReadAllBtn, form->ReadCursor, form->ReadSelBtn })
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(form->StopBtn->isEnabled());
    EXPECT_THAT(form->statusBar()->currentMessage().toStdString(), ::testing::HasSubstr("Reading"));

    // Counts the speeches so far, so the check below shows that a repeated F5 starts no new
    // speech.
    const size_t speeches = sim.agent.speeches().size();
    form->ReadAll1->trigger(); // F5 during the reading
    EXPECT_EQ(sim.agent.speeches().size(), speeches) << "no second reading";
    EXPECT_THAT(form->statusBar()->currentMessage().toStdString(),
        ::testing::HasSubstr("A reading is running"));

    // The simulated clock runs the character's speech to its end; ReadingTick then sees this and
    // ends the reading.
    sim.clock.runUntilIdle();
    form->ReadingTick();
    EXPECT_FALSE(form->ReadingRunning());
    EXPECT_TRUE(form->ReadAllBtn->isEnabled());
    EXPECT_FALSE(form->StopBtn->isEnabled());
    EXPECT_EQ(form->statusBar()->currentMessage(), "Reading ended.");
}

TEST_F(StoryFormTest, Stop_EndsTheReadingAtOnce)
{
    // Each "%%" line waits for the speech before it, so the reading takes many seconds.
    setText("First sentence is spoken.\n%%\nSecond sentence.\n%%\nThird sentence.\n%%\n", 0, 0);
    // All times come from the simulated clock, so the stop lands exactly 300 ms after the start.
    const int64_t start = sim.clock.tickMs();
    int64_t stoppedAt = -1;
    // The click on ReadAllBtn advances the simulated clock itself, so the stop is scheduled first
    // and fires while the click is still running.
    sim.clock.schedule(start + 300, [this, &stoppedAt] {
        stoppedAt = sim.clock.tickMs();
        form->StopBtn->click();
    });
    form->ReadAllBtn->click();
    // The reader gives up its text at the stop, not after the first sentence (1.5 s long).
    EXPECT_EQ(stoppedAt - start, 300);
    // The click returns within 400 ms of the start, soon after the stop, instead of running
    // through the wait lines.
    EXPECT_LT(sim.clock.tickMs() - start, 400);
    sim.clock.runUntilIdle();
    form->ReadingTick();
    EXPECT_FALSE(form->ReadingRunning());
    EXPECT_EQ(spoken().size(), 1u) << "nothing after the stop is spoken";
    // Exactly one stopall call reached the character.
    EXPECT_THAT(calls({ "stopall" }), ::testing::SizeIs(1));
    EXPECT_EQ(form->statusBar()->currentMessage(), "Reading stopped.");
    EXPECT_TRUE(form->ReadAllBtn->isEnabled());
}

TEST_F(StoryFormTest, Stop_LeavesTheCharacterWhereItStands_SilencesTheMusic_AndClearsTheBand)
{
    // A tiny MIDI song in app/ gives the &&sfx line music that the stop must silence.
    m_dir.write("app/tune.mid", kTinySong);
    auto *follower = form->findChild<ReadingFollower *>();
    ASSERT_NE(follower, nullptr);
    struct Row
    {
        const char *name;
        const char *story;
    };
    // The character takes 60 ms a character: the sentence lasts about four seconds. With the
    // wait line the reader is still reading at the stop; without it the reader has handed
    // everything over and only the character is busy.
    const QString sentence = "A long sentence that the character needs several seconds to say.";
    for (const Row &row : { Row { "reader waiting", "&&sfxtune.mid %1\n%%\nNever spoken.\n" },
             Row { "character speaking", "&&sfxtune.mid %1 Never spoken either.\n" } }) {
        SCOPED_TRACE(row.name);
        setText(QString(row.story).arg(sentence), 0, 0);
        // The log and the speeches are cleared for each row, so each row's counts start from zero.
        sim.log.clear();
        sim.agent.clearSpeeches();
        const int64_t start = sim.clock.tickMs();
        int left = -1, top = -1;
        bool stopped = false;
        size_t callsAtStop = 0;
        QStringList wordsAfterStop;
        // Any word reported after the stop counts as speech that went on.
        const auto connection
            = QObject::connect(follower, &ReadingFollower::spokenWordChanged, [&] {
                  if (stopped && follower->spokenWord())
                      wordsAfterStop << "word";
              });
        // At 1 s the sentence is being spoken; the character's position is taken before the stop
        // so it can be compared afterwards.
        sim.clock.schedule(start + 1000, [&] {
            auto character = sim.agent.loaded(CharacterHub::kCharacterId);
            ASSERT_TRUE(character && character->visibleNow());
            ASSERT_TRUE(follower->highlighted()) << "the sentence is being spoken";
            left = character->leftNow();
            top = character->topNow();
            form->StopBtn->click();
            stopped = true;
            callsAtStop = sim.log.calls().size();
        });
        form->ReadAllBtn->click();
        // The clock is driven in 10 ms steps up to 2 s, so the stop is seen within one step of
        // firing.
        while (!stopped && sim.clock.tickMs() < start + 2000)
            sim.clock.advanceTo(sim.clock.tickMs() + 10);
        ASSERT_TRUE(stopped);
        // Ended there and then: no wait for the speech or the wait line's budget.
        EXPECT_LE(sim.clock.tickMs(), start + 1010);
        EXPECT_FALSE(form->ReadingRunning());
        EXPECT_TRUE(form->ReadAllBtn->isEnabled());
        EXPECT_FALSE(form->StopBtn->isEnabled());
        EXPECT_EQ(form->statusBar()->currentMessage(), "Reading stopped.");
        EXPECT_FALSE(follower->highlighted());
        // The caret goes back to the start of the sentence that was being spoken.
        EXPECT_EQ(memo().textCursor().position(), text().indexOf("A long"));
        // The music did start, so the check that it is no longer playing means something.
        EXPECT_THAT(sim.log.argsOf("media"), ::testing::Contains("\"action\":\"play\""));
        EXPECT_NE(sim.media.mode(), MediaMode::Playing) << "the music ends with the reading";

        sim.clock.runUntilIdle();
        auto character = sim.agent.loaded(CharacterHub::kCharacterId);
        ASSERT_TRUE(character);
        EXPECT_TRUE(character->visibleNow()) << "the character stays on the desktop";
        EXPECT_EQ(character->leftNow(), left);
        EXPECT_EQ(character->topNow(), top);
        EXPECT_FALSE(character->activity().active);
        // Nothing was asked of the character after the stop, and its voice said no more.
        for (size_t i = callsAtStop; i < sim.log.calls().size(); ++i)
            EXPECT_NE(sim.log.calls()[i].op, "hide");
        EXPECT_TRUE(wordsAfterStop.isEmpty());
        // In the other row "Never spoken either." shares the sentence's line and is handed over
        // with it; only the waiting row's later line must be absent from every speech.
        if (std::string(row.name) == "reader waiting") {
            for (const std::string &text : spoken())
                EXPECT_EQ(text.find("Never"), std::string::npos) << text;
        }
        // The connection is dropped at the end of each row, because its lambda holds this row's
        // locals by reference.
        QObject::disconnect(connection);
    }
}

namespace {

/** Lets the export run (events and all) until it has ended, at most a minute. */
void waitForExport(TStoryForm &form)
{
    QElapsedTimer clock;
    clock.start();
    // Runs events in 50 ms slices until the export ends or a minute has passed; a last
    // processEvents then delivers what the ending posted.
    while (form.audioExport().running() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

/** Files of a folder whose names start with prefix. */
std::vector<std::string> filesStartingWith(const std::string &folder, const std::string &prefix)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

// The file proposed is named after the story shown, in its folder, whichever story was
// exported before; the file dialog itself asks before an existing file is replaced.
TEST_F(StoryFormTest, ExportAudio_ProposesTheStorysFolderAndName)
{
    m_dir.write("tales/one.vpz", "One.");
    m_dir.write("other/two.txt", "Two.");
    for (const char *story : { "tales/one.vpz", "other/two.txt" }) {
        ASSERT_TRUE(form->OpenStory(q(m_dir.file(story))));
        form->ExportAudio1->trigger(); // the dialog is cancelled
        // The expected path swaps everything from the first dot for .wav, so tales/one.vpz becomes
        // tales/one.wav.
        const std::string wav
            = m_dir.file(std::string(story).substr(0, std::string(story).find('.')) + ".wav");
        EXPECT_EQ(dialogs.lastProposed, q(wav));
        EXPECT_EQ(
            dialogs.lastFolder.toStdString() + "/", std::string(wav).substr(0, wav.rfind('/') + 1));
        EXPECT_EQ(dialogs.lastSuffix, "wav");
    }
}

TEST_F(StoryFormTest, ExportAudio_WritesTheStoryAsWav_CancelLeavesNoFile)
{
    form->setRenderProgram(STORVANE_PROGRAM);
    setText("Hello there. This story is exported to a sound file.", 0, 0);
    dialogs.answer(q(m_dir.file("out.wav")));
    form->ExportAudio1->trigger();
    EXPECT_FALSE(form->ExportAudio1->isEnabled()) << "one export at a time";
    waitForExport(*form);
    const std::string wav = readFile(m_dir.file("out.wav"));
    // 44 bytes is the size of a plain WAV header; the status message is printed to explain a file
    // that is empty or too short.
    ASSERT_GT(wav.size(), 44u) << form->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    // 16-bit stereo at 44100 Hz: the speech lasts well over a second.
    EXPECT_GT(wav.size(), 44u + 44100u * 4u);
    size_t loud = 0;
    // Samples are read as little-endian 16-bit values from offset 44; counting the loud ones tells
    // speech from silence.
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        if (std::abs(int16_t(uint8_t(wav[i]) | (uint8_t(wav[i + 1]) << 8))) > 1000)
            ++loud;
    EXPECT_GT(loud, 1000u) << "the file holds speech, not silence";
    EXPECT_THAT(
        form->statusBar()->currentMessage().toStdString(), ::testing::HasSubstr("Audio exported"));
    EXPECT_TRUE(form->ExportAudio1->isEnabled());

    QString longStory;
    // 300 lines make the export long enough that it is still running after 1.5 s.
    for (int i = 0; i < 300; ++i)
        longStory += "This is a long story that takes many minutes to read aloud.\n";
    setText(longStory, 0, 0);
    dialogs.answer(q(m_dir.file("cancelled.wav")));
    form->ExportAudio1->trigger();
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(form->audioExport().running());
    form->audioExport().cancel();
    waitForExport(*form);
    // Cancelling leaves neither the target file nor a hidden ".cancelled.wav" file beside it.
    EXPECT_FALSE(FileExists(m_dir.file("cancelled.wav")));
    EXPECT_THAT(filesStartingWith(m_dir.path(), ".cancelled.wav"), ::testing::IsEmpty());
    EXPECT_THAT(
        form->statusBar()->currentMessage().toStdString(), ::testing::HasSubstr("cancelled"));
}

namespace {

/** Writes a mono 16-bit WAV file of a sine tone. */
void writeTone(const std::string &path, int hz, int ms)
{
    const int rate = 22050;
    // For example, 1000 ms at 22050 Hz gives 22050 frames.
    const uint32_t frames = uint32_t(rate) * uint32_t(ms) / 1000;
    // The four dots reserve room for the RIFF size, which is filled in once the length is known.
    std::string wav = "RIFF....WAVEfmt ";
    // put appends the value's low bytes with the least significant byte first, the byte order WAV
    // uses.
    auto put = [&wav](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += char((value >> (8 * i)) & 0xFF);
    };
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(uint32_t(rate), 4);
    // Byte rate: the sample rate times 2 bytes for each mono 16-bit frame.
    put(uint32_t(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(uint16_t(int16_t(20000 * std::sin(2 * M_PI * hz * double(i) / rate))), 2);
    // The RIFF size counts every byte after the 8-byte RIFF header itself.
    const uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i)
        wav[size_t(4 + i)] = char((riff >> (8 * i)) & 0xFF);
    // Parent folders are created so that the tone can go into sfx/.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << wav;
}

/** The left channel of a 16-bit stereo WAV file. */
std::vector<int16_t> leftChannel(const std::string &wav)
{
    std::vector<int16_t> samples;
    // The search starts at 12, past the RIFF and WAVE ids; the data chunk's 8-byte header of id
    // and size comes before the samples.
    const size_t data = wav.find("data", 12);
    if (data == std::string::npos)
        return samples;
    // Each 4-byte step is one stereo frame, and its first 16-bit sample is the left one.
    for (size_t i = data + 8; i + 3 < wav.size(); i += 4)
        samples.push_back(int16_t(uint8_t(wav[i]) | (uint8_t(wav[i + 1]) << 8)));
    return samples;
}

} // namespace

TEST_F(StoryFormTest, ExportAudio_OfAnUnsavedStory_FindsItsSoundsAsAReadingDoes)
{
    form->setRenderProgram(STORVANE_PROGRAM);
    // The story opened last was in stories/, so a new one names its sounds from there, as a
    // reading finds them. Only the sound is heard: a second of a 1 kHz tone.
    const std::string folder = m_dir.path() + "stories/";
    writeTone(folder + "sfx/beep.wav", 1000, 1000);
    // The story folder is set directly instead of opening a story, so the unsaved story finds
    // sfx/beep.wav in it.
    hub().StoryFolder = folder;
    setText("&&sfxsfx/beep.wav\n", 0, 0);
    dialogs.answer(q(m_dir.file("beep-out.wav")));
    form->ExportAudio1->trigger();
    waitForExport(*form);
    EXPECT_THAT(
        form->statusBar()->currentMessage().toStdString(), ::testing::HasSubstr("Audio exported"));

    const std::vector<int16_t> left = leftChannel(readFile(m_dir.file("beep-out.wav")));
    // Where the tone is: loud samples, and their zero crossings give its pitch.
    size_t first = left.size(), last = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs(left[i]) > 2000) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, last) << "the exported file holds the sound";
    // The loud span is divided by the export's rate of 44100 Hz, not the tone's 22050, because the
    // file was rendered at 44100.
    const double seconds = double(last - first) / 44100;
    EXPECT_NEAR(seconds, 1.0, 0.05);
    size_t crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if ((left[i - 1] < 0) != (left[i] < 0))
            ++crossings;
    // There are two zero crossings per cycle: 2000 crossings over 1 s give 1000 Hz.
    EXPECT_NEAR(double(crossings) / 2 / seconds, 1000.0, 50.0);
    EXPECT_TRUE(filesStartingWith(folder, ".storvane-export").empty())
        << "the hidden copy goes with the export";
    EXPECT_TRUE(filesStartingWith(m_dir.path() + "app/", ".storvane-export").empty());
}

TEST(InsertSound, NamesTheFileSoThatTheReaderFindsIt)
{
    const std::string story = "/home/ann/stories/";
    const struct
    {
        const char *chosen;
        std::string folder;
        const char *written;
    } rows[] = {
        { "/home/ann/stories/boom.wav", story, "boom.wav" },
        { "/home/ann/stories/sfx/boom.wav", story, "sfx/boom.wav" },
        // Outside the story's folder: the reader refuses a name leading out of it.
        { "/home/ann/sounds/boom.wav", story, "boom.wav" },
        { "/home/ann/sounds/song.mid=volume=40", story, "song.mid=volume=40" },
        // No story folder yet: the reader looks in the settings folder, by bare name.
        { "/home/ann/sounds/boom.wav", "", "boom.wav" },
        // A blank would end the command, a long path would be cut.
        { "/home/ann/my sounds/boom.wav", story, "boom.wav" },
        { "/home/ann/stories/a/very/deep/folder/of/sounds/boom.wav", story, "boom.wav" },
    };
    // The chosen path is printed on failure, so the failing row is named.
    for (const auto &row : rows)
        EXPECT_EQ(SoundReference(row.chosen, row.folder), row.written) << row.chosen;
}

TEST(Platform, XWaylandIsChosenOnlyWhenThereAndTheUserChoseNothing)
{
    // The three variables are saved first and restored at the end, so the test leaves the
    // environment as it found it.
    const char *names[] = { "WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM" };
    std::vector<std::optional<std::string>> saved;
    for (const char *name : names) {
        const char *value = std::getenv(name);
        // nullopt records an unset variable, which is not the same as one set to an empty value.
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    const struct
    {
        const char *wayland, *display, *platform; // nullptr: not set
        bool chosen;
        const char *platformAfter;
    } rows[] = {
        { "wayland-0", ":0", nullptr, true, "xcb" },
        { "wayland-0", ":0", "wayland", false, "wayland" },
        { "wayland-0", nullptr, nullptr, false, nullptr },
        { nullptr, ":0", nullptr, false, nullptr },
    };
    for (const auto &row : rows) {
        const char *values[] = { row.wayland, row.display, row.platform };
        for (size_t i = 0; i < 3; ++i)
            values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
        // Only when both displays are present and no platform was chosen is xcb set; a chosen
        // platform is left as it stands.
        EXPECT_EQ(PreferXWayland(), row.chosen);
        const char *after = std::getenv("QT_QPA_PLATFORM");
        // "-" stands for unset on both sides, so the comparison also works for null values.
        EXPECT_EQ(after ? std::string(after) : "-", row.platformAfter ? row.platformAfter : "-");
    }
    for (size_t i = 0; i < 3; ++i)
        saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
}

TEST_F(StoryFormTest, HideWhenIdle_HidesTheCharacterOnceItsTimeHasPassedIdle)
{
    loadCharacter();
    hub().LiveCharacter->show(true);
    sim.clock.runUntilIdle();
    ASSERT_TRUE(hub().LiveCharacter->visible());
    // The character is to hide after two idle seconds.
    hub().Options.HideSecs = 2;

    hub().Options.AgentHideCk = false;
    // With the option off, ten idle seconds hide nothing.
    for (int i = 0; i < 10; ++i)
        form->IdleTick(1000);
    sim.clock.runUntilIdle();
    EXPECT_TRUE(hub().LiveCharacter->visible()) << "the option is off";

    hub().Options.AgentHideCk = true;
    form->IdleTick(1000);
    sim.clock.runUntilIdle();
    EXPECT_TRUE(hub().LiveCharacter->visible()) << "one second of two";
    // A request running is no idleness: the count starts again after it.
    hub().storeRequest(hub().LiveCharacter->speak("Busy.", ""));
    form->IdleTick(1000);
    sim.clock.runUntilIdle();
    form->IdleTick(1000);
    sim.clock.runUntilIdle();
    EXPECT_TRUE(hub().LiveCharacter->visible());
    form->IdleTick(1000);
    sim.clock.runUntilIdle();
    EXPECT_FALSE(hub().LiveCharacter->visible());
}

TEST(HelpSearch, FindsOnThePageShown_ThenOnTheNextPageThatHasIt)
{
    EnsureApplication();
    HelpWindow help(STORVANE_DATA "/help");
    // hpad130 is shown first, so the search starts on that page.
    help.showTopic("hpad130");
    ASSERT_TRUE(help.search("RECOVERY.vpr"));
    EXPECT_EQ(help.currentTopic(), "hpad130");
    // The search ignores case: RECOVERY.vpr selects "recovery.vpr" as the page writes it.
    EXPECT_EQ(help.browser()->textCursor().selectedText(), "recovery.vpr");

    ASSERT_TRUE(help.search("octave")); // only the song builder's page has it
    EXPECT_EQ(help.currentTopic(), "hpad140");
    EXPECT_EQ(help.browser()->textCursor().selectedText().toLower(), "octave");

    // A text that no page holds returns false and leaves the shown page unchanged.
    EXPECT_FALSE(help.search("no page holds this"));
    EXPECT_EQ(help.currentTopic(), "hpad140");
}
