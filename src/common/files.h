#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace storvane {

class IClockPump;

struct FileCloser
{
    void operator()(std::FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

/**
 * Opens a file in mode 'R' (read), 'W' (create or truncate) or 'A'
 * (append). A missing file or folder fails at once; any other error
 * (access denied, file busy) is retried every 200 ms, 51 attempts in all.
 */
bool OpenReadFile(IClockPump &clock, const std::string &name, char mode, FileHandle &file);

/**
 * Writes a file in pieces through a hidden temporary file in the target's
 * folder, renamed over the target only by commit(), so a reader never sees
 * a half-written file and a failure leaves the old one as it was. A writer
 * dropped without commit() removes its temporary file. A replaced file
 * keeps its permissions. Every failure answers false with a readable reason
 * naming the target; after one, the writer is closed.
 */
class AtomicFileWriter
{
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    /** Creates the temporary file for path. */
    bool open(const std::string &path, std::string &error);
    /** Appends size bytes. */
    bool write(const void *data, size_t size, std::string &error);
    /** Overwrites bytes already written, from offset (a header completed at the end). */
    bool writeAt(uint64_t offset, const void *data, size_t size, std::string &error);
    /** Puts the contents on the disk and renames the temporary file over the target. */
    bool commit(std::string &error);
    /** Removes the temporary file; the target stays as it was. */
    void abandon();

    bool isOpen() const { return m_fd >= 0; }

private:
    bool fail(const std::string &what, std::string &error);

    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
};

/**
 * Writes data to path through an AtomicFileWriter, so a failed write never
 * leaves a damaged file. On failure answers false with a readable reason
 * and the old file intact.
 */
bool WriteFileAtomic(const std::string &path, const std::string &data, std::string &error);

/** Reads a whole file; false with a reason when it cannot be read. */
bool ReadWholeFile(const std::string &path, std::string &data, std::string &error);

bool FileExists(const std::string &path);

/**
 * Empty when path is a regular file (links followed) that can be opened for
 * reading; otherwise why not: missing, a folder, a named pipe, a device,
 * no permission. Looks at the file's status before opening it, and opens
 * without waiting, so a named pipe cannot hold the caller up.
 */
std::string WhyUnreadableFile(const std::string &path);

/**
 * The folder the program keeps its settings and temporary file in: the
 * executable's folder when it is a writable build tree, otherwise (an
 * installed program, or a folder it cannot write) the per-user data
 * folder. Ends in a separator.
 */
std::string AppDir();
/** The running executable's folder, ending in a separator. */
std::string ExecutableDir();
/** $XDG_DATA_HOME/storvane/ or ~/.local/share/storvane/, created when missing. */
std::string UserDataDir();

} // namespace storvane
