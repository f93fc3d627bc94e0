#include "app/recovery.h"

#include "common/filelimits.h"
#include "common/files.h"
#include "common/textroutines.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace storvane {

namespace {

/**
 * The file's first line: it tells a recovery copy from any other file and
 * says its layout. Layout 2: "key=value" lines (story, saved, encoding,
 * editor; unknown keys are passed over), an empty line, then the text to
 * the end of the file. Layout 1, still read: the story path and the time
 * on a line each, then the text.
 */
constexpr const char *kHeader = "storvane recovery 2";
constexpr const char *kHeaderV1 = "storvane recovery 1";
/** The single copy earlier versions kept for every window. */
constexpr const char *kOldCopyName = "recovery.vpr";
/** How much of the story's file name a copy's name keeps. */
constexpr size_t kNameChars = 48;

bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::optional<int64_t> wholeNumber(const std::string &text)
{
    try {
        size_t used = 0;
        const int64_t value = std::stoll(text, &used);
        if (used != text.size())
            return std::nullopt;
        return value;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

/** The first line of a small system file, empty when it cannot be read. */
std::string firstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/** A process's start time in clock ticks since the boot; empty when it is not running. */
std::string startTime(long pid)
{
    const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    // The command name, in parentheses, may hold spaces: the fields are counted after it.
    const size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    for (int k = 3; k <= 22 && fields >> field; ++k) {
        // A killed process stays a zombie until its parent hears of it: it runs no more.
        if (k == 3 && (field == "Z" || field == "X" || field == "x"))
            return {};
        if (k == 22)
            return field;
    }
    return {};
}

std::string bootId()
{
    return firstLine("/proc/sys/kernel/random/boot_id");
}

std::optional<RecoveryRecord> parseV1(const std::string &data, size_t from)
{
    const size_t story = data.find('\n', from);
    if (story == std::string::npos)
        return std::nullopt;
    const size_t time = data.find('\n', story + 1);
    if (time == std::string::npos)
        return std::nullopt;
    RecoveryRecord record;
    record.storyPath = data.substr(from, story - from);
    const std::optional<int64_t> savedAt = wholeNumber(data.substr(story + 1, time - story - 1));
    if (!savedAt)
        return std::nullopt;
    record.savedAt = *savedAt;
    record.text = data.substr(time + 1);
    return record;
}

std::optional<RecoveryRecord> parseV2(const std::string &data, size_t from)
{
    RecoveryRecord record;
    bool story = false;
    bool saved = false;
    for (size_t line = from;;) {
        const size_t end = data.find('\n', line);
        if (end == std::string::npos)
            return std::nullopt;
        if (end == line) {
            record.text = data.substr(end + 1);
            break;
        }
        const std::string entry = data.substr(line, end - line);
        line = end + 1;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        const std::string key = entry.substr(0, equals);
        const std::string value = entry.substr(equals + 1);
        if (key == "story") {
            record.storyPath = value;
            story = true;
        } else if (key == "saved") {
            const std::optional<int64_t> savedAt = wholeNumber(value);
            if (!savedAt)
                return std::nullopt;
            record.savedAt = *savedAt;
            saved = true;
        } else if (key == "encoding") {
            record.encoding = value;
        } else if (key == "editor") {
            record.editor = value;
        }
    }
    if (!story || !saved)
        return std::nullopt;
    return record;
}

} // namespace

std::string NewRecoveryId()
{
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int k = 0; k < 2; ++k) {
        unsigned bits = random();
        for (int d = 0; d < 4; ++d, bits >>= 4)
            id += digits[bits & 0xF];
    }
    return id;
}

std::string RecoveryCopyPath(
    const std::string &appDir, const std::string &storyPath, const std::string &recoveryId)
{
    // The story's name makes the folder readable; only safe characters are kept.
    std::string name;
    for (const char c : FileNameOf(storyPath).substr(0, kNameChars)) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '_' || c == '-';
        name += safe ? c : '_';
    }
    return AddBackslash(appDir) + "recovery-" + recoveryId + (name.empty() ? "" : "-" + name)
        + ".vpr";
}

std::string EditorId(long pid)
{
    const std::string boot = bootId();
    if (boot.empty()) // no /proc: the process id is all there is to go by
        return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            ? "- " + std::to_string(pid) + " -"
            : std::string();
    const std::string started = startTime(pid);
    if (started.empty())
        return {};
    return boot + " " + std::to_string(pid) + " " + started;
}

std::string ThisEditor()
{
    return EditorId(long(::getpid()));
}

bool EditorRunning(const std::string &editor)
{
    std::istringstream fields(editor);
    std::string boot, pidText, started;
    if (!(fields >> boot >> pidText))
        return false;
    fields >> started;
    const std::optional<int64_t> pid = wholeNumber(pidText);
    if (!pid || *pid <= 0)
        return false;
    // Process ids start again after a reboot, and are given again after a process ends.
    return EditorId(long(*pid)) == boot + " " + pidText + " " + started;
}

bool WriteRecoveryCopy(const std::string &path, const RecoveryRecord &record, std::string &error)
{
    for (const std::string *line : { &record.storyPath, &record.encoding, &record.editor })
        if (line->find_first_of("\r\n") != std::string::npos) {
            error = "the story's name holds a line break";
            return false;
        }
    if (!record.storyPath.empty() && sameFile(path, record.storyPath)) {
        error = "the recovery copy would replace the story itself";
        return false;
    }
    const std::string data = std::string(kHeader) + "\nstory=" + record.storyPath
        + "\nsaved=" + std::to_string(record.savedAt) + "\nencoding=" + record.encoding
        + "\neditor=" + record.editor + "\n\n" + record.text;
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
    if (header == std::string::npos)
        return std::nullopt;
    const std::string first = data.substr(0, header);
    if (first == kHeader)
        return parseV2(data, header + 1);
    if (first == kHeaderV1)
        return parseV1(data, header + 1);
    return std::nullopt;
}

void RemoveRecoveryCopy(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::vector<FoundRecoveryCopy> FindRecoveryCopies(const std::string &appDir)
{
    std::vector<FoundRecoveryCopy> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(appDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool windowsCopy = name.rfind("recovery-", 0) == 0 && name.size() > 4
            && name.compare(name.size() - 4, 4, ".vpr") == 0;
        if (name != kOldCopyName && !windowsCopy)
            continue;
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        if (std::optional<RecoveryRecord> record = ReadRecoveryCopy(it->path().string()))
            found.push_back({ it->path().string(), std::move(*record) });
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.record.savedAt != b.record.savedAt ? a.record.savedAt > b.record.savedAt
                                                    : a.path < b.path;
    });
    return found;
}

} // namespace storvane
