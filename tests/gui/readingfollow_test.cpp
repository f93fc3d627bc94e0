#include "app/readingfollower.h"
#include "guifixture.h"

#include <QPushButton>

using namespace storvane;
using namespace storvane::testing;

namespace {

class ReadingFollowTest : public StoryFormTest
{
protected:
    ReadingFollowTest()
    {
        follower = form->findChild<ReadingFollower *>();
        if (follower)
            QObject::connect(follower, &ReadingFollower::highlightChanged, [this] {
                if (seen.isEmpty() || seen.back() != shown())
                    seen << shown();
            });
    }

    std::vector<TColorMemo::TTextMark> bands(int first, int last)
    {
        std::vector<TColorMemo::TTextMark> marks;
        for (const auto &mark : memo().MarksOf(first, last))
            if (mark.Look == TColorMemo::TMarkLook::Highlight)
                marks.push_back(mark);
        return marks;
    }

    /** The text shown as being spoken; empty when nothing is. */
    QString shown() const
    {
        const auto range = follower->highlighted();
        if (!range)
            return {};
        QTextCursor cursor(form->memo1().document());
        cursor.setPosition(range->first);
        cursor.setPosition(range->second, QTextCursor::KeepAnchor);
        return cursor.selectedText();
    }

    ReadingFollower *follower = nullptr;
    /** Each text shown in turn ("" when none is). */
    QStringList seen;
};

TEST_F(ReadingFollowTest, TheSentenceSpokenIsShownInTurn_AndTheCaretStaysWhereTheVoiceEnded)
{
    ASSERT_NE(follower, nullptr);
    form->show();
    setText("First comes this. Then &&wave that!\n$$CCmerlin\nAnd \u00e9t\u00e9 at the end.", 0, 0);
    // The character change waits for the sentences before it: they are spoken while the read
    // command runs, nothing while the character changes, the rest after it.
    form->ReadAllBtn->click();
    sim.clock.runUntilIdle();
    EXPECT_EQ(seen,
        QStringList(
            { "First comes this.", "Then &&wave that!", "", "And \u00e9t\u00e9 at the end.", "" }));
    EXPECT_FALSE(follower->highlighted());
    EXPECT_EQ(memo().textCursor().position(), text().indexOf("And"));
    EXPECT_TRUE(bands(0, 2).empty());
    form->ReadingTick(); // the speech has ended: the reading is over

    // The band is painted behind the sentence while it is spoken.
    setText("One sentence here. Another one there.", 0, 0);
    form->ReadCursor->click();
    ASSERT_EQ(shown(), "One sentence here.");
    const auto marks = bands(0, 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].Look, TColorMemo::TMarkLook::Highlight);
    EXPECT_EQ(marks[0].Position, 0);
    EXPECT_EQ(marks[0].Length, 18);
    const QImage image = memo().viewport()->grab().toImage();
    QTextCursor at(memo().document());
    at.setPosition(2);
    const QRect inside = memo().cursorRect(at);
    at.setPosition(25);
    const QRect outside = memo().cursorRect(at);
    const QColor band = image.pixelColor(inside.left() + 1, inside.top() + 1);
    const QColor plain = image.pixelColor(outside.left() + 1, outside.top() + 1);
    EXPECT_NE(band, plain) << "the band changes the background under the sentence";

    // A stop ends the band at once and leaves the caret at the sentence being spoken.
    sim.clock.advanceTo(sim.clock.tickMs() + 1500);
    ASSERT_EQ(shown(), "Another one there.");
    engine().reader.MyAgentDblClick();
    EXPECT_FALSE(follower->highlighted());
    EXPECT_EQ(memo().textCursor().position(), 19);
}

TEST_F(ReadingFollowTest, TheWordSpokenHasAStrongerBandInsideTheSentence_AndGoesAtTheEnd)
{
    ASSERT_NE(follower, nullptr);
    form->show();
    // A command and a speech tag are no words; the word after the tag starts at its letter.
    setText("Hello &&wave big \\emp\\world.\nNext line here.", 0, 0);
    auto word = [this]() -> QString {
        const auto range = follower->spokenWord();
        if (!range)
            return {};
        QTextCursor cursor(memo().document());
        cursor.setPosition(range->first);
        cursor.setPosition(range->second, QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    QStringList words;
    QObject::connect(follower, &ReadingFollower::spokenWordChanged, [&] { words << word(); });
    form->ReadAllBtn->click();

    // While "big" is spoken its band is stronger than the sentence's around it.
    const int64_t until = sim.clock.tickMs() + 10000;
    while (word() != "big" && sim.clock.tickMs() < until)
        sim.clock.advanceTo(sim.clock.tickMs() + 10);
    ASSERT_EQ(word(), "big");
    ASSERT_EQ(shown(), "Hello &&wave big \\emp\\world.");
    const auto range = follower->spokenWord();
    const auto marks = bands(0, 0);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].Position, range->first);
    EXPECT_EQ(marks[1].Length, 3);
    const QImage image = memo().viewport()->grab().toImage();
    auto background = [&](int position) {
        QTextCursor at(memo().document());
        at.setPosition(position);
        const QRect rect = memo().cursorRect(at);
        return image.pixelColor(rect.left() + 2, rect.top() + 1);
    };
    const QColor inWord = background(text().indexOf("big") + 1);
    const QColor inSentence = background(text().indexOf("Hello") + 1);
    EXPECT_LT(inWord.blue() + inWord.green(), inSentence.blue() + inSentence.green())
        << "the word's band is the stronger one";

    sim.clock.runUntilIdle();
    EXPECT_EQ(words, QStringList({ "Hello", "big", "world.", "", "Next", "line", "here.", "" }));
    EXPECT_FALSE(follower->spokenWord());
    EXPECT_TRUE(bands(0, 1).empty());
}

} // namespace
