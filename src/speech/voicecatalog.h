#pragma once

#include <string>
#include <vector>

namespace storvane {

/**
 * What espeak-ng's installed data offers before any choice of ours: the
 * voices that can speak here (their dictionaries and data load) and the
 * variants. Finding which voices can speak means loading every language's
 * dictionary, a fraction of a second at every start, so the catalogue is
 * kept in the user's cache folder under a stamp of the data it came from,
 * and found again only when that data changes.
 */
struct EspeakVoiceCatalog
{
    struct Voice
    {
        std::string identifier; // as espeak_SetVoiceByName takes it, e.g. "gmw/en-US"
        std::string name;
        std::string language; // the first language the voice speaks, e.g. "en-us"
        int gender = 0; // espeak-ng's: 0 none, 1 male, 2 female

        bool operator==(const Voice &) const = default;
    };
    std::vector<Voice> voices;
    std::vector<std::string> variants; // the names after "!v/", e.g. "f2"

    bool operator==(const EspeakVoiceCatalog &) const = default;
};

/**
 * The stamp of espeak-ng's data: the library version, the data folder and
 * the latest change of any folder in it (a package that adds, removes or
 * replaces a file changes its folder). Empty when the folder cannot be read.
 */
std::string EspeakDataStamp(const std::string &version, const std::string &dataPath);

/** Where the catalogue is kept: $XDG_CACHE_HOME/storvane/ or ~/.cache/storvane/. */
std::string VoiceCatalogCacheFile();

/** The catalogue kept in file under stamp; false when there is none, or for other data. */
bool LoadVoiceCatalog(const std::string &file, const std::string &stamp, EspeakVoiceCatalog &out);

/** Keeps the catalogue in file under stamp (its folder is made); a failure is only a slow start. */
void SaveVoiceCatalog(
    const std::string &file, const std::string &stamp, const EspeakVoiceCatalog &catalog);

} // namespace storvane
