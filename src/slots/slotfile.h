#pragma once

#include "slots/options.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace storvane {

struct Paths;

/** A slot or options file could not be read or written; the text says which and why. */
class SlotFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

constexpr size_t kCharacterOptionsSize = 264;
constexpr size_t kProgramOptionsSize = 576;

/** The character slot file: the program's base name with ".vpf" in the settings folder. */
std::string SlotFileName(const Paths &paths);
/** The options file: the program's base name with ".opt" in the settings folder. */
std::string OptionsFileName(const Paths &paths);
/** The folder character names are looked up in first, ending in a separator. */
std::string CharactersFolder(const Paths &paths);
/** Every characters folder in lookup order, the user's first, each ending in a separator. */
std::vector<std::string> CharacterFolders(const Paths &paths);

/** File name endings of character files, in the order a name is looked up. */
const std::vector<std::string> &CharacterFileExtensions();
/**
 * The bare file name of the first character file in the characters folders
 * (the user's first, each in name order) that can be used, or the empty
 * text when there is none. A file that cannot be loaded is passed over.
 */
std::string DefaultCharacterFile(const Paths &paths);
/** True when the existing character file at path can be loaded (see Paths::checkCharacter). */
bool CharacterFileUsable(const Paths &paths, const std::string &path);
/**
 * The full path of a character named by a slot record: a path as it
 * stands, a bare file name from the characters folders. Empty when the
 * text names no existing file.
 */
std::string ResolveCharacterFile(const Paths &paths, const std::string &file);
/**
 * The file of the character a script names (file name without
 * extension). Names with separators are refused, so a script cannot reach
 * outside the characters folders. Empty when there is no such character.
 */
std::string FindCharacterByName(const Paths &paths, const std::string &name);

TCharacterOptions DefaultSlotOptions(const Paths &paths);

/** The 264-byte record, little-endian, short strings padded with zeros. */
std::string EncodeCharacterOptions(const TCharacterOptions &options);
/** Reads a 264-byte record; a damaged length byte is held to the field's size. */
TCharacterOptions DecodeCharacterOptions(const char *record);
/** The 576-byte options record as stored (ScrambledText already scrambled by the caller). */
std::string EncodeProgramOptions(const TProgramOptions &options);
TProgramOptions DecodeProgramOptions(const char *record);

/**
 * Why the slot file cannot be read (unreadable, not a regular file, too
 * large), for a message to the user; empty when it can or is missing.
 */
std::string SlotFileProblem(const Paths &paths);
/** (Re)creates the slot file with one default record per slot. Raises SlotFileError. */
void CreateSlotFile(const Paths &paths);
/**
 * The stored record of the slot, or the defaults when the file or record is
 * missing or the file cannot be read (SlotFileProblem() says why).
 */
TCharacterOptions GetSlotOptions(const Paths &paths, int32_t slot);
/**
 * Stores a slot's record. A missing file is created; a file too short for
 * the slot is first extended with default records. Slots outside 0..6
 * store nothing. The file is replaced atomically. Raises SlotFileError.
 */
void WriteSlotOptions(const Paths &paths, int32_t slot, const TCharacterOptions &options);

enum class ScrambleDirection { Scramble, Unscramble };
/** A reversible character shift over the text's bytes. */
std::string ScrambleText(const std::string &text, int key, ScrambleDirection direction);
/** Writes the 576-byte options file atomically. Raises SlotFileError. */
void SaveOptions(const Paths &paths, TProgramOptions &options);

} // namespace storvane
