#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storvane {

/**
 * A colour as the rules write it: red in bits 0-7, green in bits 8-15, blue
 * in bits 16-23. A value whose top byte is 0x80 names a colour of the
 * desktop theme instead (clWindow: the background of text fields).
 */
using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr uint8_t RedOf(TColor c)
{
    return uint8_t(c & 0xFF);
}
constexpr uint8_t GreenOf(TColor c)
{
    return uint8_t((c >> 8) & 0xFF);
}
constexpr uint8_t BlueOf(TColor c)
{
    return uint8_t((c >> 16) & 0xFF);
}
constexpr bool IsSystemColor(TColor c)
{
    return (c & 0xFF000000u) == 0x80000000u;
}

constexpr TColor clWindowText = 0x80000008u;
constexpr TColor clWindow = 0x80000005u;

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clMaroon = RGBColor(128, 0, 0);
constexpr TColor clGreen = RGBColor(0, 128, 0);
constexpr TColor clOlive = RGBColor(128, 128, 0);
constexpr TColor clNavy = RGBColor(0, 0, 128);
constexpr TColor clPurple = RGBColor(128, 0, 128);
constexpr TColor clTeal = RGBColor(0, 128, 128);
constexpr TColor clGray = RGBColor(128, 128, 128);
constexpr TColor clSilver = RGBColor(192, 192, 192);
constexpr TColor clRed = RGBColor(255, 0, 0);
constexpr TColor clLime = RGBColor(0, 255, 0);
constexpr TColor clYellow = RGBColor(255, 255, 0);
constexpr TColor clBlue = RGBColor(0, 0, 255);
constexpr TColor clFuchsia = RGBColor(255, 0, 255);
constexpr TColor clAqua = RGBColor(0, 255, 255);
constexpr TColor clWhite = RGBColor(255, 255, 255);

/**
 * Resolves a colour text of a rule entry: one of the sixteen colour names
 * (any case, blanks around allowed) or a hexadecimal RRGGBB number written
 * plain, after "#" or after "$". Anything else gives white.
 */
TColor ParseColor(const std::string &text);

/** The kind of a colouring rule: which spans it produces. */
enum class TKeyDrawingType : uint8_t {
    dtKeyShow = 0, ///< each occurrence of a keyword
    dtEventDraw = 1, ///< spans supplied by the memo's OnDraw handler
    dtBeginEnd = 2, ///< from a begin key to the next end key
    dtBeginLineEnd = 3, ///< from a begin key to the end of its line
};
using enum TKeyDrawingType;

/** Reserved span priorities; rules use their ZOrder below these. */
constexpr uint8_t kPriorityTab = 255;
constexpr uint8_t kPrioritySelection = 254;
constexpr uint8_t kPriorityHotSpotMarker = 253;
constexpr uint8_t kPriorityHotSpotText = 252;

/** StartPos of an empty record. */
constexpr int32_t kNoPos = 2147483647;

/**
 * One found span or one merged run: offsets of its first and last character
 * (inclusive) in the memo's text, where every line break counts as the two
 * characters CR LF.
 */
struct TKeyDescr
{
    int32_t StartPos = kNoPos;
    int32_t EndPos = kNoPos;
    TColor Color = 0;
    uint8_t Priority = 0;
    bool CustomDraw = false;

    bool operator==(const TKeyDescr &) const = default;
};

/** UTF-8 (as rule entries are written) to the editor's UTF-16 characters. */
std::u16string Utf8ToUtf16(std::string_view text);
/** UTF-16 back to UTF-8; lone surrogates become U+FFFD. */
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace storvane
