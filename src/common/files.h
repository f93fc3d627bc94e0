#pragma once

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
 * Writes data to path through a temporary file in the same folder renamed
 * over the target, so a failed write never leaves a damaged file. On
 * failure answers false with a readable reason and the old file intact.
 */
bool WriteFileAtomic(const std::string &path, const std::string &data, std::string &error);

/** Reads a whole file; false with a reason when it cannot be read. */
bool ReadWholeFile(const std::string &path, std::string &data, std::string &error);

bool FileExists(const std::string &path);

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
