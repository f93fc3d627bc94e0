#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace storvane {

class CharacterHub;

/**
 * Loads, sizes, places and releases the one live character, applying a
 * slot's presentation settings: size, balloons, sound effects, voice and
 * default position.
 */
class CharacterLoader
{
public:
    explicit CharacterLoader(CharacterHub &hub);

    /** Makes sure a character is loaded with these settings; false only when the load failed. */
    bool LoadCharacter(int32_t size, const std::string &file, uint8_t balloons,
        uint8_t soundEffects, int32_t voiceIndex);
    /** Hides, stops and unloads the live character. */
    void ReleaseCharacter();
    /** Shows the character scaled to size/10 of its loaded size; below 1 does nothing. */
    void SetCharacterSize(int32_t size);
    /** 0 upper left, 1 upper right, 2 lower left, 3 lower right, anything else the centre. */
    void AgentrePosition(int32_t position, int32_t speed);

    /**
     * Where a character of width x height stands on a screen for a corner
     * position (0 top left, 1 top right, 2 bottom left, 3 bottom right) or
     * the centre (any other): its top left corner.
     */
    static std::pair<int, int> CornerPosition(
        int32_t position, int screenWidth, int screenHeight, int width, int height);
    /** Moves to the default position of the options; "Random" picks a corner. */
    void PlaceAtDefaultPosition(int32_t speed);
    /** Voice index from 0; falls back to the first voice, then to a fixed identifier. */
    void SelectVoice(int32_t voiceIndex);
    void ListAnimations(std::vector<std::string> &list);
    /** The character file's name as a greeting name ("Merlin"), at most 21 characters. */
    std::string CharacterDisplayName();

    /** The identifier set when no voice can be found. */
    static constexpr const char *kFallbackModeId = "{CA141FD0-AC7F-11D1-97A3-006008273000}";

    /** Why the last LoadCharacter that answered false failed (the character control's words). */
    const std::string &lastError() const { return m_lastError; }

private:
    CharacterHub &m_hub;
    std::string m_lastError;
};

} // namespace storvane
