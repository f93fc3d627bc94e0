/*
 * Finds and opens the program's modules with dlopen and looks up their entry points. When
 * STORVANE_MODULE_FROM_PROGRAM is not defined, the modules count as built in: FindModule answers
 * the file name as given and LoadModule opens the running program itself. Otherwise ModulePath
 * places a module relative to the executable's folder. KeptModuleEntry loads each module and entry
 * pair once, behind a mutex.
 */
#include "common/loadablemodule.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace storvane {

namespace {

namespace fs = std::filesystem;

#ifndef STORVANE_MODULE_FROM_PROGRAM
// A program built from the sources with the modules' code inside it (the fuzz targets): the
// modules are the program itself, whose entry points it exports.
#define STORVANE_MODULES_BUILT_IN 1
#endif

#ifndef STORVANE_MODULES_BUILT_IN
/** The installed place, or the build tree's for a program of the build tree; empty when unknown. */
fs::path ModulePath(const std::string &fileName)
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    fs::path module = program.parent_path() / STORVANE_MODULE_FROM_PROGRAM / fileName;
    const std::string buildDir = STORVANE_BUILD_DIR "/";
    // The build folder is tried only when the installed place holds no regular file and the
    // program's own path begins with the build directory plus a slash. The answer may still name a
    // missing file; FindModule checks that.
    if (!fs::is_regular_file(module, ec) && program.string().rfind(buildDir, 0) == 0)
        module = fs::path(STORVANE_MODULE_BUILD_DIR) / fileName;
    return module;
}
#endif

} // namespace

std::string FindModule(const std::string &fileName)
{
#ifdef STORVANE_MODULES_BUILT_IN
    return fileName;
#else
    const fs::path module = ModulePath(fileName);
    std::error_code ec;
    return !module.empty() && fs::is_regular_file(module, ec) ? module.string() : std::string();
#endif
}

void *LoadModule(const std::string &fileName, std::string &failure)
{
#ifdef STORVANE_MODULES_BUILT_IN
    (void)fileName;
    // A null name gives a handle for the main program, so dlsym finds the entry points the program
    // exports.
    void *self = dlopen(nullptr, RTLD_NOW);
    if (!self)
        failure = dlerror();
    return self;
#else
    const fs::path module = ModulePath(fileName);
    if (module.empty()) {
        failure = "the program's own path is unknown";
        return nullptr;
    }
    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        // dlerror may answer null; the module's path then stands as the reason.
        failure = error ? error : module.string();
    }
    return handle;
#endif
}

void *ModuleEntry(void *module, const char *name, const std::string &fileName, std::string &failure)
{
    void *entry = module ? dlsym(module, name) : nullptr;
    // With a null module, the failure LoadModule left is kept as it is.
    if (module && !entry)
        failure = fileName + " has no " + name;
    return entry;
}

const KeptEntry &KeptModuleEntry(const std::string &fileName, const char *name)
{
    static std::mutex mutex;
    static std::map<std::string, KeptEntry> kept;
    std::lock_guard lock(mutex);
    // A newline joins the two names in the key. A failed load is cached too, so later calls for
    // the pair repeat its failure without retrying. A std::map keeps its elements in place as
    // others are inserted, so the returned reference stays valid.
    auto [it, isNew] = kept.try_emplace(fileName + '\n' + name);
    if (isNew) {
        void *module = LoadModule(fileName, it->second.failure);
        it->second.entry = ModuleEntry(module, name, fileName, it->second.failure);
    }
    return it->second;
}

} // namespace storvane
