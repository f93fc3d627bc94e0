#include "app/recovery.h"

#include "common/filelimits.h"
#include "common/files.h"
#include "common/textroutines.h"

#include <cstdio>

namespace storvane {

std::string RecoveryTextPath(const std::string &settingsDir)
{
    return AddBackslash(settingsDir) + "recovery.vpz";
}

std::string RecoveryOriginPath(const std::string &settingsDir)
{
    return AddBackslash(settingsDir) + "recovery-origin.txt";
}

bool WriteRecoveryCopy(const std::string &settingsDir, const std::string &storyPath,
    const std::string &text, std::string &error)
{
    // The text first: an origin without its text would offer back nothing.
    return WriteFileAtomic(RecoveryTextPath(settingsDir), text, error)
        && WriteFileAtomic(RecoveryOriginPath(settingsDir), storyPath + "\n", error);
}

bool ReadRecoveryCopy(const std::string &settingsDir, RecoveryCopy &copy)
{
    std::string origin, error;
    if (!ReadWholeFile(RecoveryTextPath(settingsDir), copy.text, error, FileLimits::kStory))
        return false;
    if (!ReadWholeFile(RecoveryOriginPath(settingsDir), origin, error, FileLimits::kOther))
        origin.clear();
    while (!origin.empty() && (origin.back() == '\n' || origin.back() == '\r'))
        origin.pop_back();
    copy.storyPath = origin;
    return true;
}

void RemoveRecoveryCopy(const std::string &settingsDir)
{
    std::remove(RecoveryTextPath(settingsDir).c_str());
    std::remove(RecoveryOriginPath(settingsDir).c_str());
}

} // namespace storvane
