/*
 * Keeps the five-place recent list in an INI file under the keys file1 to file5, and reorders it
 * in memory. Each write loads the file, rebuilds the list from its keys, changes it, and saves all
 * five keys back, empty places included.
 */
#include "app/recentfiles.h"

#include "app/inifile.h"

namespace storvane {

namespace {

constexpr const char *kSection = "Recent";

std::string keyOf(size_t index)
{
    return "file" + std::to_string(index + 1);
}

} // namespace

RecentList MoveToTop(const RecentList &list, const std::string &path)
{
    RecentList result = list;
    // Entries shift down from the end, and path's old place is blanked: {A,B,C,D,E} with path C
    // gives {C,A,B,"",D}, which the gap loop then closes to {C,A,B,D,""}.
    for (size_t n = result.size() - 1; n >= 1; --n)
        result[n] = list[n - 1] == path ? std::string() : list[n - 1];
    result[0] = path;
    bool gap = false;
    for (size_t n = 0; n + 1 < result.size(); ++n) {
        if (result[n].empty())
            gap = true;
        if (gap)
            result[n] = result[n + 1];
    }
    if (gap)
        result.back().clear();
    return result;
}

RecentList RecentFiles::read(std::string *error) const
{
    RecentList list;
    IniFile ini;
    std::string why;
    if (!ini.load(m_file, why)) {
        if (error)
            *error = why;
        return list;
    }
    for (size_t k = 0; k < list.size(); ++k)
        list[k] = ini.value(kSection, keyOf(k));
    return list;
}

bool RecentFiles::add(const std::string &path, std::string &error) const
{
    IniFile ini;
    if (!ini.load(m_file, error))
        return false;
    RecentList list;
    for (size_t k = 0; k < list.size(); ++k)
        list[k] = ini.value(kSection, keyOf(k));
    list = MoveToTop(list, path);
    for (size_t k = 0; k < list.size(); ++k)
        ini.setValue(kSection, keyOf(k), list[k]);
    return ini.save(m_file, error);
}

bool RecentFiles::remove(const std::string &path, std::string &error) const
{
    IniFile ini;
    if (!ini.load(m_file, error))
        return false;
    RecentList list;
    size_t kept = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        std::string entry = ini.value(kSection, keyOf(k));
        // Kept entries move up in order and the places after them stay empty, so {A,B,C} without B
        // is written as A, C and three empty keys.
        if (entry != path)
            list[kept++] = std::move(entry);
    }
    for (size_t k = 0; k < list.size(); ++k)
        ini.setValue(kSection, keyOf(k), list[k]);
    return ini.save(m_file, error);
}

} // namespace storvane
