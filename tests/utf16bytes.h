#pragma once

#include <string>
#include <string_view>

namespace storvane::testing {

/** The bytes of UTF-16 text in the given order, after its byte-order mark when withMark. */
inline std::string Utf16Bytes(std::u16string_view units, bool bigEndian, bool withMark = true)
{
    std::string bytes = !withMark ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : units) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

} // namespace storvane::testing
