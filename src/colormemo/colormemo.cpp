/*
 * Extends a plain text editor with rule-based colouring, clickable hot spots and marks painted
 * over the text. Paints, scrolls, text changes and some key and mouse events call RedrawColors. It
 * copies the visible lines, plus a few above them for spans that start earlier, into a buffer with
 * CR LF breaks, runs the scanner over that buffer, and turns the resulting runs into extra
 * selections or custom-drawn keys. Scan positions count two characters per line break, whereas
 * editor positions count one, and the conversion between them runs through the block numbers.
 * m_shown keeps the last result, so a pass that changes nothing repaints nothing.
 */
#include "colormemo/colormemo.h"

#include "colormemo/hotspotcursor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace storvane {

namespace {

// The view shares the QString's storage and is valid only while that string lives unchanged.
std::u16string_view ViewOf(const QString &text)
{
    return { reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()) };
}

bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Shift, Control and Alt held; the keypad flag of the arrow keys does not count.
Qt::KeyboardModifiers HeldModifiers(Qt::KeyboardModifiers m)
{
    return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

TColorMemo::TColorMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    viewport()->setMouseTracking(true);
    // The scanner's callback forwards to OnDraw as it is at call time, so OnDraw can be set or
    // replaced later. While it is unset, the scanner's call does nothing.
    m_scanner.OnDraw
        = [this](TColorRule &rule, std::u16string_view text, TKeyDescr *a, int &count) {
              if (OnDraw)
                  OnDraw(rule, text, a, count);
          };
    // Text changes and movement of either scrollbar each trigger a colouring pass.
    connect(this, &QPlainTextEdit::textChanged, this, &TColorMemo::Change);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, &TColorMemo::ScrolledV);
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, &TColorMemo::ScrolledH);
}

TColorMemo::~TColorMemo() = default;

void TColorMemo::SetColorRules(const TDrawRules &rules)
{
    // This only schedules a repaint; the colours are worked out in the next paintEvent.
    m_rules.Assign(rules);
    viewport()->update();
}

void TColorMemo::SetColorLimMax(int value)
{
    m_scanner.SetColorLimMax(value);
}

QColor TColorMemo::ToQColor(TColor color) const
{
    // clWindow maps to the palette's base colour and any other system colour to its text colour.
    // Anything else is split into its RGB parts.
    if (color == clWindow)
        return palette().color(QPalette::Base);
    if (IsSystemColor(color))
        return palette().color(QPalette::Text);
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

// Example: position 10 in block 2 gives 12, the same CR LF counting that CopyScanRange uses for
// the buffer.
int32_t TColorMemo::OffsetOf(int position) const
{
    // Every earlier line break counts twice (CR LF).
    return position + document()->findBlock(position).blockNumber();
}

void TColorMemo::LineScroll(int Columns, int Lines)
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    // Columns are turned into pixels by the average character width, while lines are raw scrollbar
    // steps.
    h->setValue(h->value() + Columns * fontMetrics().averageCharWidth());
    v->setValue(v->value() + Lines);
}

void TColorMemo::RedrawColors(bool CaretLineOnly)
{
    // No second pass starts while one runs; the flag is restored when inPass leaves scope.
    if (m_inPass)
        return;
    // When the editor is disabled or hidden, or has nothing to colour, the shown pieces are
    // cleared so it draws its text plainly.
    if (!isEnabled() || !isVisible() || (m_rules.Count() == 0 && !m_hotSpot.Active)) {
        Show({}); // looks like a plain memo
        return;
    }
    const QScopedValueRollback inPass(m_inPass, true);

    const QTextCursor caret = textCursor();
    // A caret-only pass starts at the caret's line instead of the first visible one.
    const QTextBlock first = CaretLineOnly ? caret.block() : firstVisibleBlock();
    if (!first.isValid())
        return;
    const ScanRange range = FindScanRange(first, CaretLineOnly);
    CopyScanRange(range);
    const TPassInput input = PassInput(caret);
    m_recorder.Runs.clear();
    m_scanner.Run(m_rules, m_hotSpot, input, m_recorder);
    // The pieces are compared with what is shown, so unchanged colours cause no repaint.
    Show(PiecesOf(m_recorder.Runs, input.ScanStart, range.First, CaretLineOnly));
}

TColorMemo::ScanRange TColorMemo::FindScanRange(const QTextBlock &first, bool caretLineOnly)
{
    ScanRange range;
    range.First = first.blockNumber();
    range.Start = FirstScannedLine(range.First);
    const TLineCache::Layout layout { blockCount(), viewport()->width(), lineWrapMode(),
        tabStopDistance() };
    m_lines.BeginPass(*document(), layout, range.Start, first);
    for (int n = range.Start; n < range.First; ++n)
        m_lines.At(n, false);
    FindVisibleEnd(first, caretLineOnly, range);
    return range;
}

int TColorMemo::FirstScannedLine(int firstVisible) const
{
    // Spans may begin up to KeyMaxHeight - 1 lines above the first line.
    if (m_rules.Count() == 0)
        return firstVisible;
    const long long start = (long long)firstVisible - m_rules.Items(0).KeyMaxHeight() + 1;
    return int(std::clamp<long long>(start, 0, firstVisible));
}

void TColorMemo::FindVisibleEnd(const QTextBlock &first, bool caretLineOnly, ScanRange &range)
{
    // The end of the coloured range: the first line that is not wholly inside
    // the view, so a half-visible last line keeps the font colour.
    const qreal viewBottom = viewport()->height();
    const int lineCount = blockCount();
    qreal top = blockBoundingGeometry(first).translated(contentOffset()).top();
    range.End = range.First;
    range.EndColumn = 0;
    for (int n = range.First; n < lineCount; ++n) {
        const TLineCache::Line &line = m_lines.At(n, true);
        int cut = -1;
        // A line with no edges is wholly below the bottom, so none of it is coloured. Otherwise
        // the first row to cross the bottom cuts the line where that row's text starts.
        if (line.Edges.empty() && top + line.Height > viewBottom)
            cut = 0;
        for (const TLineCache::Edge &edge : line.Edges) {
            if (top + edge.Bottom > viewBottom) {
                cut = edge.TextStart;
                break;
            }
        }
        range.End = n;
        if (cut >= 0) {
            range.EndColumn = cut;
            return;
        }
        // The line fits: Length counts the line break, so Length - 1 is the text length, and
        // CopyScanRange then takes the whole last line.
        range.EndColumn = line.Length - 1;
        // A caret-only pass stops after the caret's line once that line fits.
        if (caretLineOnly)
            return;
        top += line.Height;
    }
}

void TColorMemo::CopyScanRange(const ScanRange &range)
{
    // Only the scanned range, each line break as CR LF.
    m_buffer.clear();
    m_blocks.clear();
    for (int n = range.Start; n <= range.End; ++n) {
        const TLineCache::Line &line = m_lines.At(n, false);
        m_blocks.push_back({ int32_t(m_buffer.size()), line.Position, n, line.Length });
        const std::u16string_view view = ViewOf(line.Text);
        // The last line is cut at EndColumn and gets no break after it, so the scan ends exactly
        // at the cut.
        if (n == range.End) {
            m_buffer.append(view.substr(0, size_t(std::max(0, range.EndColumn))));
            break;
        }
        m_buffer.append(view);
        m_buffer.append(u"\r\n");
    }
    // The pass is closed only after the last line has been read for this range.
    m_lines.EndPass();
}

TPassInput TColorMemo::PassInput(const QTextCursor &caret) const
{
    TPassInput input;
    input.Text = m_buffer;
    input.ScanStart = m_blocks.front().Position + m_blocks.front().Number;
    input.WantTabs = !tabChangesFocus();
    input.Background = clWindow;
    input.FontColor = clWindowText;
    input.CaretSpan = m_redrawAlways;
    // The caret, like the selection below, is converted to CR LF counting so it matches the
    // scanner's positions.
    input.CaretLineStart = caret.block().position() + caret.block().blockNumber();
    input.CaretPos = caret.position() + caret.block().blockNumber();
    if (caret.hasSelection()) {
        input.SelStart = OffsetOf(caret.selectionStart());
        input.SelLength = OffsetOf(caret.selectionEnd()) - input.SelStart;
    }
    return input;
}

TColorMemo::Pieces TColorMemo::PiecesOf(const std::vector<TKeyDescr> &runs, int32_t scanStart,
    int firstNumber, bool caretLineOnly) const
{
    // Runs into pieces per line, in editor positions; lines above the view are
    // scanned for spans that begin there but need no pieces.
    Pieces pieces;
    // m_blocks starts at the first scanned line, so the first visible line sits firstNumber minus
    // that line's number entries in.
    const BlockStart &firstBlock = m_blocks[size_t(firstNumber - m_blocks.front().Number)];
    const int firstPos = firstBlock.Position;
    const int endPos = firstPos + firstBlock.Length;
    if (caretLineOnly) {
        // The other lines keep what the last pass showed.
        for (const Shown &s : m_shown.Coloured) {
            if (s.To <= firstPos || s.From >= endPos)
                pieces.Coloured.push_back(s);
        }
        for (const CustomRun &c : m_shown.Custom) {
            if (c.From + c.Length <= firstPos || c.From >= endPos)
                pieces.Custom.push_back(c);
        }
    }
    for (const TKeyDescr &run : runs) {
        // Runs at or above the selection priority are skipped so the editor draws them itself.
        if (run.Priority >= kPrioritySelection)
            continue; // tabs and the selection keep the control's drawing
        const int32_t relFirst = run.StartPos - scanStart;
        const int32_t relLast = run.EndPos - scanStart;
        // This finds the last line whose buffer start is at or before the run's start. With starts
        // 0, 12 and 30 and relFirst 15, k is 1.
        auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), relFirst,
            [](int32_t pos, const BlockStart &b) { return pos < b.BufferPos; });
        size_t k = size_t(it - m_blocks.begin()) - 1;
        // A run that reaches its first line's break spans lines. Such runs are always plain
        // colour, never custom-drawn, marker cells or underlined.
        const bool multiLine = relLast >= m_blocks[k].BufferPos + m_blocks[k].Length - 1;
        for (; k < m_blocks.size() && m_blocks[k].BufferPos <= relLast; ++k) {
            const BlockStart &b = m_blocks[k];
            // Lines above the view only fed the scanner; they get no pieces.
            if (b.Number < firstNumber)
                continue;
            const int32_t from = std::max(relFirst, b.BufferPos);
            // Clips to the line's text, because Length - 2 is its last character and Length - 1 is
            // the CR. A 10-character line (Length 11) at BufferPos 0 clips at 9.
            const int32_t to = std::min(relLast, b.BufferPos + b.Length - 2);
            if (to < from)
                continue; // only the line break
            // The buffer offset becomes an editor position through the line's own start.
            const int qtFrom = b.Position + (from - b.BufferPos);
            const int length = to - from + 1;
            if (!multiLine && run.CustomDraw && OnDrawKey) {
                pieces.Custom.push_back({ qtFrom, length, run.Color });
                continue;
            }
            PieceLook look = PieceLook::Plain;
            if (!multiLine && run.Priority == kPriorityHotSpotMarker)
                look = PieceLook::MarkerCell;
            else if (!multiLine && run.Priority == kPriorityHotSpotText && m_hotSpot.Underlined)
                look = PieceLook::Underlined;
            pieces.Coloured.push_back({ qtFrom, qtFrom + length, run.Color, look });
        }
    }
    return pieces;
}

void TColorMemo::Show(Pieces pieces)
{
    // Custom keys are compared on their own, because paintEvent draws them and a change needs a
    // viewport repaint.
    if (pieces.Custom != m_shown.Custom) {
        m_shown.Custom = std::move(pieces.Custom);
        viewport()->update();
    }
    if (pieces.Coloured == m_shown.Coloured)
        return; // nothing to repaint
    m_shown.Coloured = std::move(pieces.Coloured);
    // Runs with a system colour get the palette's colours, so they follow theme changes.
    const QColor background = ToQColor(clWindow);
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(qsizetype(m_shown.Coloured.size()));
    for (const Shown &s : m_shown.Coloured) {
        QTextEdit::ExtraSelection sel;
        sel.cursor = QTextCursor(document());
        sel.cursor.setPosition(s.From);
        sel.cursor.setPosition(s.To, QTextCursor::KeepAnchor);
        const QColor color = ToQColor(s.Color);
        sel.format.setForeground(color);
        // Every run is drawn on an opaque background: the view skips a text-only
        // selection that touches one drawn before it, so side-by-side runs need it.
        sel.format.setBackground(s.Look == PieceLook::MarkerCell ? color : background);
        if (s.Look == PieceLook::Underlined)
            sel.format.setFontUnderline(true);
        selections.push_back(sel);
    }
    // Replaces every extra selection at once, including any set elsewhere on this editor.
    setExtraSelections(selections);
}

std::vector<TColorMemo::TTextMark> TColorMemo::MarksOf(int FirstBlock, int LastBlock) const
{
    std::vector<TTextMark> marks;
    for (const TMarkSource &source : m_markSources)
        source(FirstBlock, LastBlock, marks);
    return marks;
}

void TColorMemo::PaintMarks(QPainter &painter)
{
    const QTextBlock first = firstVisibleBlock();
    if (m_markSources.empty() || !first.isValid())
        return;
    // The last block whose top is still inside the view.
    QTextBlock last = first;
    const qreal bottom = viewport()->height();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (blockBoundingGeometry(b).translated(contentOffset()).top() > bottom)
            break;
        last = b;
    }
    const std::vector<TTextMark> marks = MarksOf(first.blockNumber(), last.blockNumber());
    for (const TTextMark &mark : marks) {
        QTextCursor cursor(document());
        // A zero-length mark still covers one character, so a mark at 5 with length 0 ends at 6.
        // The end is clipped to characterCount - 1, which excludes the document's final separator.
        const int end
            = std::min(mark.Position + std::max(mark.Length, 1), document()->characterCount() - 1);
        if (mark.Position >= end)
            continue;
        // One band per shown line the stretch covers.
        int from = mark.Position;
        // Each band grows character by character until the caret rectangle's top changes, that is,
        // until a wrapped row or a new line begins.
        while (from < end) {
            cursor.setPosition(from);
            const QRect start = cursorRect(cursor);
            int to = from + 1;
            cursor.setPosition(to);
            while (to < end && cursorRect(cursor).top() == start.top())
                cursor.setPosition(++to);
            cursor.setPosition(to);
            QRect stop = cursorRect(cursor);
            if (stop.top() != start.top()) {
                // The stretch goes on below: this band ends at its last character.
                cursor.setPosition(to - 1);
                stop = cursorRect(cursor);
                stop.moveLeft(stop.left() + fontMetrics().averageCharWidth());
            }
            const int left = start.left();
            // A band is at least 3 pixels wide, so a mark stays visible even when its start and
            // end share a caret x.
            const int right = std::max(stop.left(), left + 3);
            if (mark.Look == TMarkLook::Highlight) {
                QColor band = mark.Color;
                // Alpha is capped at 90 so the text underneath still shows.
                band.setAlpha(std::min(band.alpha(), 90));
                painter.fillRect(QRect(left, start.top(), right - left, start.height()), band);
            } else {
                // A wave of 2-pixel steps just under the text.
                const int y = start.bottom() - 1;
                QPainterPath wave;
                wave.moveTo(left, y);
                bool up = true;
                // Example: left 10 and right 16 give points (12, y-2), (14, y) and (16, y-2).
                for (int x = left + 2; x <= right; x += 2, up = !up)
                    wave.lineTo(x, up ? y - 2 : y);
                painter.setPen(QPen(mark.Color, 1));
                painter.drawPath(wave);
            }
            from = to;
        }
    }
}

bool TColorMemo::viewportEvent(QEvent *event)
{
    // Tooltips come only from marks. The event is consumed even when no mark has a tip, and any
    // tooltip already shown is hidden.
    if (event->type() == QEvent::ToolTip && !m_markSources.empty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QTextCursor cursor = cursorForPosition(help->pos());
        const int block = cursor.blockNumber();
        // The character under the mouse: the cursor lands on its nearer edge.
        const int position = cursor.position();
        QStringList tips;
        for (const TTextMark &mark : MarksOf(block, block)) {
            // The end test is inclusive, since the cursor can land on the gap after a mark's last
            // character.
            if (!mark.Tip.isEmpty() && position >= mark.Position
                && position <= mark.Position + std::max(mark.Length, 1))
                tips << mark.Tip;
        }
        if (tips.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tips.join("\n"), viewport());
        }
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void TColorMemo::paintEvent(QPaintEvent *event)
{
    // Colours are computed before the base paint so the extra selections are in place for it.
    // Marks and custom keys are then painted over the text.
    RedrawColors(false);
    QPlainTextEdit::paintEvent(event);
    if (!m_markSources.empty()) {
        QPainter marks(viewport());
        PaintMarks(marks);
    }
    if (!OnDrawKey || m_shown.Custom.empty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    const QColor fontColor = palette().color(QPalette::Text);
    for (const CustomRun &c : m_shown.Custom) {
        QTextCursor cursor(document());
        cursor.setPosition(c.From);
        const QRect at = cursorRect(cursor);
        cursor.setPosition(c.From + c.Length, QTextCursor::KeepAnchor);
        const QString key = cursor.selectedText();
        // The key's box is as wide as its advance in the editor font and as tall as its line.
        const QRect rect(at.left(), at.top(), fontMetrics().horizontalAdvance(key), at.height());
        painter.setPen(ToQColor(c.Color));
        OnDrawKey(painter, key, rect, fontColor);
    }
}

void TColorMemo::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_lines.Forget(); // line heights may differ now
    QPlainTextEdit::changeEvent(event);
}

void TColorMemo::Change()
{
    const int lines = blockCount();
    // Counts each line break twice, as the scan buffer does. For "ab\ncd", characterCount is 6 and
    // there are 2 lines, so 5 + 1 = 6.
    const int length = document()->characterCount() - 1 + (lines - 1);
    if (m_redrawAlways) {
        RedrawColors(false);
        return;
    }
    // One character typed into a line recolours that line only.
    RedrawColors(lines == m_savedLineCount && length == m_savedTextLength + 1);
    m_savedLineCount = lines;
    m_savedTextLength = length;
}

void TColorMemo::ScrolledV()
{
    if (OnVScroll)
        OnVScroll(this);
    RedrawColors(false);
}

void TColorMemo::ScrolledH()
{
    if (OnHScroll)
        OnHScroll(this);
    RedrawColors(false);
}

void TColorMemo::keyPressEvent(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    // With a selection, an unmodified navigation key first moves the caret to the selection's end,
    // and the base handler then moves on from there. While a mouse button is held, nothing changes
    // here.
    if (cursor.hasSelection() && HeldModifiers(event->modifiers()) == Qt::NoModifier
        && QApplication::mouseButtons() == Qt::NoButton && IsNavigationKey(event->key())) {
        // The key moves the caret on from the selection's end.
        cursor.setPosition(cursor.selectionEnd());
        setTextCursor(cursor);
        RedrawColors(false);
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TColorMemo::keyReleaseEvent(QKeyEvent *event)
{
    // Releasing Shift alone, with no other modifier or mouse button held, recolours the view.
    if (event->key() == Qt::Key_Shift
        && HeldModifiers(event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier
        && QApplication::mouseButtons() == Qt::NoButton) {
        RedrawColors(false);
    }
    QPlainTextEdit::keyReleaseEvent(event);
}

void TColorMemo::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    // A plain left click recolours after the base handler has moved the caret.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton
        && HeldModifiers(event->modifiers()) == Qt::NoModifier) {
        RedrawColors(false);
    }
}

void TColorMemo::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        RedrawColors(false);
    // A click counts as a hot-spot click only while the hot-spot pointer is shown, that is, when
    // the last move was over a hot spot.
    if (!m_hotCursorShown)
        return;
    QString text;
    if (HotSpotAt(event->position().toPoint(), text) && OnHotSpotClick)
        OnHotSpotClick(this, text);
}

void TColorMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (m_hotSpot.Active) {
        QString text;
        const bool on = HotSpotAt(event->position().toPoint(), text);
        // The pointer is changed only when it moves on or off a hot spot, not on every move.
        if (on && !m_hotCursorShown) {
            viewport()->setCursor(crHotSpot());
            m_hotCursorShown = true;
        } else if (!on && m_hotCursorShown) {
            viewport()->setCursor(Qt::IBeamCursor); // the editor's own pointer
            m_hotCursorShown = false;
        }
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

bool TColorMemo::HotSpotAt(const QPoint &point, QString &text) const
{
    const QTextBlock block = cursorForPosition(point).block();
    if (!block.isValid())
        return false;
    const QRectF g = blockBoundingGeometry(block).translated(contentOffset());
    // Points above or below the block are rejected, since cursorForPosition maps such points to
    // the nearest block.
    if (point.y() < g.top() || point.y() >= g.bottom())
        return false;
    const QTextLayout *layout = block.layout();
    int column = -1;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qreal y = point.y() - g.top();
        if (y >= line.y() && y < line.y() + line.height()) {
            // The character whose cell holds the point, not the nearest gap.
            column = line.xToCursor(point.x() - g.left(), QTextLine::CursorOnCharacter);
            break;
        }
    }
    // The column stays -1 when no row of the layout holds the point.
    if (column < 0)
        return false;
    const QString lineText = block.text();
    const auto src = HotSpotTextAt(ViewOf(lineText), column, m_hotSpot);
    if (!src)
        return false;
    text = QString::fromUtf16(src->data(), qsizetype(src->size()));
    return true;
}

} // namespace storvane
