#include "engine/characterchange.h"

#include "common/textroutines.h"
#include "common/weburl.h"
#include "engine/commands.h"
#include "engine/scriptsyntax.h"
#include "engine/speechline.h"
#include "seams/system.h"
#include "slots/characterhub.h"
#include "slots/characterloader.h"
#include "slots/slotfile.h"

namespace storvane {

CharacterChanger::CharacterChanger(
    CharacterHub &hub, CharacterLoader &loader, SpeechPreparer &speech, CommandExecutor &commands)
    : m_hub(hub)
    , m_loader(loader)
    , m_speech(speech)
    , m_commands(commands)
{ }

void CharacterChanger::ChangeCharacter(const std::string &arguments)
{
    const CharacterChange change = ParseCharacterChange("$$CC" + arguments);
    const std::string &name = change.name.text;
    const std::string &voice = change.voice.text;
    const std::string &pitch = change.pitch.text;
    const std::string &speed = change.speed.text;
    const std::string &size = change.size.text;

    const std::string path = FindCharacterByName(m_hub.paths(), name);
    if (path.empty())
        return; // no such character: nothing of the line applies
    // A file that cannot be used never replaces the character: the reading goes on with the
    // one it has. The check itself tells the user of the file and its fault.
    if (!CharacterFileUsable(m_hub.paths(), path))
        return;

    TProgramOptions &program = m_hub.ProgramOptions;
    // The live file may be stored as a bare name; compare where both lead.
    if (path != ResolveCharacterFile(m_hub.paths(), program.CharacterFile)) {
        // Let the old character finish the sentences already queued.
        m_hub.WaitRequestDone();
        if (m_hub.RequestDone) {
            // An empty voice argument keeps the voice in use, for the new character too.
            std::string voiceInUse;
            try {
                if (m_hub.LiveCharacter)
                    voiceInUse = m_hub.LiveCharacter->ttsModeID();
            } catch (const AgentError &) { }
            const std::string previous = ResolveCharacterFile(m_hub.paths(), program.CharacterFile);
            m_loader.ReleaseCharacter();
            if (!m_loader.LoadCharacter(10, path, program.Balloons, program.SoundEffects, 1)) {
                // The control refused the file: say so, and read on with the character before.
                if (IPrompts *prompts = m_hub.platform().prompts)
                    prompts->error("The character file " + path + " cannot be used: "
                        + m_loader.lastError() + ". The story goes on with the character before.");
                m_loader.LoadCharacter(10, previous, program.Balloons, program.SoundEffects, 1);
                try {
                    if (m_hub.LiveCharacter && !voiceInUse.empty())
                        m_hub.LiveCharacter->setTTSModeID(voiceInUse);
                } catch (const AgentError &) { }
                return;
            }
            program.CharacterFile = path.substr(0, kCharacterFileLength);
            if (voice.empty() && !voiceInUse.empty()) {
                try {
                    m_hub.LiveCharacter->setTTSModeID(voiceInUse);
                } catch (const AgentError &) { }
            }
        }
    }

    if (!voice.empty()) {
        try {
            if (!m_hub.LiveCharacter)
                throw AgentError("No character is loaded.");
            m_hub.LiveCharacter->setTTSModeID("{" + voice + "}");
        } catch (const AgentError &) {
            m_loader.SelectVoice(1);
        }
    }

    OptionsModel &options = m_hub.Options;
    int32_t value;
    if (!pitch.empty() && ParseInteger(pitch, value))
        options.PitchBar.setPosition(value);
    if (!speed.empty() && ParseInteger(speed, value))
        options.SpeedBar.setPosition(value);
    if (!size.empty() && ParseInteger(size, value))
        options.AgentSizeBar.setPosition(value);
    program.Size = options.AgentSizeBar.position();
}

void CharacterChanger::RunWebLine(const std::string &spoken, const std::string &command)
{
    if (OpenWebPage(spoken, LowerCase(command)))
        return;
    m_speech.SpeakLine(spoken);
    m_hub.WaitForLastRequest("10000");
}

bool CharacterChanger::OpenWebPage(const std::string &spoken, const std::string &command)
{
    if (command.rfind("www", 0) != 0)
        return false;
    const std::string address = Copy(command, 4, 500);
    // Only a web address is handed to the browser; anything else is not opened.
    if (IsWebAddress(address) && m_hub.platform().shell) {
        try {
            m_hub.platform().shell->openUrl(address);
        } catch (const std::exception &) { }
    }
    m_speech.SpeakLine(spoken);
    return true;
}

void CharacterChanger::PlayRandomGesture()
{
    for (int attempt = 0; attempt < 20; ++attempt)
        if (m_commands.ExecuteCommand(RandomGestureName()))
            return;
    m_commands.ExecuteCommand("restpose");
}

std::string CharacterChanger::RandomGestureName()
{
    static const char *const names[] = { "Explain", "GestureLeft", "GestureRight", "GestureDown",
        "GestureUp", "Uncertain", "LookDownBlink", "LookLeftBlink", "Blink", "Acknowledge" };
    return names[m_hub.platform().random->next(10)];
}

} // namespace storvane
