#pragma once

#include "colormemo/colorrule.h"
#include "colormemo/hotspot.h"

#include <functional>
#include <string_view>
#include <vector>

namespace storvane {

/**
 * Receives the runs of a colouring pass, in text order: maximal stretches of
 * characters that one span colours alike. The memo widget draws them; tests
 * record them; a benchmark throws them away.
 */
class TRunSink
{
public:
    virtual ~TRunSink() = default;
    virtual void ApplyRun(const TKeyDescr &run) = 0;
};

/** A sink that keeps every run. */
class TRunRecorder : public TRunSink
{
public:
    void ApplyRun(const TKeyDescr &run) override { Runs.push_back(run); }
    std::vector<TKeyDescr> Runs;
};

/**
 * Supplies the spans of a dtEventDraw rule: fills at most ItemsCount's
 * capacity (the memo's ColorLimMax) records of A with offsets counted from
 * the start of FromPos, and sets ItemsCount to the number filled.
 */
using TDrawEvent = std::function<void(
    TColorRule &Sender, std::u16string_view FromPos, TKeyDescr *A, int &ItemsCount)>;

/** What one colouring pass looks at besides the rules. */
struct TPassInput
{
    /** The scanned text: from the first character of the scan start line up
        to the end offset, every line break written as CR LF. */
    std::u16string_view Text;
    /** Offset of Text's first character in the memo's whole text. */
    int32_t ScanStart = 0;
    /** Tab characters keep the control's own drawing. */
    bool WantTabs = false;
    TColor Background = clWindow;
    TColor FontColor = clWindowText;
    /** Adds a span in the font colour from the caret line's start to the caret. */
    bool CaretSpan = false;
    int32_t CaretLineStart = 0;
    int32_t CaretPos = 0;
    int32_t SelStart = 0;
    int32_t SelLength = 0;
};

/**
 * The colouring pass without any drawing: finds the spans of every enabled
 * rule, the hot spots, tabs, the caret line and the selection in the scanned
 * text, merges them by priority (higher wins, the later span wins a tie) and
 * reports the resulting runs. The pass costs what the scanned text costs:
 * nothing outside it is read. Its buffers are kept from pass to pass.
 */
class TColorScanner
{
public:
    TDrawEvent OnDraw;

    int ColorLimMax() const { return m_colorLimMax; }
    void SetColorLimMax(int value);

    /** Parses the rules when due, then finds, merges and reports. */
    void Run(TDrawRules &rules, const THotSpot &hotSpot, const TPassInput &input, TRunSink &sink);

    /** The spans found by the last pass, in the order they were found. */
    std::vector<TKeyDescr> Spans() const
    {
        return { m_spans.begin(), m_spans.begin() + long(m_spanCount) };
    }
    int32_t MinPos() const { return m_minPos; }
    int32_t MaxPos() const { return m_maxPos; }

private:
    struct Cell
    {
        TColor Color = 0;
        uint8_t Priority = 0;
        bool CustomDraw = false;
        bool Covered = false;
    };

    void AddSpan(int32_t first, int32_t last, TColor color, uint8_t priority, bool customDraw);
    void FindHotSpots(const THotSpot &hotSpot);
    void FindKeyShow(const TColorRule &rule);
    void FindBeginEnd(TColorRule &rule, bool toLineEnd);
    void FindEventDraw(TColorRule &rule);
    void Merge();
    void EmitRuns(TRunSink &sink);
    std::u16string_view UpperText();

    int m_colorLimMax = 0;
    std::vector<TKeyDescr> m_eventBuffer;
    std::vector<TKeyDescr> m_spans;
    size_t m_spanCount = 0;
    std::vector<Cell> m_map;
    std::u16string m_upper;
    bool m_upperValid = false;
    std::u16string_view m_text;
    int32_t m_scanStart = 0;
    int32_t m_minPos = -1;
    int32_t m_maxPos = -1;
};

} // namespace storvane
