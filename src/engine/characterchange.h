#pragma once

#include <string>

namespace storvane {

class CharacterHub;
class CharacterLoader;
class CommandExecutor;
class SpeechPreparer;

/**
 * What a script does beyond speaking and commands: switching the live
 * character and its voice settings mid-reading, opening a web page while
 * speaking, and random gestures.
 */
class CharacterChanger
{
public:
    CharacterChanger(CharacterHub &hub, CharacterLoader &loader, SpeechPreparer &speech,
        CommandExecutor &commands);

    /** A "$$CC" line: NAME&&VOICE&&PITCH&&SPEED&&SIZE. */
    void ChangeCharacter(const std::string &arguments);
    /** A "@@" line: opens a web page and speaks, or speaks and waits up to 10 s. */
    void RunWebLine(const std::string &spoken, const std::string &command);
    /** Handles a command beginning with "www": opens the address that follows. */
    bool OpenWebPage(const std::string &spoken, const std::string &command);
    void PlayRandomGesture();
    std::string RandomGestureName();

private:
    CharacterHub &m_hub;
    CharacterLoader &m_loader;
    SpeechPreparer &m_speech;
    CommandExecutor &m_commands;
};

} // namespace storvane
