#include "guifixture.h"

#include "app/recovery.h"
#include "app/signalclose.h"
#include "app/storydocument.h"
#include "app/termination.h"

#include <QKeyEvent>

#include <csignal>

using namespace storvane;
using namespace storvane::testing;

// A logout closes the editor with nobody there to answer: unsaved text goes to the recovery
// copy and the window closes without a question; an unchanged story leaves no copy.
TEST_F(StoryFormTest, TerminationClose_KeepsUnsavedTextAndClosesWithoutAsking)
{
    const std::string settings = m_dir.path() + "app/";
    struct Row
    {
        const char *situation;
        bool modify;
    };
    for (const Row row : { Row { "unchanged", false }, Row { "changed", true } }) {
        SCOPED_TRACE(row.situation);
        for (const FoundRecoveryCopy &copy : FindRecoveryCopies(settings))
            RemoveRecoveryCopy(copy.path);
        form = std::make_unique<TStoryForm>(engine(), dialogs);
        form->show();
        if (row.modify)
            memo().setPlainText(QString::fromUtf8("line one\nd\xC3\xA9j\xC3\xA0 vu \\pit=200\\"));
        ASSERT_EQ(form->StoryModified(), row.modify);

        CloseForTermination(*form);

        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(sim.prompts.messages().empty()) << "nothing may be asked";
        const std::vector<FoundRecoveryCopy> copies = FindRecoveryCopies(settings);
        ASSERT_EQ(copies.size(), row.modify ? 1u : 0u);
        if (row.modify) {
            EXPECT_EQ(copies[0].path, form->recoveryFile()) << "the window's own copy";
            EXPECT_EQ(copies[0].record.text, "line one\nd\xC3\xA9j\xC3\xA0 vu \\pit=200\\");
            EXPECT_EQ(copies[0].record.storyPath, "")
                << "a story never saved has no file of its own";
        }
    }
}

// Keys queued when the signal comes are all handed over before the signal's wake-up, and each
// lays its line out again, which in a long line takes a while: they are dropped, and the
// window closes at the first of them, keeping the text as it was when the signal came.
TEST_F(StoryFormTest, TerminationSignal_IsNotHeldUpByTheKeysQueuedBeforeIt)
{
    struct Uninstall
    {
        ~Uninstall() { TerminationSignals::uninstall(); }
    } uninstall;
    form = std::make_unique<TStoryForm>(engine(), dialogs);
    form->show();
    const QString story(StoryDocument::kMaxLineLength, u'w');
    memo().setPlainText(story);
    memo().moveCursor(QTextCursor::End);
    ASSERT_TRUE(form->StoryModified());
    CloseOnTerminationSignals(*form);

    for (int i = 0; i < 10; ++i) {
        QCoreApplication::postEvent(
            &memo(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        QCoreApplication::postEvent(
            &memo(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    }
    ASSERT_EQ(std::raise(SIGTERM), 0);
    for (int i = 0; i < 100 && form->isVisible(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(text(), story) << "no key after the signal reached the story";
    const std::optional<RecoveryRecord> copy = ReadRecoveryCopy(form->recoveryFile());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->text, story.toStdString());
}
