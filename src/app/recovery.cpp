#include "app/recovery.h"

#include "common/filelimits.h"
#include "common/files.h"
#include "common/textroutines.h"

#include <filesystem>
#include <system_error>

namespace storvane {

namespace {

/**
 * The file's first line: it tells a recovery copy from any other file and
 * lets a later program change the layout. Then the story path and the time
 * on a line each, then the text to the end of the file.
 */
constexpr const char *kHeader = "storvane recovery 1";

bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

} // namespace

std::string RecoveryFilePath(const std::string &appDir)
{
    return AddBackslash(appDir) + "recovery.vpr";
}

bool WriteRecoveryCopy(const std::string &path, const RecoveryRecord &record, std::string &error)
{
    if (record.storyPath.find_first_of("\r\n") != std::string::npos) {
        error = "the story's name holds a line break";
        return false;
    }
    if (!record.storyPath.empty() && sameFile(path, record.storyPath)) {
        error = "the recovery copy would replace the story itself";
        return false;
    }
    const std::string data = std::string(kHeader) + '\n' + record.storyPath + '\n'
        + std::to_string(record.savedAt) + '\n' + record.text;
    return WriteFileAtomic(path, data, error);
}

std::optional<RecoveryRecord> ReadRecoveryCopy(const std::string &path)
{
    if (!FileExists(path))
        return std::nullopt;
    std::string data;
    std::string error;
    if (!ReadWholeFile(path, data, error, FileLimits::kStory + FileLimits::kMiB))
        return std::nullopt;
    const size_t header = data.find('\n');
    if (header == std::string::npos || data.compare(0, header, kHeader) != 0)
        return std::nullopt;
    const size_t story = data.find('\n', header + 1);
    if (story == std::string::npos)
        return std::nullopt;
    const size_t time = data.find('\n', story + 1);
    if (time == std::string::npos)
        return std::nullopt;
    RecoveryRecord record;
    record.storyPath = data.substr(header + 1, story - header - 1);
    try {
        size_t used = 0;
        const std::string number = data.substr(story + 1, time - story - 1);
        record.savedAt = std::stoll(number, &used);
        if (used != number.size())
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    record.text = data.substr(time + 1);
    return record;
}

void RemoveRecoveryCopy(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace storvane
