#include "common/files.h"

#include "common/textroutines.h"
#include "common/waiting.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace storvane {

namespace fs = std::filesystem;

bool OpenReadFile(IClockPump &clock, const std::string &name, char mode, FileHandle &file)
{
    const char *openMode = "rb";
    if (mode == 'A' || mode == 'a')
        openMode = "ab";
    else if (mode == 'W' || mode == 'w')
        openMode = "wb";
    for (int failures = 0;;) {
        errno = 0;
        std::FILE *raw = std::fopen(name.c_str(), openMode);
        if (raw) {
            file.reset(raw);
            return true;
        }
        const int error = errno;
        // The file or its folder does not exist, or no handle is free: no retry helps.
        if (error == ENOENT || error == ENOTDIR || error == EMFILE || error == ENFILE
            || error == ENAMETOOLONG || error == EISDIR || error == 0)
            return false;
        if (++failures >= 51)
            return false;
        WaitMs(clock, 200);
    }
}

bool WriteFileAtomic(const std::string &path, const std::string &data, std::string &error)
{
    const fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        error = path + " is a folder.";
        return false;
    }
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string hiddenName = target.filename().string();
    hiddenName.insert(0, 1, '.');
    hiddenName += ".XXXXXX";
    std::string pattern = (folder / hiddenName).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "Cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // Keep the permissions of the file being replaced; new files get the usual ones.
    struct stat old;
    if (stat(path.c_str(), &old) == 0)
        fchmod(fd, old.st_mode & 07777);
    else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "Cannot write " + path + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(pattern.c_str());
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "Cannot write " + path + ": " + std::strerror(errno);
        ::unlink(pattern.c_str());
        return false;
    }
    if (std::rename(pattern.c_str(), path.c_str()) != 0) {
        error = "Cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string &path, std::string &data, std::string &error)
{
    errno = 0;
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    data.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.append(chunk, n);
    if (std::ferror(file.get())) {
        error = "Cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool FileExists(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

std::string ExecutableDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return AddBackslash(fs::current_path(ec).string());
    return AddBackslash(exe.parent_path().string());
}

std::string UserDataDir()
{
    std::string base;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = "/tmp";
    const std::string folder = AddBackslash(base) + "storvane/";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string AppDir()
{
    const std::string exeDir = ExecutableDir();
    // An installed program keeps its settings per user, even where it could write beside itself.
    std::error_code ec;
    if (fs::is_directory(fs::path(exeDir) / ".." / "share" / "storvane", ec))
        return UserDataDir();
    if (::access(exeDir.c_str(), W_OK) == 0)
        return exeDir;
    return UserDataDir();
}

} // namespace storvane
