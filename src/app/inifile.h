#pragma once

#include <string>
#include <vector>

namespace storvane {

/**
 * A settings file in the usual INI form: "[Section]" lines, then one
 * "key=value" line per key. Values are kept and written exactly as they
 * are, with no quoting or escaping, so a path reads back unchanged.
 * Section and key names match without regard to ASCII letter case; lines
 * the file holds besides ours (comments, other sections) are kept.
 */
class IniFile
{
public:
    /**
     * Reads the file; a missing file is an empty one. False with a reason
     * when it cannot be read or is larger than a settings file can be.
     */
    bool load(const std::string &path, std::string &error);
    /** Writes the file atomically. False with a reason when it cannot be written. */
    bool save(const std::string &path, std::string &error) const;

    /** The key's value, or the empty text when the section or key is missing. */
    std::string value(const std::string &section, const std::string &key) const;
    /** Sets a key, adding the section and key at their ends when missing. */
    void setValue(const std::string &section, const std::string &key, const std::string &value);

    /** The file's text as save() writes it. */
    std::string text() const;
    void parse(const std::string &text);

private:
    struct Line
    {
        std::string text; // the line as read, for lines that are not keys
        std::string key; // empty for section headers, comments and blank lines
        std::string value;
        bool isKey = false;
    };
    struct Section
    {
        std::string name;
        std::string header; // the header line as read ("" for the lines before any section)
        std::vector<Line> lines;
    };
    const Section *find(const std::string &section) const;

    std::vector<Section> m_sections;
};

} // namespace storvane
