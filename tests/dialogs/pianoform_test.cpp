/*
 * Tests the song builder window: its 32 keys and their layout, note tags, speed choice, adding
 * song lines to the story, playing, picking a word by clicking, the Done confirmation, and finally
 * the real pitch of the sung line. SongBuilder drives the form's buttons and memo directly. It
 * reads what was spoken from the simulated agent's speech list, whose last entry is the latest
 * speech. The last test renders the built line with EspeakSpeech and estimates each word's pitch,
 * checking the notes rather than the text.
 */
#include "dialogsfixture.h"
#include "song/pianoform.h"
#include "speech/espeakspeech.h"
#include "speech/pitchestimator.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cmath>

namespace storvane::testing {
namespace {

class SongBuilder : public ToolWindowsTest
{
protected:
    SongBuilder() { loadCharacter(); }

    TPianoForm &piano() { return tools->pianoForm(); }
    // Keys are found by object name. The result is null when no child has that name.
    QPushButton *key(const char *name) { return piano().findChild<QPushButton *>(name); }
    /** Presses a key and "Add Note", then types the word after the pitch tag. */
    void addNote(const char *keyName, const QString &word)
    {
        key(keyName)->click();
        piano().AddNoteBtn->click();
        QTest::keyClicks(piano().SongMemo, word);
    }
    std::string lastSpeech() const
    {
        // Gives an empty string before anything has been spoken.
        return sim.agent.speeches().empty() ? std::string() : sim.agent.speeches().back().text;
    }
};

TEST_F(SongBuilder, EveryKeySetsThePitchBoxAndSingsTheWordAtItsNote)
{
    // Hz per key in NoteKeys order, rising about a semitone each step. Index 9 is 110 and index 21
    // is 220: twelve keys make one octave, doubling the pitch.
    const int expected[32] = { 65, 69, 73, 78, 82, 87, 92, 98, 104, 110, 117, 123, 131, 139, 147,
        156, 165, 175, 185, 196, 208, 220, 233, 247, 262, 277, 294, 311, 330, 349, 370, 392 };
    piano().SingWord->setText("la");
    for (size_t i = 0; i < 32; ++i) {
        QPushButton *button = key(TPianoForm::NoteKeys()[i].name);
        ASSERT_NE(button, nullptr) << TPianoForm::NoteKeys()[i].name;
        button->click();
        const std::string n = std::to_string(expected[i]);
        EXPECT_EQ(piano().Pitch->text().toStdString(), n);
        // Each key speaks the SingWord in the Monotone voice with the key's pitch tag just before
        // it.
        EXPECT_THAT(lastSpeech(), ::testing::EndsWith("\\chr=\"Monotone\"\\\\pit=" + n + "\\la"));
    }
    EXPECT_EQ(sim.agent.speeches().size(), 32u);
    EXPECT_TRUE(piano().SongMemo->toPlainText().isEmpty()) << "a note key writes nothing";
}

TEST_F(SongBuilder, KeyboardHasWhiteKeysInARowAndBlackKeysRaisedBetweenThem)
{
    QRect previousWhite;
    int whites = 0;
    for (size_t i = 0; i < 32; ++i) {
        const QPushButton *k = tools->pianoForm().Keys[i];
        // White keys are told apart from black keys by carrying a label.
        const bool white = !k->text().isEmpty();
        if (white) {
            EXPECT_EQ(k->size(), QSize(16, 40));
            // The first white key has no neighbour to line up with, so the position checks start
            // at the second.
            if (whites++ > 0) {
                EXPECT_EQ(k->x(), previousWhite.right() + 1);
                EXPECT_EQ(k->y(), previousWhite.y());
            }
            previousWhite = k->geometry();
        } else {
            EXPECT_EQ(k->size(), QSize(13, 30));
            EXPECT_LT(k->y(), previousWhite.y()) << "black keys stand higher";
            // The gap is the x where the next white key starts. A white key at x 0 with width 16
            // has right() 15, so the gap is 16, and the black key must begin before 16 and reach
            // at least 16.
            const int gap = previousWhite.right() + 1;
            EXPECT_TRUE(k->x() < gap && k->geometry().right() >= gap) << "over the gap";
        }
    }
    // 19 white keys plus 13 black keys make the 32 keys.
    EXPECT_EQ(whites, 19);
    EXPECT_EQ(tools->pianoForm().size(), QSize(688, 170));
    EXPECT_EQ(tools->pianoForm().windowTitle(), "Song Builder");
}

TEST_F(SongBuilder, AddLineWritesTheSongLineIntoTheStory)
{
    struct Row
    {
        const char *story;
        int caret, selection;
        const char *expected; // the song line is "L"
    };
    // The lower-case "monotone", the default speed 110 and the C4 note tag make the line each row
    // expects.
    const QString line = "\\chr=\"monotone\"\\\\spd=110\\ \\pit=262\\";
    // The selection is replaced by the line and a break. Caret 11 is the start of "Second", and
    // "WORD" (4 at 4) is the selection replaced in the last row.
    const Row rows[] = {
        { "", 0, 0, "L\n" },
        { "First line\nSecond", 0, 0, "L\nFirst line\nSecond" },
        { "First line\nSecond", 11, 0, "First line\nL\nSecond" },
        { "Say WORD now", 4, 4, "Say L\n now" },
    };
    // The beep count is cumulative, so it is read before the loop and the difference is checked.
    const int beeps = sim.prompts.beeps();
    for (const Row &row : rows) {
        editor.setText(row.story, row.caret, row.selection);
        key("Button8")->click(); // C4
        piano().AddNoteBtn->click();
        EXPECT_EQ(piano().SongMemo->toPlainText(), " \\pit=262\\");
        piano().AddLine->click();
        EXPECT_EQ(editor.text(), QString(row.expected).replace("L", line)) << row.story;
        // Caret 0 with a line of n characters ends at n + 1, just past the inserted break.
        EXPECT_EQ(editor.caret(), row.caret + line.size() + 1) << "caret right after the line";
        EXPECT_TRUE(piano().SongMemo->toPlainText().isEmpty());
        // Adding the line clears the memo and marks the song as copied.
        EXPECT_TRUE(piano().SongCopied());
    }
    EXPECT_EQ(sim.prompts.beeps() - beeps, 4) << "each added line beeps";
}

TEST_F(SongBuilder, LinesAddedOneAfterAnotherFollowEachOther)
{
    // Caret 18 is the start of "The end.", since "Once upon a time.\n" is 18 characters long.
    editor.setText("Once upon a time.\nThe end.", 18);
    addNote("Button14", "one");
    // The caret is left after the first line's break, so the second line follows it rather than
    // landing above it.
    piano().AddLine->click();
    addNote("Button15", "two");
    piano().AddLine->click();
    EXPECT_EQ(editor.text(),
        "Once upon a time.\n"
        "\\chr=\"monotone\"\\\\spd=110\\ \\pit=131\\one\n"
        "\\chr=\"monotone\"\\\\spd=110\\ \\pit=147\\two\n"
        "The end.");
}

TEST_F(SongBuilder, SpeedChoiceGoesIntoTheSpeedTag)
{
    const char *speeds[] = { "50", "80", "110", "130", "160" };
    for (int i = 0; i < 5; ++i) {
        // The five speed buttons map in order onto 50, 80, 110, 130 and 160.
        piano().SpeedItems->button(i)->click();
        EXPECT_EQ(piano().SongLinePrefix().toStdString(),
            std::string("\\chr=\"monotone\"\\\\spd=") + speeds[i] + "\\");
    }
    // An exclusive group will not let its checked button be unchecked, so exclusivity is dropped
    // first. With nothing checked, the speed tag is empty.
    piano().SpeedItems->setExclusive(false);
    piano().SpeedItems->checkedButton()->setChecked(false);
    EXPECT_EQ(piano().SongSpeedTag(), "\\spd=\\");
}

TEST_F(SongBuilder, AddNoteInsertsAtTheCaretAndAnEmptyPitchGivesABareTag)
{
    piano().AddNoteBtn->click();
    EXPECT_EQ(piano().SongMemo->toPlainText(), " \\pit=\\");
    piano().SongMemo->setPlainText("ab");
    QTextCursor cursor = piano().SongMemo->textCursor();
    cursor.setPosition(1);
    piano().SongMemo->setTextCursor(cursor);
    // The tag goes in at the caret, between "a" and "b".
    piano().Pitch->setText("99");
    piano().AddNoteBtn->click();
    EXPECT_EQ(piano().SongMemo->toPlainText(), "a \\pit=99\\b");
}

TEST_F(SongBuilder, PlaySingsTheWholeLine)
{
    piano().SpeedItems->button(4)->click();
    addNote("Button19", "dah");
    piano().PlayBtn->click();
    // The speech preparation widens the blank after a tag; the line is otherwise as built.
    EXPECT_THAT(
        lastSpeech(), ::testing::EndsWith("\\chr=\"monotone\"\\\\spd=160\\  \\pit=220\\dah"));
}

TEST_F(SongBuilder, ClickingPicksTheWordAtTheCaretIntoTheSingWord)
{
    struct Row
    {
        const char *song;
        int caret;
        const char *word;
    };
    // Caret 10 is the start of "dah": the blank and "\pit=131\" take 10 characters. Caret 23 is
    // the start of "dee" at the end of the text. The long word is cut to its first 15 letters.
    const Row rows[] = {
        { " \\pit=131\\dah \\pit=147\\dee", 10, "dah" },
        { " \\pit=131\\dah \\pit=147\\dee", 23, "dee" }, // no blank after: 15 characters
        { "la \\pit=147\\abcdefghijklmnopqrstuvwxyz end", 12, "abcdefghijklmno" },
        { "x y", 0, "x" },
    };
    // The window is shown so that cursorRect gives real coordinates for the mouse click.
    piano().show();
    for (const Row &row : rows) {
        piano().SongMemo->setPlainText(row.song);
        QTextCursor cursor = piano().SongMemo->textCursor();
        cursor.setPosition(row.caret);
        const QPoint at = piano().SongMemo->cursorRect(cursor).center();
        QTest::mouseClick(piano().SongMemo->viewport(), Qt::LeftButton, {}, at);
        // Stops the row if the click missed its caret, since the word check would then mean
        // nothing.
        ASSERT_EQ(piano().SongMemo->textCursor().position(), row.caret) << row.song;
        EXPECT_EQ(piano().SingWord->text().toStdString(), row.word) << row.song;
    }
}

TEST_F(SongBuilder, DoneAsksOnlyWhenTheSongHasUncopiedEdits)
{
    enum Action { Nothing, Type, TypeThenClear, TypeThenAddLine, ClearOnly };
    struct Row
    {
        Action action;
        PromptAnswer answer;
        bool asks;
        bool closes;
    };
    // Rows: typing without adding a line asks, and so does clearing after typing. Nothing typed,
    // only clearing, or an added line closes without asking. Yes closes, while No and Cancel keep
    // the window open.
    const Row rows[] = {
        { Nothing, PromptAnswer::Yes, false, true },
        { ClearOnly, PromptAnswer::Yes, false, true },
        { TypeThenAddLine, PromptAnswer::No, false, true },
        { Type, PromptAnswer::No, true, false },
        { Type, PromptAnswer::Cancel, true, false },
        { Type, PromptAnswer::Yes, true, true },
        { TypeThenClear, PromptAnswer::No, true, false },
    };
    for (const Row &row : rows) {
        // A fresh window each time: its state lives as long as it does.
        tools = std::make_unique<ToolWindows>(
            engine(), sim.media, editor, std::vector<std::string> {});
        piano().show();
        if (row.action != Nothing && row.action != ClearOnly)
            QTest::keyClicks(piano().SongMemo, "dah");
        if (row.action == TypeThenClear || row.action == ClearOnly)
            piano().Button31->click();
        if (row.action == TypeThenAddLine)
            piano().AddLine->click();
        // The answer is queued before Done. If Done does not ask, it is used up below so it cannot
        // answer a later row's question.
        sim.prompts.queueAnswer(row.answer);
        const size_t asked = sim.prompts.messages().size();
        piano().DoneBtn->click();
        EXPECT_EQ(sim.prompts.messages().size() - asked, row.asks ? 1u : 0u) << int(row.action);
        EXPECT_EQ(piano().isVisible(), !row.closes) << int(row.action);
        if (row.asks) {
            EXPECT_EQ(sim.prompts.messages().back(),
                "You have made changes that have not been copied to the script\n"
                "Do you still want to exit?");
            EXPECT_FALSE(piano().SongCopied()) << "the next close asks again";
        } else {
            sim.prompts.askYesNoCancel(""); // use up the unused answer
        }
    }
}

/** The song line, sung by the real voice, carries each note at its pitch. */
TEST_F(SongBuilder, SongLineBuiltOnTheKeysIsSungAtItsNotes)
{
    struct Note
    {
        const char *key;
        int hz;
    };
    // Each key with the Hz it has in the note table, from 82 up to 392.
    const Note notes[] = { { "Button3", 82 }, { "Button14", 131 }, { "Button18", 196 },
        { "Button8", 262 }, { "Button30", 392 } };
    for (const Note &note : notes)
        addNote(note.key, "dah");
    piano().PlayBtn->click();
    const std::string song = lastSpeech();
    // The lone key sings the SingWord at 220 Hz (A3), checked separately from the song below.
    key("Button19")->click();
    const std::string single = lastSpeech();

    EspeakSpeech voice;
    const SpeechAudio a = voice.render(song, "", 100, 150);
    ASSERT_EQ(a.words.size(), std::size(notes)) << song;
    for (size_t i = 0; i < a.words.size(); ++i) {
        const size_t from = size_t(a.words[i].sample);
        // A word's samples run from its start to the next word's start, or to the end for the last
        // word.
        const size_t to = i + 1 < a.words.size() ? size_t(a.words[i + 1].sample) : a.samples.size();
        const double hz
            = EstimatePitch(a.samples.data() + from, to - from, a.sampleRate, 55, 450).hz;
        // 12 log2 of the ratio is the distance in semitones. For example, 262 Hz sung at 267 gives
        // about 0.33 and fails the 0.3 limit.
        EXPECT_LT(std::abs(12 * std::log2(hz / notes[i].hz)), 0.3)
            << notes[i].hz << " Hz sung at " << hz;
    }
    const SpeechAudio b = voice.render(single, "", 100, 150);
    const double hz = EstimatePitch(b.samples, b.sampleRate, 55, 450).hz;
    EXPECT_LT(std::abs(12 * std::log2(hz / 220)), 0.3) << "key A3 sung at " << hz;
}

} // namespace
} // namespace storvane::testing
