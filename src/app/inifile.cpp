/*
 * Keeps an INI file as sections of lines, so save writes back comments, blank lines and unknown
 * keys along with the values set. parse splits the text into a leading headerless section plus one
 * section per "[name]" line, each line marked as key or plain text; text() rebuilds the file with
 * CRLF endings. value and setValue look sections and keys up by their LowerCase form, and setValue
 * adds a missing section at the end and a missing key after the section's last key.
 */
#include "app/inifile.h"

#include "common/files.h"
#include "common/textroutines.h"

#include <filesystem>

namespace storvane {

namespace {

std::string trimmed(const std::string &text)
{
    // Only spaces and tabs are trimmed; a line of nothing else gives the empty text.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool sameName(const std::string &a, const std::string &b)
{
    return LowerCase(a) == LowerCase(b);
}

} // namespace

bool IniFile::load(const std::string &path, std::string &error)
{
    m_sections.clear();
    std::error_code ec;
    // When exists reports an error through ec it answers false, so that case is also taken as an
    // empty file with success.
    if (!std::filesystem::exists(path, ec))
        return true;
    std::string data;
    if (!ReadWholeFile(path, data, error, FileLimits::kSettings))
        return false;
    parse(data);
    return true;
}

void IniFile::parse(const std::string &data)
{
    m_sections.clear();
    // The first, headerless section holds the lines before any header; text() writes no header for
    // it.
    m_sections.push_back({});
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        // A last line without '\n' still ends the loop, and a final '\n' adds no empty line: "a\n"
        // gives the one line "a".
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        const std::string head = trimmed(line);
        // "  [ Main ] " gives the name "Main"; the header is kept as read for writing back.
        if (head.size() >= 2 && head.front() == '[' && head.back() == ']') {
            m_sections.push_back({ trimmed(head.substr(1, head.size() - 2)), line, {} });
            continue;
        }
        Line entry;
        entry.text = line;
        const size_t equals = line.find('=');
        // A line whose first non-blank character is ';' or '#' stays text even with an '='; "=x"
        // has an empty key and stays text too.
        if (equals != std::string::npos && !head.empty() && head[0] != ';' && head[0] != '#') {
            entry.key = trimmed(line.substr(0, equals));
            entry.value = line.substr(equals + 1); // exactly as written
            entry.isKey = !entry.key.empty();
        }
        m_sections.back().lines.push_back(std::move(entry));
    }
}

bool IniFile::save(const std::string &path, std::string &error) const
{
    return WriteFileAtomic(path, text(), error);
}

std::string IniFile::text() const
{
    std::string out;
    for (const Section &section : m_sections) {
        if (!section.header.empty())
            out += section.header + "\r\n";
        for (const Line &line : section.lines)
            out += (line.isKey ? line.key + "=" + line.value : line.text) + "\r\n";
    }
    return out;
}

const IniFile::Section *IniFile::find(const std::string &section) const
{
    // The headerless section is never matched; with two sections of one name, the first is used.
    for (const Section &s : m_sections)
        if (!s.header.empty() && sameName(s.name, section))
            return &s;
    return nullptr;
}

std::string IniFile::value(const std::string &section, const std::string &key) const
{
    if (const Section *s = find(section))
        for (const Line &line : s->lines)
            if (line.isKey && sameName(line.key, key))
                return line.value;
    return {};
}

void IniFile::setValue(const std::string &section, const std::string &key, const std::string &value)
{
    Section *s = const_cast<Section *>(find(section));
    if (!s) {
        // Keeps the first section headerless when nothing was loaded before a section is added.
        if (m_sections.empty())
            m_sections.push_back({});
        m_sections.push_back({ section, "[" + section + "]", {} });
        s = &m_sections.back();
    }
    for (Line &line : s->lines) {
        if (line.isKey && sameName(line.key, key)) {
            line.value = value;
            return;
        }
    }
    // New keys go after the section's last key, before any trailing blank lines.
    auto at = s->lines.end();
    // With lines "a=1", "", "" the walk stops after "a=1", so the new key goes there; a comment
    // line stops the walk as well.
    while (at != s->lines.begin() && !std::prev(at)->isKey && trimmed(std::prev(at)->text).empty())
        --at;
    Line line;
    line.key = key;
    line.value = value;
    line.isKey = true;
    s->lines.insert(at, line);
}

} // namespace storvane
