#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace storvane::testnames {

/**
 * The name of a table's row for a failing test's report: the row's number,
 * then the letters and digits of its text with each run of other characters
 * as one "_" (test names allow nothing else), at most 40 characters. The
 * number keeps apart rows whose texts differ only in punctuation.
 */
inline std::string CaseName(size_t index, std::string_view text)
{
    std::string name = std::to_string(index);
    bool gap = true;
    for (const unsigned char c : text) {
        if (name.size() >= 40)
            break;
        if (!std::isalnum(c)) {
            gap = true;
            continue;
        }
        if (gap)
            name += '_';
        name += char(c);
        gap = false;
    }
    return name;
}

} // namespace storvane::testnames
