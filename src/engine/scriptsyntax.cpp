#include "engine/scriptsyntax.h"

#include "common/files.h"
#include "common/textroutines.h"

#include <algorithm>
#include <filesystem>

namespace storvane {

namespace {

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

/**
 * NextToken over a text that starts at offset in the line: the token and
 * where it starts. Without a "&&" the whole rest is the token and stays,
 * so a missing argument repeats the last one present.
 */
ScriptArgument nextArgument(std::string &rest, size_t &offset)
{
    const size_t found = rest.find("&&");
    ScriptArgument argument { NextToken(rest), offset };
    if (found != std::string::npos)
        offset += found + 2;
    return argument;
}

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

StoryLineKind ClassifyStoryLine(const std::string &line)
{
    if (startsWith(line, "$$CC"))
        return StoryLineKind::CharacterChange;
    if (startsWith(line, "$$"))
        return StoryLineKind::EditorMarker;
    if (startsWith(line, "@@"))
        return StoryLineKind::WebLine;
    if (startsWith(line, "%%"))
        return StoryLineKind::Wait;
    if (startsWith(line, "^^"))
        return StoryLineKind::Silent;
    return StoryLineKind::Text;
}

std::string CharacterChangeArguments(const std::string &line)
{
    return Copy(line, kCharacterChangeArgumentsAt + 1, kCharacterChangeArgumentsLength);
}

CharacterChange ParseCharacterChange(const std::string &line)
{
    std::string rest = CharacterChangeArguments(line);
    size_t offset = kCharacterChangeArgumentsAt;
    CharacterChange change;
    change.name = nextArgument(rest, offset);
    change.voice = nextArgument(rest, offset);
    change.pitch = nextArgument(rest, offset);
    change.speed = nextArgument(rest, offset);
    change.size = nextArgument(rest, offset);
    return change;
}

WebLine ParseWebLine(const std::string &line)
{
    std::string rest = Copy(line, 3, 500);
    size_t offset = 2;
    WebLine web;
    web.spoken = nextArgument(rest, offset);
    web.command = nextArgument(rest, offset);
    return web;
}

bool WebLineAddress(const std::string &command, std::string &address)
{
    if (!startsWith(LowerCase(command), "www"))
        return false;
    address = Copy(LowerCase(command), 4, 500);
    return true;
}

ScriptArgument WaitArgument(const std::string &line)
{
    std::string rest = Copy(line, 3, 200);
    return { Copy(NextToken(rest), 1, 20), 2 };
}

bool CutInlineCommand(std::string &line, InlineCommand &command)
{
    const size_t ampersands = line.find("&&");
    if (ampersands == std::string::npos)
        return false;
    const size_t dollars = line.find("$$");
    if (dollars != std::string::npos && ampersands > dollars)
        return false; // commands after a "$$" stay in the text
    // The word runs to the first blank within the 30 characters from the "&&", which goes with
    // it; without one the word is up to 37 characters and 40 are taken out.
    const long long f = (long long)ampersands + 1;
    const std::string window = Copy(line, f, 30);
    const size_t blank = window.find(' ');
    const long long s = blank == std::string::npos ? 40 : (long long)blank + 1;
    command.word = Copy(line, f + 2, s - 3);
    command.at = ampersands;
    command.length = std::min<size_t>(size_t(s), line.size() - ampersands);
    const size_t tail = line.size() - ampersands - command.length;
    command.dropped = tail > 30000 ? tail - 30000 : 0;
    if (f == 1)
        line = Copy(line, s + 1, 30000);
    else
        line = Copy(line, 1, f - 1) + Copy(line, f + s, 30000);
    return true;
}

CommandKind ClassifyCommand(const std::string &word)
{
    if (word == "wait")
        return CommandKind::Wait;
    if (word == "hidefast")
        return CommandKind::HideFast;
    if (word == "fly")
        return CommandKind::Fly;
    if (startsWith(word, "moveto") || startsWith(word, "appear"))
        return CommandKind::Move;
    if (startsWith(word, "sfx"))
        return CommandKind::Sound;
    return CommandKind::Animation;
}

bool IsRandomGestureCommand(const std::string &word)
{
    return word == "random";
}

MoveCommand ParseMoveCommand(const std::string &word)
{
    MoveCommand move;
    move.speed = startsWith(word, "moveto") ? 1500 : 0;
    const std::string rest = Copy(word, 7, 20);
    static const char *const corners[]
        = { "topleft", "topright", "bottomleft", "bottomright", "center" };
    for (int position = 0; position < 5; ++position)
        if (rest == corners[position]) {
            move.position = position;
            return move;
        }
    move.speed = 1000;
    if (rest.find("delta") == std::string::npos) {
        move.position = 4;
        return move;
    }
    move.position = -1;
    std::string offsets = Copy(rest, 6, 10);
    move.dx = IntegerOr(NextToken(offsets), 10);
    move.dy = IntegerOr(NextToken(offsets), 10);
    return move;
}

SoundCommand ParseSoundCommand(const std::string &word)
{
    SoundCommand sound;
    const std::string rest = Copy(word, 4, 100);
    sound.file = rest.substr(0, rest.find('='));
    const size_t at = rest.find("volume=");
    sound.volumeGiven = at != std::string::npos;
    if (sound.volumeGiven)
        sound.volume = rest.substr(at + 7, 3);
    sound.music = sound.volumeGiven || LowerCase(ExtensionOf(sound.file)) == "mid";
    return sound;
}

std::string FindSoundFileIn(
    const std::string &storyFolder, const std::string &appDir, const std::string &file)
{
    std::string path = existingNoCase(storyFolder, file);
    if (path.empty())
        path = existingNoCase(appDir, file);
    return path;
}

CompletionPoint CompletionAt(const std::string &lineBeforeCaret)
{
    const std::string &line = lineBeforeCaret;
    switch (ClassifyStoryLine(line)) {
    case StoryLineKind::CharacterChange: {
        const std::string name = line.substr(kCharacterChangeArgumentsAt);
        if (name.find("&&") != std::string::npos)
            return {};
        return { CompletionKind::Character, name };
    }
    case StoryLineKind::Text: {
        const size_t ampersands = line.rfind("&&");
        if (ampersands == std::string::npos)
            return {};
        const size_t dollars = line.find("$$");
        if (dollars != std::string::npos && dollars < ampersands)
            return {}; // stays in the text
        const std::string word = line.substr(ampersands + 2);
        if (word.find(' ') != std::string::npos || word.find('\t') != std::string::npos)
            return {};
        if (startsWith(LowerCase(word), "sfx")) {
            if (word.find('=') != std::string::npos)
                return {};
            return { CompletionKind::SoundFile, word.substr(3) };
        }
        return { CompletionKind::Command, word };
    }
    default:
        return {};
    }
}

const std::vector<std::string> &CommandWords()
{
    static const std::vector<std::string> words { "wait", "hidefast", "fly", "random",
        "movetotopleft", "movetotopright", "movetobottomleft", "movetobottomright", "movetocenter",
        "movetodelta", "appeartopleft", "appeartopright", "appearbottomleft", "appearbottomright",
        "appearcenter", "appeardelta", "sfx" };
    return words;
}

} // namespace storvane
