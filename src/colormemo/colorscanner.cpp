/*
 * Turns the text of one pass into coloured runs. Run resets the per-pass state and then collects
 * spans in a fixed order: hot spots, tabs, the caret's line, each enabled rule in list order, and
 * last the selection. AddSpan clips each span to the scanned text. Merge paints the spans onto a
 * cell map covering m_minPos..m_maxPos, where a span takes a cell if its priority is at least the
 * cell's, so a later span wins on equal priority. EmitRuns then hands each stretch of equal
 * covered cells to the sink in absolute offsets.
 */
#include "colormemo/colorscanner.h"

#include <algorithm>

namespace storvane {

namespace {

constexpr size_t npos = std::u16string_view::npos;

// The word test of keywords: "@" counts as a letter, digits do not.
bool IsKeyLetter(char16_t c)
{
    // '_' (95) and non-ASCII letters fall outside both ranges, so "if" inside "if_x" still counts
    // as a whole word.
    return (c >= u'@' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The pattern starts and ends with "*", so trimming it never shortens it.
bool PatternTooShort(const std::string &pattern)
{
    // A rule without keywords has the pattern "*" of length 1, while one one-character keyword
    // already makes "*a*" of length 3.
    return pattern.size() < 3;
}

} // namespace

void TColorScanner::SetColorLimMax(int value)
{
    m_colorLimMax = std::max(0, value);
    // The buffer is sized here and only cleared each pass, so OnDraw may write up to ColorLimMax
    // records into it.
    m_eventBuffer.assign(size_t(m_colorLimMax), TKeyDescr {});
}

void TColorScanner::AddSpan(
    int32_t first, int32_t last, TColor color, uint8_t priority, bool customDraw)
{
    // Spans never reach outside the scanned text: a selection over the whole
    // text or an event handler's wild offsets must not size the colour map.
    const int32_t lo = m_scanStart;
    // hi is the offset of the last scanned unit, and both first and last are inclusive.
    const int32_t hi = m_scanStart + int32_t(m_text.size()) - 1;
    first = std::max(first, lo);
    last = std::min(last, hi);
    if (last < first)
        return;
    // A character outside the basic plane is two cells; never colour half of it.
    const size_t f = size_t(first - lo);
    const size_t l = size_t(last - lo);
    // Example: a span starting on the low half of a pair moves one cell left onto the high half,
    // and a span ending on a high half grows by one cell.
    if (f > 0 && IsLowSurrogate(m_text[f]) && IsHighSurrogate(m_text[f - 1]))
        --first;
    if (l + 1 < m_text.size() && IsHighSurrogate(m_text[l]) && IsLowSurrogate(m_text[l + 1]))
        ++last;
    // m_spans keeps its entries between passes and m_spanCount counts the live ones, so the vector
    // grows only when a pass needs more.
    if (m_spanCount == m_spans.size())
        m_spans.emplace_back();
    TKeyDescr &span = m_spans[m_spanCount++];
    span = TKeyDescr { first, last, color, priority, customDraw };
    // m_minPos and m_maxPos bound all spans of the pass and size the cell map in Merge.
    if (m_minPos < 0 || first < m_minPos)
        m_minPos = first;
    if (last > m_maxPos)
        m_maxPos = last;
}

std::u16string_view TColorScanner::UpperText()
{
    // The copy is built at most once per pass and only when a rule without KeyCase asks for it.
    // Only ASCII a..z change, so its offsets stay those of m_text.
    if (!m_upperValid) {
        m_upper.assign(m_text.begin(), m_text.end());
        for (char16_t &c : m_upper) {
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
        }
        m_upperValid = true;
    }
    return m_upper;
}

void TColorScanner::FindHotSpots(const THotSpot &hotSpot)
{
    // A zero BeginChar switches hot spots off even when Active is set.
    if (!hotSpot.Active || hotSpot.BeginChar == 0)
        return;
    size_t q = 0;
    while (q < m_text.size()) {
        const size_t b = m_text.find(hotSpot.BeginChar, q);
        if (b == npos)
            return;
        const size_t e = m_text.find(hotSpot.EndChar, b + 1);
        if (e == npos)
            return; // an open marker is left as it is
        const int32_t base = m_scanStart;
        AddSpan(base + int32_t(b), base + int32_t(b), hotSpot.MarkerColor, kPriorityHotSpotMarker,
            false);
        // Adjacent markers give an empty middle: last becomes base+b, below first, so AddSpan
        // drops that span.
        AddSpan(base + int32_t(b) + 1, base + int32_t(e) - 1, hotSpot.Color, kPriorityHotSpotText,
            false);
        AddSpan(base + int32_t(e), base + int32_t(e), hotSpot.MarkerColor, kPriorityHotSpotMarker,
            false);
        // The search resumes after the end marker, so pairs never nest. With markers "[" and "]",
        // the text span of "[a[b]" is "a[b".
        q = e + 1;
    }
}

void TColorScanner::FindKeyShow(const TColorRule &rule)
{
    if (PatternTooShort(rule.KeyPattern()))
        return;
    // Without KeyCase the keys were upper-cased at parse time, so they are searched in the
    // upper-cased copy.
    const std::u16string_view text = rule.KeyCase() ? m_text : UpperText();
    for (const TColorRule::TKeyword &keyword : rule.PatternKeywords()) {
        const TColor color
            = keyword.ColorNumber >= 1 && keyword.ColorNumber <= TColorRule::kMaxKeywordColors
            ? rule.KeyColors()[size_t(keyword.ColorNumber - 1)]
            : rule.DefKeyColor();
        const size_t m = keyword.Key.size();
        size_t p = text.find(keyword.Key);
        while (p != npos) {
            const bool letterBefore = p > 0 && IsKeyLetter(text[p - 1]);
            const bool letterAfter = p + m < text.size() && IsKeyLetter(text[p + m]);
            // Example: the key "IF" in "ENDIF X" has the letter "D" before it, so it is skipped
            // unless PartWord is set.
            if (rule.PartWord() || (!letterBefore && !letterAfter)) {
                const int32_t start = m_scanStart + int32_t(p);
                // Keyword spans are the only spans marked for custom drawing.
                AddSpan(start, start + int32_t(m) - 1, color, rule.ZOrder(), true);
            }
            p = text.find(keyword.Key, p + m); // overlapping occurrences are skipped
        }
    }
}

void TColorScanner::FindBeginEnd(TColorRule &rule, bool toLineEnd)
{
    std::vector<TKeyPair> &pairs = rule.KeyPairs();
    size_t count = 0;
    // Entries count up to the first empty begin key, and the entries after it are ignored.
    while (count < pairs.size() && !pairs[count].BeginKey.empty())
        ++count;
    if (count == 0)
        return;
    // LastFound is -2 before the first search and -1 once a key has no occurrence left, so that
    // key is not searched again in this call.
    constexpr int32_t unknown = -2;
    for (size_t i = 0; i < count; ++i)
        pairs[i].LastFound = unknown;

    size_t q = 0;
    while (q <= m_text.size()) {
        // The earliest begin key from q; a tie goes to the earlier entry. A key
        // found beyond q is still the next one, so it is not searched again.
        size_t best = npos;
        for (size_t i = 0; i < count; ++i) {
            TKeyPair &pair = pairs[i];
            // A key is searched again only when its cached hit lies before q, that is, inside text
            // a span has already passed.
            if (pair.LastFound == unknown || (pair.LastFound >= 0 && size_t(pair.LastFound) < q)) {
                const size_t found = m_text.find(pair.BeginKey, q);
                pair.LastFound = found == npos ? -1 : int32_t(found);
            }
            // The strict "<" keeps the earlier entry on a tie.
            if (pair.LastFound >= 0 && (best == npos || pair.LastFound < pairs[best].LastFound))
                best = i;
        }
        if (best == npos)
            return;
        const TKeyPair &pair = pairs[best];
        const size_t b = size_t(pair.LastFound);
        const int32_t start = m_scanStart + int32_t(b);
        if (toLineEnd) {
            const size_t cr = m_text.find(u"\r\n", b);
            if (cr == npos) {
                AddSpan(start, m_scanStart + int32_t(m_text.size()) - 1, pair.Color, rule.ZOrder(),
                    false);
                return;
            }
            AddSpan(start, m_scanStart + int32_t(cr) - 1, pair.Color, rule.ZOrder(), false);
            // q stops on the LF after the CR, so the next begin key is looked for from there.
            q = cr + 1;
        } else {
            if (pair.EndKey.empty())
                return; // never closes: the rule's scan stops here
            const size_t e = m_text.find(pair.EndKey, b + 1);
            if (e == npos)
                return; // no end key before the end: this span and the rest stay uncoloured
            // Example: in "a{b}c" with begin "{" and end "}", b is 1 and e is 3, so the span
            // covers offsets 1..3, that is "{b}". The end key is sought from b + 1.
            AddSpan(start, m_scanStart + int32_t(e + pair.EndKey.size()) - 1, pair.Color,
                rule.ZOrder(), false);
            q = e + 1;
        }
    }
}

void TColorScanner::FindEventDraw(TColorRule &rule)
{
    if (m_colorLimMax == 0 || !OnDraw)
        return;
    // Records are zeroed first, so any record the handler does not write reads as zero.
    std::fill(m_eventBuffer.begin(), m_eventBuffer.end(), TKeyDescr {});
    int itemsCount = 0;
    // The handler sees offsets relative to the scanned text and sets itemsCount itself. The
    // records are shifted by m_scanStart below.
    OnDraw(rule, m_text, m_eventBuffer.data(), itemsCount);
    itemsCount = std::clamp(itemsCount, 0, m_colorLimMax);
    for (int i = 0; i < itemsCount; ++i) {
        const TKeyDescr &r = m_eventBuffer[size_t(i)];
        if (r.StartPos < 0 || r.EndPos < r.StartPos || r.StartPos >= int32_t(m_text.size()))
            continue; // outside the text it was given
        // A handler priority of 0 means the rule's ZOrder. An end past the text is cut to the last
        // unit, so 8..20 in a text of 10 units becomes 8..9.
        AddSpan(m_scanStart + r.StartPos,
            m_scanStart + std::min(r.EndPos, int32_t(m_text.size()) - 1), r.Color,
            r.Priority != 0 ? r.Priority : rule.ZOrder(), false);
    }
}

void TColorScanner::Merge()
{
    // There is one cell per offset from m_minPos to m_maxPos, plus one more that no span reaches;
    // it stays uncovered and closes the last covered run.
    const size_t cells = size_t(m_maxPos - m_minPos) + 2;
    if (m_map.size() < cells)
        m_map.resize(cells);
    // The map keeps its size between passes, and only the cells used now are reset.
    std::fill(m_map.begin(), m_map.begin() + long(cells), Cell {});
    const size_t textStart = size_t(m_minPos - m_scanStart);
    for (size_t k = 0; k < m_spanCount; ++k) {
        const TKeyDescr &span = m_spans[k];
        const size_t first = size_t(span.StartPos - m_scanStart);
        const size_t last = size_t(span.EndPos - m_scanStart);
        for (size_t i = first; i <= last; ++i) {
            // The map index is the text offset minus textStart, so cell 0 is m_minPos.
            Cell &cell = m_map[i - textStart];
            // ">=" lets a later span win on equal priority, so the order of the AddSpan calls in
            // Run decides ties.
            if (span.Priority >= cell.Priority) {
                cell.Color = span.Color;
                cell.Priority = span.Priority;
                cell.CustomDraw = span.CustomDraw;
                // Covered tells a painted cell from a fresh one, whatever colour the cell holds.
                cell.Covered = true;
            }
        }
    }
}

void TColorScanner::EmitRuns(TRunSink &sink)
{
    const size_t cells = size_t(m_maxPos - m_minPos) + 2;
    size_t runStart = 0;
    for (size_t i = 1; i <= cells; ++i) {
        const Cell &a = m_map[runStart];
        // A run ends where any of the four fields changes. Example: cells A A B followed by the
        // uncovered extra cell give the runs m_minPos..m_minPos+1 in A and m_minPos+2 in B.
        const bool ends = i == cells || m_map[i].Color != a.Color || m_map[i].Priority != a.Priority
            || m_map[i].CustomDraw != a.CustomDraw || m_map[i].Covered != a.Covered;
        if (!ends)
            continue;
        // Uncovered stretches are not reported, so the sink only sees coloured runs.
        if (a.Covered) {
            sink.ApplyRun(TKeyDescr { m_minPos + int32_t(runStart), m_minPos + int32_t(i) - 1,
                a.Color, a.Priority, a.CustomDraw });
        }
        runStart = i;
    }
}

void TColorScanner::Run(
    TDrawRules &rules, const THotSpot &hotSpot, const TPassInput &input, TRunSink &sink)
{
    rules.ParseRules();
    m_text = input.Text;
    m_scanStart = input.ScanStart;
    // Per-pass state is reset before the empty-text return, so an empty text leaves no spans and
    // the sink gets nothing.
    m_upperValid = false;
    m_spanCount = 0;
    m_minPos = m_maxPos = -1;
    if (m_text.empty())
        return;

    FindHotSpots(hotSpot);
    if (input.WantTabs) {
        for (size_t p = m_text.find(u'\t'); p != npos; p = m_text.find(u'\t', p + 1)) {
            AddSpan(m_scanStart + int32_t(p), m_scanStart + int32_t(p), input.Background,
                kPriorityTab, false);
        }
    }
    // The caret span has priority 0, so every span added after it covers it where they overlap.
    if (input.CaretSpan)
        AddSpan(input.CaretLineStart, input.CaretPos, input.FontColor, 0, false);
    for (int r = 0; r < rules.Count(); ++r) {
        TColorRule &rule = rules.Items(r);
        if (!rule.Enabled())
            continue;
        switch (rule.KeyDrawingType()) {
        case dtKeyShow:
            FindKeyShow(rule);
            break;
        case dtEventDraw:
            FindEventDraw(rule);
            break;
        case dtBeginEnd:
            FindBeginEnd(rule, false);
            break;
        case dtBeginLineEnd:
            FindBeginEnd(rule, true);
            break;
        }
    }
    // The selection span comes last, so on equal priority it wins over every other span.
    if (input.SelLength > 0) {
        AddSpan(
            input.SelStart, input.SelStart + input.SelLength - 1, clRed, kPrioritySelection, false);
    }
    // If clipping dropped every span, there is nothing to merge or emit.
    if (m_minPos < 0 || m_maxPos < m_minPos)
        return;
    Merge();
    EmitRuns(sink);
}

} // namespace storvane
