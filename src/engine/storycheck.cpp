/*
 * Reports, line by line, what the story reader will do wrong with a story, by walking it with the
 * syntax functions the reader itself uses. Each line is checked from the State the lines above
 * leave behind: the current character, its position, the sentence buffer and whether the end mark
 * was passed. m_states keeps the state before every line plus one after the last. replaceLines()
 * re-checks from the first edited line and stops once a line ends in the state it ended in before,
 * or after m_lineBudget lines, leaving the rest to continueCheck(). Look-ups are cached until
 * recheckAll(), and store() keeps the error and warning counts in step.
 */
#include "engine/storycheck.h"

#include "common/textencoding.h"
#include "common/textroutines.h"
#include "common/weburl.h"
#include "engine/scriptsyntax.h"
#include "engine/sentences.h"
#include "engine/storyreader.h"
#include "slots/characterloader.h"
#include "slots/slotfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

namespace storvane {

namespace {

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

std::string characterName(const std::string &file)
{
    return StripExtension(FileNameOf(file));
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

/** The speech tags a voice understands; any other is dropped unspoken. */
bool knownTag(const std::string &name)
{
    static const char *const names[]
        = { "pit", "spd", "vol", "pau", "chr", "emp", "rst", "map", "ctx", "mrk" };
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A named whole-number range, inclusive at both ends.
struct Range
{
    const char *what;
    int low, high;
};

} // namespace

/** The checks of one line, with the mapping of the reader's working text back to columns. */
class StoryChecker::LineCheck
{
public:
    // lineNumber is 1-based; base is how many characters the reader took off the line's start
    // before the working text begins.
    LineCheck(size_t lineNumber, size_t base, std::vector<StoryProblem> &out)
        : m_lineNumber(lineNumber)
        , m_base(base)
        , m_out(out)
    { }

    void setBase(size_t base) { m_base = base; }

    /** A cut of length characters at at in the working text. */
    void cut(size_t at, size_t length) { m_cuts.push_back({ at, length }); }

    /** The column (0-based, in the line as written) of a position in the working text. */
    size_t original(size_t position) const
    {
        // Cuts are recorded in the working text as it stood when each was made, so they are undone
        // newest first. With cuts (2, 5) and then (4, 3), position 6 becomes 9 after the later cut
        // and 14 after the earlier one, and then base is added.
        for (auto it = m_cuts.rbegin(); it != m_cuts.rend(); ++it)
            if (position >= it->first)
                position += it->second;
        return position + m_base;
    }

    void add(ProblemSeverity severity, size_t workingAt, size_t length, std::string message)
    {
        addAt(severity, original(workingAt), length, std::move(message));
    }
    void addAt(ProblemSeverity severity, size_t column, size_t length, std::string message,
        ProblemTopic topic = ProblemTopic::Other)
    {
        // Columns are reported 1-based, and a problem always covers at least one character. The
        // line number given here is replaced in problemsOf().
        m_out.push_back({ m_lineNumber, column + 1, std::max<size_t>(length, 1), severity,
            std::move(message), topic });
    }

private:
    size_t m_lineNumber;
    size_t m_base;
    // Pairs of working-text position and cut length, in the order the cuts were made.
    std::vector<std::pair<size_t, size_t>> m_cuts;
    std::vector<StoryProblem> &m_out;
};

StoryChecker::StoryChecker(StoryCheckSetup setup)
    : m_setup(std::move(setup))
{
    // Keeps m_states one longer than m_lines even while there are no lines, as characterAt() and
    // run() rely on.
    m_states.resize(1);
}

// Indices are handed out in order of first sight and never removed, so an int held in a State
// stays valid, even through recheckAll(). An empty file name, as with no start character, gives
// -1.
int StoryChecker::characterIndex(const std::string &file)
{
    if (file.empty())
        return -1;
    const auto found = m_characterIndex.find(file);
    if (found != m_characterIndex.end())
        return found->second;
    const int index = int(m_characters.size());
    CharacterInfo info;
    info.file = file;
    m_characters.push_back(std::move(info));
    m_characterIndex.emplace(file, index);
    return index;
}

StoryChecker::CharacterInfo &StoryChecker::character(int index)
{
    CharacterInfo &info = m_characters[size_t(index)];
    // The setup is asked once per character, and only when a line needs it. A character for which
    // animationsOf gives no list stays not known, and its commands are then not checked. The
    // lower-cased names let the lower-cased command words match any spelling.
    if (!info.asked) {
        info.asked = true;
        std::optional<std::vector<std::string>> names;
        if (m_setup.animationsOf)
            names = m_setup.animationsOf(info.file);
        if (m_setup.sizeOf)
            info.size = m_setup.sizeOf(info.file);
        if (names) {
            info.known = true;
            info.names = std::move(*names);
            for (const std::string &name : info.names)
                info.lowered.insert(LowerCase(name));
        }
    }
    return info;
}

const std::vector<std::string> *StoryChecker::animationsOf(const std::string &characterFile)
{
    const int index = characterIndex(characterFile);
    if (index < 0)
        return nullptr;
    const CharacterInfo &info = character(index);
    return info.known ? &info.names : nullptr;
}

// A line's state is the one before it, so a line equal to the number of lines gives the character
// after the last line, and any line beyond that gives an empty name.
std::string StoryChecker::characterAt(size_t line) const
{
    if (line >= m_states.size())
        return std::string();
    const int index = m_states[line].character;
    return index < 0 ? std::string() : m_characters[size_t(index)].file;
}

const std::string &StoryChecker::soundFileProblem(const std::string &file, bool music)
{
    // The prefix keeps a name checked as music apart from the same name checked as a sound, since
    // SoundFileProblem judges the two kinds differently.
    const std::string key = (music ? "m:" : "s:") + file;
    const auto found = m_soundFiles.find(key);
    if (found != m_soundFiles.end())
        return found->second;
    return m_soundFiles
        .emplace(
            key, LookUpSoundFile(m_setup.storyFolder, m_setup.paths.appDir, file, music).problem)
        .first->second;
}

const std::string &StoryChecker::characterProblem(int index)
{
    CharacterInfo &info = m_characters[size_t(index)];
    // Without a checkCharacter callback every character counts as usable. The answer is kept, so
    // the callback runs once per file until recheckAll().
    if (!info.problem)
        info.problem = m_setup.paths.checkCharacter ? m_setup.paths.checkCharacter(info.file)
                                                    : std::string();
    return *info.problem;
}

std::string StoryChecker::findCharacter(const std::string &name)
{
    const auto found = m_characterNames.find(name);
    if (found != m_characterNames.end())
        return found->second;
    // A name that is not found is cached as well, as an empty path.
    std::string path = FindCharacterByName(m_setup.paths, name);
    m_characterNames.emplace(name, path);
    return path;
}

void StoryChecker::checkLine(size_t index, State &state)
{
    LineResult result;
    // A line after the end mark still gets an empty result, so that any old problems of that line
    // leave the counts.
    if (state.ended) {
        store(index, std::move(result)); // past the end mark: never read
        return;
    }
    std::string line = m_lines[index];
    // The end mark ends the reading where it stands.
    const size_t endMark = line.find(kStoryEndMark);
    const size_t rawLength = line.size();
    // The end mark's column, reported below, is counted in the raw line, before the byte-order
    // mark or NULs are taken out.
    if (endMark != std::string::npos)
        line.erase(endMark);
    // base counts the characters taken off the line's start before the working text: the first
    // line's UTF-8 byte-order mark, then a leading line feed.
    size_t base = 0;
    // The reader's own clean-up of a line, before it looks at its start.
    if (index == 0 && startsWith(line, "\xEF\xBB\xBF")) {
        line.erase(0, 3);
        base = 3;
    }
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    LineCheck check(index + 1, base, result.problems);
    // A line that starts with a line feed keeps 15000 characters after it. With 15010 characters
    // after the feed, the warning covers the last 10, starting at column base + 15001, which is
    // past the feed and the 15000 characters kept.
    if (!line.empty() && line[0] == '\n') {
        if (line.size() - 1 > 15000)
            check.addAt(ProblemSeverity::Warning, base + 15001, line.size() - 15001,
                std::to_string(line.size() - 15001)
                    + " characters at the end of this line will not be read: the reader keeps "
                      "15000 of a line that begins with a line feed");
        line = line.substr(1, 15000);
        // The feed itself is one more character before the working text.
        check.setBase(++base);
    }

    switch (ClassifyStoryLine(line)) {
    case StoryLineKind::CharacterChange: {
        const CharacterChange change = ParseCharacterChange(line);
        const std::string &name = change.name.text;
        // An unknown name or an unusable file leaves the state's character as it was; only a
        // usable file changes it.
        const std::string file = findCharacter(name);
        if (file.empty()) {
            // With no name, the "$$CC" itself, columns 0 to 3, is marked.
            check.add(ProblemSeverity::Error, name.empty() ? 0 : change.name.at,
                name.empty() ? 4 : name.size(),
                name.empty() ? "\"$$CC\" names no character: the line changes nothing"
                             : "no character " + quoted(name)
                        + " in the characters folders: the line changes nothing");
        } else if (const std::string &problem = characterProblem(characterIndex(file));
                   !problem.empty()) {
            // The reader passes over a file it cannot use and keeps the character it has.
            std::string why = problem;
            // The reason is set in parentheses, so its trailing full stops and blanks are trimmed.
            while (!why.empty() && (why.back() == '.' || why.back() == ' '))
                why.pop_back();
            check.add(ProblemSeverity::Error, change.name.at, name.size(),
                "the character file of " + quoted(name) + " cannot be used (" + why
                    + "): the line changes nothing");
        } else {
            state.character = characterIndex(file);
        }
        // The position is forgotten even when the change failed, so a later relative move is not
        // followed.
        state.x = kUnknown; // a character loaded stands where its slot puts it
        // Without enough "&&" the last argument present stands for the missing ones too.
        const char *const repeated = " (the last argument given stands for the missing ones)";
        // A voice found at the name's column is the name repeated in the voice's place, and the
        // message says so.
        if (!change.voice.text.empty() && m_setup.voiceInstalled
            && !m_setup.voiceInstalled(change.voice.text))
            check.add(ProblemSeverity::Error, change.voice.at, change.voice.text.size(),
                "voice " + quoted(change.voice.text) + " is not installed"
                    + (change.voice.at == change.name.at ? repeated : ""));
        const std::pair<const ScriptArgument *, Range> numbers[] = {
            { &change.pitch, { "pitch", 1, 400 } },
            { &change.speed, { "speed", 50, 230 } },
            { &change.size, { "size", 0, 20 } },
        };
        // An argument at the same column as the one before it is that argument repeated. A
        // repeated argument that is no number is not reported, but one that is out of range is,
        // with a note. For "$$CCHero&&Deep", pitch, speed and size all repeat "Deep" and give no
        // warning.
        const ScriptArgument *previous = &change.voice;
        for (const auto &[argument, range] : numbers) {
            const bool repeat = argument->at == previous->at;
            previous = argument;
            if (argument->text.empty())
                continue;
            int32_t value;
            if (!ParseInteger(argument->text, value)) {
                if (!repeat)
                    check.add(ProblemSeverity::Warning, argument->at, argument->text.size(),
                        std::string(range.what) + " " + quoted(argument->text)
                            + " is not a whole number: it is ignored");
            } else if (value < range.low || value > range.high) {
                check.add(ProblemSeverity::Warning, argument->at, argument->text.size(),
                    std::string(range.what) + " " + std::to_string(value) + " is outside "
                        + std::to_string(range.low) + " to " + std::to_string(range.high)
                        + (repeat ? repeated : ""));
            }
        }
        break;
    }
    case StoryLineKind::EditorMarker:
        // ClassifyStoryLine treats only the capital "$$CC" as a change, so every other spelling of
        // it lands here and is reported.
        if (startsWith(LowerCase(line), "$$cc"))
            check.add(ProblemSeverity::Warning, 0, 4,
                "\"" + line.substr(0, 4)
                    + "\" is ignored: a character change is written \"$$CC\" in capitals");
        else if (startsWith(LowerCase(line), "$$preload")) {
            // "$$preload" is nine characters long. The address starts after the blanks that follow
            // it, and the mark covers at least nine columns.
            std::string address = line.substr(9);
            const size_t start = address.find_first_not_of(' ');
            address = start == std::string::npos ? std::string() : address.substr(start);
            if (!IsWebAddress(address))
                check.add(ProblemSeverity::Error, start == std::string::npos ? 0 : 9 + start,
                    std::max<size_t>(address.size(), 9),
                    "the preload address " + quoted(address) + " is not an http or https address");
        }
        break;
    case StoryLineKind::WebLine: {
        const WebLine web = ParseWebLine(line);
        std::string address;
        // Only a command that WebLineAddress reads as an address is checked; any other command
        // just speaks and waits. The message quotes the command from its fourth character on,
        // after "www".
        if (WebLineAddress(web.command.text, address) && !IsWebAddress(address))
            check.add(ProblemSeverity::Error, web.command.at, web.command.text.size(),
                "the web page " + quoted(web.command.text.substr(3))
                    + " will not be opened: only http and https addresses are");
        break;
    }
    case StoryLineKind::Wait: {
        const ScriptArgument wait = WaitArgument(line);
        // Both an empty argument and one that is not a number are only warnings, because the
        // reader still waits.
        if (!IsInteger(wait.text))
            check.add(ProblemSeverity::Warning, wait.at, wait.text.size(),
                (wait.text.empty() ? std::string("no time")
                                   : quoted(wait.text) + " is not a number")
                    + ": the line waits at most 5 seconds");
        break;
    }
    case StoryLineKind::Silent:
        break;
    case StoryLineKind::Text: {
        // A marker after blanks is no marker: the reader speaks it.
        const size_t first = line.find_first_not_of(" \t");
        // Only blanks and tabs in front of a marker are looked at, and the marker is reported by
        // its first two characters.
        if (first != std::string::npos && first > 0
            && ClassifyStoryLine(line.substr(first)) != StoryLineKind::Text)
            check.add(ProblemSeverity::Warning, first, 2,
                quoted(line.substr(first, 2))
                    + " is spoken as text: a marker must stand at the start of the line");

        InlineCommand command;
        // Each pass takes out the next command, in the reader's order. command.at is counted in
        // the text as already cut, so original() maps it through the earlier cuts before this one
        // is recorded further down.
        while (CutInlineCommand(line, command)) {
            const size_t at = check.original(command.at);
            const std::string word = LowerCase(command.word);
            // dropped counts the characters the cut pushed past the line's kept length; they are
            // placed 30000 columns after the command's end.
            if (command.dropped > 0)
                check.addAt(ProblemSeverity::Warning, at + command.length + 30000, command.dropped,
                    std::to_string(command.dropped)
                        + " characters at the end of this line will not be read");
            // The random gesture is recognised by its exact spelling, before the word is
            // lower-cased for the other commands. It is only cut and never checked.
            if (IsRandomGestureCommand(command.word)) {
                check.cut(command.at, command.length);
                continue;
            }
            switch (ClassifyCommand(word)) {
            case CommandKind::Animation:
                // A word is checked against the animations only when the state has a character
                // whose list is known. With no character, nothing is reported.
                if (word.empty()) {
                    check.addAt(ProblemSeverity::Warning, at, 2,
                        "\"&&\" without a command word: it is taken out and nothing is done");
                } else if (state.character >= 0) {
                    const CharacterInfo &info = character(state.character);
                    // at + 2 skips the "&&", so the mark covers the word alone.
                    if (info.known && !info.lowered.count(word))
                        check.addAt(ProblemSeverity::Error, at + 2, command.word.size(),
                            characterName(info.file) + " has no animation " + quoted(command.word));
                }
                break;
            case CommandKind::Sound: {
                const SoundCommand sound = ParseSoundCommand(word);
                if (!sound.file.empty()) {
                    const std::string &problem = soundFileProblem(sound.file, sound.music);
                    // fileAt counts within the word, after the "&&". The name is quoted in the
                    // case in which it was written.
                    if (!problem.empty())
                        check.addAt(ProblemSeverity::Error, at + 2 + sound.fileAt,
                            sound.file.size(),
                            std::string(sound.music ? "music" : "sound") + " file "
                                + quoted(command.word.substr(sound.fileAt, sound.file.size())) + " "
                                + problem,
                            ProblemTopic::SoundFile);
                }
                if (sound.volumeGiven) {
                    int32_t percent;
                    // The volume's column is the start of "volume=" in the word, plus its seven
                    // characters, plus the two of "&&".
                    const size_t volumeAt = at + 2 + word.find("volume=") + 7;
                    if (!ParseInteger(sound.volume, percent))
                        check.addAt(ProblemSeverity::Warning, volumeAt, sound.volume.size(),
                            "the volume " + quoted(sound.volume)
                                + " is not a number: the volume is not set");
                    else if (percent < 0 || percent > 100)
                        check.addAt(ProblemSeverity::Warning, volumeAt, sound.volume.size(),
                            "the volume " + std::to_string(percent) + " is outside 0 to 100");
                }
                break;
            }
            case CommandKind::Move: {
                const MoveCommand move = ParseMoveCommand(word);
                const std::string place = Copy(word, 7, 20);
                // at + 8 skips the "&&" and the six letters of "moveto" or "appear", landing where
                // the place name starts. A place that ParseMoveCommand does not know leaves
                // position 4, the centre. "center" itself asks for the centre and is not reported.
                if (move.position == 4 && !place.empty() && place != "center")
                    check.addAt(ProblemSeverity::Warning, at + 8, place.size(),
                        quoted(place) + " is no place: the character moves to the centre");
                // moved() gets the column of the word after the "&&" and the word's length, for
                // its own warning.
                moved(state, move, at + 2, command.word.size(), check);
                break;
            }
            case CommandKind::Fly:
                // A fly goes to a random place, so later relative moves cannot be followed.
                state.x = kUnknown;
                break;
            case CommandKind::Wait:
            case CommandKind::HideFast:
                break;
            }
            // Every command handled above is cut, so the positions of later commands and
            // original() stay in step with the reader's text.
            check.cut(command.at, command.length);
        }
        // A "&&" left in the line stands after a "$$": it is spoken.
        const size_t left = line.find("&&");
        if (left != std::string::npos)
            check.add(ProblemSeverity::Warning, left, 2,
                "this \"&&\" stands after \"$$\": it is spoken as text, not run");

        // Speech tags: a backslash and a letter open one, the next backslash outside quotes ends
        // it.
        for (size_t i = 0; i < line.size(); ++i) {
            // In "\map="a\b"=x\", the backslash between the quotes does not end the tag.
            if (line[i] != '\\' || i + 1 >= line.size()
                || !std::isalpha(static_cast<unsigned char>(line[i + 1])))
                continue;
            size_t j = i + 1;
            bool inQuotes = false;
            while (j < line.size() && (inQuotes || line[j] != '\\')) {
                if (line[j] == '"')
                    inQuotes = !inQuotes;
                ++j;
            }
            // An unclosed tag ends the scan, and nothing after it is looked at.
            if (j >= line.size()) {
                check.add(ProblemSeverity::Warning, i, line.size() - i,
                    "this speech tag is not closed with \"\\\": the rest of the line is not "
                    "spoken");
                break;
            }
            const std::string body = line.substr(i + 1, j - i - 1);
            const size_t equals = body.find('=');
            // The tag name is what stands before "=", in any case: "\Pau=300\" gives the name
            // "pau" and the value "300".
            const std::string name = LowerCase(body.substr(0, equals));
            const std::string value = equals == std::string::npos ? "" : body.substr(equals + 1);
            if (!knownTag(name)) {
                check.add(ProblemSeverity::Warning, i, j - i + 1,
                    "unknown speech tag " + quoted("\\" + body + "\\") + ": it is dropped");
            } else if (name == "pit" || name == "spd" || name == "vol" || name == "pau") {
                int32_t n;
                static const Range ranges[] = { { "pit", 20, 1000 }, { "spd", 20, 600 },
                    { "vol", 0, 65535 }, { "pau", 0, 60000 } };
                // The name is always one of the four listed, so find_if always finds its range.
                const Range &range = *std::find_if(std::begin(ranges), std::end(ranges),
                    [&name](const Range &r) { return name == r.what; });
                if (!ParseInteger(value, n))
                    check.add(ProblemSeverity::Warning, i, j - i + 1,
                        "the speech tag " + quoted("\\" + body + "\\")
                            + " has no number: it is ignored");
                else if (n < range.low || n > range.high)
                    check.add(ProblemSeverity::Warning, i, j - i + 1,
                        "the speech tag " + quoted("\\" + body + "\\") + " is outside "
                            + std::to_string(range.low) + " to " + std::to_string(range.high)
                            + ": the voice holds it to that");
            }
            // Going on after the closing backslash keeps that backslash from opening a tag of its
            // own.
            i = j;
        }

        // The reader gathers the text and cuts sentences; what it cannot keep is never spoken.
        line = ReplaceText(line, "##", "\"Your Name\"", true);
        // Line and buffer are joined by one blank unless one of them already has a blank there. A
        // carriage return closes the line, so SplitSentence sees the line break.
        const bool bufferEndsInBlank = !state.buffer.empty() && state.buffer.back() == ' ';
        const bool lineBeginsWithBlank = !line.empty() && line.front() == ' ';
        if (!bufferEndsInBlank && !lineBeginsWithBlank)
            state.buffer += ' ';
        state.buffer += line;
        state.buffer += '\r';
        std::string sentence;
        bool cut;
        do {
            const size_t before = state.buffer.size();
            cut = SplitSentence(state.buffer, sentence);
            // Characters that end up in neither the sentence nor the buffer SplitSentence keeps
            // are lost. They are taken to be the end of this line, counted back from its closing
            // carriage return: with 100 characters and 30 lost, the mark starts at working column
            // 71.
            const size_t lost = cut ? before - sentence.size() - state.buffer.size() : 0;
            if (lost > 0)
                check.add(ProblemSeverity::Warning,
                    line.size() + 1 > lost ? line.size() + 1 - lost : 0, lost,
                    "this text is longer than the reader keeps after a sentence: "
                        + std::to_string(lost) + " characters will not be spoken");
            // Every call counts as a pass, including the last one that cuts nothing, so each text
            // line adds at least one pass toward the read limit.
            ++result.passes;
        } while (cut);
        break;
    }
    }
    // The end mark is reported in raw columns, and every later line is then stored with an empty
    // result.
    if (endMark != std::string::npos) {
        check.addAt(ProblemSeverity::Warning, endMark, rawLength - endMark,
            "the reading stops here: a Ctrl+Z character (byte 26) ends the story for the reader, "
            "and nothing after it is read",
            ProblemTopic::ReadingEnd);
        state.ended = true;
    }
    // A line's problems are kept in column order.
    std::sort(result.problems.begin(), result.problems.end(),
        [](const StoryProblem &a, const StoryProblem &b) { return a.column < b.column; });
    store(index, std::move(result));
}

void StoryChecker::moved(
    State &state, const MoveCommand &move, size_t column, size_t length, LineCheck &check)
{
    const int width = m_setup.screenWidth;
    const int height = m_setup.screenHeight;
    const std::optional<std::pair<int, int>> size
        = state.character >= 0 ? character(state.character).size : std::nullopt;
    // Without a screen size, a character or that character's size, the position becomes unknown
    // and moves are no longer followed.
    if (width <= 0 || height <= 0 || !size) {
        state.x = kUnknown;
        return;
    }
    const auto [w, h] = *size;
    // A corner or the centre is placed by CharacterLoader for this screen and this character's
    // size.
    if (move.position >= 0) {
        std::tie(state.x, state.y)
            = CharacterLoader::CornerPosition(move.position, width, height, w, h);
        return;
    }
    if (state.x == kUnknown)
        return; // a move from a place not known
    state.x += move.dx;
    state.y += move.dy;
    // On a 1024 x 768 screen, a 200 x 200 character at x 800 moved by dx 100 reaches 900; since
    // 900 + 200 > 1024, the warning is given. The new place is kept even when it is off the
    // screen.
    if (state.x < 0 || state.y < 0 || state.x + w > width || state.y + h > height)
        check.addAt(ProblemSeverity::Warning, column, length,
            "this move takes the character off the screen: to " + std::to_string(state.x) + ", "
                + std::to_string(state.y) + " on a " + std::to_string(width) + " x "
                + std::to_string(height) + " screen, " + std::to_string(w) + " x "
                + std::to_string(h) + " at its own size");
}

void StoryChecker::store(size_t index, LineResult result)
{
    // The line's old result is taken out of the totals before the new one goes in, so m_errors and
    // m_warnings match the stored results. Warnings are the problems that are not errors.
    LineResult &old = m_results[index];
    m_errors -= old.errors;
    m_warnings -= old.problems.size() - old.errors;
    result.errors = size_t(std::count_if(result.problems.begin(), result.problems.end(),
        [](const StoryProblem &p) { return p.severity == ProblemSeverity::Error; }));
    m_errors += result.errors;
    m_warnings += result.problems.size() - result.errors;
    old = std::move(result);
}

void StoryChecker::updateReadLimit()
{
    // Once the reader has made this many sentence passes only "$$" lines still run.
    long long passes = 0;
    // The limit line is the first line reached once the passes of the lines above it add up to
    // kReadLimit. With line passes of 4, 3 and 5, a limit of 7 would make index 2 the limit line.
    // A story that ends, or reaches its end mark, before that has no limit line.
    size_t limit = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_states[i].ended)
            break; // the end mark came first
        if (passes >= kReadLimit) {
            limit = i;
            break;
        }
        passes += m_results[i].passes;
    }
    if (limit == m_lines.size())
        limit = kNoLimit;
    // The limit's own warning is counted in m_warnings only while there is a limit line, so the
    // count changes just when a limit line appears or goes.
    if ((m_limitLine == kNoLimit) != (limit == kNoLimit)) {
        if (limit == kNoLimit)
            --m_warnings;
        else
            ++m_warnings;
    }
    m_limitLine = limit;
}

void StoryChecker::setLines(std::vector<std::string> lines)
{
    m_lines = std::move(lines);
    m_results.assign(m_lines.size(), LineResult());
    m_errors = m_warnings = 0;
    m_limitLine = kNoLimit;
    m_pendingFrom = kNone;
    // Holds one state more than there are lines: the last is the state after the last line, which
    // run() compares against.
    m_states.assign(m_lines.size() + 1, State());
    State state;
    // The check starts from the setup's start character; -1 when none is given.
    state.character = characterIndex(m_setup.startCharacter);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        m_states[i] = state;
        checkLine(i, state);
    }
    m_states[m_lines.size()] = std::move(state);
    updateReadLimit();
}

std::pair<size_t, size_t> StoryChecker::replaceLines(
    size_t first, size_t removed, std::vector<std::string> added)
{
    // A re-check left unfinished is finished first: the states after it are not yet known.
    while (pending())
        run(m_pendingFrom, m_pendingFrom, 0);
    // first and removed are held inside the story, so an edit that starts past the end appends
    // lines.
    first = std::min(first, m_lines.size());
    removed = std::min(removed, m_lines.size() - first);
    // The removed lines' results are cleared through store() first, so their problems leave the
    // totals.
    const size_t count = added.size();
    for (size_t i = first; i < first + removed; ++i)
        store(i, LineResult());

    if (removed == count) {
        // The usual keystroke: lines changed in place, nothing moves.
        for (size_t i = 0; i < count; ++i)
            m_lines[first + i] = std::move(added[i]);
    } else {
        m_lines.erase(m_lines.begin() + long(first), m_lines.begin() + long(first + removed));
        m_lines.insert(m_lines.begin() + long(first), std::make_move_iterator(added.begin()),
            std::make_move_iterator(added.end()));
        m_results.erase(m_results.begin() + long(first), m_results.begin() + long(first + removed));
        m_results.insert(m_results.begin() + long(first), count, LineResult());
        // The states before the removed lines' followers stay; the new lines' are worked out.
        m_states.erase(
            m_states.begin() + long(first + 1), m_states.begin() + long(first + 1 + removed));
        // run() overwrites the new lines' placeholder states, since it checks at least up to first
        // + count before comparing. Its first comparison is with the state that followed the
        // removed lines.
        m_states.insert(m_states.begin() + long(first + 1), count, State());
    }

    // Returns the range of lines checked, from first up to but not including the end.
    return run(first, first + count, m_lineBudget);
}

std::pair<size_t, size_t> StoryChecker::run(size_t first, size_t mustCheck, size_t budget)
{
    // mustCheck is the line up to which lines are checked whatever their states; a budget of 0
    // means no limit.
    m_pendingFrom = kNone;
    // Checking starts from the stored state before first, which earlier runs left in place.
    State state = m_states[first];
    size_t i = first;
    for (; i < m_lines.size(); ++i) {
        m_states[i] = state;
        checkLine(i, state);
        if (i + 1 < mustCheck)
            continue;
        // Past the new lines, a line that ends in the state it ended in before leaves the
        // rest of the story as it was.
        if (state == m_states[i + 1]) {
            ++i;
            break;
        }
        // After budget lines counted from first, once past mustCheck and short of the last line,
        // the state before the next line is saved for continueCheck() to start from.
        if (budget > 0 && i + 1 - first >= budget && i + 1 < m_lines.size()) {
            // Enough for now: the rest is checked by continueCheck().
            ++i;
            m_states[i] = std::move(state);
            m_pendingFrom = i;
            break;
        }
    }
    // Reaching the end stores the state after the last line.
    if (i == m_lines.size())
        m_states[i] = std::move(state);
    updateReadLimit();
    return { first, i };
}

std::pair<size_t, size_t> StoryChecker::continueCheck()
{
    // With nothing pending, the empty range at the end is returned.
    if (!pending())
        return { m_lines.size(), m_lines.size() };
    return run(m_pendingFrom, m_pendingFrom, m_lineBudget);
}

void StoryChecker::recheckAll()
{
    // Cached answers are dropped so the setup is asked again, but each character keeps its file
    // and index, as the states refer to characters by index.
    m_soundFiles.clear();
    m_characterNames.clear();
    for (CharacterInfo &info : m_characters) {
        CharacterInfo fresh;
        fresh.file = info.file;
        info = std::move(fresh);
    }
    // setLines takes the lines by value, so they are moved out and moved back in.
    setLines(std::move(m_lines));
}

std::vector<StoryProblem> StoryChecker::problemsOf(size_t line) const
{
    if (line >= m_results.size())
        return {};
    // Lines move when lines above them come and go: a problem learns its line number here.
    std::vector<StoryProblem> problems = m_results[line].problems;
    for (StoryProblem &problem : problems)
        problem.line = line + 1;
    // The read-limit warning comes first among the limit line's problems.
    if (line == m_limitLine)
        problems.insert(problems.begin(),
            { line + 1, 1, std::max<size_t>(m_lines[line].size(), 1), ProblemSeverity::Warning,
                "the reader has made " + std::to_string(kReadLimit)
                    + " sentence passes here: from this line on only \"$$\" lines are read",
                ProblemTopic::ReadingEnd });
    return problems;
}

std::vector<StoryProblem> StoryChecker::problems() const
{
    std::vector<StoryProblem> all;
    for (size_t i = 0; i < m_results.size(); ++i) {
        // A line with no problems of its own is still visited when it is the limit line.
        if (m_results[i].problems.empty() && i != m_limitLine)
            continue;
        const std::vector<StoryProblem> line = problemsOf(i);
        all.insert(all.end(), line.begin(), line.end());
    }
    return all;
}

std::vector<StoryProblem> CheckStory(
    const std::vector<std::string> &lines, const StoryCheckSetup &setup)
{
    // A one-time check of a whole story, keeping nothing for later edits.
    StoryChecker checker(setup);
    checker.setLines(lines);
    return checker.problems();
}

std::vector<std::string> StoryLinesOf(const std::string &content)
{
    std::vector<std::string> lines;
    // UTF-16 after its byte-order mark, as the reader takes it; the text after an end mark is
    // kept, so the checker can tell where the reading stops.
    const ByteOrderMark mark = ByteOrderMarkOf(content);
    // Text without a UTF-16 mark is taken as UTF-8 when all of it is valid UTF-8; otherwise each
    // line is converted from Windows-1252. A UTF-8 byte-order mark stays in the first line, where
    // checkLine takes it off.
    const bool utf16
        = mark.encoding == MarkedEncoding::Utf16LE || mark.encoding == MarkedEncoding::Utf16BE;
    const std::string text = utf16 ? Utf16ToUtf8(std::string_view(content).substr(mark.length),
                                 mark.encoding == MarkedEncoding::Utf16BE)
                                   : std::string();
    const std::string &source = utf16 ? text : content;
    Utf8Checker utf8;
    if (!utf16)
        utf8.add(content);
    const bool windows1252 = !utf16 && !utf8.valid();
    // A carriage return ends a line and takes a line feed right after it along.
    size_t at = 0;
    while (at < source.size()) {
        // A lone line feed ends no line. "a\r\nb\rc" gives "a", "b" and "c", while "a\r\n\nb"
        // gives "a" and "\nb", the kind of line checkLine's leading line feed case handles. Text
        // ending in a carriage return gets no empty last line.
        const size_t end = std::min(source.find('\r', at), source.size());
        std::string line = source.substr(at, end - at);
        lines.push_back(windows1252 ? Windows1252ToUtf8(line) : std::move(line));
        at = end + 1;
        if (at < source.size() && source[at] == '\n')
            ++at;
    }
    return lines;
}

} // namespace storvane
