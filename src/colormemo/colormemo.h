#pragma once

#include "colormemo/colorscanner.h"
#include "colormemo/linecache.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <functional>
#include <vector>

class QPainter;

namespace storvane {

/**
 * A plain-text editor that colours parts of its text as its rules say:
 * keywords, spans from a begin key to an end key, and line parts from a key
 * to the end of the line, plus optional hot spots (marker-enclosed texts
 * that are underlined, show a pointing hand and report a click).
 *
 * The editor keeps doing all editing, the caret and the selection. After
 * every paint, change, scroll, navigation key or click the memo scans the
 * fully visible lines (and KeyMaxHeight - 1 lines above them) and shows the
 * resulting runs as extra selections of the view: colouring never touches
 * the document, its undo history or its modified flag. The control's own
 * selection is drawn above every run, so selected text keeps its highlight.
 * A line only partly visible at the bottom keeps the font colour.
 *
 * Offsets reported to OnDraw and in Runs() count one cell per character of
 * the editor and every line break as the two characters CR LF.
 */
class TColorMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TColorMemo *Sender)>;
    using THotSpotClickEvent = std::function<void(TColorMemo *Sender, const QString &SRC)>;
    /** Draws a keyword instead of the memo; Canvas's pen holds the run's colour,
        KColor is the memo's font colour. */
    using TKeyDrawEvent = std::function<void(
        QPainter &Canvas, const QString &PKey, const QRect &Rect, const QColor &KColor)>;

    explicit TColorMemo(QWidget *parent = nullptr);
    ~TColorMemo() override;

    TNotifyEvent OnVScroll;
    TNotifyEvent OnHScroll;
    THotSpotClickEvent OnHotSpotClick;
    /** Supplies the spans of dtEventDraw rules (Sender is the rule). */
    TDrawEvent OnDraw;
    TKeyDrawEvent OnDrawKey;

    TDrawRules &ColorRules() { return m_rules; }
    /** Replaces the memo's rules by copies of the given ones. */
    void SetColorRules(const TDrawRules &rules);
    /** Room for records handed to OnDraw; 0 switches dtEventDraw rules off. */
    int ColorLimMax() const { return m_scanner.ColorLimMax(); }
    void SetColorLimMax(int value);
    /** Every change recolours the whole view, and the caret's line is drawn up
        to the caret in the font colour. */
    bool RedrawAlways() const { return m_redrawAlways; }
    void SetRedrawAlways(bool value) { m_redrawAlways = value; }
    THotSpot &HotSpot() { return m_hotSpot; }
    void SetHotSpot(const THotSpot &value) { m_hotSpot.Assign(value); }
    /** How a mark over a stretch of text is drawn. */
    enum class TMarkLook : uint8_t {
        Wavy, // a wavy line under the text, as for a problem
        Highlight, // a see-through band behind the text, as for the sentence being read
    };
    /** A mark over a stretch of text, drawn above the colours; Tip shows under the mouse. */
    struct TTextMark
    {
        int Position = 0; // in the document, as QTextCursor counts
        int Length = 0;
        QColor Color;
        TMarkLook Look = TMarkLook::Wavy;
        QString Tip;
    };
    /** Adds the marks of the blocks FirstBlock..LastBlock (numbers, inclusive) to Marks. */
    using TMarkSource
        = std::function<void(int FirstBlock, int LastBlock, std::vector<TTextMark> &Marks)>;
    /** Asked at every paint for the marks of the visible lines, and for tool tips. */
    void AddMarkSource(TMarkSource Source) { m_markSources.push_back(std::move(Source)); }
    /** The marks the sources give for blocks FirstBlock..LastBlock. */
    std::vector<TTextMark> MarksOf(int FirstBlock, int LastBlock) const;

    /** Colouring works on every desktop this program runs on. */
    bool ColorsAvailable() const { return true; }

    /** The colouring pass over the view, or over the caret's line alone. */
    virtual void RedrawColors(bool CaretLineOnly);
    /** Scrolls the view by characters and lines; caret and selection stay. */
    void LineScroll(int Columns, int Lines);

    /** The runs of the last pass (tab and selection runs included). */
    const std::vector<TKeyDescr> &Runs() const { return m_recorder.Runs; }
    /** A rule colour as the screen shows it; theme colours follow the palette. */
    QColor ToQColor(TColor color) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // How a coloured piece is drawn besides its colour.
    enum class PieceLook : uint8_t {
        Plain,
        MarkerCell, // a solid cell of its own colour: the marker disappears
        Underlined,
    };
    // One coloured piece of a block as it is shown, in editor positions.
    struct Shown
    {
        int From = 0;
        int To = 0; // exclusive
        TColor Color = 0;
        PieceLook Look = PieceLook::Plain;
        bool operator==(const Shown &) const = default;
    };
    // A keyword the OnDrawKey handler draws.
    struct CustomRun
    {
        int From = 0;
        int Length = 0;
        TColor Color = 0;
        bool operator==(const CustomRun &) const = default;
    };
    // What one pass shows.
    struct Pieces
    {
        std::vector<Shown> Coloured;
        std::vector<CustomRun> Custom;
    };
    // The lines a pass scans: from Start (spans may begin above the view)
    // through End, whose text counts up to EndColumn; First is the first line
    // that gets pieces.
    struct ScanRange
    {
        int Start = 0;
        int First = 0;
        int End = 0;
        int EndColumn = 0;
    };
    // Where a scanned line starts in the scan buffer and in the editor.
    struct BlockStart
    {
        int32_t BufferPos;
        int Position;
        int Number;
        int Length; // with its line break
    };

    void Change();
    void ScrolledV();
    void ScrolledH();
    ScanRange FindScanRange(const QTextBlock &first, bool caretLineOnly);
    int FirstScannedLine(int firstVisible) const;
    void FindVisibleEnd(const QTextBlock &first, bool caretLineOnly, ScanRange &range);
    void CopyScanRange(const ScanRange &range);
    TPassInput PassInput(const QTextCursor &caret) const;
    Pieces PiecesOf(const std::vector<TKeyDescr> &runs, int32_t scanStart, int firstNumber,
        bool caretLineOnly) const;
    void Show(Pieces pieces);
    bool HotSpotAt(const QPoint &point, QString &text) const;
    int32_t OffsetOf(int position) const;
    void PaintMarks(QPainter &painter);

    TDrawRules m_rules;
    THotSpot m_hotSpot;
    TColorScanner m_scanner;
    TRunRecorder m_recorder;
    bool m_redrawAlways = false;
    int m_savedLineCount = 0;
    int m_savedTextLength = 0;
    bool m_inPass = false;
    bool m_hotCursorShown = false;
    TLineCache m_lines;
    std::u16string m_buffer; // the scanned lines, each line break as CR LF
    std::vector<BlockStart> m_blocks;
    Pieces m_shown;
    std::vector<TMarkSource> m_markSources;
};

} // namespace storvane
