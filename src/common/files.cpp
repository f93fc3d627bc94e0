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

AtomicFileWriter::~AtomicFileWriter()
{
    abandon();
}

bool AtomicFileWriter::open(const std::string &path, std::string &error)
{
    abandon();
    m_path = path;
    const fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        error = path + " is a folder.";
        return false;
    }
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    errno = 0;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail("Cannot write ", error);
    m_fd = fd;
    m_temp = pattern;
    // Keep the permissions of the file being replaced; new files get the usual ones, not the
    // private ones of a temporary file.
    struct stat old;
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return true;
}

bool AtomicFileWriter::write(const void *data, size_t size, std::string &error)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        errno = 0;
        const ssize_t n = m_fd < 0 ? -1 : ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("Cannot write ", error);
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool AtomicFileWriter::writeAt(uint64_t offset, const void *data, size_t size, std::string &error)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        errno = 0;
        const ssize_t n = m_fd < 0 ? -1 : ::pwrite(m_fd, p, size, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("Cannot write ", error);
        }
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

bool AtomicFileWriter::commit(std::string &error)
{
    errno = 0;
    if (m_fd < 0 || ::fsync(m_fd) != 0)
        return fail("Cannot write ", error);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail("Cannot write ", error);
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0)
        return fail("Cannot replace ", error);
    m_temp.clear();
    return true;
}

void AtomicFileWriter::abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool AtomicFileWriter::fail(const std::string &what, std::string &error)
{
    error = what + m_path + ": " + (errno ? std::strerror(errno) : "not open");
    abandon();
    return false;
}

bool WriteFileAtomic(const std::string &path, const std::string &data, std::string &error)
{
    AtomicFileWriter writer;
    return writer.open(path, error) && writer.write(data.data(), data.size(), error)
        && writer.commit(error);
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

std::string WhyUnreadableFile(const std::string &path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return std::strerror(errno);
    if (S_ISDIR(status.st_mode))
        return "it is a folder";
    if (S_ISFIFO(status.st_mode))
        return "it is a named pipe, not a file";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "it is a device, not a file";
    if (!S_ISREG(status.st_mode))
        return "it is not a regular file";
    // Without waiting: the name may have been replaced by a pipe since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular ? std::string() : "it is not a regular file";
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
