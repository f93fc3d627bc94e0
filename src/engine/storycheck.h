#pragma once

#include "engine/scriptsyntax.h"
#include "slots/characterhub.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace storvane {

struct MoveCommand;

enum class ProblemSeverity { Warning, Error };

/** What a problem is about, for callers that pass on only some of them. */
enum class ProblemTopic {
    Other,
    /** A sound or music file that is not played. */
    SoundFile,
    /** Where the reading ends before the story does. */
    ReadingEnd,
};

/** One problem found in a story. */
struct StoryProblem
{
    /** 1-based line and column; the column counts bytes of the line's UTF-8 text. */
    size_t line = 0;
    size_t column = 0;
    /** How many bytes the problem covers (at least 1). */
    size_t length = 1;
    ProblemSeverity severity = ProblemSeverity::Warning;
    std::string message;
    ProblemTopic topic = ProblemTopic::Other;

    bool operator==(const StoryProblem &) const = default;
};

/** What the checker needs to know about the machine the story is read on. */
struct StoryCheckSetup
{
    /** The characters folders and the program's folder, as the reader sees them. */
    Paths paths;
    /** The folder of the story, where sound files are looked up first; may be empty. */
    std::string storyFolder;
    /** The file of the character live when the reading starts; empty when none is known. */
    std::string startCharacter;
    /**
     * The animation names of a character file; nothing when they cannot be
     * told (the file does not load, or no one can read it). The core does
     * not read character files itself; the caller brings a reader.
     */
    std::function<std::optional<std::vector<std::string>>(const std::string &characterFile)>
        animationsOf;
    /** A character file's own size in pixels; nothing when it cannot be told. */
    std::function<std::optional<std::pair<int, int>>(const std::string &characterFile)> sizeOf;
    /** The screen the character moves on; 0: moves are not checked. */
    int screenWidth = 0;
    int screenHeight = 0;
    /** Whether a voice mode id (no braces) is installed; unset: voices are not checked. */
    std::function<bool(const std::string &modeId)> voiceInstalled;
};

/**
 * Walks a story as the reader reads it, with the reader's own recognition
 * of lines, commands and sentences, and tells what will not happen as the
 * writer meant: animations the character in effect lacks, missing files,
 * unknown characters and voices, addresses that will not open (errors);
 * character files the reader cannot use, sound files it cannot play (errors);
 * open or empty speech tags, values out of range, text the reader drops,
 * commands that will be spoken as text, where the reading ends before the
 * story does (warnings).
 *
 * It keeps the lines and what it found on each, so an edit is re-checked
 * from the first changed line only until the reading's state (the
 * character in effect and the unspoken text) is again what it was.
 */
class StoryChecker
{
public:
    explicit StoryChecker(StoryCheckSetup setup);

    /** Checks a whole story anew (the lines without their line ends). */
    void setLines(std::vector<std::string> lines);
    /**
     * Replaces removed lines from first on by added ones and re-checks what
     * the change can affect. Answers the lines re-checked, [first, end).
     */
    std::pair<size_t, size_t> replaceLines(
        size_t first, size_t removed, std::vector<std::string> added);
    /**
     * At most this many lines are re-checked by one replaceLines() or
     * continueCheck() past the changed lines; the rest waits for
     * continueCheck(). 0 (the default): no limit.
     */
    void setLineBudget(size_t lines) { m_lineBudget = lines; }
    /** True while a re-check is unfinished (the problems after it are the old ones). */
    bool pending() const { return m_pendingFrom != kNone; }
    /** Goes on with an unfinished re-check; answers the lines re-checked. */
    std::pair<size_t, size_t> continueCheck();

    /** Forgets which sound files and characters exist, and checks everything again. */
    void recheckAll();

    size_t lineCount() const { return m_lines.size(); }
    /** The problems of a line (0-based index), in column order. */
    std::vector<StoryProblem> problemsOf(size_t line) const;
    /** Every problem, in line and column order. */
    std::vector<StoryProblem> problems() const;
    size_t errorCount() const { return m_errors; }
    size_t warningCount() const { return m_warnings; }

    /** The character file in effect at the start of a line (0-based); empty when unknown. */
    std::string characterAt(size_t line) const;
    /** The animation names of a character file, as the setup's reader tells them (cached). */
    const std::vector<std::string> *animationsOf(const std::string &characterFile);

    /** The reader's limit of sentence passes, after which only "$$" lines are still run. */
    static constexpr int kReadLimit = kSentencePassLimit;

private:
    static constexpr int kUnknown = -2147483647 - 1;
    struct State
    {
        int character = -1; // index into m_characterFiles
        std::string buffer; // the text gathered but not yet spoken
        // Where the character stands after absolute moves (top left); x is kUnknown when not
        // known: at the start, after a fly or a character change.
        int x = kUnknown;
        int y = 0;
        // The reader has met the end mark: nothing after it is read.
        bool ended = false;
        bool operator==(const State &) const = default;
    };
    struct LineResult
    {
        std::vector<StoryProblem> problems;
        int passes = 0; // the reader's sentence passes on this line
        size_t errors = 0;
    };
    struct CharacterInfo
    {
        std::string file;
        bool asked = false;
        std::optional<std::pair<int, int>> size;
        bool known = false;
        std::vector<std::string> names;
        std::unordered_set<std::string> lowered;
        /** Why the reader cannot use the file (Paths::checkCharacter); asked when first named. */
        std::optional<std::string> problem;
    };
    class LineCheck;

    void checkLine(size_t index, State &state);
    /** Follows a move and tells when it leaves the screen. */
    void moved(
        State &state, const MoveCommand &move, size_t column, size_t length, LineCheck &check);
    /** Re-checks from first, at least up to mustCheck, until the state settles. */
    std::pair<size_t, size_t> run(size_t first, size_t mustCheck, size_t budget);
    void store(size_t index, LineResult result);
    void updateReadLimit();
    int characterIndex(const std::string &file);
    CharacterInfo &character(int index);
    /** Why a sound command's file is not played (see LookUpSoundFile()); empty when it is. */
    const std::string &soundFileProblem(const std::string &file, bool music);
    std::string findCharacter(const std::string &name);
    /** Why the reader cannot use a character file; empty when it can. */
    const std::string &characterProblem(int index);

    StoryCheckSetup m_setup;
    std::vector<std::string> m_lines;
    std::vector<LineResult> m_results;
    /** m_states[i]: the state before line i; one more than there are lines. */
    std::vector<State> m_states;
    std::vector<CharacterInfo> m_characters;
    std::unordered_map<std::string, int> m_characterIndex;
    std::unordered_map<std::string, std::string> m_soundFiles;
    std::unordered_map<std::string, std::string> m_characterNames;
    size_t m_errors = 0;
    size_t m_warnings = 0;
    static constexpr size_t kNoLimit = size_t(-1);
    static constexpr size_t kNone = size_t(-1);
    size_t m_lineBudget = 0;
    /** Where an unfinished re-check goes on (its state is m_states there); kNone when none. */
    size_t m_pendingFrom = kNone;
    /** The line where the read limit is reached; kNoLimit when it is not (or the end mark is). */
    size_t m_limitLine = kNoLimit;
};

/** Checks a whole story at once. */
std::vector<StoryProblem> CheckStory(
    const std::vector<std::string> &lines, const StoryCheckSetup &setup);

/**
 * Cuts a story file's content into lines as the reader cuts them (see
 * StoryLineReader) and makes it UTF-8 as the reader does (UTF-16 after its
 * byte-order mark; else a story that is not UTF-8 throughout is
 * Windows-1252). The text after an end mark (character 26) is kept, in
 * lines cut the same way, so the checker can tell where the reading stops.
 */
std::vector<std::string> StoryLinesOf(const std::string &content);

} // namespace storvane
