#pragma once

#include "colormemo/colortypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace storvane {

/**
 * Settings of a memo's hot spots: texts enclosed between a begin and an end
 * marker character that are drawn underlined in their own colour, with the
 * markers hidden under solid cells, and that report a click.
 */
struct THotSpot
{
    char16_t BeginChar = 30; ///< 0 switches finding hot spots off
    char16_t EndChar = 31; ///< may equal BeginChar
    TColor Color = clBlue;
    TColor MarkerColor = clWindow;
    bool Active = false;
    bool Underlined = true;

    void Assign(const THotSpot &source) { *this = source; }
    bool operator==(const THotSpot &) const = default;
};

/**
 * The hot-spot test on one line of text: whether the character at column
 * lies on a hot spot, that is, whether the next marker at or to the right of
 * it on the same line is an end marker. On a hot spot, gives the text a click
 * there reports: from after the nearest begin marker to the left up to the
 * end marker. The begin marker itself is not on the hot spot; the end marker is.
 */
bool IsOnHotSpot(std::u16string_view line, int column, const THotSpot &hotSpot);
std::optional<std::u16string> HotSpotTextAt(
    std::u16string_view line, int column, const THotSpot &hotSpot);

} // namespace storvane
