#include "colormemo/linecache.h"
#include "qtapp.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace storvane;

namespace {

// Lines of different lengths, so a line served from the wrong place shows.
QString Numbered(int lines, const QString &word = "line")
{
    QStringList list;
    for (int n = 0; n < lines; ++n)
        list << QString("%1 %2 %3").arg(word).arg(n).arg(QString(n % 7, u'x'));
    return list.join(u'\n');
}

class LineCacheTest : public ::testing::Test
{
protected:
    LineCacheTest()
    {
        storvane::testing::EnsureApplication();
        editor = std::make_unique<QPlainTextEdit>();
        editor->resize(300, 200);
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->setPlainText(Numbered(100));
    }

    QTextDocument &document() { return *editor->document(); }
    TLineCache::Layout LayoutNow() const
    {
        return { editor->blockCount(), editor->viewport()->width(), editor->lineWrapMode(),
            editor->tabStopDistance() };
    }

    // One pass over lines start..last, each checked against the document.
    void PassOver(int start, int last)
    {
        const QTextBlock known = document().findBlockByNumber(start);
        cache.BeginPass(document(), LayoutNow(), start, known);
        for (int n = start; n <= last; ++n) {
            SCOPED_TRACE(n);
            const QTextBlock block = document().findBlockByNumber(n);
            const TLineCache::Line &line = cache.At(n, true);
            EXPECT_EQ(line.Text, block.text());
            EXPECT_EQ(line.Position, block.position());
            EXPECT_EQ(line.Length, block.length());
            EXPECT_EQ(line.Height, document().documentLayout()->blockBoundingRect(block).height());
            EXPECT_EQ(int(line.Edges.size()), block.layout()->lineCount());
        }
        cache.EndPass();
    }

    std::unique_ptr<QPlainTextEdit> editor;
    TLineCache cache;
};

TEST_F(LineCacheTest, PassesThatMoveOverTheScript_GetEachLineAsTheDocumentHasIt)
{
    // Overlapping forwards and backwards, apart, and the same range again:
    // every kept line must land on its own number.
    struct Row
    {
        int start, last;
    };
    const Row rows[] = { { 10, 20 }, { 15, 30 }, { 5, 12 }, { 5, 12 }, { 40, 45 }, { 0, 3 },
        { 44, 60 }, { 98, 99 } };
    for (const Row &row : rows) {
        SCOPED_TRACE(QString("lines %1..%2").arg(row.start).arg(row.last).toStdString());
        PassOver(row.start, row.last);
    }
}

TEST_F(LineCacheTest, KeptLinesAreDroppedWhenTheTextTheDocumentOrTheLayoutChanges)
{
    PassOver(10, 20);

    // Same number of lines and characters: only the text tells.
    QTextCursor cursor(document().findBlockByNumber(12));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    cursor.insertText("L");
    ASSERT_TRUE(document().findBlockByNumber(12).text().startsWith("Line 12"));
    PassOver(10, 20);

    // Another document of the same shape.
    auto *other = new QTextDocument(editor.get());
    other->setDocumentLayout(new QPlainTextDocumentLayout(other));
    other->setPlainText(Numbered(100, "word"));
    editor->setDocument(other);
    PassOver(10, 20);
    ASSERT_TRUE(document().findBlockByNumber(10).text().startsWith("word 10"));

    // Wrapping in a narrow view: the long lines get more visual lines.
    QTextCursor end(document().findBlockByNumber(15));
    end.movePosition(QTextCursor::EndOfBlock);
    end.insertText(QString(400, u'y'));
    PassOver(10, 20);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->show();
    QApplication::processEvents();
    const QTextBlock longLine = document().findBlockByNumber(15);
    document().documentLayout()->blockBoundingRect(longLine); // lays it out
    ASSERT_GT(longLine.layout()->lineCount(), 1);
    PassOver(10, 20);
}

TEST_F(LineCacheTest, ForgetDropsKeptLinesAfterAFontChange)
{
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->show();
    QApplication::processEvents();
    PassOver(10, 20);

    QFont font = editor->font();
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() * 3 : 40);
    editor->setFont(font);
    QApplication::processEvents();
    cache.Forget(); // nothing in the layout tells of the font

    PassOver(10, 20);
}

} // namespace
