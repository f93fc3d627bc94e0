#include "common/files.h"

#include "common/textroutines.h"
#include "common/waiting.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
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

std::string SaveTargetOf(const std::string &path)
{
    fs::path target(path);
    // The same bound as the system's own for links in a row.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            break;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

bool IsReadOnlyFile(const std::string &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    if ((info.st_mode & 0222) == 0)
        return true;
    errno = 0;
    return ::access(path.c_str(), W_OK) != 0
        && (errno == EACCES || errno == EROFS || errno == EPERM);
}

namespace {

/**
 * The start of the names of the temporary files written for the file
 * named name: hidden, tied to that name and marked as this program's. The
 * writer's process id and six random characters follow.
 */
std::string temporaryPrefix(const std::string &name)
{
    return "." + name + ".storvane-";
}

/** The writer's process id in a temporary file's name after its prefix, or 0 if it is none. */
pid_t writerOf(const std::string &rest)
{
    const size_t dash = rest.find('-');
    if (dash == 0 || dash > 9 || rest.size() != dash + 7)
        return 0;
    pid_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (size_t i = dash + 1; i < rest.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i])))
            return 0;
    return pid;
}

/**
 * Removes the temporary files of earlier writers of the file named name in
 * folder that ended without cleaning up (a process killed outright, a
 * machine that lost power). A file is left alone while its writer's
 * process still runs, or while some writer holds its lock (one in another
 * process id space, or on another machine sharing the folder).
 */
void removeLeftovers(const fs::path &folder, const std::string &name)
{
    const std::string prefix = temporaryPrefix(name);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        const pid_t pid = writerOf(entry.substr(prefix.size()));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = it->path().string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

} // namespace

bool AtomicFileWriter::open(const std::string &path, std::string &error, ReadOnlyFiles readOnly)
{
    abandon();
    m_path = path;
    m_target = SaveTargetOf(path);
    const fs::path target(m_target);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        error = path + " is a folder.";
        return false;
    }
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::is_symlink(status)) {
        error = "Cannot write " + path + ": its links lead in a circle";
        return false;
    }
    // A device or named pipe is never replaced by a plain file.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        error = "Cannot write " + path + ": it is not a regular file";
        return false;
    }
    if (readOnly == ReadOnlyFiles::Refuse && IsReadOnlyFile(m_target)) {
        error = "Cannot write " + path + ": it is read-only";
        return false;
    }
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string name = target.filename().string();
    removeLeftovers(folder, name);
    std::string pattern
        = (folder / (temporaryPrefix(name) + std::to_string(::getpid()) + "-XXXXXX")).string();
    errno = 0;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("Cannot write ", error);
    m_fd = fd;
    m_temp = pattern;
    // Held until the file is closed: tells a later writer of the same file that this one is
    // still at work, even where the process id cannot say so.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Keep the permissions of the file being replaced; new files get the usual ones, not the
    // private ones of a temporary file.
    struct stat old;
    if (::stat(m_target.c_str(), &old) == 0)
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
        m_written += uint64_t(n);
    }
    startWriteback();
    return true;
}

void AtomicFileWriter::startWriteback()
{
    // A large file (a rendered reading) goes to the disk while it is still being written, so the
    // flush at commit has little left to wait for. Only asks: commit still makes sure of it.
    constexpr uint64_t kStep = 4 << 20;
    if (m_written - m_writebackFrom < kStep)
        return;
    ::sync_file_range(
        m_fd, off_t(m_writebackFrom), off_t(m_written - m_writebackFrom), SYNC_FILE_RANGE_WRITE);
    m_writebackFrom = m_written;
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
    if (std::rename(m_temp.c_str(), m_target.c_str()) != 0)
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

bool WriteFileAtomic(
    const std::string &path, const std::string &data, std::string &error, ReadOnlyFiles readOnly)
{
    AtomicFileWriter writer;
    return writer.open(path, error, readOnly) && writer.write(data.data(), data.size(), error)
        && writer.commit(error);
}

std::string TooLargeMessage(const std::string &path, uint64_t maxBytes)
{
    std::string amount;
    if (maxBytes >= FileLimits::kMiB && maxBytes % FileLimits::kMiB == 0)
        amount = std::to_string(maxBytes / FileLimits::kMiB) + " MB";
    else if (maxBytes >= 1024 && maxBytes % 1024 == 0)
        amount = std::to_string(maxBytes / 1024) + " KB";
    else
        amount = std::to_string(maxBytes) + " bytes";
    return path + " is too large (over " + amount + ")";
}

namespace {

/** Why a file with this status cannot be read as a file of at most maxBytes; empty when it can. */
std::string refusal(const std::string &path, const struct stat &info, uint64_t maxBytes)
{
    if (S_ISDIR(info.st_mode))
        return "Cannot read " + path + ": it is a folder";
    if (S_ISFIFO(info.st_mode))
        return "Cannot read " + path + ": it is a named pipe, not a regular file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "Cannot read " + path + ": it is a device, not a regular file";
    if (!S_ISREG(info.st_mode))
        return "Cannot read " + path + ": it is not a regular file";
    if (uint64_t(info.st_size) > maxBytes)
        return TooLargeMessage(path, maxBytes);
    return {};
}

struct FdCloser
{
    int fd;
    ~FdCloser() { ::close(fd); }
};

template <class Bytes>
bool readBounded(const std::string &path, Bytes &data, std::string &error, uint64_t maxBytes)
{
    data.clear();
    const int fd = OpenRegularFile(path, maxBytes, error);
    if (fd < 0)
        return false;
    const FdCloser closer { fd };
    struct stat info;
    if (::fstat(fd, &info) == 0)
        data.reserve(size_t(info.st_size));
    // The reported size is only a hint (files under /proc report 0): read at most one byte more
    // than the limit, which tells a file that grew too large.
    char chunk[65536];
    uint64_t total = 0;
    for (;;) {
        const size_t wanted = size_t(std::min<uint64_t>(sizeof chunk, maxBytes + 1 - total));
        const ssize_t n = ::read(fd, chunk, wanted);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "Cannot read " + path + ": " + std::strerror(errno);
            data.clear();
            return false;
        }
        if (n == 0)
            return true;
        total += uint64_t(n);
        if (total > maxBytes) {
            error = TooLargeMessage(path, maxBytes);
            data.clear();
            return false;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
}

} // namespace

int OpenRegularFile(const std::string &path, uint64_t maxBytes, std::string &error)
{
    // Look before opening: opening a device may do something, a named pipe would wait.
    struct stat info;
    errno = 0;
    if (::stat(path.c_str(), &info) != 0) {
        error = "Cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    if (std::string why = refusal(path, info, maxBytes); !why.empty()) {
        error = why;
        return -1;
    }
    // Not blocking, in case the name was swapped for a named pipe since the look.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "Cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    std::string why;
    if (::fstat(fd, &info) != 0)
        why = "Cannot read " + path + ": " + std::strerror(errno);
    else
        why = refusal(path, info, maxBytes);
    if (!why.empty()) {
        ::close(fd);
        error = why;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadWholeFile(
    const std::string &path, std::string &data, std::string &error, uint64_t maxBytes)
{
    return readBounded(path, data, error, maxBytes);
}

bool ReadWholeFile(
    const std::string &path, std::vector<uint8_t> &data, std::string &error, uint64_t maxBytes)
{
    return readBounded(path, data, error, maxBytes);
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
