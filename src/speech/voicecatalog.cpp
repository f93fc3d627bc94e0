/*
 * Keeps espeak-ng's voice catalogue in a line-based text file tied to a stamp of its data folder.
 * EspeakDataStamp builds the stamp from the version, the path, the newest folder modification time
 * and the number of folders. SaveVoiceCatalog writes a header, the stamp line, variant and voice
 * lines and a closing end line. LoadVoiceCatalog accepts a file only when its header and stamp
 * match exactly and the end line is reached. An empty stamp or file name turns off both loading
 * and saving.
 */
#include "speech/voicecatalog.h"

#include "common/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace storvane {

namespace {

namespace fs = std::filesystem;

constexpr const char *kHeader = "storvane espeak-ng voice catalogue 1";
// Passed to ReadWholeFile as the size limit for the cache file.
constexpr uint64_t kMaxCatalogBytes = 1024 * 1024;

/** Names may hold neither tabs nor line breaks in the file. */
bool storable(const std::string &s)
{
    return s.find_first_of("\t\r\n") == std::string::npos;
}

} // namespace

std::string EspeakDataStamp(const std::string &version, const std::string &dataPath)
{
    struct stat root
    {
    };
    if (dataPath.empty() || ::stat(dataPath.c_str(), &root) != 0 || !S_ISDIR(root.st_mode))
        return {};
    // Nanoseconds as one number: 12 s and 5 ns give 12000000005.
    int64_t latest = int64_t(root.st_mtim.tv_sec) * 1000000000 + root.st_mtim.tv_nsec;
    // The root folder counts as the first, so the stamp also changes when the number of folders
    // changes.
    size_t folders = 1;
    std::error_code ec;
    // Errors go to ec instead of being thrown; any error during the walk leaves ec set, and the
    // stamp is then empty.
    for (fs::recursive_directory_iterator it(dataPath, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Only folders are stamped, because adding, removing or renaming a file changes its
        // folder's modification time.
        if (!it->is_directory(ec))
            continue;
        struct stat st
        {
        };
        if (::stat(it->path().c_str(), &st) == 0) {
            latest = std::max(latest, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
            ++folders;
        }
    }
    if (ec)
        return {};
    std::ostringstream stamp;
    stamp << version << '|' << dataPath << '|' << latest << '|' << folders;
    return stamp.str();
}

std::string VoiceCatalogCacheFile()
{
    std::string base;
    // XDG_CACHE_HOME is used only when it is an absolute path; an empty or relative value falls
    // through to HOME.
    if (const char *xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.cache";
    else
        return {};
    return base + "/storvane/espeak-ng-voices.txt";
}

bool LoadVoiceCatalog(const std::string &file, const std::string &stamp, EspeakVoiceCatalog &out)
{
    std::string text, error;
    // A missing file, an empty stamp or a failed read all mean there is no cache, never an error.
    if (file.empty() || stamp.empty() || !ReadWholeFile(file, text, error, kMaxCatalogBytes))
        return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return false;
    if (!std::getline(in, line) || line != "stamp\t" + stamp)
        return false;
    EspeakVoiceCatalog catalog;
    bool complete = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        // The first tab-separated field chooses the kind of line; for a variant the name is the
        // rest of the line.
        std::getline(fields, kind, '\t');
        if (kind == "variant") {
            std::string name;
            std::getline(fields, name);
            catalog.variants.push_back(name);
        } else if (kind == "voice") {
            EspeakVoiceCatalog::Voice v;
            std::string gender;
            // The fields come in the order SaveVoiceCatalog writes them: gender, identifier,
            // language, name. A missing field rejects the whole file.
            if (!std::getline(fields, gender, '\t') || !std::getline(fields, v.identifier, '\t')
                || !std::getline(fields, v.language, '\t') || !std::getline(fields, v.name))
                return false;
            // atoi turns a gender that is not a number into 0.
            v.gender = std::atoi(gender.c_str());
            catalog.voices.push_back(std::move(v));
        } else if (kind == "end") {
            complete = true; // a file cut short is not taken for a shorter list
            break;
        } else {
            return false;
        }
    }
    if (!complete)
        return false;
    // out is replaced only on full success, so a rejected file leaves the caller's catalogue as it
    // was.
    out = std::move(catalog);
    return true;
}

void SaveVoiceCatalog(
    const std::string &file, const std::string &stamp, const EspeakVoiceCatalog &catalog)
{
    // A tab or line break in any stored string would break the line format, so such a catalogue is
    // not saved at all.
    if (file.empty() || stamp.empty() || !storable(stamp))
        return;
    std::string text = std::string(kHeader) + "\nstamp\t" + stamp + "\n";
    for (const std::string &variant : catalog.variants) {
        if (!storable(variant))
            return;
        text += "variant\t" + variant + "\n";
    }
    for (const auto &v : catalog.voices) {
        if (!storable(v.identifier) || !storable(v.language) || !storable(v.name))
            return;
        text += "voice\t" + std::to_string(v.gender) + "\t" + v.identifier + "\t" + v.language
            + "\t" + v.name + "\n";
    }
    text += "end\n";
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    std::string error;
    // The result is ignored: a failed write only means the catalogue is built again on the next
    // start.
    WriteFileAtomic(file, text, error);
}

} // namespace storvane
