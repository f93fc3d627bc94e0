/*
 * Tests one line for hot spots: both functions rest on finding an end marker at or to the right of
 * the column with no begin marker before it.
 */
#include "colormemo/hotspot.h"

namespace storvane {

namespace {

// 0-based position of the end marker in the rest of the line, or npos when
// the point is not on a hot spot.
size_t EndMarkerAt(std::u16string_view line, int column, const THotSpot &hotSpot)
{
    if (column < 0 || size_t(column) >= line.size())
        return std::u16string_view::npos;
    const std::u16string_view rest = line.substr(size_t(column));
    const size_t pe = rest.find(hotSpot.EndChar);
    const size_t pb = rest.find(hotSpot.BeginChar);
    if (pe == std::u16string_view::npos)
        return pe;
    // With equal markers, any marker to the right counts as the end, so the only test is whether
    // one follows on the line.
    if (pb == std::u16string_view::npos || pb > pe || hotSpot.BeginChar == hotSpot.EndChar)
        return pe;
    return std::u16string_view::npos;
}

} // namespace

bool IsOnHotSpot(std::u16string_view line, int column, const THotSpot &hotSpot)
{
    return EndMarkerAt(line, column, hotSpot) != std::u16string_view::npos;
}

std::optional<std::u16string> HotSpotTextAt(
    std::u16string_view line, int column, const THotSpot &hotSpot)
{
    const size_t pe = EndMarkerAt(line, column, hotSpot);
    if (pe == std::u16string_view::npos)
        return std::nullopt;
    // In "see [doc] here" with markers [ and ], column 6 gives "oc" here and "d" from the left, so
    // "doc"; with no begin marker to the left, the line's whole start is taken.
    const std::u16string_view right = line.substr(size_t(column), pe);
    std::u16string_view left = line.substr(0, size_t(column));
    const size_t b = left.rfind(hotSpot.BeginChar);
    if (b != std::u16string_view::npos)
        left = left.substr(b + 1);
    std::u16string text(left);
    text += right;
    return text;
}

} // namespace storvane
