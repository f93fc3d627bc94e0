/*
 * Parses story lines and their commands, and checks sound files before they are played.
 * ClassifyStoryLine sorts a line by its prefix. The Parse functions and CutInlineCommand split out
 * its arguments, using 1-based positions for Copy and 0-based offsets for where each argument
 * starts in the line. CompletionAt tells the editor what is being typed before the caret.
 * LookUpSoundFile refuses ".." names that escape both the story's folder and the program's folder,
 * then finds the file by exact or case-blind name, story folder first. SoundFileProblem then
 * checks the file's kind, size and MIDI structure, and an empty problem text means the file may be
 * played.
 */
#include "engine/scriptsyntax.h"

#include "common/files.h"
#include "common/textroutines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace storvane {

namespace {

bool startsWith(const std::string &text, const char *prefix)
{
    // rfind starting at position 0 can only match at the very start, which makes this a plain
    // prefix test.
    return text.rfind(prefix, 0) == 0;
}

/**
 * NextToken over a text that starts at offset in the line: the token and
 * where it starts. Without a "&&" the whole rest is the token and stays,
 * so a missing argument repeats the last one present.
 */
ScriptArgument nextArgument(std::string &rest, size_t &offset)
{
    // The "&&" is searched before NextToken consumes the text. The offset then moves past the
    // separator to the next argument. For example, rest "Bob&&x" at offset 10 gives "Bob" at 10,
    // and the next argument starts at 15.
    const size_t found = rest.find("&&");
    ScriptArgument argument { NextToken(rest), offset };
    if (found != std::string::npos)
        offset += found + 2;
    return argument;
}

/**
 * path itself when something of that name exists (a file or not), else an
 * entry of its folder whose name differs only in case.
 */
std::string existingNoCase(const std::string &folder, const std::string &name)
{
    if (folder.empty() || name.empty())
        return std::string();
    const std::string exact = AddBackslash(folder) + name;
    std::error_code ec;
    // exists() is true for folders and other kinds of entry too. Those are rejected later by
    // SoundFileProblem.
    if (std::filesystem::exists(exact, ec))
        return exact;
    // A name containing a separator is only ever matched exactly, never scanned for case.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return std::string();
    const std::string wanted = LowerCase(name);
    // An error while listing the folder ends the search with no match. When several entries differ
    // only in case, the first one in listing order wins.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (LowerCase(it->path().filename().string()) == wanted)
            return it->path().string();
    }
    return std::string();
}

/** True when the name has a ".." part, which may lead out of the folder it is looked up in. */
bool climbsUp(const std::string &name)
{
    // Only whole path elements count: "a/../b" climbs, but "..x" does not.
    for (const auto &part : std::filesystem::path(name))
        if (part == "..")
            return true;
    return false;
}

/** True when path, its links followed, lies within folder (its links followed too). */
bool within(const std::string &path, const std::string &folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    // weakly_canonical follows the links of the part that exists and normalises the rest, so a
    // path that does not exist can still be compared.
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const std::string relative = target.lexically_relative(base).string();
    // An empty result means no relative path could be formed, as with a different root. "." (the
    // folder itself) counts as within. For example, with folder /s, "/s/a/../b" gives "b"
    // (within), and "/s/../x" gives "../x" (outside).
    return !relative.empty() && relative != ".." && relative.rfind("../", 0) != 0;
}

/**
 * Whether the bytes after a MIDI file's header hold every track the header
 * announces, each chunk whole. Reads only the chunk headers.
 */
bool midiTracksWhole(std::FILE *file, uint64_t size, uint32_t headerLength, unsigned tracks)
{
    // Chunks start after the 4-byte "MThd" tag, the 4-byte length and the header body. With a
    // header length of 6, the first chunk is at byte 14.
    uint64_t at = 8 + uint64_t(headerLength);
    unsigned found = 0;
    while (found < tracks) {
        unsigned char chunk[8];
        if (at + 8 > size || std::fseek(file, long(at), SEEK_SET) != 0
            || std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk)
            return false;
        // Bytes 4 to 7 of a chunk header hold its body length in big-endian order.
        const uint64_t length = uint64_t(chunk[4]) << 24 | uint64_t(chunk[5]) << 16
            | uint64_t(chunk[6]) << 8 | uint64_t(chunk[7]);
        // The next chunk follows this one's body. For example, a length of 100 at byte 14 leads to
        // byte 122. Chunks that are not "MTrk" are skipped without being counted.
        at += 8 + length;
        if (at > size)
            return false;
        if (std::memcmp(chunk, "MTrk", 4) == 0)
            ++found;
    }
    return true;
}

} // namespace

std::string SoundFileProblem(const std::string &path, bool music)
{
    // The kind of file is looked at before it is opened: a named pipe would hold the reading up,
    // and opening a device may do something.
    std::error_code ec;
    // status() follows links, so the checks below are about the target of a link.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        // symlink_status tells a dangling link apart from a name that does not exist at all.
        const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
        return link ? "is a link to nothing: it is not played" : "cannot be found";
    }
    if (std::filesystem::is_directory(status))
        return "is a folder, not a sound file";
    if (std::filesystem::is_fifo(status))
        return "is a named pipe, not a file: it is not played";
    if (std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status))
        return "is a device, not a file: it is not played";
    if (!std::filesystem::is_regular_file(status))
        return "is not a regular file: it is not played";
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return "cannot be read (" + ec.message() + "): it is not played";
    // An empty file is refused before anything is opened.
    if (size == 0)
        return "is empty: it is not played";
    auto tooLarge = [](uint64_t limit) {
        return "is too large (over " + std::to_string(limit / FileLimits::kMiB)
            + " MB): it is not played";
    };
    if (size > FileLimits::kSound)
        return tooLarge(FileLimits::kSound);

    std::string error;
    // A negative descriptor means refusal, and the reason comes back in error.
    const int fd = OpenRegularFile(path, FileLimits::kSound, error);
    if (fd < 0)
        return "cannot be opened (" + error + "): it is not played";
    const FileHandle file(fdopen(fd, "rb"));
    // With no FILE* to own the descriptor, it is closed here by hand.
    if (!file) {
        ::close(fd);
        return "cannot be opened: it is not played";
    }
    // A MIDI song is known by its header; a file named as one must have it.
    unsigned char header[14] = {};
    // Up to 14 bytes are read. A shorter file is still told apart by its first 4 bytes.
    const size_t got = std::fread(header, 1, sizeof header, file.get());
    // MIDI is recognised by content, not by name.
    const bool midi = got >= 4 && std::memcmp(header, "MThd", 4) == 0;
    const std::string extension = LowerCase(ExtensionOf(path));
    if (!midi) {
        // A non-MIDI file named ".mid" or ".midi" is refused only for music. Any other non-MIDI
        // file, WAV included, passes with no further check.
        if (music && (extension == "mid" || extension == "midi"))
            return "is not a MIDI file (it does not begin with \"MThd\"): it is not played";
        return std::string();
    }
    // MIDI songs have their own, separate size limit.
    if (size > FileLimits::kMidi)
        return tooLarge(FileLimits::kMidi);
    // Bytes 4 to 7 hold the header length, and bytes 10 and 11 the track count, both big-endian.
    const uint32_t headerLength = uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16
        | uint32_t(header[6]) << 8 | uint32_t(header[7]);
    const unsigned tracks = unsigned(header[10]) << 8 | unsigned(header[11]);
    // A file is refused if it has a short header, a header length below 6, no tracks, or a track
    // cut short.
    if (got < sizeof header || headerLength < 6 || tracks == 0
        || !midiTracksWhole(file.get(), size, headerLength, tracks))
        return "is a damaged MIDI file (it ends before its tracks do): it is not played";
    return std::string();
}

SoundFileLookup LookUpSoundFile(
    const std::string &storyFolder, const std::string &appDir, const std::string &file, bool music)
{
    SoundFileLookup found;
    // Only names with a ".." part are checked for escaping the folders.
    if (climbsUp(file)) {
        // A name that climbs out of the folders is refused, whether or not its file exists.
        for (const std::string &folder : { storyFolder, appDir }) {
            if (folder.empty())
                continue;
            const std::string path = AddBackslash(folder) + file;
            // The name is refused when, joined to either non-empty folder, it resolves outside
            // both folders.
            if (!within(path, storyFolder) && !within(path, appDir)) {
                found.problem = "lies outside the story's folder and the program's folder: it is "
                                "not played";
                return found;
            }
        }
    }
    // The story's folder is looked in before the program's folder.
    found.path = existingNoCase(storyFolder, file);
    if (found.path.empty())
        found.path = existingNoCase(appDir, file);
    // A missing file leaves the path empty. Its problem text is the only report of it.
    found.missing = found.path.empty();
    if (found.missing)
        found.problem = "is not in the story's folder nor the program's folder";
    else
        found.problem = SoundFileProblem(found.path, music);
    return found;
}

StoryLineKind ClassifyStoryLine(const std::string &line)
{
    // "$$CC" must be tested before the shorter "$$", which it also starts with.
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
    // The 0-based argument position is made 1-based for Copy.
    return Copy(line, kCharacterChangeArgumentsAt + 1, kCharacterChangeArgumentsLength);
}

CharacterChange ParseCharacterChange(const std::string &line)
{
    std::string rest = CharacterChangeArguments(line);
    size_t offset = kCharacterChangeArgumentsAt;
    CharacterChange change;
    // An argument that is missing repeats the last one present. For example, "$$CCBob&&V" gives
    // "V" for the voice and for pitch, speed and size.
    change.name = nextArgument(rest, offset);
    change.voice = nextArgument(rest, offset);
    change.pitch = nextArgument(rest, offset);
    change.speed = nextArgument(rest, offset);
    change.size = nextArgument(rest, offset);
    return change;
}

WebLine ParseWebLine(const std::string &line)
{
    // Copy position 3 is the first character after "@@", which is 0-based offset 2.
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
    // The token is kept to at most 20 characters, and its argument starts at offset 2.
    return { Copy(NextToken(rest), 1, 20), 2 };
}

bool CutInlineCommand(std::string &line, InlineCommand &command)
{
    const size_t ampersands = line.find("&&");
    if (ampersands == std::string::npos)
        return false;
    const size_t dollars = line.find("$$");
    // Once a "$$" comes before the first "&&", the commands after it stay in the text.
    if (dollars != std::string::npos && ampersands > dollars)
        return false; // commands after a "$$" stay in the text
    // The word runs to the first blank within the 30 characters from the "&&", which goes with
    // it; without one the word is up to 37 characters and 40 are taken out.
    const long long f = (long long)ampersands + 1;
    const std::string window = Copy(line, f, 30);
    const size_t blank = window.find(' ');
    const long long s = blank == std::string::npos ? 40 : (long long)blank + 1;
    // The word skips the "&&" and leaves out the blank. For example, "Hi &&wave there" gives f 4,
    // s 7 and the word "wave", and the line becomes "Hi there".
    command.word = Copy(line, f + 2, s - 3);
    command.at = ampersands;
    // The removed length stops at the end of the line when a blank-less command ends it early.
    command.length = std::min<size_t>(size_t(s), line.size() - ampersands);
    const size_t tail = line.size() - ampersands - command.length;
    // Copy keeps at most 30000 characters after the command, and dropped counts any beyond that.
    command.dropped = tail > 30000 ? tail - 30000 : 0;
    if (f == 1)
        line = Copy(line, s + 1, 30000);
    else
        line = Copy(line, 1, f - 1) + Copy(line, f + s, 30000);
    return true;
}

CommandKind ClassifyCommand(const std::string &word)
{
    // "wait", "hidefast" and "fly" must match whole, while moves and sounds match by prefix.
    // Everything else, "random" included, falls through to Animation.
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
    // "moveto" gives a corner speed of 1500, and "appear" gives 0.
    move.speed = startsWith(word, "moveto") ? 1500 : 0;
    // Both prefixes are 6 characters long, so Copy position 7 begins the rest. For example,
    // "appeartopleft" gives "topleft".
    const std::string rest = Copy(word, 7, 20);
    static const char *const corners[]
        = { "topleft", "topright", "bottomleft", "bottomright", "center" };
    for (int position = 0; position < 5; ++position)
        if (rest == corners[position]) {
            move.position = position;
            return move;
        }
    // Every non-corner move uses speed 1000, whichever prefix it had.
    move.speed = 1000;
    // A rest that is neither a corner nor a delta goes to the centre, index 4.
    if (rest.find("delta") == std::string::npos) {
        move.position = 4;
        return move;
    }
    move.position = -1;
    // The rest after the 5 letters of "delta", kept to 10 characters. Each offset that is not an
    // integer becomes 10.
    std::string offsets = Copy(rest, 6, 10);
    move.dx = IntegerOr(NextToken(offsets), 10);
    move.dy = IntegerOr(NextToken(offsets), 10);
    return move;
}

SoundCommand ParseSoundCommand(const std::string &word)
{
    SoundCommand sound;
    // Copy position 4 skips "sfx". The file name runs up to the first "=", and the volume is at
    // most 3 characters after "volume=". For example, "sfxsong.mid=volume=80" gives "song.mid",
    // "80" and music.
    const std::string rest = Copy(word, 4, 100);
    sound.file = rest.substr(0, rest.find('='));
    const size_t at = rest.find("volume=");
    sound.volumeGiven = at != std::string::npos;
    if (sound.volumeGiven)
        sound.volume = rest.substr(at + 7, 3);
    // Giving a volume makes the command music, whatever the file's extension.
    sound.music = sound.volumeGiven || LowerCase(ExtensionOf(sound.file)) == "mid";
    return sound;
}

CompletionPoint CompletionAt(const std::string &lineBeforeCaret)
{
    const std::string &line = lineBeforeCaret;
    switch (ClassifyStoryLine(line)) {
    case StoryLineKind::CharacterChange: {
        const std::string name = line.substr(kCharacterChangeArgumentsAt);
        // Once the name is followed by "&&", the caret is past the name and nothing is offered.
        if (name.find("&&") != std::string::npos)
            return {};
        return { CompletionKind::Character, name };
    }
    case StoryLineKind::Text: {
        // The last "&&" before the caret starts the word being typed.
        const size_t ampersands = line.rfind("&&");
        if (ampersands == std::string::npos)
            return {};
        const size_t dollars = line.find("$$");
        // The same rule as in CutInlineCommand: after a "$$", an "&&" is text.
        if (dollars != std::string::npos && dollars < ampersands)
            return {}; // stays in the text
        const std::string word = line.substr(ampersands + 2);
        // A blank or tab means the word has ended.
        if (word.find(' ') != std::string::npos || word.find('\t') != std::string::npos)
            return {};
        if (startsWith(LowerCase(word), "sfx")) {
            if (word.find('=') != std::string::npos)
                return {};
            // Before any "=", the text after "sfx" is the partial file name. After the "=" the
            // name is finished.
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
    // Words offered for completion. "sfx" is offered as a prefix, to which CompletionAt adds the
    // file name.
    static const std::vector<std::string> words { "wait", "hidefast", "fly", "random",
        "movetotopleft", "movetotopright", "movetobottomleft", "movetobottomright", "movetocenter",
        "movetodelta", "appeartopleft", "appeartopright", "appearbottomleft", "appearbottomright",
        "appearcenter", "appeardelta", "sfx" };
    return words;
}

} // namespace storvane
