/*
 * Checks TAnimationForm, the animation picker, through the ToolWindowsTest fixture, which supplies
 * an editor, a simulated engine with its clock and log, and a temporary folder. The short list is
 * read from an animations file. The full list is taken from the loaded character and extended with
 * BuiltInNames. Add inserts the selected name into the editor at the caret, while Try plays it on
 * the default character. plays() keeps only the "play" calls the fixture records from the
 * simulation.
 */
#include "dialogs/animationform.h"
#include "dialogsfixture.h"

#include <QListWidget>
#include <QTest>

#include <algorithm>

namespace storvane::testing {
namespace {

class AnimationPicker : public ToolWindowsTest
{
protected:
    TAnimationForm &picker() { return tools->animationForm(); }
    // The match is exact and case-sensitive and must find exactly one item. The list holds both
    // "Whisper" and "whisper", which lead to different insertions.
    void select(const QString &name)
    {
        const auto items
            = picker().ActionList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        picker().ActionList->setCurrentItem(items.first());
    }
    std::vector<std::string> plays() const { return calls({ "play" }); }
};

TEST_F(AnimationPicker, ShortListComesSortedFromTheFile)
{
    EXPECT_EQ(picker().Names(),
        QStringList({ "Emphasize", "Greet", "Monotone", "Wave", "Whisper", "whisper" }));
    EXPECT_EQ(picker().windowTitle(), "Add Animation");
}

TEST_F(AnimationPicker, AddInsertsTagsInlineAndOtherNamesAsCommandLines)
{
    struct Row
    {
        const char *name;
        const char *story;
        int caret;
        const char *expected;
    };
    // "Whisper", "Emphasize" and "Monotone" go inline as \chr or \emp tags at the caret. Any other
    // name, including lower-case "whisper", becomes an "&&Name" line. A caret mid-line splits the
    // line, so "Hel|lo." gives "Hel\n&&Wave\nlo.", while a caret at the start of a line adds no
    // blank line.
    const Row rows[] = {
        { "Wave", "Hello.\nBye.", 7, "Hello.\n&&Wave\nBye." },
        { "Wave", "Hello.", 3, "Hel\n&&Wave\nlo." },
        { "Wave", "", 0, "&&Wave" },
        { "whisper", "Hello.\n", 7, "Hello.\n&&whisper\n" },
        { "Whisper", "Hello there.", 5, "Hello\\chr=\"Whisper\"\\ there." },
        { "Emphasize", "a big day", 2, "a \\emp\\big day" },
        { "Monotone", "", 0, "\\chr=\"Monotone\"\\" },
    };
    for (const Row &row : rows) {
        editor.setText(row.story, row.caret);
        select(row.name);
        picker().AddBtn->click();
        EXPECT_EQ(editor.text().toStdString(), row.expected) << row.name;
    }
}

TEST_F(AnimationPicker, DoubleClickAddsAndNothingSelectedDoesNothing)
{
    editor.setText("Hi.\n", 4);
    picker().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker()));
    select("Greet");
    const QRect item = picker().ActionList->visualItemRect(picker().ActionList->currentItem());
    // The press and release select the item under the mouse before the double click adds it. Add
    // and Try are then clicked with nothing selected and must change nothing.
    QTest::mousePress(picker().ActionList->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseRelease(picker().ActionList->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(picker().ActionList->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(editor.text(), "Hi.\n&&Greet\n");

    picker().ActionList->clearSelection();
    picker().ActionList->setCurrentItem(nullptr);
    loadCharacter();
    picker().AddBtn->click();
    picker().TryBtn->click();
    EXPECT_EQ(editor.text(), "Hi.\n&&Greet\n");
    EXPECT_TRUE(plays().empty());
}

// The default character file is loaded in slot 10 while slot 3 is current. Try must make slot 10
// current and play the name, which the log records in lower case.
TEST_F(AnimationPicker, TryPlaysTheNameOnTheDefaultCharacter)
{
    // Another slot's character is live; Try switches to the default one first.
    hub().ProgramOptions.CharacterFile = m_dir.file("characters/merlin.vpc");
    hub().CurrentSlot = 3;
    engine().loader.LoadCharacter(10, m_dir.file("characters/merlin.vpc"), 1, 1, 1);
    sim.clock.runUntilIdle();
    sim.log.clear();

    select("Wave");
    picker().TryBtn->click();
    sim.clock.runUntilIdle();
    EXPECT_EQ(hub().CurrentSlot, 10);
    EXPECT_EQ(plays(), std::vector<std::string>({ "play \"name\":\"wave\"" }));
    EXPECT_TRUE(editor.text().isEmpty()) << "Try inserts nothing";
}

TEST_F(AnimationPicker, FullListLeavesOutIdle44AndEveryIngNameAndAddsTheBuiltIns)
{
    // Five names contain "ing" in some letter case, and Idle4_4 appears twice. Removing those five
    // and the first Idle4_4 leaves five names, which join the built-ins to give the expected 5 +
    // 11.
    sim.agent.traits().animations = { "Wave", "Thinking", "Reading", "SEARCHING", "Idle4_4",
        "Idle4_4", "Sigh", "Greet", "swingArms", "Idle1_1", "Ing" };
    loadCharacter();
    picker().FullAnimationList1Click();

    const QStringList names = picker().Names();
    for (const QString &name : names)
        EXPECT_FALSE(name.toLower().contains("ing")) << name.toStdString();
    EXPECT_EQ(names.count("Idle4_4"), 1) << "only the first is taken out";
    for (const std::string &builtIn : TAnimationForm::BuiltInNames())
        EXPECT_EQ(names.count(QString::fromStdString(builtIn)), 1) << builtIn;
    for (const char *kept : { "Wave", "Sigh", "Greet", "Idle1_1" })
        EXPECT_TRUE(names.contains(kept)) << kept;
    EXPECT_EQ(names.size(), 5 + 11);
    QStringList sorted = names;
    // The full list must come out sorted without regard to case.
    std::sort(sorted.begin(), sorted.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(picker().windowTitle(), "Genie Animation");

    picker().ShortAnimationList1Click();
    EXPECT_EQ(picker().Names().size(), 6);
    EXPECT_EQ(picker().windowTitle(), "Add Animation");
}

TEST_F(AnimationPicker, ShortListKeepsTheFullListWhenTheFileIsGone)
{
    loadCharacter();
    picker().FullAnimationList1Click();
    const QStringList full = picker().Names();
    // Removing the file makes the short list unreadable, so the form keeps showing the full list.
    // A form built on a missing file starts with an empty list.
    std::filesystem::remove(m_dir.file("app/animations.txt"));
    picker().ShortAnimationList1Click();
    EXPECT_EQ(picker().Names(), full);

    TAnimationForm empty(engine(), editor, { m_dir.file("app/missing.txt") });
    EXPECT_TRUE(empty.Names().isEmpty());
}

TEST_F(AnimationPicker, StandsInsideTheMainWindowsTopRightCorner)
{
    editor.mainWindow()->show();
    tools->InsertAniBtnClick();
    const QRect main = editor.mainWindow()->frameGeometry();
    const QRect frame = picker().frameGeometry();
    EXPECT_TRUE(picker().isVisible());
    // The picker's frame sits 5 pixels inside the main window's top and right edges. Its height is
    // fixed, and its width must fit both the title and the longest name.
    EXPECT_EQ(frame.top(), main.top() + 5);
    EXPECT_EQ(frame.right(), main.right() - 5);
    EXPECT_GE(picker().width(), 137);
    EXPECT_EQ(picker().height(), 439);
    // Neither the title nor a name is cut.
    const QFontMetrics metrics(picker().font());
    EXPECT_GT(picker().width(), metrics.horizontalAdvance(picker().windowTitle()) + 60);
    EXPECT_LE(picker().ActionList->sizeHintForColumn(0), picker().ActionList->viewport()->width());
    picker().CloseBtn->click();
    EXPECT_FALSE(picker().isVisible());
}

TEST_F(AnimationPicker, ShippedListOffersTheBuiltInCharactersGesturesAndTheThreeTags)
{
    TAnimationForm shipped(engine(), editor, { STORVANE_SOURCE_DATA "/animations.txt" });
    const QStringList names = shipped.Names();
    for (const char *name : { "Whisper", "Emphasize", "Monotone", "Wave", "Greet" })
        EXPECT_TRUE(names.contains(name)) << name;
    // Every other name is an animation both built-in characters have.
    for (const char *character : { "/characters/bramble.vpc", "/characters/tinker.vpc" }) {
        std::string data, error;
        ASSERT_TRUE(ReadWholeFile(std::string(STORVANE_SOURCE_DATA) + character, data, error));
        // Apart from the three tag names, every shipped name must appear quoted in both built-in
        // character files.
        for (const QString &name : names) {
            if (name == "Whisper" || name == "Emphasize" || name == "Monotone")
                continue;
            EXPECT_NE(data.find("\"" + name.toStdString() + "\""), std::string::npos)
                << name.toStdString() << " in " << character;
        }
    }
}

} // namespace
} // namespace storvane::testing
