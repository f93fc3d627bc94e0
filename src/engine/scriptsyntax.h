#pragma once

#include <string>
#include <vector>

namespace storvane {

/**
 * How the reader recognises the parts of a story: the kind of each line,
 * the "&&" commands cut from a text line, and the arguments of marker
 * lines and commands. The reader acts on them; the story checker walks a
 * story with the same functions, so both always agree.
 */

/** Character 26, the old end-of-file mark: the reader reads nothing from it on. */
inline constexpr char kStoryEndMark = '\x1A';

/** The reader's limit of sentence passes, after which only "$$" lines are still run. */
inline constexpr int kSentencePassLimit = 10000;

/** What the reader does with a line, chosen by its first characters. */
enum class StoryLineKind {
    CharacterChange, // "$$CC": switch the character, voice, pitch, speed and size
    EditorMarker, // any other "$$" line (such as "$$preload"): ignored when reading
    WebLine, // "@@": open a web page or speak and wait
    Wait, // "%%": wait for the last request
    Silent, // "^^": never spoken
    Text, // spoken, its "&&" commands executed
};

StoryLineKind ClassifyStoryLine(const std::string &line);

/** Where the arguments of a "$$CC" line start (0-based) and how many characters they take. */
constexpr size_t kCharacterChangeArgumentsAt = 4;
constexpr size_t kCharacterChangeArgumentsLength = 100;

/** The text after "$$CC" the reader hands to the character change. */
std::string CharacterChangeArguments(const std::string &line);

/** One argument of a marker line and where it starts in the line (0-based). */
struct ScriptArgument
{
    std::string text;
    size_t at = 0;
};

/** NAME&&VOICE&&PITCH&&SPEED&&SIZE; a missing argument repeats the last one present. */
struct CharacterChange
{
    ScriptArgument name, voice, pitch, speed, size;
};
/** The arguments of a "$$CC" line, positions counted in the whole line. */
CharacterChange ParseCharacterChange(const std::string &line);

/** A "@@" line: the text to speak and the command after it. */
struct WebLine
{
    ScriptArgument spoken, command;
};
WebLine ParseWebLine(const std::string &line);
/**
 * The address a "@@" line's command opens: the text after "www" of a
 * command beginning with "www" (in any case). False when the command opens
 * nothing; the line then speaks and waits.
 */
bool WebLineAddress(const std::string &command, std::string &address);

/** The argument of a "%%" line: the longest wait in milliseconds, as text. */
ScriptArgument WaitArgument(const std::string &line);

/** One "&&" command cut from a text line. */
struct InlineCommand
{
    std::string word;
    /** Where its "&&" stood in the line before the cut (0-based). */
    size_t at = 0;
    /** How many characters the cut took out at that place. */
    size_t length = 0;
    /** Characters beyond the kept length that the cut dropped from the line's end. */
    size_t dropped = 0;
};

/**
 * Cuts the next command the reader executes out of a text line. False
 * when none is left: no "&&", or the next one stands after a "$$" and so
 * stays in the text.
 */
bool CutInlineCommand(std::string &line, InlineCommand &command);

/** What a command word does. */
enum class CommandKind {
    Wait, // "wait": wait for the last request
    HideFast, // "hidefast"
    Fly, // "fly": a move to a random place
    Move, // "moveto..." or "appear...": a move
    Sound, // "sfx...": a sound effect, background music or its volume
    Animation, // any other word: an animation of the live character
};

/** The kind of a lower-case command word. */
CommandKind ClassifyCommand(const std::string &word);
/** The command word "random" (in this case only) plays a random gesture. */
bool IsRandomGestureCommand(const std::string &word);

/** A "moveto" or "appear" command. */
struct MoveCommand
{
    /** 0..4: top left, top right, bottom left, bottom right, centre; -1 for a delta. */
    int position = 4;
    int speed = 0;
    int dx = 0;
    int dy = 0;
};
MoveCommand ParseMoveCommand(const std::string &word);

/** An "sfx" command: the file and whether it plays as background music. */
struct SoundCommand
{
    std::string file;
    bool music = false;
    bool volumeGiven = false;
    /** The text after "volume=" (up to 3 characters), when given. */
    std::string volume;
    /** Where the file name starts in the command word (0-based). */
    size_t fileAt = 3;
};
SoundCommand ParseSoundCommand(const std::string &word);

/**
 * Empty when the sound or music file at path can be played; otherwise what
 * is wrong with it, worded to follow the file's name ("is a named pipe,
 * not a file: ..."). Only a regular file within the size limit of its kind
 * is played; a MIDI song (a file beginning with a MIDI header, or music
 * named ".mid") must hold every track its header announces. Looks at the
 * kind of file before opening it, and opens without waiting, so a named
 * pipe never holds the caller up; reads no more than the headers.
 */
std::string SoundFileProblem(const std::string &path, bool music);

/** The file a sound command names, and whether it can be played. */
struct SoundFileLookup
{
    /** The file found; empty when there is none, or the name is refused. */
    std::string path;
    /** Empty when the file is played; otherwise why not, worded to follow the file's name. */
    std::string problem;
    /** Nothing of that name is in either folder. */
    bool missing = false;
};

/**
 * The sound file a command names: in the story's folder, else in the
 * program's folder; letter case is matched loosely, as command words are
 * lower-cased. A name whose ".." parts lead out of both folders (links
 * followed) is refused, and a file found must pass SoundFileProblem().
 */
SoundFileLookup LookUpSoundFile(
    const std::string &storyFolder, const std::string &appDir, const std::string &file, bool music);

/** What a name typed at the caret completes to. */
enum class CompletionKind {
    None,
    Command, // after "&&" in a text line: an animation or another command word
    Character, // the name of a "$$CC" line
    SoundFile, // after "&&sfx": a sound file
};

struct CompletionPoint
{
    CompletionKind kind = CompletionKind::None;
    /** What is typed of the name so far. */
    std::string prefix;
};

/** What the text of a line up to the caret is in the middle of typing. */
CompletionPoint CompletionAt(const std::string &lineBeforeCaret);

/** The command words that are no animation, as a script writes them. */
const std::vector<std::string> &CommandWords();

} // namespace storvane
