#include "app/problemspanel.h"
#include "guifixture.h"
#include "soundfixtures.h"

#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <cstdlib>
#include <filesystem>

using namespace storvane;
using namespace storvane::testing;

namespace {

class ProblemsTest : public StoryFormTest
{
protected:
    ProblemsTest()
    {
        panel = form->findChild<ProblemsPanel *>();
        counts = form->findChild<QLabel *>("problemCounts");
    }

    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < panel->list()->count(); ++i)
            items << panel->list()->item(i)->text();
        return items;
    }

    /** Lets the list catch up with the typing. */
    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 250)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    /** Types text into the memo key by key. */
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&memo(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&memo(), &release);
        }
    }

    /** How many pixels of the viewport, in the band of rows, are close to colour. */
    int pixelsLike(const QColor &colour, int top, int bottom, int left, int right)
    {
        const QImage image = memo().viewport()->grab().toImage();
        int count = 0;
        for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
            for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 40
                    && std::abs(c.green() - colour.green()) < 40
                    && std::abs(c.blue() - colour.blue()) < 40)
                    ++count;
            }
        return count;
    }

    ProblemsPanel *panel = nullptr;
    QLabel *counts = nullptr;
};

TEST_F(ProblemsTest, ProblemsAreListedCountedAndUnderlined_AsYouType)
{
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(counts, nullptr);
    m_dir.write("app/bell.wav", "-");
    form->show();
    setText("Hello &&sfxnone.wav there.\nSay \\pit\\ hi.\nFine.", 0, 0);
    settle();
    EXPECT_EQ(counts->text(), "1 error, 1 warning");
    EXPECT_EQ(listed(),
        QStringList({ "error  line 1, column 12: sound file \"none.wav\" is not in the story's "
                      "folder nor the program's folder",
            "warning  line 2, column 5: the speech tag \"\\pit\\\" has no number: it is "
            "ignored" }));

    // STORVANE_SCREENSHOTS=folder keeps a picture of the window for the documentation.
    if (const char *folder = std::getenv("STORVANE_SCREENSHOTS")) {
        form->resize(760, 520);
        settle();
        form->grab().save(QString(folder) + "/problems.png");
    }

    // The marks cover the exact spans, with the message as the tip.
    const auto marks = memo().MarksOf(0, 2);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].Position, 11);
    EXPECT_EQ(marks[0].Length, 8);
    EXPECT_EQ(marks[0].Color, ProblemsPanel::errorColor());
    EXPECT_EQ(marks[0].Tip,
        "Error: sound file \"none.wav\" is not in the story's folder nor the program's folder");
    EXPECT_EQ(marks[1].Position, 27 + 4);
    EXPECT_EQ(marks[1].Length, 5);
    EXPECT_EQ(marks[1].Color, ProblemsPanel::warningColor());

    // The wave is drawn in red under "none.wav" on the first line, and nowhere on the third.
    QTextCursor at(memo().document());
    at.setPosition(11);
    const QRect start = memo().cursorRect(at);
    at.setPosition(19);
    const QRect end = memo().cursorRect(at);
    EXPECT_GT(pixelsLike(ProblemsPanel::errorColor(), start.bottom() - 4, start.bottom() + 2,
                  start.left(), end.left()),
        8);
    EXPECT_EQ(pixelsLike(ProblemsPanel::errorColor(), start.bottom() - 4, start.bottom() + 2, 0,
                  start.left() - 2),
        0);
    at.setPosition(memo().document()->findBlockByNumber(2).position());
    const QRect third = memo().cursorRect(at);
    EXPECT_EQ(pixelsLike(ProblemsPanel::errorColor(), third.top(), third.bottom() + 2, 0, 400), 0);

    // Typing a command in the last line: counted at once, listed a moment later.
    QTextCursor cursor(memo().document());
    cursor.movePosition(QTextCursor::End);
    memo().setTextCursor(cursor);
    type(" &&sfxgone.wav");
    EXPECT_EQ(counts->text(), "2 errors, 1 warning");
    settle();
    ASSERT_EQ(panel->list()->count(), 3);
    EXPECT_TRUE(listed()[2].startsWith("error  line 3, column 12: sound file \"gone.wav\""));

    // Fixing the first line takes its error away; a click goes to the line left.
    cursor.setPosition(11);
    cursor.setPosition(15, QTextCursor::KeepAnchor);
    cursor.insertText("bell"); // in the program's folder
    settle();
    EXPECT_EQ(counts->text(), "1 error, 1 warning");
    ASSERT_EQ(panel->list()->count(), 2);
    Q_EMIT panel->list()->itemClicked(panel->list()->item(0));
    EXPECT_EQ(memo().textCursor().blockNumber(), 1);
    EXPECT_EQ(memo().textCursor().positionInBlock(), 4);

    setText("All is well.", 0, 0);
    settle();
    EXPECT_EQ(counts->text(), "No problems");
    EXPECT_EQ(panel->list()->count(), 0);
    EXPECT_TRUE(memo().MarksOf(0, 0).empty());
}

TEST_F(ProblemsTest, AChangeReachingFarIsFinishedBetweenEvents)
{
    // Bramble, first by name, has no "Nosuch"; Genie, made of Bramble here, has one too.
    const std::string bramble = std::string(STORVANE_DATA) + "/characters/bramble.vpc";
    std::filesystem::copy_file(bramble, m_dir.path() + "characters/bramble.vpc");
    QFile file(QString::fromStdString(bramble));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject character = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject animations = character["animations"].toObject();
    animations["Nosuch"] = animations["Wave"];
    character["animations"] = animations;
    m_dir.write("characters/genie.vpc", QJsonDocument(character).toJson().toStdString());
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << "Hi &&nosuch now.";
    setText(lines.join("\n"), 0, 0);
    panel->recheckAll();
    settle();
    EXPECT_EQ(counts->text(), "3000 errors, 0 warnings");

    // A character change typed at the top reaches every line: the first lines at once, the
    // rest between events, the keystroke waiting for none of them.
    QTextCursor cursor(memo().document());
    cursor.insertText("$$CCgenie&&\n");
    EXPECT_TRUE(panel->checker().pending());
    EXPECT_EQ(panel->checker().errorCount(), 3000u - ProblemsPanel::kLineBudget + 1);
    settle();
    EXPECT_FALSE(panel->checker().pending());
    EXPECT_EQ(counts->text(), "No problems");
}

/**
 * What the reading will drop is listed as --check tells it: a sound file
 * that cannot be played, a character file that cannot be used, and where
 * an end mark stops the reading, nothing after it.
 */
TEST_F(ProblemsTest, TellsWhatTheReadingWillDrop)
{
    MakeUnplayableSounds(m_dir.path() + "app");
    m_dir.write("characters/broken.vpc", "{ no character");
    setText(QString("Ring &&sfxpipe.wav and &&sfxcut.mid=volume=9 now.\n$$CCbroken&&\n"
                    "The end.")
            + QChar(26) + " &&sfxhuge.wav\n&&sfxnone.wav",
        0, 0);
    panel->recheckAll();
    settle();
    const QStringList items = listed();
    ASSERT_EQ(items.size(), 4) << items.join("\n").toStdString();
    EXPECT_EQ(items[0],
        "error  line 1, column 11: sound file \"pipe.wav\" is a named pipe, not a file: it is "
        "not played");
    EXPECT_EQ(items[1],
        "error  line 1, column 29: music file \"cut.mid\" is a damaged MIDI file (it ends "
        "before its tracks do): it is not played");
    EXPECT_TRUE(items[2].startsWith(
        "error  line 2, column 5: the character file of \"broken\" cannot be used ("))
        << items[2].toStdString();
    EXPECT_EQ(items[3],
        "warning  line 3, column 9: the reading stops here: a Ctrl+Z character (byte 26) ends "
        "the story for the reader, and nothing after it is read");
    EXPECT_EQ(counts->text(), "3 errors, 1 warning");
}

TEST_F(ProblemsTest, ThePanelIsToggledFromTheViewMenu)
{
    form->show();
    QAction *toggle = form->findChild<QAction *>("ViewProblems");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(panel->isVisible());
    toggle->trigger();
    EXPECT_FALSE(panel->isVisible());
    toggle->trigger();
    EXPECT_TRUE(panel->isVisible());
    QStringList menus;
    for (QAction *action : form->menuBar()->actions())
        menus << action->text();
    EXPECT_GE(menus.indexOf("&View"), 0) << menus.join(",").toStdString();
    EXPECT_LT(menus.indexOf("&View"), menus.indexOf("&Help")) << menus.join(",").toStdString();
}

} // namespace
