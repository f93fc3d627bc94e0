#pragma once

#include <string>

namespace storvane {

/**
 * Opens one of the program's own modules (e.g. "libstorvane-ffmpeg.so"),
 * the parts with heavy libraries behind them that are loaded with dlopen
 * on first use rather than at every start. Installed, a module is in the
 * package's private library folder, found from the program's own folder; a
 * program run from the build tree (the editor, a test) takes the one built
 * there, and no other program ever looks in the build folder.
 *
 * The handle is never closed: what a module hands out lives to the end of
 * the process. Null, with the reason in failure, when it cannot be loaded.
 */
void *LoadModule(const std::string &fileName, std::string &failure);

/** The entry point name of a loaded module, or null with the reason in failure. */
void *ModuleEntry(
    void *module, const char *name, const std::string &fileName, std::string &failure);

/** An entry point of a module, loaded once; null entry with the reason in failure. */
struct KeptEntry
{
    void *entry = nullptr;
    std::string failure;
};

/**
 * The entry point name of module fileName, the module loaded on the first
 * call for it and both kept to the end of the process (safe from any thread).
 */
const KeptEntry &KeptModuleEntry(const std::string &fileName, const char *name);

/** Where the module would be loaded from, or empty when it is not there (nothing is loaded). */
std::string FindModule(const std::string &fileName);

} // namespace storvane
