#pragma once

#include <string>

namespace storvane {

class CharacterHub;
class CommandExecutor;

/**
 * Turns one sentence of a script into the tagged text the character
 * speaks: pronunciations, raise markers, addresses, chat abbreviations
 * with their gestures, alternatives, and the pitch, speed and volume of
 * the live settings in front.
 */
class SpeechPreparer
{
public:
    SpeechPreparer(CharacterHub &hub, CommandExecutor &commands);

    /**
     * Prepares the sentence and queues it on the live character; returns at once. Taken by
     * value: a sentence may be a whole story long, and a caller done with it hands it over.
     */
    void SpeakLine(std::string text);

    /** The text with "^+", "^%" and "^@" replaced by pitch and speed tags. */
    std::string ExpandRaiseMarkers(const std::string &text);
    /** "\Pit=N\" for the character's base pitch plus the pitch setting plus offset. */
    std::string PitchTag(int offset);
    /** "\Spd=N\" for the character's base speed plus offset. */
    std::string SpeedTag(int offset);
    /** Replaces chat abbreviations and emoticons, queueing their gestures first. */
    void ApplyChatAbbreviations(std::string &text);
    /** One of the "|"-separated alternatives, drawn at random. */
    std::string PickAlternative(const std::string &text);

    /** Replaces a standalone chat word; answers whether the word counted as found. */
    static bool ReplaceAbbreviation(
        const std::string &word, const std::string &replacement, std::string &text);

private:
    CharacterHub &m_hub;
    CommandExecutor &m_commands;
};

} // namespace storvane
