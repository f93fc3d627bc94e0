#pragma once
// A scratch folder for the fuzz targets that must go through real files: in memory (/dev/shm)
// when there is one, so a run is not slowed by the disk, and removed when the fuzzer exits.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace storvane::fuzz {

/** The folder, made on first use, ending in "/"; name tells the targets' folders apart. */
inline const std::string &ScratchFolder(const char *name)
{
    static const std::string folder = [name] {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base
            = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
        const fs::path path
            = base / ("storvane-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
        fs::remove_all(path, ec);
        fs::create_directories(path, ec);
        if (ec) {
            std::fprintf(stderr, "cannot make the scratch folder %s\n", path.c_str());
            std::abort();
        }
        static std::string made;
        made = path.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        return path.string() + "/";
    }();
    return folder;
}

/**
 * Qt makes a runtime folder in the temporary folder when the session has
 * none, and leaves it there: give it one inside the scratch folder.
 */
inline void GiveQtARuntimeFolder(const char *name)
{
    if (std::getenv("XDG_RUNTIME_DIR"))
        return;
    const std::string runtime = ScratchFolder(name) + "runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

/** Writes bytes to the file; false when it cannot. */
inline bool WriteScratchFile(const std::string &path, const void *data, size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace storvane::fuzz
