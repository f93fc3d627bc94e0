/*
 * Names the program's settings files, finds character files, and reads and writes the fixed-size
 * records of the slot and options files. Integers are stored as four little-endian bytes and texts
 * as a length byte followed by up to capacity characters, each at a fixed offset. Character names
 * resolve against the folders from CharacterFolders, in order. Slot reads fall back to defaults on
 * any gap, slot writes first rebuild a file of whole records, and file errors become
 * SlotFileError.
 */
#include "slots/slotfile.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "slots/characterhub.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace storvane {

namespace fs = std::filesystem;

namespace {

const int kScrambleKey = 7;

void putInt32(std::string &record, size_t offset, int32_t value)
{
    // Least significant byte first: 258 is stored as 02 01 00 00, and negative values keep their
    // two's-complement bits.
    const uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        record[offset + i] = char((bits >> (8 * i)) & 0xFF);
}

int32_t getInt32(const char *record, size_t offset)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(uint8_t(record[offset + i])) << (8 * i);
    return int32_t(bits);
}

void putShortString(std::string &record, size_t offset, size_t capacity, const std::string &text)
{
    // Longer text is cut to the capacity; the field takes one length byte plus capacity bytes.
    const size_t length = std::min(text.size(), capacity);
    record[offset] = char(length);
    std::memcpy(&record[offset + 1], text.data(), length);
}

std::string getShortString(const char *record, size_t offset, size_t capacity)
{
    // A length byte larger than the capacity is held to the capacity, so a damaged record cannot
    // read past its field.
    const size_t length = std::min<size_t>(uint8_t(record[offset]), capacity);
    return std::string(record + offset + 1, length);
}

bool hasSeparator(const std::string &text)
{
    return text.find('/') != std::string::npos || text.find('\\') != std::string::npos;
}

std::string readSlotFile(const Paths &paths, bool &exists)
{
    const std::string name = SlotFileName(paths);
    std::error_code ec;
    // A missing file is no error: exists is false and the data empty. A failed read throws
    // SlotFileError.
    exists = fs::exists(name, ec);
    std::string data;
    if (!exists)
        return data;
    std::string error;
    if (!ReadWholeFile(name, data, error, FileLimits::kSlotFile))
        throw SlotFileError(error);
    return data;
}

void writeFile(const std::string &name, const std::string &data)
{
    std::string error;
    if (!WriteFileAtomic(name, data, error))
        throw SlotFileError(error);
}

} // namespace

std::string SlotFileName(const Paths &paths)
{
    // Only the part of programName before the first dot counts: "storvane.exe" gives appDir plus
    // "storvane.vpf".
    return AddBackslash(paths.appDir) + paths.programName.substr(0, paths.programName.find('.'))
        + ".vpf";
}

std::string OptionsFileName(const Paths &paths)
{
    return AddBackslash(paths.appDir) + paths.programName.substr(0, paths.programName.find('.'))
        + ".opt";
}

std::string CharactersFolder(const Paths &paths)
{
    return AddBackslash(paths.charactersDir);
}

std::vector<std::string> CharacterFolders(const Paths &paths)
{
    std::vector<std::string> folders;
    // The user's folder comes first, then the extra folders in order, and empty entries are
    // skipped.
    if (!paths.charactersDir.empty())
        folders.push_back(AddBackslash(paths.charactersDir));
    for (const std::string &folder : paths.extraCharacterDirs)
        if (!folder.empty())
            folders.push_back(AddBackslash(folder));
    return folders;
}

const std::vector<std::string> &CharacterFileExtensions()
{
    static const std::vector<std::string> extensions { ".vpc", ".acs" };
    return extensions;
}

std::string DefaultCharacterFile(const Paths &paths)
{
    for (const std::string &folder : CharacterFolders(paths)) {
        std::vector<std::string> names;
        std::error_code ec;
        // The error-code forms keep an unreadable folder or entry from throwing; the loop just
        // ends for that folder.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (!it->is_regular_file(kind))
                continue; // folders and dangling links named like characters are no characters
            const std::string name = it->path().filename().string();
            // The extension is lower-cased and given a leading dot before the comparison, so
            // "Merlin.ACS" matches ".acs".
            std::string extension = LowerCase(ExtensionOf(name));
            extension.insert(0, 1, '.');
            const auto &known = CharacterFileExtensions();
            if (std::find(known.begin(), known.end(), extension) != known.end())
                names.push_back(name);
        }
        // Sorting makes the choice the same on every run: the first qualifying name in byte order
        // wins.
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            // The stored name must lead back to this very file, not to one of the same name in
            // an earlier folder (already passed over) nor, cut to length, to no file at all.
            const std::string stored = name.substr(0, kCharacterFileLength);
            if (ResolveCharacterFile(paths, stored) == folder + name
                && CharacterFileUsable(paths, folder + name))
                return stored;
        }
    }
    return std::string();
}

bool CharacterFileUsable(const Paths &paths, const std::string &path)
{
    return !paths.checkCharacter || paths.checkCharacter(path).empty();
}

std::string ResolveCharacterFile(const Paths &paths, const std::string &file)
{
    if (file.empty())
        return std::string();
    // A text with a separator is taken as a path as it stands; a bare name is looked up folder by
    // folder, and the first match wins.
    if (hasSeparator(file))
        return FileExists(file) ? file : std::string();
    for (const std::string &folder : CharacterFolders(paths))
        if (FileExists(folder + file))
            return folder + file;
    return std::string();
}

std::string FindCharacterByName(const Paths &paths, const std::string &name)
{
    if (name.empty() || hasSeparator(name) || name == "." || name == "..")
        return std::string();
    for (const std::string &folder : CharacterFolders(paths))
        for (const std::string &extension : CharacterFileExtensions()) {
            const std::string path = folder + name + extension;
            if (FileExists(path))
                return path;
            // Character files copied from elsewhere often carry upper-case names.
            const std::string upper = folder + name + UpperCase(extension);
            if (FileExists(upper))
                return upper;
        }
    return std::string();
}

TCharacterOptions DefaultSlotOptions(const Paths &paths)
{
    TCharacterOptions options;
    options.CharacterFile = DefaultCharacterFile(paths).substr(0, kCharacterFileLength);
    return options;
}

std::string EncodeCharacterOptions(const TCharacterOptions &options)
{
    // Offsets 0 to 19 hold five integers and 20 a file name of up to 180 bytes ending at 200.
    // Bytes 201 and 202 hold the two flags, 204 and 208 the size and hide time; unused bytes stay
    // zero.
    std::string record(kCharacterOptionsSize, '\0');
    putInt32(record, 0, options.Pitch);
    putInt32(record, 4, options.Volume);
    putInt32(record, 8, options.Speed);
    putInt32(record, 12, options.VoiceIndex);
    putInt32(record, 16, options.Position);
    putShortString(record, 20, kCharacterFileLength, options.CharacterFile);
    record[201] = char(options.Balloons);
    record[202] = char(options.SoundEffects);
    putInt32(record, 204, options.Size);
    putInt32(record, 208, options.HideSeconds);
    return record;
}

TCharacterOptions DecodeCharacterOptions(const char *record)
{
    TCharacterOptions options;
    options.Pitch = getInt32(record, 0);
    options.Volume = getInt32(record, 4);
    options.Speed = getInt32(record, 8);
    options.VoiceIndex = getInt32(record, 12);
    options.Position = getInt32(record, 16);
    options.CharacterFile = getShortString(record, 20, kCharacterFileLength);
    options.Balloons = uint8_t(record[201]);
    options.SoundEffects = uint8_t(record[202]);
    options.Size = getInt32(record, 204);
    options.HideSeconds = getInt32(record, 208);
    return options;
}

std::string EncodeProgramOptions(const TProgramOptions &options)
{
    std::string record(kProgramOptionsSize, '\0');
    // The text at 0 takes up to 20 characters in bytes 0 to 20 and the character file at 80 ends
    // at 260. The music level is two little-endian bytes at 296.
    putShortString(record, 0, 20, options.ScrambledText);
    record[21] = char(options.MultipleCharacters);
    putShortString(record, 80, kCharacterFileLength, options.CharacterFile);
    record[261] = char(options.Balloons);
    record[262] = char(options.SoundEffects);
    putInt32(record, 284, options.Size);
    putInt32(record, 288, options.HideSeconds);
    record[296] = char(options.BackgroundMusicVolume & 0xFF);
    record[297] = char(options.BackgroundMusicVolume >> 8);
    // The 276 audio-format bytes are copied unchanged into offsets 300 to 575.
    std::memcpy(&record[300], options.AudioFormat.data(), options.AudioFormat.size());
    return record;
}

TProgramOptions DecodeProgramOptions(const char *record)
{
    TProgramOptions options;
    options.ScrambledText = getShortString(record, 0, 20);
    options.MultipleCharacters = uint8_t(record[21]);
    options.CharacterFile = getShortString(record, 80, kCharacterFileLength);
    options.Balloons = uint8_t(record[261]);
    options.SoundEffects = uint8_t(record[262]);
    options.Size = getInt32(record, 284);
    options.HideSeconds = getInt32(record, 288);
    options.BackgroundMusicVolume = uint16_t(uint8_t(record[296]) | (uint8_t(record[297]) << 8));
    std::memcpy(options.AudioFormat.data(), record + 300, options.AudioFormat.size());
    return options;
}

void CreateSlotFile(const Paths &paths)
{
    const std::string record = EncodeCharacterOptions(DefaultSlotOptions(paths));
    std::string data;
    for (int slot = 0; slot < kSlotCount; ++slot)
        data += record;
    writeFile(SlotFileName(paths), data);
}

std::string SlotFileProblem(const Paths &paths)
{
    // Reads the slot file only to report why it cannot be read; the result is empty when it reads
    // or does not exist.
    try {
        bool exists = false;
        readSlotFile(paths, exists);
    } catch (const SlotFileError &error) {
        return error.what();
    }
    return {};
}

TCharacterOptions GetSlotOptions(const Paths &paths, int32_t slot)
{
    if (slot < 0)
        return DefaultSlotOptions(paths);
    bool exists = false;
    std::string data;
    try {
        data = readSlotFile(paths, exists);
    } catch (const SlotFileError &) {
        return DefaultSlotOptions(paths);
    }
    // Slot 2 starts at 2 × kCharacterOptionsSize. A missing file, an unreadable one or a file too
    // short for that slot all give defaults.
    const size_t offset = size_t(slot) * kCharacterOptionsSize;
    if (!exists || data.size() < offset + kCharacterOptionsSize)
        return DefaultSlotOptions(paths);
    return DecodeCharacterOptions(data.data() + offset);
}

void WriteSlotOptions(const Paths &paths, int32_t slot, const TCharacterOptions &options)
{
    if (slot < 0 || slot >= kSlotCount)
        return; // not a slot of the window: nothing to keep
    bool exists = false;
    // Unlike GetSlotOptions, a failed read throws here rather than letting defaults overwrite the
    // file.
    std::string data = readSlotFile(paths, exists);
    // Whole records only; a torn last record is replaced by defaults.
    data.resize(data.size() - data.size() % kCharacterOptionsSize);
    const std::string defaults = EncodeCharacterOptions(DefaultSlotOptions(paths));
    // Two and a half records shrink to two, then default records are added until all kSlotCount
    // are there.
    while (data.size() < size_t(kSlotCount) * kCharacterOptionsSize)
        data += defaults;
    data.replace(size_t(slot) * kCharacterOptionsSize, kCharacterOptionsSize,
        EncodeCharacterOptions(options));
    writeFile(SlotFileName(paths), data);
}

std::string ScrambleText(const std::string &text, int key, ScrambleDirection direction)
{
    // The shift starts at 1 plus the key's low three bits and counts down to 1 before starting
    // over, so key 7 shifts by 8, 7, … 1, 8. Scrambling subtracts the shift and unscrambling adds
    // it, modulo 256, so each undoes the other.
    const int start = 1 + (key & 0x7);
    std::string result = text;
    int shift = start;
    for (char &c : result) {
        const int code = uint8_t(c);
        const int shifted = direction == ScrambleDirection::Scramble ? code - shift : code + shift;
        c = char(uint8_t(shifted & 0xFF));
        shift = shift == 1 ? start : shift - 1;
    }
    return result;
}

void SaveOptions(const Paths &paths, TProgramOptions &options)
{
    // The record gets the scrambled text cut to 20 characters. Afterwards options holds that
    // stored text unscrambled again, so the caller's value matches what was written.
    const std::string plain = options.ScrambledText;
    options.ScrambledText
        = ScrambleText(plain, kScrambleKey, ScrambleDirection::Scramble).substr(0, 20);
    const std::string record = EncodeProgramOptions(options);
    options.ScrambledText
        = ScrambleText(options.ScrambledText, kScrambleKey, ScrambleDirection::Unscramble);
    writeFile(OptionsFileName(paths), record);
}

} // namespace storvane
