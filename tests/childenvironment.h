#pragma once

#include <map>
#include <string>
#include <vector>

#include <unistd.h> // environ

namespace storvane::testing {

/**
 * This process's environment with the given variables replacing or adding to it, held for
 * execve() in a child.
 */
class ChildEnvironment
{
public:
    explicit ChildEnvironment(const std::map<std::string, std::string> &changes)
    {
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!changes.count(entry.substr(0, entry.find('='))))
                m_entries.push_back(entry);
        }
        for (const auto &[name, value] : changes)
            m_entries.push_back(name + "=" + value);
        for (std::string &entry : m_entries)
            m_pointers.push_back(entry.data());
        m_pointers.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment &) = delete;
    ChildEnvironment &operator=(const ChildEnvironment &) = delete;

    char **data() { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char *> m_pointers;
};

} // namespace storvane::testing
