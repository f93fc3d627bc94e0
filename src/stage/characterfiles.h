#pragma once

#include "stagemodel/charactermodel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace storvane {

/**
 * Reads a whole character file of at most maxBytes into data. Raises
 * AgentError naming the file when it is missing, is no regular file (a
 * link to a device, a named pipe), cannot be read or holds more than
 * maxBytes; never reads more than maxBytes + 1 bytes.
 */
void ReadCharacterFile(const std::string &path, uint64_t maxBytes, std::string &data);
void ReadCharacterFile(const std::string &path, uint64_t maxBytes, std::vector<uint8_t> &data);

/**
 * Reads one character file format into the format-neutral model. Raises
 * AgentError with a readable message for a missing, broken or truncated
 * file.
 */
class ICharacterLoader
{
public:
    virtual ~ICharacterLoader() = default;
    /** The file extension this reader handles, lower case with its dot (".vpc"). */
    virtual std::string extension() const = 0;
    virtual CharacterModel load(const std::string &path) const = 0;
};

/**
 * The character file readers the engine knows, in lookup order. A name
 * without a folder is looked up in the characters folder with each
 * reader's extension in turn.
 */
class CharacterLoaders
{
public:
    /** Our own format only; later readers are added with add(). */
    CharacterLoaders();
    void add(std::shared_ptr<const ICharacterLoader> loader);

    /** Extensions in lookup order (".vpc" first). */
    std::vector<std::string> extensions() const;
    /** Picks the reader by the file's extension; raises AgentError when none fits. */
    CharacterModel load(const std::string &path) const;

    /**
     * The file of the character NAME (a file name without extension) in
     * folder: folder/NAME + each extension in lookup order, the first that
     * exists; the extension is matched in any letter case. Empty when none.
     */
    std::string find(const std::string &folder, const std::string &name) const;

    struct Listing
    {
        std::string name; // file name without extension
        std::string path;
        int animationCount = 0;
        /** Empty when the file loaded; otherwise why it did not. */
        std::string error;
    };
    /** An entry of a characters folder that is not listed as a character, and why. */
    struct Skipped
    {
        std::string path;
        std::string reason;
    };
    /**
     * Every character file of folder, sorted by name, each loaded to count
     * its animations. With skipped, also every other entry of the folder
     * but its subfolders, with the reason it is passed over.
     */
    std::vector<Listing> list(
        const std::string &folder, std::vector<Skipped> *skipped = nullptr) const;

private:
    std::vector<std::shared_ptr<const ICharacterLoader>> m_loaders;
};

/** Our own character format: JSON with SVG layers (docs/character-format.md). */
class VpcCharacterLoader : public ICharacterLoader
{
public:
    std::string extension() const override { return ".vpc"; }
    CharacterModel load(const std::string &path) const override;
    /** Parses file content; path only names the file in messages and finds sounds. */
    CharacterModel parse(const std::string &data, const std::string &path) const;
};

} // namespace storvane
