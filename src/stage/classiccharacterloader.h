#pragma once

#include "stage/characterfiles.h"

#include <cstdint>

namespace storvane {

/**
 * Reads classic Agent 2.0 character files (".acs") so a character a user
 * already owns works like a built-in one. Images are decoded when first
 * drawn and sounds when first played.
 */
class ClassicCharacterLoader : public ICharacterLoader
{
public:
    /** Names are taken in the user's language (from the system locale), then English. */
    ClassicCharacterLoader();
    /** language: a Windows primary language number (English = 0x09). */
    explicit ClassicCharacterLoader(uint16_t language);

    std::string extension() const override { return ".acs"; }
    CharacterModel load(const std::string &path) const override;

private:
    uint16_t m_language;
};

/** Adds the ".acs" reader to the engine's readers, after our own format. */
void AddClassicCharacterLoader(CharacterLoaders &loaders);

/** Every character file reader the program has: the one set the editor, files and lists use. */
CharacterLoaders AllCharacterLoaders();

} // namespace storvane
