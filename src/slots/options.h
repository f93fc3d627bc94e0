#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace storvane {

/** Number of character slots: the main character and characters 2 to 7. */
constexpr int kSlotCount = 7;
/** The longest character file path the records hold. */
constexpr size_t kCharacterFileLength = 180;

/** The settings of one character slot; 264 bytes in the slot file. */
struct TCharacterOptions
{
    int32_t Pitch = 100;
    int32_t Volume = 65535;
    int32_t Speed = 155;
    int32_t VoiceIndex = 0;
    int32_t Position = 4;
    std::string CharacterFile;
    uint8_t Balloons = 1;
    uint8_t SoundEffects = 1;
    int32_t Size = 10;
    int32_t HideSeconds = 10;

    bool operator==(const TCharacterOptions &) const = default;
};

/** The live slot's mirror and the program-wide settings; 576 bytes in the options file. */
struct TProgramOptions
{
    std::string ScrambledText;
    uint8_t MultipleCharacters = 0;
    std::string CharacterFile;
    uint8_t Balloons = 0;
    uint8_t SoundEffects = 0;
    int32_t Size = 0;
    int32_t HideSeconds = 0;
    /** Background music level, centre 25000; the options window's bar sets it. */
    uint16_t BackgroundMusicVolume = 25000;
    std::array<uint8_t, 276> AudioFormat {};
};

} // namespace storvane
