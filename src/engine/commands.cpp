/*
 * Carries out one inline script command on the live character. ExecuteCommand lowercases the word,
 * sorts it with ClassifyCommand and dispatches it: waits, fast hides, random flights, corner and
 * delta moves, sound effects, and MIDI music with its volume. Any other word is played as an
 * animation. Requests that later commands may wait for (animations, hides, sound effects) are
 * handed to the hub's storeRequest, and a "wait" command blocks on the stored request. Agent and
 * media errors are caught throughout, so a failed step ends that command and never the reading.
 */
#include "engine/commands.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "engine/scriptsyntax.h"
#include "seams/mediaplayer.h"
#include "seams/system.h"
#include "slots/characterhub.h"
#include "slots/characterloader.h"
#include "slots/outputvolumes.h"

#include <algorithm>

namespace storvane {

CommandExecutor::CommandExecutor(CharacterHub &hub, CharacterLoader &loader, OutputVolumes &volumes)
    : m_hub(hub)
    , m_loader(loader)
    , m_volumes(volumes)
{ }

bool CommandExecutor::ExecuteCommand(const std::string &command)
{
    // Without a connection the command counts as done. A caller that retries on false, such as
    // PlayRandomGesture, then does not retry.
    if (!m_hub.connected())
        return true;
    try {
        // Every command first shows a hidden character, a hide command included, which then hides
        // it again.
        if (m_hub.LiveCharacter && !m_hub.LiveCharacter->visible())
            m_hub.LiveCharacter->show(true);
    } catch (const AgentError &) { }
    // Classification and animation names always see the lowercased word.
    const std::string word = LowerCase(command);

    switch (ClassifyCommand(word)) {
    case CommandKind::Wait:
        m_hub.WaitRequestDone();
        break;
    case CommandKind::HideFast:
        HideCharacter(true);
        break;
    case CommandKind::Fly: {
        IRandom &random = *m_hub.platform().random;
        const IScreen &screen = *m_hub.platform().screen;
        // The generator is seeded again from the clock before each flight. next() is given the
        // screen width less 50 and the height less 70, which keeps the target away from the right
        // and bottom edges. On a 1920 by 1080 screen that is next(1870) and next(1010).
        random.seedFromClock();
        const int x = random.next(screen.width() - 50);
        const int y = random.next(screen.height() - 70);
        MoveCharacterTo(x, y, 1000);
        break;
    }
    case CommandKind::Move:
        moveCommand(word);
        break;
    case CommandKind::Sound:
        soundCommand(word);
        break;
    case CommandKind::Animation:
        try {
            if (!m_hub.LiveCharacter)
                throw AgentError("No character is loaded.");
            m_hub.storeRequest(m_hub.LiveCharacter->play(word));
        } catch (const AgentError &) {
            // The only path that returns false.
            return false;
        }
        // An animation whose name contains "hide" is followed by a fast hide, and that hide
        // becomes the stored request.
        if (word.find("hide") != std::string::npos)
            HideCharacter(true);
        break;
    }
    return true;
}

void CommandExecutor::moveCommand(const std::string &word)
{
    const MoveCommand move = ParseMoveCommand(word);
    // A corner or centre position goes straight to AgentrePosition with the speed parsed from the
    // prefix.
    if (move.position >= 0) {
        m_loader.AgentrePosition(move.position, move.speed);
        return;
    }
    int x = move.dx;
    int y = move.dy;
    // A delta move first waits for the pending request, at most 500 rounds of wait(10), so the
    // offsets start from where that request left the character.
    for (int i = 0; i < 500 && !m_hub.RequestDone; ++i)
        m_hub.wait(10);
    try {
        if (!m_hub.LiveCharacter)
            return;
        // Offsets are relative to the current top-left corner. For example, a delta of 10,10 from
        // 100,200 moves to 110,210.
        x += m_hub.LiveCharacter->left();
        y += m_hub.LiveCharacter->top();
    } catch (const AgentError &) {
        return;
    }
    MoveCharacterTo(x, y, 1000);
}

SoundFileLookup CommandExecutor::FindSoundFile(const std::string &file, bool music) const
{
    return LookUpSoundFile(m_hub.StoryFolder, m_hub.paths().appDir, file, music);
}

void CommandExecutor::soundCommand(const std::string &word)
{
    const SoundCommand sound = ParseSoundCommand(word);
    const std::string &file = sound.file;

    // A sound effect plays as the character speaking a blank with the file attached. Its request
    // is stored, so "wait" waits for it, and a lookup problem skips it silently.
    if (!sound.music) {
        const SoundFileLookup found = FindSoundFile(file, false);
        if (!found.problem.empty())
            return; // a sound effect that is missing or cannot be played is skipped
        try {
            if (m_hub.LiveCharacter)
                m_hub.storeRequest(m_hub.LiveCharacter->speak(" ", found.path));
        } catch (const AgentError &) { }
        return;
    }

    IMediaPlayer *media = m_hub.platform().media;
    try {
        try {
            // Output volumes are set on every music command, and a failure there does not stop the
            // command.
            m_volumes.SetOutputVolumes();
        } catch (const std::exception &) { }
        if (!file.empty() && media) {
            const SoundFileLookup found = FindSoundFile(file, true);
            // A missing music file is still handed to the player under the program's folder.
            // Whatever the player then throws is caught by the outer handler.
            const std::string path
                = found.missing ? AddBackslash(m_hub.paths().appDir) + file : found.path;
            try {
                // The music already playing stops before the refusal check, so a refused file
                // still silences it.
                media->stop();
            } catch (const MediaError &) { }
            // Music that is there but cannot be played, or a name that is refused, ends the
            // command as a failed opening would, and the player never opens it.
            if (!found.missing && !found.problem.empty())
                return;
            media->setFileName(path);
            media->open();
            // The notice is armed so that MediaPlayer1Notify closes the player when the music
            // ends.
            media->setNotify(true);
            media->play();
        }
        // The volume part is handled whether or not a file was opened.
        if (sound.volumeGiven) {
            int32_t percent;
            if (!ParseInteger(sound.volume, percent))
                return; // not a number: the command ends here
            // A volume of 0 stops the music instead of setting a level.
            if (percent == 0) {
                if (media)
                    media->stop();
                return;
            }
            // One step per percent of 255, in the high byte of the level word.
            const int64_t level = std::clamp<int64_t>(int64_t(percent * 255 / 100) * 256, 0, 65535);
            IMidiOutput *midi = m_hub.platform().midi;
            if (!midi || !media)
                return;
            const int device = media->deviceId();
            // The level goes to the player's device id first, then to the ids one and two below
            // it. It stops at the first one that is accepted, and three failures end the command
            // silently.
            for (int attempt = 0; attempt < 3; ++attempt) {
                try {
                    midi->setVolume(device - attempt, uint32_t(level));
                    return;
                } catch (const MediaError &) { }
            }
        }
    } catch (const std::exception &) {
        // Music that cannot be played ends the command without a message.
    }
}

void CommandExecutor::MoveCharacterTo(int x, int y, int speed)
{
    try {
        // The move request is not stored, so a later "wait" does not wait for it.
        if (m_hub.LiveCharacter)
            m_hub.LiveCharacter->moveTo(int16_t(x), int16_t(y), speed);
    } catch (const AgentError &) { }
}

void CommandExecutor::HideCharacter(bool fast)
{
    try {
        if (m_hub.LiveCharacter)
            m_hub.storeRequest(m_hub.LiveCharacter->hide(fast));
    } catch (const AgentError &) { }
}

void CommandExecutor::MediaPlayer1Notify()
{
    IMediaPlayer *media = m_hub.platform().media;
    if (!media)
        return;
    try {
        // Once the player has stopped it is closed. While it plays, the notice is re-armed so the
        // end is reported.
        if (media->mode() == MediaMode::Stopped)
            media->close();
        else
            media->setNotify(true);
    } catch (const MediaError &) { }
}

} // namespace storvane
