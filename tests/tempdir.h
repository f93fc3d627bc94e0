#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace storvane::testing {

/** A fresh private folder in the system's temporary folder, removed with all it holds. */
class TempDir
{
public:
    TempDir()
    {
        std::string pattern
            = (std::filesystem::temp_directory_path() / "storvane-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder in " + pattern);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // A test may have taken the folder's permissions away to provoke a failure.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    /** The folder, ending in "/". */
    std::string path() const { return m_path.string() + "/"; }
    std::string file(const std::string &name) const { return (m_path / name).string(); }
    /** Writes data to the file name (folders in it are made). */
    void write(const std::string &name, const std::string &data) const
    {
        std::filesystem::create_directories((m_path / name).parent_path());
        std::ofstream(m_path / name, std::ios::binary) << data;
    }

private:
    std::filesystem::path m_path;
};

/** Makes folder the working folder while it lives, as "cd folder" before a command does. */
class InFolder
{
public:
    explicit InFolder(const std::string &folder)
        : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    std::filesystem::path m_old;
};

} // namespace storvane::testing
