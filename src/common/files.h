#pragma once

#include "common/filelimits.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

/** Whether a write may replace a file marked read-only (only when the user said so). */
enum class ReadOnlyFiles { Refuse, Replace };

/**
 * The file that writing to path changes: a symbolic link is followed to
 * its final target (which need not exist yet), so a save through a link
 * updates the file it points to and the link stays a link. A link that
 * leads in a circle answers the last link reached.
 */
std::string SaveTargetOf(const std::string &path);

/**
 * True when path (after its links) is an existing file marked read-only:
 * we may not write it, or it has no write permission at all (a mark even
 * the superuser's saves respect).
 */
bool IsReadOnlyFile(const std::string &path);

/**
 * Writes a file in pieces through a hidden temporary file beside the
 * target (the final target of a symbolic link), renamed over the target
 * only by commit(), so a reader never sees a half-written file and a
 * failure leaves the old one as it was. A writer dropped without commit()
 * removes its temporary file. The temporary file is named after the target
 * and the writing process (".NAME.storvane-PID-XXXXXX") and locked while
 * open, so open() can remove the ones left by writers of the same target
 * that were killed before they could. A replaced file keeps its permissions; a
 * read-only one is refused unless the caller passes ReadOnlyFiles::Replace.
 * Every failure answers false with a readable reason naming the file;
 * after one, the writer is closed.
 */
class AtomicFileWriter
{
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    /** Creates the temporary file for path. */
    bool open(const std::string &path, std::string &error,
        ReadOnlyFiles readOnly = ReadOnlyFiles::Refuse);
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
    void startWriteback();

    std::string m_path; // as the caller named it, for messages
    std::string m_target; // the file the commit replaces
    std::string m_temp;
    int m_fd = -1;
    uint64_t m_written = 0; // bytes appended so far
    uint64_t m_writebackFrom = 0; // where the disk has not been asked to take the data yet
};

/**
 * Writes data to path through an AtomicFileWriter, so a failed write never
 * leaves a damaged file. On failure answers false with a readable reason
 * and the old file intact.
 */
bool WriteFileAtomic(const std::string &path, const std::string &data, std::string &error,
    ReadOnlyFiles readOnly = ReadOnlyFiles::Refuse);

/**
 * Reads a whole file of at most maxBytes bytes (pick the limit of its kind
 * from FileLimits). Anything but a regular file (a folder, a device, a
 * named pipe, or a link to one) is refused without waiting on it, and a
 * file growing past maxBytes is refused after reading maxBytes + 1 bytes,
 * whatever size it reports. False with a reason naming the file; a file
 * over the limit gives TooLargeMessage().
 */
bool ReadWholeFile(const std::string &path, std::string &data, std::string &error,
    uint64_t maxBytes = FileLimits::kOther);
bool ReadWholeFile(
    const std::string &path, std::vector<uint8_t> &data, std::string &error, uint64_t maxBytes);

/** "PATH is too large (over N MB)": the message for a file refused by its size. */
std::string TooLargeMessage(const std::string &path, uint64_t maxBytes);

/**
 * Opens path for reading as ReadWholeFile does, for readers that take a
 * file descriptor: a descriptor (blocking, at the start, the caller's to
 * close) of a regular file reporting at most maxBytes, or -1 with the
 * reason ReadWholeFile would give.
 */
int OpenRegularFile(const std::string &path, uint64_t maxBytes, std::string &error);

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
