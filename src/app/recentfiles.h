#pragma once

#include <array>
#include <string>

namespace storvane {

/** The five most recently used story files, most recent first; an empty text is a free place. */
using RecentList = std::array<std::string, 5>;

/** The settings file's name in the settings folder. */
constexpr const char *kSettingsFileName = "Storvane.ini";

/**
 * Puts path at the top of the list. If it was not in the list every entry
 * moves down one place and the fifth is dropped; if it stood in place k
 * the entries above it move down one place, those below keep theirs and
 * place 5 is dropped. Then the first free place among places 1 to 4 is
 * closed by moving the entries after it up one.
 */
RecentList MoveToTop(const RecentList &list, const std::string &path);

/**
 * The recent list of the settings file "Storvane.ini" (section "Recent",
 * keys "file1" to "file5", values written unchanged).
 */
class RecentFiles
{
public:
    explicit RecentFiles(std::string settingsFile)
        : m_file(std::move(settingsFile))
    { }

    /**
     * The stored list; a missing or unreadable file reads as an empty list,
     * and error (when given) says why a file that is there cannot be read.
     */
    RecentList read(std::string *error = nullptr) const;
    /** Moves path to the top of the stored list; false with a reason when the file cannot be
     * written. */
    bool add(const std::string &path, std::string &error) const;
    /** Takes path off the stored list, closing its place; false with a reason on a failed write. */
    bool remove(const std::string &path, std::string &error) const;
    const std::string &fileName() const { return m_file; }

private:
    std::string m_file;
};

} // namespace storvane
