#pragma once

#include "engine/scriptsyntax.h"

#include <string>

namespace storvane {

class CharacterHub;
class CharacterLoader;
class OutputVolumes;

/**
 * Carries out one "&&" command of a script on the live character:
 * waits, hides, flights and moves, sound effects, background music and
 * its volume, and any other word as an animation.
 */
class CommandExecutor
{
public:
    CommandExecutor(CharacterHub &hub, CharacterLoader &loader, OutputVolumes &volumes);

    /** False only when an animation failed to play. */
    bool ExecuteCommand(const std::string &word);
    /** Moves the character; the request is not waited for. */
    void MoveCharacterTo(int x, int y, int speed);
    /** Hides the character; the request becomes the one waited for. */
    void HideCharacter(bool fast);
    /** The media player's completion notice: closes the player once the music stopped. */
    void MediaPlayer1Notify();

    /** The file a sound command names, and whether it is played (see LookUpSoundFile()). */
    SoundFileLookup FindSoundFile(const std::string &file, bool music) const;

private:
    void moveCommand(const std::string &word);
    void soundCommand(const std::string &word);

    CharacterHub &m_hub;
    CharacterLoader &m_loader;
    OutputVolumes &m_volumes;
};

} // namespace storvane
