/*
 * Checks the story form's editing commands: inserting text inline or on its own line, the
 * expression, character-change, move and pronounce inserts, the slot names in the character box,
 * the read buttons, and help and menus. Each case sets the editor text and selection with
 * setText(text, from, to), where from and to are character positions. It then clicks a button or
 * calls its handler directly, and checks text(), the beep and message counts in sim.prompts, and
 * the simulated speech or engine calls.
 */
#include "guifixture.h"

#include "slots/slotfile.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Two lines of three characters: position 3 ends the first line, 4 starts the second and 7 ends
// the text.
const QString kLines = "abc\ndef";

// from and to give the selection, which is empty when they are equal; the two result fields are
// the editor text after each kind of insert.
struct InsertCase
{
    const char *situation;
    QString before;
    int from;
    int to;
    QString inline_; // after inserting "X" inline
    QString ownLine; // after inserting "X" as a line
};

// On its own line, X gets a break before and after it, even at the start of the text or after a
// line's end. "end of line" therefore leaves an empty line. Only the empty editor gets no breaks.
// A selection is replaced in both kinds of insert.
const InsertCase kInsertCases[] = {
    { "empty editor", "", 0, 0, "X", "X" },
    { "start of text", kLines, 0, 0, "Xabc\ndef", "\nX\nabc\ndef" },
    { "start of second line", kLines, 4, 4, "abc\nXdef", "abc\nX\ndef" },
    { "middle of line", kLines, 1, 1, "aXbc\ndef", "a\nX\nbc\ndef" },
    { "end of line", kLines, 3, 3, "abcX\ndef", "abc\nX\n\ndef" },
    { "end of text", kLines, 7, 7, "abc\ndefX", "abc\ndef\nX\n" },
    { "selection", kLines, 1, 2, "aXc\ndef", "a\nX\nc\ndef" },
    { "selection across lines", kLines, 2, 5, "abXef", "ab\nX\nef" },
};

} // namespace

TEST_F(StoryFormTest, InsertPrimitives_PlaceTextAsInlineOrOwnLine_InEverySituation)
{
    for (const InsertCase &row : kInsertCases) {
        SCOPED_TRACE(row.situation);
        // Each insert kind starts again from the same text and selection.
        setText(row.before, row.from, row.to);
        form->InsertInline("X");
        EXPECT_EQ(text(), row.inline_);
        // The caret ends at from+1 for a selection too, since the selection is replaced from its
        // start.
        EXPECT_EQ(memo().textCursor().position(), row.from + 1) << "caret after the inserted text";

        setText(row.before, row.from, row.to);
        form->InsertAtCursor("X");
        EXPECT_EQ(text(), row.ownLine);
    }
}

TEST_F(StoryFormTest, InsertExpression_WritesEachItemsText)
{
    // One expected text for each of the eight Expression items with the caret after "a". Item 7 is
    // placed on its own line, with breaks around it; the others go inline, some with spaces around
    // them.
    const QString expected[] = { "a\\emp\\bc", "a \\pau=500\\ bc", "a \\pau=1000\\ bc",
        "a\\chr=\"Whisper\"\\bc", "a^+ bc", "a^@ bc", "a## bc", "a\n&&wait\nbc" };
    for (int item = 0; item < 8; ++item) {
        SCOPED_TRACE(item);
        setText("abc", 1, 1);
        // The item's button is checked and then InsertExp is clicked; the checked item picks what
        // is inserted.
        form->Expression->button(item)->setChecked(true);
        form->InsertExp->click();
        EXPECT_EQ(text(), expected[item]);
    }
    // Wait Command in an empty editor brings no line breaks.
    setText("", 0, 0);
    // Item 7 is still checked from the loop, so the wait command goes into an empty editor without
    // the breaks it gets elsewhere.
    form->InsertExpClick();
    EXPECT_EQ(text(), "&&wait");
}

TEST_F(StoryFormTest, InsertCharacterChange_BuildsTheLineFromTheChosenSlot)
{
    // Slot 2 gets a full set of options in the slot file; the Row table shows which of them end up
    // in the inserted line.
    TCharacterOptions merlin;
    merlin.CharacterFile = m_dir.path() + "characters/merlin.vpc";
    merlin.VoiceIndex = 1;
    merlin.Pitch = 120;
    merlin.Speed = 170;
    merlin.Size = 12;
    WriteSlotOptions(hub().paths(), 2, merlin);
    TCharacterOptions noExtension;
    // A character file named without an extension.
    noExtension.CharacterFile = "wizard";
    WriteSlotOptions(hub().paths(), 3, noExtension);

    struct Row
    {
        const char *situation;
        int item; // -1: the box still shows its prompt
        QString line;
    };
    // A line is a break, "$$CC", and then the name from the file's stem, the voice's code, pitch,
    // speed and size, joined by "&&". Slot 2 uses voice 1, so its code differs from the default
    // one. "wizard" yields an empty name, and the rest of its line matches the defaults row.
    const Row rows[] = {
        { "slot 2", 2, "\n$$CCmerlin&&6F1D1A40-3A41-5C2B-9E10-000000000002&&120&&170&&12" },
        { "no slot chosen uses the defaults", -1,
            "\n$$CCgenie&&6F1D1A40-3A41-5C2B-9E10-000000000001&&100&&155&&10" },
        { "file name without extension", 3,
            "\n$$CC&&6F1D1A40-3A41-5C2B-9E10-000000000001&&100&&155&&10" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        // The caret is at the end of "Hi"; the inserted line follows a break and gets none after
        // it.
        setText("Hi", 2, 2);
        form->CharSel->setCurrentIndex(row.item);
        // Index -1 together with the prompt text means no slot is chosen.
        if (row.item < 0)
            form->CharSel->setEditText("Select Character");
        form->CharChgBtn->click();
        EXPECT_EQ(text(), "Hi" + row.line);
    }
    // A typed text names no slot either.
    setText("", 0, 0);
    form->CharSel->setCurrentIndex(2);
    // The typed text matches no item, so the defaults are used even though slot 2 was selected
    // before.
    form->CharSel->setEditText("merl");
    form->CharChgBtnClick();
    EXPECT_TRUE(text().contains("$$CCgenie&&")) << text().toStdString();
}

TEST_F(StoryFormTest, FormActivate_ListsEachSlotsCharacterName)
{
    TCharacterOptions merlin;
    merlin.CharacterFile = "merlin.vpc";
    WriteSlotOptions(hub().paths(), 4, merlin);
    // Fills the character box from the slot files.
    form->FormActivate();
    // Each slot shows its number, so two slots with one character are told apart.
    EXPECT_EQ(form->CharSel->itemText(0), "Main: genie");
    // Slots with no options written show the default character.
    EXPECT_EQ(form->CharSel->itemText(3), "3: genie");
    EXPECT_EQ(form->CharSel->itemText(4), "4: merlin");
    // The box shows its prompt, not any slot.
    EXPECT_EQ(form->CharSel->currentText(), "Select Character");
}

TEST_F(StoryFormTest, MoveRelative_InsertsValidOffsets_AndRefusesOthersWithBeepAndMessage)
{
    struct Row
    {
        QString x, y;
        bool valid;
    };
    // Both fields must hold whole numbers; "-30" is accepted, while an empty field, "1.5" and "y"
    // are refused.
    const Row rows[]
        = { { "12", "-30", true }, { "", "5", false }, { "1.5", "2", false }, { "4", "y", false } };
    for (const Row &row : rows) {
        SCOPED_TRACE((row.x + "," + row.y).toStdString());
        setText("ab", 1, 1);
        // The counts so far, so each row sees exactly one new beep and message, or none.
        const int beeps = sim.prompts.beeps();
        const size_t messages = sim.prompts.messages().size();
        form->Movex->setText(row.x);
        form->MoveY->setText(row.y);
        form->MoveRelBtn->click();
        if (row.valid) {
            // The move command goes on its own line, splitting "ab" at the caret.
            EXPECT_EQ(text(), "a\n&&MoveToDelta" + row.x + "&&" + row.y + "\nb");
            EXPECT_EQ(sim.prompts.beeps(), beeps);
        } else {
            EXPECT_EQ(text(), "ab");
            EXPECT_EQ(sim.prompts.beeps(), beeps + 1);
            ASSERT_EQ(sim.prompts.messages().size(), messages + 1);
            EXPECT_EQ(sim.prompts.messages().back(), "X and Y must be valid numbers");
        }
    }
}

TEST_F(StoryFormTest, Pronounce_WrapsTheSelection_OnlyWithSelectionAndSpokenForm)
{
    // The selection 3..8 is "Vello"; the spoken form comes first in the inserted text, then the
    // selected word.
    setText("Hi Vello there", 3, 8);
    form->PronounceEdit->setText("Vehlo");
    form->PronounceBtn->click();
    EXPECT_EQ(text(), "Hi \\map=\"Vehlo\"=\"Vello\"\\ there");
    // The successful wrap beeps once.
    EXPECT_EQ(sim.prompts.beeps(), 1);

    setText("Hi Vello there", 3, 3); // no selection
    form->PronounceBtnClick();
    form->PronounceEdit->clear();
    setText("Hi Vello there", 3, 8);
    // The two refused cases, no selection and then an empty spoken form, change nothing and add no
    // beep.
    form->PronounceBtnClick();
    EXPECT_EQ(text(), "Hi Vello there");
    EXPECT_EQ(sim.prompts.beeps(), 1);
}

TEST_F(StoryFormTest, Try_SpeaksTheSpokenFormAndHidesTheCharacter_WithoutInserting)
{
    // loadCharacter gives the engine a character to speak with and hide.
    loadCharacter();
    setText("story", 0, 5);
    form->PronounceEdit->setText("Vehlo");
    form->ProTryBtn->click();
    // Lets the simulated speech and engine calls run before they are checked.
    sim.clock.runUntilIdle();
    EXPECT_THAT(spoken(), ::testing::ElementsAre("Vehlo"));
    EXPECT_THAT(calls({ "hide" }), ::testing::SizeIs(1));
    EXPECT_EQ(text(), "story");
}

TEST_F(StoryFormTest, CloseQuery_AsksOnlyWithUnsavedChanges)
{
    // With nothing modified, the window may close without a prompt or a beep.
    EXPECT_FALSE(form->StoryModified());
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(sim.prompts.messages().empty());
    EXPECT_EQ(sim.prompts.beeps(), 0);
    // The answers themselves: editorcommands_test.cpp.
}

TEST_F(StoryFormTest, ReadButtons_WriteTheTemporaryFileAndReadIt)
{
    // The reading buttons write the text here and the engine reads this file.
    const std::string temp = appFile("temptext.txt");
    std::vector<bool> allButton;
    // Records ReadAllBtn's enabled state at each EnabledChange event; returning false lets the
    // event go on as usual.
    struct Watch : QObject
    {
        std::vector<bool> &states;
        QPushButton *button;
        Watch(std::vector<bool> &s, QPushButton *b)
            : states(s)
            , button(b)
        {
            b->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::EnabledChange)
                states.push_back(button->isEnabled());
            return false;
        }
    } watch(allButton, form->ReadAllBtn);

    // "Grüße" has two characters that take two bytes each: positions must count bytes.
    setText("Grüße. One.\nTwo", 7, 7);
    form->ReadAllBtn->click();
    // The whole text, with CR LF, and a final CR LF added.
    EXPECT_EQ(readFile(temp), "Grüße. One.\r\nTwo\r\n");
    sim.clock.runUntilIdle();
    form->ReadingTick(); // the speech has ended: the reading is over
    // The button was disabled while reading and enabled again once ReadingTick found the speech
    // over.
    EXPECT_EQ(allButton, (std::vector<bool> { false, true }));
    EXPECT_TRUE(form->ReadAllBtn->isEnabled());
    EXPECT_THAT(spoken(), ::testing::Contains(" Grüße."));

    // The reading left the caret at its last sentence: put it after "Grüße. " again.
    setText("Grüße. One.\nTwo", 7, 7);
    // From the caret to the end. Position 7 counts characters, while the form must turn it into a
    // byte offset in the written text.
    form->ReadCursor->click();
    EXPECT_EQ(readFile(temp), "One.\r\nTwo\r\n");
    sim.clock.runUntilIdle();
    form->ReadingTick();

    setText("Grüße. One.\nTwo", 7, 13); // "One.", line break, "T"
    // Exactly the selection, with its break as CR LF and no final break added.
    form->ReadSelBtn->click();
    EXPECT_EQ(readFile(temp), "One.\r\nT");
    sim.clock.runUntilIdle();
    form->ReadingTick();

    // The file is removed and the log cleared, so a click with nothing selected can be shown to
    // write and call nothing.
    std::filesystem::remove(temp);
    sim.log.clear();
    setText("Grüße", 2, 2);
    form->ReadSelBtn->click();
    EXPECT_FALSE(FileExists(temp)) << "Selected with nothing selected does nothing at all";
    EXPECT_TRUE(sim.log.calls().empty());
}

TEST_F(StoryFormTest, HelpAndMenus_OpenTheirTopicsAndWindows)
{
    // helpTopics collects every topic asked for; only this one has been asked.
    form->Contents1->trigger();
    EXPECT_EQ(dialogs.helpTopics, QStringList { "hpad130" });

    QWidget options;
    // The form shows this widget when the Character Options action is chosen.
    form->setCharacterWindow(&options);
    form->CharacterOptions1->trigger();
    EXPECT_TRUE(options.isVisible());
    // With no file open, the title starts with "Untitled".
    EXPECT_EQ(form->windowTitle(), "Untitled — Vellopal Storvane Rev. 1.09");
}
