/*
 * Finds the data folder, preferring an installed share/storvane folder beside the executable over
 * the source tree's, and builds Paths from the user's characters folder and the built-in
 * characters.
 */
#include "app/programpaths.h"

#include "common/files.h"
#include "common/textroutines.h"

#include <filesystem>

namespace storvane {

std::string DataDir()
{
    std::error_code ec;
    const std::filesystem::path installed
        = std::filesystem::path(ExecutableDir()) / ".." / "share" / "storvane";
    if (std::filesystem::is_directory(installed, ec))
        return AddBackslash(std::filesystem::weakly_canonical(installed, ec).string());
    return AddBackslash(STORVANE_SOURCE_DATA_DIR);
}

Paths ProgramPaths()
{
    Paths paths;
    paths.appDir = AppDir();
    paths.charactersDir = UserDataDir() + "characters/";
    std::error_code ec;
    // Errors land in ec and are ignored; the path is set either way.
    std::filesystem::create_directories(paths.charactersDir, ec);
    paths.extraCharacterDirs.push_back(DataDir() + "characters/");
    return paths;
}

} // namespace storvane
