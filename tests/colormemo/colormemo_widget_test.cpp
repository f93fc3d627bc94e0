/*
 * Drives a real TColorMemo inside a top-level widget and checks its colouring by grabbing the
 * viewport as an image and reading the darkest pixel in each character's cell. A global test
 * environment makes sure the application object exists before any widget is built. The fixture
 * gives the memo a fixed monospace font, a white and black palette and no line wrap. Each test
 * fills the memo through ShowScript or setPlainText and then calls Image, which pumps events
 * before grabbing so pending repaints are drawn. PositionOf and CellOf turn a line and column into
 * a document position and then a pixel rectangle, InkAt reduces that rectangle to one colour, and
 * Near compares that colour with a tolerance. Other tests look at the memo's recorded runs, undo
 * history, cursor shape and callbacks instead of pixels.
 */
#include "colormemo/applycolorrules.h"
#include "colormemo/colormemo.h"
#include "qtapp.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

using namespace storvane;

namespace {

// Registered below as a global environment, so the application exists before the first fixture
// creates a widget.
class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { storvane::testing::EnsureApplication(); }
};

// The pointer is kept only so the registration runs during static initialisation; gtest takes
// ownership of the environment.
[[maybe_unused]] ::testing::Environment *const kQt
    = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Compares each channel on its own and ignores alpha, because antialiased glyph pixels rarely hit
// the exact pen colour. With the default slack of 48, (220, 30, 10) counts as near red, but (220,
// 80, 10) does not, since its green is 80 away.
bool Near(const QColor &a, const QColor &b, int tolerance = 48)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Set as the palette's Highlight colour; the selection test expects an exact pixel match with it.
const QColor kHighlight(40, 90, 200);

class ColorMemoWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(520, 220);
        memo = new TColorMemo(window.get());
        // A fixed-pitch font at a fixed pixel size makes every cell the width that CellOf takes
        // from the font metrics.
        QFont font("DejaVu Sans Mono");
        font.setPixelSize(18);
        memo->setFont(font);
        QPalette palette = memo->palette();
        // Both the Active and the Inactive groups are set, so the colours stay the same whether or
        // not the test window has focus.
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            palette.setColor(group, QPalette::Base, Qt::white);
            palette.setColor(group, QPalette::Text, Qt::black);
            palette.setColor(group, QPalette::Highlight, kHighlight);
            palette.setColor(group, QPalette::HighlightedText, Qt::white);
        }
        memo->setPalette(palette);
        // Without wrapping, each document block is one visual line, which PositionOf and the
        // line-height arithmetic in the tests depend on.
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setCursorWidth(0); // no caret over the characters looked at
        memo->setGeometry(0, 0, 520, 220);
    }

    // The order is text, show, rules, then event pumping; Image settles again before it grabs.
    void ShowScript(const QString &text)
    {
        memo->setPlainText(text);
        window->show();
        ApplyColorRules(*memo);
        Settle();
    }

    // Runs several rounds because handling one repaint or layout event can queue more, and each
    // later round handles those.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Settles first so the grab shows the latest colouring. When COLORMEMO_DEBUG is set, each grab
    // is also saved under the current test's name, so a later grab in the same test overwrites an
    // earlier one.
    QImage Image()
    {
        Settle();
        QImage image = memo->viewport()->grab().toImage();
        if (qEnvironmentVariableIsSet("COLORMEMO_DEBUG"))
            image.save(QString("/tmp/colormemo-%1.png")
                           .arg(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        return image;
    }

    // Left, top and height come from the caret rectangle at the position. The width is the
    // horizontal advance of the character stored there.
    QRect CellOf(int position) const
    {
        QTextCursor cursor(memo->document());
        cursor.setPosition(position);
        const QRect at = memo->cursorRect(cursor);
        const QChar ch = memo->document()->characterAt(position);
        return { at.left(), at.top(), memo->fontMetrics().horizontalAdvance(ch), at.height() };
    }

    // Block start plus column, counted in UTF-16 units. Because nothing wraps, a block number is
    // also a visual line number.
    int PositionOf(int line, int column) const
    {
        return memo->document()->findBlockByNumber(line).position() + column;
    }

    // The pixel of the character's cell that stands out most from the white
    // background: the colour the character is drawn in.
    QColor InkAt(const QImage &image, int position) const { return InkIn(image, CellOf(position)); }

    // Darkness is 765 minus the channel sum, so white scores 0. The highest score wins, and on a
    // tie the first pixel found is kept. A pure red pixel scores 510 and beats an antialiased
    // (255, 120, 120), which scores 270. A cell with no non-white pixel, or one lying outside the
    // image, yields white.
    static QColor InkIn(const QImage &image, const QRect &rect)
    {
        const QRect cell = rect.intersected(image.rect());
        QColor best(Qt::white);
        int bestDistance = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const int d = 765 - c.red() - c.green() - c.blue();
                if (d > bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
        }
        return best;
    }

    // Owns the window. The memo is its child and is deleted along with it, so memo is never freed
    // on its own.
    std::unique_ptr<QWidget> window;
    TColorMemo *memo = nullptr;
};

// Positions 4 and 7 lie inside the tag, which runs from 3 to 8, and come out red. Positions 0 and
// 10 are plain text in the font colour. Colouring must not count as an edit: the document stays
// unmodified, with nothing to undo.
TEST_F(ColorMemoWidget, TagIsRedPlainTextKeepsFontColourAndTheDocumentIsUntouched)
{
    ShowScript("Hi \\emp\\ there");
    const QImage image = Image();
    EXPECT_TRUE(Near(InkAt(image, 4), Qt::red)) << InkAt(image, 4).name().toStdString();
    EXPECT_TRUE(Near(InkAt(image, 7), Qt::red));
    EXPECT_TRUE(Near(InkAt(image, 0), Qt::black));
    EXPECT_TRUE(Near(InkAt(image, 10), Qt::black));
    EXPECT_FALSE(memo->document()->isModified());
    EXPECT_FALSE(memo->document()->isUndoAvailable());
}

TEST_F(ColorMemoWidget, CcLineIsTealAndSfxIsMaroonAfterBlueAmpersands)
{
    ShowScript("$$CC Genie&&&&100\n&&SFX door.wav\nplain");
    const QImage image = Image();
    EXPECT_TRUE(Near(InkAt(image, PositionOf(0, 0)), QColor(0, 128, 128)));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(0, 12)), QColor(0, 128, 128)));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(1, 0)), Qt::blue));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(1, 2)), QColor(128, 0, 0)));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(1, 7)), QColor(128, 0, 0)));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(2, 0)), Qt::black));
}

// The && sits at index 3 of "ab\n&&x", but the run spans 4 to 6 because the line break is counted
// as the two characters CR and LF.
TEST_F(ColorMemoWidget, RunsCountLineBreaksAsCrLf)
{
    ShowScript("ab\n&&x");
    ASSERT_FALSE(memo->Runs().empty());
    EXPECT_EQ(memo->Runs().back(), (TKeyDescr { 4, 6, clBlue, 1, false }));
}

TEST_F(ColorMemoWidget, HalfVisibleLastLineStaysUncolouredUntilScrolledIntoView)
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QString("&&wait %1").arg(i);
    ShowScript(lines.join('\n'));
    const QRect line0 = CellOf(PositionOf(0, 0));
    const int lineHeight = CellOf(PositionOf(1, 0)).top() - line0.top();
    // The frame is the difference between the memo's height and its viewport's, so the viewport
    // itself ends up line0.top plus 5.6 lines tall.
    const int frame = memo->height() - memo->viewport()->height();
    memo->resize(520, frame + line0.top() + int(5.6 * lineHeight));
    Settle();

    QImage image = Image();
    EXPECT_TRUE(Near(InkAt(image, PositionOf(4, 0)), Qt::blue));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(5, 0)), Qt::black)); // only partly visible

    memo->LineScroll(0, 1);
    image = Image();
    EXPECT_TRUE(Near(InkAt(image, PositionOf(5, 0)), Qt::blue));
}

// The memo keeps what it learnt of each shown line from pass to pass; these
// changes keep the text's length and line count, so only the memo's own
// bookkeeping can tell them apart from an untouched view.
TEST_F(ColorMemoWidget, LinesAreReadAgainAfterAnEditOrFontChangeOfTheSameSize)
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QString("xxwait %1").arg(i);
    ShowScript(lines.join('\n'));
    EXPECT_TRUE(Near(InkAt(Image(), PositionOf(2, 0)), Qt::black));

    QTextCursor cursor(memo->document());
    cursor.setPosition(PositionOf(2, 0));
    cursor.setPosition(PositionOf(2, 2), QTextCursor::KeepAnchor);
    cursor.insertText("&&");
    EXPECT_TRUE(Near(InkAt(Image(), PositionOf(2, 0)), Qt::blue));
    memo->undo();
    EXPECT_TRUE(Near(InkAt(Image(), PositionOf(2, 0)), Qt::black));
    memo->redo();

    // A larger font moves the view's bottom edge into another line, which
    // must then stay uncoloured while the line above it is coloured.
    for (int i = 0; i < 12; ++i) {
        cursor.setPosition(PositionOf(i, 0));
        cursor.setPosition(PositionOf(i, 2), QTextCursor::KeepAnchor);
        cursor.insertText("&&");
    }
    QImage image = Image();
    QFont larger = memo->font();
    larger.setPixelSize(31);
    memo->setFont(larger);
    image = Image();
    // cut becomes the first line whose cell bottom reaches the viewport's bottom edge, that is,
    // the partly visible line. The asserts keep it inside the twelve prefixed lines, so one blue
    // line and one uncoloured && line are both checked.
    int cut = 0;
    while (CellOf(PositionOf(cut, 0)).bottom() < memo->viewport()->height())
        ++cut;
    ASSERT_GT(cut, 1);
    ASSERT_LT(cut, 12);
    EXPECT_TRUE(Near(InkAt(image, PositionOf(cut - 1, 0)), Qt::blue));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(cut, 0)), Qt::black));
}

// The selection from 3 to 8 covers the red tag. Inside it, the cell shows the highlight colour and
// no pixel comes near red, so the selection wins over the rule colour. Pressing Right without
// Shift drops the selection, and the tag is red again.
TEST_F(ColorMemoWidget, SelectionKeepsItsHighlightAndANavigationKeyCollapsesIt)
{
    ShowScript("Hi \\emp\\ there");
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);

    QImage image = Image();
    const QRect cell = CellOf(4);
    EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.top() + 1), kHighlight);
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            ASSERT_FALSE(Near(image.pixelColor(x, y), Qt::red, 60)) << x << "," << y;
    }

    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(memo, &right);
    EXPECT_FALSE(memo->textCursor().hasSelection());
    EXPECT_EQ(memo->textCursor().position(), 9); // moved on from the selection's end
    image = Image();
    EXPECT_TRUE(Near(InkAt(image, 4), Qt::red));
}

// Three key presses type "&&x" on the empty second line, and the && turns blue. One undo takes
// back all the typing and leaves nothing more to undo, so colouring adds no undo steps of its own.
TEST_F(ColorMemoWidget, TypedCommandIsColouredAndOnlyTypingEntersTheUndoHistory)
{
    ShowScript("Hello\n");
    memo->moveCursor(QTextCursor::End);
    for (const char *key : { "&", "&", "x" }) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QApplication::sendEvent(memo, &press);
    }
    const QImage image = Image();
    EXPECT_TRUE(Near(InkAt(image, PositionOf(1, 2)), Qt::blue));
    memo->undo();
    Settle();
    EXPECT_EQ(memo->toPlainText(), "Hello\n");
    EXPECT_FALSE(memo->document()->isUndoAvailable());
}

// Positions count UTF-16 units, and the character just before ## takes two of them. Each character
// must still occupy one drawn cell, so the pixels at positions 4, 8 and 13 line up with the tag
// and the ##.
TEST_F(ColorMemoWidget, NonAsciiCharactersAreOneCellEach)
{
    ShowScript(QString::fromUtf8("\xC3\xA9t\xC3\xA9 \\emp\\ \xF0\x9F\x98\x80 ##"));
    const QImage image = Image();
    EXPECT_TRUE(Near(InkAt(image, 0), Qt::black));
    EXPECT_TRUE(Near(InkAt(image, 4), Qt::red));
    EXPECT_TRUE(Near(InkAt(image, 8), Qt::red));
    EXPECT_TRUE(Near(InkAt(image, 13), Qt::red)); // "##" after a two-unit character
}

// Braces become the hot-spot markers. The text between them is drawn blue and underlined, and the
// marker cells are painted in the window colour. Hovering a letter switches the viewport cursor to
// a bitmap cursor with hot spot (13, 9), while hovering the marker does not. One press and release
// on a letter calls OnHotSpotClick once, passing the enclosed text. Turning Underlined off keeps
// the blue but removes the underline.
TEST_F(ColorMemoWidget, HotSpotIsBlueUnderlinedWithHiddenMarkersAndReportsItsClick)
{
    memo->HotSpot().Active = true;
    memo->HotSpot().BeginChar = u'{';
    memo->HotSpot().EndChar = u'}';
    QString clicked;
    int clicks = 0;
    memo->OnHotSpotClick = [&](TColorMemo *sender, const QString &src) {
        EXPECT_EQ(sender, memo);
        clicked = src;
        ++clicks;
    };
    memo->setPlainText("Click {Help} now");
    window->show();
    QImage image = Image();
    EXPECT_TRUE(Near(InkAt(image, 7), Qt::blue));
    // The markers lie under window-coloured cells (the neighbour's edge pixels left out).
    EXPECT_TRUE(Near(InkIn(image, CellOf(6).adjusted(0, 0, -3, 0)), Qt::white, 8));
    EXPECT_TRUE(Near(InkIn(image, CellOf(11).adjusted(3, 0, 0, 0)), Qt::white, 8));

    // Counts the pixel rows across characters 7 to 10 in which at least nine tenths of the pixels
    // are near blue. For a span 40 pixels wide, a row needs 36 such pixels; an underline row fills
    // the span, which letter strokes do not.
    auto underlineRows = [&](const QImage &img) {
        const QRect span = CellOf(7).united(CellOf(10));
        int rows = 0;
        for (int y = span.top(); y <= span.bottom(); ++y) {
            int blue = 0;
            for (int x = span.left(); x <= span.right(); ++x)
                blue += Near(img.pixelColor(x, y), Qt::blue, 80) ? 1 : 0;
            rows += blue >= span.width() * 9 / 10 ? 1 : 0;
        }
        return rows;
    };
    EXPECT_GE(underlineRows(image), 1);

    const QPoint onLetter = CellOf(8).center();
    // Sends a mouse event to the viewport, where the memo handles mouse input. The button is
    // reported as held only on a press.
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent event(type, at, memo->viewport()->mapToGlobal(at), button,
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(memo->viewport(), &event);
    };
    mouse(QEvent::MouseMove, CellOf(6).center(), Qt::NoButton);
    EXPECT_NE(memo->viewport()->cursor().shape(), Qt::BitmapCursor); // the begin marker
    mouse(QEvent::MouseMove, onLetter, Qt::NoButton);
    EXPECT_EQ(memo->viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(memo->viewport()->cursor().hotSpot(), QPoint(13, 9));
    mouse(QEvent::MouseButtonPress, onLetter, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onLetter, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clicked, "Help");

    memo->HotSpot().Underlined = false;
    memo->viewport()->update();
    image = Image();
    EXPECT_TRUE(Near(InkAt(image, 7), Qt::blue));
    EXPECT_EQ(underlineRows(image), 0);
}

// With only Active set, characters 30 and 31 act as the markers. The run for the begin marker is
// at offset 1, Help takes 2 to 5, and the end marker is at 6. These offsets match the string
// because it has no line break.
TEST_F(ColorMemoWidget, DefaultMarkersMakeAHotSpotToo)
{
    memo->HotSpot().Active = true;
    memo->setPlainText(QString("a") + QChar(30) + "Help" + QChar(31));
    window->show();
    Image();
    const std::vector<TKeyDescr> expected {
        { 1, 1, clWindow, kPriorityHotSpotMarker, false },
        { 2, 5, clBlue, kPriorityHotSpotText, false },
        { 6, 6, clWindow, kPriorityHotSpotMarker, false },
    };
    EXPECT_EQ(memo->Runs(), expected);
}

// With OnDrawKey set, the ## keyword is handed to the handler along with a nonempty rectangle and
// a painter whose pen already holds the rule's red.
TEST_F(ColorMemoWidget, KeywordsGoToTheDrawKeyHandlerWhenOneIsSet)
{
    QStringList keys;
    QColor pen;
    memo->OnDrawKey = [&](QPainter &canvas, const QString &key, const QRect &rect, const QColor &) {
        keys << key;
        pen = canvas.pen().color();
        EXPECT_GT(rect.width(), 0);
    };
    ShowScript("Hi ## there");
    EXPECT_TRUE(keys.contains("##"));
    EXPECT_EQ(pen, QColor(Qt::red));
}

// Repeated calls neither add rules, the count staying 12, nor move the horizontal scroll position.
// Rule 4 holds two line-end entries.
TEST_F(ColorMemoWidget, ApplyColorRulesInstallsOnceAndLeavesTheViewWhereItWas)
{
    window->show();
    ApplyColorRules(*memo);
    EXPECT_EQ(memo->ColorRules().Count(), 12);
    memo->setPlainText(QString(300, 'x') + " &&wait");
    memo->horizontalScrollBar()->setValue(40);
    ApplyColorRules(*memo);
    ApplyColorRules(*memo);
    EXPECT_EQ(memo->ColorRules().Count(), 12);
    EXPECT_EQ(memo->horizontalScrollBar()->value(), 40);
    EXPECT_EQ(memo->ColorRules().Items(4).KeyLineEndLst().size(), 2u);
}

TEST_F(ColorMemoWidget, SpanBegunAboveTheViewIsColouredWithinKeyMaxHeight)
{
    TColorRule &rule = memo->ColorRules().Add();
    rule.SetKeyBegEndLst({ "\\pit;\\;green" });
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << (i == 10 ? "say \\pit=1" : i == 11 ? "xy\\ done" : "text");
    memo->setPlainText(lines.join('\n'));
    window->show();
    memo->verticalScrollBar()->setValue(11); // line 11 at the top
    QImage image = Image();
    EXPECT_TRUE(Near(InkAt(image, PositionOf(11, 0)), Qt::black));

    rule.SetKeyMaxHeight(2);
    memo->viewport()->update();
    image = Image();
    EXPECT_TRUE(Near(InkAt(image, PositionOf(11, 0)), QColor(0, 128, 0)));
    EXPECT_TRUE(Near(InkAt(image, PositionOf(11, 4)), Qt::black));
}

// Once disabled and redrawn, the memo carries no extra selections, so no colouring is shown.
TEST_F(ColorMemoWidget, DisabledMemoLooksPlain)
{
    ShowScript("&&wait");
    EXPECT_TRUE(Near(InkAt(Image(), 0), Qt::blue));
    memo->setEnabled(false);
    memo->RedrawColors(false);
    EXPECT_TRUE(memo->extraSelections().isEmpty());
}

} // namespace
