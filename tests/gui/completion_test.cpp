#include "app/problemspanel.h"
#include "app/scriptcompleter.h"
#include "guifixture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>

#include <filesystem>

using namespace storvane;
using namespace storvane::testing;

namespace {

class CompletionTest : public StoryFormTest
{
protected:
    CompletionTest()
    {
        // A real character first by name, so it is the one in effect; the fixture's others
        // cannot be read, so nothing is known of their animations.
        std::filesystem::copy_file(std::string(STORVANE_DATA) + "/characters/bramble.vpc",
            m_dir.path() + "characters/bramble.vpc");
        m_dir.write("story/bell.wav", "-");
        m_dir.write("story/Tune.MID", "-");
        m_dir.write("story/notes.txt", "-");
        hub().StoryFolder = m_dir.path() + "story/";
        form->findChild<ProblemsPanel *>()->recheckAll();
        completer = form->findChild<QCompleter *>("scriptCompleter");
        form->show();
        form->activateWindow();
        memo().setFocus();
        QApplication::processEvents();
    }

    QAbstractItemView *popup() const { return completer->popup(); }

    /** Keys go where the keyboard is: to the list while it is open, else to the memo. */
    void key(int code, const QString &text = QString())
    {
        QWidget *target = popup()->isVisible() ? static_cast<QWidget *>(popup()) : &memo();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            key(0, QString(c));
    }

    /** The names the open list offers. */
    QStringList offered() const
    {
        QStringList names;
        const QAbstractItemModel *model = completer->completionModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }

    QCompleter *completer = nullptr;
};

TEST_F(CompletionTest, AnimationsCharactersAndSoundFilesAreOfferedAndTaken)
{
    ASSERT_NE(completer, nullptr);
    setText("", 0, 0);
    type("Hi &&gre");
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(offered(), QStringList({ "Greet" }));
    key(Qt::Key_Return);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(text(), "Hi &&Greet") << "Enter takes the name and adds no line break";

    // The gestures of the character in effect, filtered as typed; Escape closes the list.
    type(" &&gesture");
    EXPECT_EQ(
        offered(), QStringList({ "GestureDown", "GestureLeft", "GestureRight", "GestureUp" }));
    key(Qt::Key_Escape);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(text(), "Hi &&Greet &&gesture");

    // Installed characters after "$$CC".
    key(Qt::Key_Return, "\r");
    type("$$CC");
    EXPECT_EQ(offered(), QStringList({ "bramble", "genie", "merlin" }));
    type("me");
    key(Qt::Key_Tab);
    EXPECT_TRUE(text().endsWith("\n$$CCmerlin")) << text().toStdString();

    // A change to a character file that cannot be used leaves the character before in effect,
    // as in a reading: its animations are still offered.
    key(Qt::Key_Return, "\r");
    type("&&wa");
    EXPECT_EQ(offered(), QStringList({ "wait", "Wave" }));
    key(Qt::Key_Escape);

    // Sound files of the story's folder after "&&sfx"; other files are not offered.
    type(" &&sfx");
    EXPECT_EQ(offered(), QStringList({ "bell.wav", "Tune.MID" }));
    type("t");
    key(Qt::Key_Return);
    EXPECT_TRUE(text().endsWith("&&wa &&sfxTune.MID")) << text().toStdString();

    // Text that is no command offers nothing.
    type(" plain words");
    EXPECT_FALSE(popup()->isVisible());
}

} // namespace
