/*
 * Tests the tool windows' dialogs: the answer prompt, the sound chooser, the volume, sound and
 * preload insertions, the web-page line, the about box, and waits ending when the program quits.
 * Blocking calls such as AskAnswer, SfxAddBtnClick and ChooseSound only return once their dialog
 * ends. So each test first queues ScriptedUser steps, and each step acts only after its dialog
 * reports that it is waiting. After the call, remaining() of zero shows that every queued step
 * ran. Table-driven tests make a fresh ScriptedUser per row, so no step can carry over into the
 * next row.
 */
#include "dialogs/aboutform.h"
#include "dialogs/webform.h"
#include "dialogsfixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QTest>

#include <cstring>

namespace storvane::testing {
namespace {

using Dialogs = ToolWindowsTest;

// Each way of ending the prompt is tried against what AskAnswer returns. Only Enter, by button or
// key, keeps the text; any other ending gives an empty result.
TEST_F(Dialogs, PromptReturnsWhatWasEnteredOrNothingWhenClosed)
{
    enum How { EnterButton, EnterKey, CloseWindow, CancelButton, EscapeKey };
    struct Row
    {
        How how;
        const char *typed; // nullptr: leave the default
        const char *result;
    };
    // Worked rows: EnterKey with nothing typed keeps the default "50" and returns "50". Typing ""
    // then Enter returns "". Typing "42" and then closing, cancelling or pressing Escape all
    // return "".
    const Row rows[] = {
        { EnterButton, "42", "42" },
        { EnterKey, nullptr, "50" },
        { EnterKey, "", "" },
        { CloseWindow, "42", "" },
        { CancelButton, "42", "" },
        { EscapeKey, "42", "" },
    };
    for (const Row &row : rows) {
        // A new user per row, so a step left over from a failed row cannot answer the next row's
        // prompt.
        ScriptedUser user(*tools);
        TAnswerForm &prompt = tools->answerForm();
        // The act runs only once answerForm().Waiting() is true, that is, from inside the wait of
        // the AskAnswer call below.
        user.prompt([&] {
            EXPECT_EQ(prompt.windowTitle(), "Select Volume Level");
            EXPECT_EQ(prompt.Question->text(), "How loud?");
            // The default "50" is two characters long, so the caret starts at its end, with
            // nothing selected.
            EXPECT_EQ(prompt.Answer->cursorPosition(), 2);
            EXPECT_FALSE(prompt.Answer->hasSelectedText());
            if (row.typed)
                prompt.Answer->setText(row.typed);
            if (row.how == EnterButton)
                prompt.EnterBtn->click();
            else if (row.how == EnterKey)
                QTest::keyClick(prompt.Answer, Qt::Key_Return);
            else if (row.how == CancelButton)
                prompt.CancelBtn->click();
            else if (row.how == EscapeKey)
                QTest::keyClick(prompt.Answer, Qt::Key_Escape);
            else
                prompt.close();
        });
        // AskAnswer blocks here until the scripted act ends the prompt; "50" is the default the
        // prompt shows.
        EXPECT_EQ(
            tools->AskAnswer("Select Volume Level", "How loud?", "50").toStdString(), row.result);
        EXPECT_EQ(user.remaining(), 0u);
        EXPECT_FALSE(prompt.isVisible());
    }
}

// A second AskAnswer made while the first is still waiting is answered once, and that one answer
// ends both calls.
TEST_F(Dialogs, PromptAskedAgainWhileWaitingEndsBothWaitsWithOneAnswer)
{
    ScriptedUser user(*tools);
    QString inner;
    // The act queues the answer and then asks again. The inner AskAnswer's wait lets the queued
    // answer run, and the same "7" then comes back from the inner and the outer call.
    user.prompt([&] {
        user.answer("7");
        inner = tools->AskAnswer("Second", "Again?", "x");
    });
    EXPECT_EQ(tools->AskAnswer("First", "Once?", "y"), "7");
    EXPECT_EQ(inner, "7");
}

// Rows: a .wav path inserts only its file name with no prompt. A .mid path asks for a volume: "50"
// adds a wait line and "=volume=50", a non-number or an empty answer drops the volume, and closing
// the prompt inserts nothing. The upper-case Windows path asks nothing, and "No Sound" inserts
// nothing.
TEST_F(Dialogs, InsertSoundWritesTheSoundLineWithTheMusicVolume)
{
    enum Volume { NoPrompt, Answer, ClosePrompt };
    struct Row
    {
        const char *file; // nullptr: "No Sound"
        Volume volume;
        const char *answer;
        const char *expected; // after "Story.\n"
    };
    const Row rows[] = {
        { "/home/me/snd/boom.wav", NoPrompt, "", "&&SFXboom.wav\n" },
        { "/home/me/snd/tune.mid", Answer, "50", "&&wait\n&&SFXtune.mid=volume=50\n" },
        { "/home/me/snd/tune.mid", Answer, "loud", "&&wait\n&&SFXtune.mid\n" },
        { "/home/me/snd/tune.mid", Answer, "", "&&wait\n&&SFXtune.mid\n" },
        { "/home/me/snd/tune.mid", ClosePrompt, "", "" },
        { "C:\\snd\\TUNE.MID", NoPrompt, "", "&&SFXTUNE.MID\n" },
        { nullptr, NoPrompt, "", "" },
    };
    for (const Row &row : rows) {
        // Caret 7 is the end of "Story.\n", right after a line break, so the fake editor adds the
        // sound line without another leading break.
        editor.setText("Story.\n", 7);
        ScriptedUser user(*tools);
        user.chooser([&] {
            EXPECT_EQ(tools->sounds().snd_label->text(), "Select Sound Effect");
            EXPECT_TRUE(tools->sounds().sndfile_edit->text().isEmpty());
            if (row.file) {
                tools->sounds().sndfile_edit->setText(row.file);
            } else {
                // A path is typed first so that "No Sound" is seen to win over a filled-in box.
                tools->sounds().sndfile_edit->setText("/home/me/snd/boom.wav");
                tools->sounds().nosnd_btn->click();
            }
            tools->sounds().done_btn->click();
        });
        // The prompt step is queued after the chooser step, and steps act strictly in order, so it
        // waits for the volume prompt that follows the chooser.
        if (row.volume == Answer)
            user.prompt([&] {
                EXPECT_EQ(tools->answerForm().Question->text(),
                    "Enter the Volume Desired (percentage 0-100)");
                EXPECT_EQ(tools->answerForm().Answer->text(), "50");
                user.answer(row.answer);
            });
        if (row.volume == ClosePrompt)
            user.prompt([&] { tools->answerForm().close(); });
        // Blocks through the chooser and, for .mid rows, the volume prompt.
        tools->SfxAddBtnClick();
        EXPECT_EQ(user.remaining(), 0u) << (row.file ? row.file : "No Sound");
        EXPECT_EQ(editor.text().toStdString(), std::string("Story.\n") + row.expected)
            << (row.file ? row.file : "No Sound");
        EXPECT_FALSE(tools->sounds().isVisible());
    }
}

// Closing the chooser window, rather than pressing Done, discards the typed path.
TEST_F(Dialogs, InsertSoundInsertsNothingWhenTheChooserIsClosed)
{
    editor.setText("Story.\n", 7);
    ScriptedUser user(*tools);
    user.chooser([&] {
        tools->sounds().sndfile_edit->setText("/home/me/tune.mid");
        tools->sounds().close();
    });
    tools->SfxAddBtnClick();
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(editor.text(), "Story.\n");
}

// Only a whole number gives the wait line and the volume line. An empty answer, "loud" or a closed
// prompt leaves the story unchanged. This prompt asks for 10-100, where the sound prompt asks for
// 0-100.
TEST_F(Dialogs, VolumeChangeInsertsAWaitAndAVolumeLineOnlyForAWholeNumber)
{
    struct Row
    {
        const char *answer; // nullptr: the prompt is closed
        const char *expected;
    };
    const Row rows[] = {
        { "80", "&&wait\n&&SFX=volume=80\n" },
        { "", "" },
        { "loud", "" },
        { nullptr, "" },
    };
    for (const Row &row : rows) {
        editor.setText("Story.\n", 7);
        ScriptedUser user(*tools);
        user.prompt([&] {
            EXPECT_EQ(tools->answerForm().Question->text(),
                "Enter the Volume Desired (percentage 10-100)");
            if (row.answer)
                user.answer(row.answer);
            else
                tools->answerForm().close();
        });
        tools->VolChgBtnClick();
        EXPECT_EQ(editor.text().toStdString(), std::string("Story.\n") + row.expected);
    }
}

TEST_F(Dialogs, PreloadStatementGoesToTheTopAndReplacesTheFirstOlderOne)
{
    struct Row
    {
        const char *story;
        const char *answer; // nullptr: the prompt is closed
        const char *expected;
    };
    const Row rows[] = {
        { "Line one\n$$PRELOAD http://old/\nLine two", "http://snd.example.com/fx",
            "$$preload http://snd.example.com/fx/\nLine one\nLine two" },
        { "A\n$$preload http://old/", "http://new/", "$$preload http://new/\nA" },
        { "$$preload x/\nB\n$$preload y/", "http://z", "$$preload http://z/\nB\n$$preload y/" },
        { "$$preload old/", "http://z", "$$preload http://z/" },
        { "", "ftp://files/", "$$preload ftp://files/" },
        { "Hello", "http://", "Hello" },
        { "Hello", "", "Hello" },
        { "Hello", nullptr, "Hello" },
    };
    for (const Row &row : rows) {
        // The caret is placed up to three characters in, so the statement is seen to go to the top
        // rather than at the caret.
        editor.setText(row.story, std::min(3, int(std::strlen(row.story))));
        ScriptedUser user(*tools);
        user.prompt([&] {
            EXPECT_EQ(tools->answerForm().windowTitle(), "Sound Effects URL");
            EXPECT_EQ(tools->answerForm().Answer->text(), "http://");
            if (row.answer)
                user.answer(row.answer);
            else
                tools->answerForm().close();
        });
        tools->AddPreloadStatement1Click();
        EXPECT_EQ(editor.text().toStdString(), row.expected) << row.story;
    }
}

// The web form is shown without blocking, so the test drives its buttons directly instead of
// through a ScriptedUser.
TEST_F(Dialogs, WebPageLineJoinsSpokenTextAndAddressAndFieldsResetOnEachShowing)
{
    TWebForm &web = tools->webForm();
    editor.setText("Story.\n", 7);
    tools->InsertWebPageLoad1Click();
    EXPECT_TRUE(web.isVisible());
    EXPECT_TRUE(web.SpokenText->text().isEmpty());
    EXPECT_EQ(web.WebURL->text(), "http://");
    web.InsertBtn->click();
    EXPECT_FALSE(web.isVisible());
    // An empty spoken text still inserts the line, with "@@" followed directly by the address
    // marker.
    EXPECT_EQ(editor.text(), "Story.\n@@&&wwwhttp://\n");

    tools->InsertWebPageLoad1Click();
    web.SpokenText->setText("Look at this");
    web.WebURL->setText("https://example.com/page");
    web.InsertBtn->click();
    EXPECT_EQ(
        editor.text(), "Story.\n@@&&wwwhttp://\n@@Look at this&&wwwhttps://example.com/page\n");

    tools->InsertWebPageLoad1Click();
    EXPECT_TRUE(web.SpokenText->text().isEmpty());
    EXPECT_EQ(web.WebURL->text(), "http://");
    web.SpokenText->setText("never");
    web.CancelBtn->click();
    EXPECT_FALSE(web.isVisible());
    // Cancel inserted nothing: only the two earlier lines carry "@@".
    EXPECT_EQ(editor.text().count("@@"), 2);

    QString topic;
    // The help button hands its topic to the viewer installed here rather than opening help.
    tools->SetHelpViewer([&](const QString &t) { topic = t; });
    web.HelpBtn->click();
    EXPECT_EQ(topic, "hpad170");
}

TEST_F(Dialogs, AboutBoxIsMadeAnewAfterEachClosingWithThePictureHidden)
{
    tools->About1Click();
    // QPointer turns null once the form is destroyed, which the later check relies on.
    QPointer<TAboutForm> first = tools->aboutForm();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Label3->text(), "Rev 1.09");
    EXPECT_FALSE(first->Image1->isVisible());
    // A double-click on Label2 is what reveals the hidden picture.
    QTest::mouseDClick(first->Label2, Qt::LeftButton);
    EXPECT_TRUE(first->Image1->isVisible());

    first->Button1->click();
    // Flushes pending deferred deletions, so a box scheduled for deletion on close is gone before
    // the pointer checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "closing destroys the box";
    EXPECT_EQ(tools->aboutForm(), nullptr);

    tools->About1Click();
    ASSERT_NE(tools->aboutForm(), nullptr);
    EXPECT_TRUE(tools->aboutForm()->isVisible());
    // The new box starts with the picture hidden again, even though the old one had it shown.
    EXPECT_FALSE(tools->aboutForm()->Image1->isVisible());
    EXPECT_EQ(tools->aboutForm()->Label3->text(), "Rev 1.09");
}

class SoundChooser : public ToolWindowsTest
{
protected:
    Tsounds &chooser() { return tools->sounds(); }
    std::vector<std::string> media() const { return calls({ "media" }); }
};

// A missing file and an empty name both return false and leave no media calls.
TEST_F(SoundChooser, PlaysExistingFilesOnlyAndClosesTheDeviceWhenTheSoundEnds)
{
    EXPECT_FALSE(chooser().PlaySoundFile(QString::fromStdString(m_dir.file("missing.wav"))));
    EXPECT_FALSE(chooser().PlaySoundFile(""));
    EXPECT_TRUE(media().empty());

    m_dir.write("boom.wav", "RIFF");
    // With a 500 ms simulated play time, the end of the sound arrives only when the simulated
    // clock is run.
    sim.media.setPlayMs(500);
    EXPECT_TRUE(chooser().PlaySoundFile(QString::fromStdString(m_dir.file("boom.wav"))));
    EXPECT_EQ(sim.media.fileName(), m_dir.file("boom.wav"));
    EXPECT_EQ(sim.media.mode(), MediaMode::Playing);
    // Runs the simulated clock past the sound's end, so the device closes back to NotReady.
    sim.clock.runUntilIdle();
    EXPECT_EQ(sim.media.mode(), MediaMode::NotReady) << "closed once the sound ended";
}

TEST_F(SoundChooser, BrowsingAndTestSoundPlayTheFileAndDoneClosesTheDevice)
{
    m_dir.write("a.wav", "RIFF");
    m_dir.write("b.mid", "MThd");
    const QString a = QString::fromStdString(m_dir.file("a.wav"));
    const QString b = QString::fromStdString(m_dir.file("b.mid"));

    ScriptedUser user(*tools);
    user.chooser([&] {
        // The box starts with the file passed to ChooseSound.
        EXPECT_EQ(chooser().sndfile_edit->text(), a) << "the initial file";
        // Every change of the file dialog's selection is put in the box and heard.
        Q_EMIT chooser().OpenDialog1->currentChanged(b);
        EXPECT_EQ(chooser().sndfile_edit->text(), b);
        EXPECT_EQ(sim.media.fileName(), b.toStdString());
        EXPECT_EQ(sim.media.mode(), MediaMode::Playing);

        chooser().sndfile_edit->setText(a);
        chooser().sndtst_btn->click();
        EXPECT_EQ(sim.media.fileName(), a.toStdString());
        EXPECT_EQ(sim.media.mode(), MediaMode::Playing);
        chooser().done_btn->click();
        EXPECT_EQ(sim.media.mode(), MediaMode::NotReady) << "Done closes the player";
    });
    // ChooseSound returns the box's text at Done, which is a again after the test button step.
    EXPECT_EQ(tools->ChooseSound(a, "Pick one"), a);
    EXPECT_EQ(user.remaining(), 0u);
}

TEST_F(SoundChooser, SelectFileTakesTheFileChosenInTheDialog)
{
    m_dir.write("c.wav", "RIFF");
    const QString c = QString::fromStdString(m_dir.file("c.wav"));
    EXPECT_EQ(chooser().OpenDialog1->windowTitle(), "Select Sound File");
    // The zero timer fires inside the wait started by the click below, so it selects and accepts
    // while the dialog is open.
    QTimer::singleShot(0, [&] {
        chooser().OpenDialog1->selectFile(c);
        // QFileDialog's accept is protected. Calling it through QDialog reaches the same virtual
        // override.
        static_cast<QDialog *>(chooser().OpenDialog1)->accept();
    });
    chooser().sndsel_btn->click();
    EXPECT_EQ(chooser().sndfile_edit->text(), c);
}

// The wait calls run in a child process that quits from a zero timer. Both AskAnswer and
// ChooseSound must then return empty without any user. _Exit skips destructors and reports 0 only
// in that case.
TEST(DialogWaits, EndWhenTheProgramQuits)
{
    // The thread-safe style re-executes the test binary for the child instead of forking the
    // running Qt process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SimPlatform sim;
            TempDir dir;
            Paths paths;
            paths.appDir = dir.path();
            StoryEngine engine(sim.platform(), paths);
            FakeScriptEditor editor;
            ToolWindows tools(engine, sim.media, editor, {});
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            const QString volume = tools.AskAnswer("Quit", "Quitting?", "50");
            const QString sound = tools.ChooseSound("/x.wav", "Quitting?");
            std::_Exit(volume.isEmpty() && sound.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace storvane::testing
