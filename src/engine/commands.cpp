#include "engine/commands.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "seams/mediaplayer.h"
#include "seams/system.h"
#include "slots/characterhub.h"
#include "slots/characterloader.h"
#include "slots/outputvolumes.h"

#include <algorithm>
#include <filesystem>

namespace storvane {

namespace {

/** path itself when it exists, else a file in its folder whose name differs only in case. */
std::string existingNoCase(const std::string &folder, const std::string &name)
{
    if (folder.empty() || name.empty())
        return std::string();
    const std::string exact = AddBackslash(folder) + name;
    if (FileExists(exact))
        return exact;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return std::string();
    const std::string wanted = LowerCase(name);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (LowerCase(it->path().filename().string()) == wanted && it->is_regular_file(ec))
            return it->path().string();
    }
    return std::string();
}

} // namespace

CommandExecutor::CommandExecutor(CharacterHub &hub, CharacterLoader &loader, OutputVolumes &volumes)
    : m_hub(hub)
    , m_loader(loader)
    , m_volumes(volumes)
{ }

bool CommandExecutor::ExecuteCommand(const std::string &command)
{
    if (!m_hub.connected())
        return true;
    try {
        if (m_hub.LiveCharacter && !m_hub.LiveCharacter->visible())
            m_hub.LiveCharacter->show(true);
    } catch (const AgentError &) { }
    const std::string word = LowerCase(command);

    if (word == "wait") {
        m_hub.WaitRequestDone();
    } else if (word == "hidefast") {
        HideCharacter(true);
    } else if (word == "fly") {
        IRandom &random = *m_hub.platform().random;
        const IScreen &screen = *m_hub.platform().screen;
        random.seedFromClock();
        const int x = random.next(screen.width() - 50);
        const int y = random.next(screen.height() - 70);
        MoveCharacterTo(x, y, 1000);
    } else if (word.rfind("moveto", 0) == 0 || word.rfind("appear", 0) == 0) {
        moveCommand(word);
    } else if (word.rfind("sfx", 0) == 0) {
        soundCommand(word);
    } else {
        try {
            if (!m_hub.LiveCharacter)
                throw AgentError("No character is loaded.");
            m_hub.storeRequest(m_hub.LiveCharacter->play(word));
        } catch (const AgentError &) {
            return false;
        }
        if (word.find("hide") != std::string::npos)
            HideCharacter(true);
    }
    return true;
}

void CommandExecutor::moveCommand(const std::string &word)
{
    const int speed = word.rfind("moveto", 0) == 0 ? 1500 : 0;
    const std::string rest = Copy(word, 7, 20);
    static const char *const corners[]
        = { "topleft", "topright", "bottomleft", "bottomright", "center" };
    for (int position = 0; position < 5; ++position)
        if (rest == corners[position]) {
            m_loader.AgentrePosition(position, speed);
            return;
        }
    if (rest.find("delta") == std::string::npos) {
        m_loader.AgentrePosition(4, 1000);
        return;
    }
    std::string offsets = Copy(rest, 6, 10);
    int x = IntegerOr(NextToken(offsets), 10);
    int y = IntegerOr(NextToken(offsets), 10);
    for (int i = 0; i < 500 && !m_hub.RequestDone; ++i)
        m_hub.wait(10);
    try {
        if (!m_hub.LiveCharacter)
            return;
        x += m_hub.LiveCharacter->left();
        y += m_hub.LiveCharacter->top();
    } catch (const AgentError &) {
        return;
    }
    MoveCharacterTo(x, y, 1000);
}

std::string CommandExecutor::FindSoundFile(const std::string &file) const
{
    std::string path = existingNoCase(m_hub.StoryFolder, file);
    if (path.empty())
        path = existingNoCase(m_hub.paths().appDir, file);
    return path;
}

void CommandExecutor::soundCommand(const std::string &word)
{
    const std::string rest = Copy(word, 4, 100);
    const std::string file = rest.substr(0, rest.find('='));
    const bool volume = rest.find("volume=") != std::string::npos;

    if (LowerCase(ExtensionOf(file)) != "mid" && !volume) {
        const std::string path = FindSoundFile(file);
        if (path.empty())
            return; // a missing sound effect is skipped
        try {
            if (m_hub.LiveCharacter)
                m_hub.storeRequest(m_hub.LiveCharacter->speak(" ", path));
        } catch (const AgentError &) { }
        return;
    }

    IMediaPlayer *media = m_hub.platform().media;
    try {
        try {
            m_volumes.SetOutputVolumes();
        } catch (const std::exception &) { }
        if (!file.empty() && media) {
            std::string path = FindSoundFile(file);
            if (path.empty())
                path = AddBackslash(m_hub.paths().appDir) + file;
            try {
                media->stop();
            } catch (const MediaError &) { }
            media->setFileName(path);
            media->open();
            media->setNotify(true);
            media->play();
        }
        const size_t at = rest.find("volume=");
        if (at != std::string::npos) {
            int32_t percent;
            if (!ParseInteger(rest.substr(at + 7, 3), percent))
                return; // not a number: the command ends here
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
        if (media->mode() == MediaMode::Stopped)
            media->close();
        else
            media->setNotify(true);
    } catch (const MediaError &) { }
}

} // namespace storvane
