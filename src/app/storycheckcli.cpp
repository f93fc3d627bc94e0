/*
 * Checks a story from the command line: CheckSetupForStory builds the state a reading starts from,
 * and RunCheck reads the file, cuts it into reader lines, runs CheckStory and prints each problem
 * as DescribeProblems words it. DescribeProblems turns the reader's line and column into the ones
 * an editor shows. ParseScreenSize reads a WIDTHxHEIGHT argument on its own.
 */
#include "app/storycheckcli.h"

#include "app/printedoutput.h"
#include "app/storystart.h"
#include "common/files.h"
#include "common/textroutines.h"
#include "slots/slotfile.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace storvane {

StoryCheckSetup CheckSetupForStory(const std::string &storyPath, const Paths &paths)
{
    StoryCheckSetup setup;
    setup.paths = paths;
    std::error_code ec;
    // The story is made absolute so that a bare file name still yields its folder; if that fails,
    // the path stays as given.
    std::string story = std::filesystem::absolute(storyPath, ec).string();
    if (ec)
        story = storyPath;
    // When FolderOf returns the whole path, the story folder stays empty rather than naming the
    // file itself.
    setup.storyFolder = FolderOf(story) == story ? std::string() : FolderOf(story);
    // The character in effect at the start comes from slot 0, or from the default character file
    // when slot 0 resolves to nothing.
    setup.startCharacter = ResolveCharacterFile(paths, GetSlotOptions(paths, 0).CharacterFile);
    if (setup.startCharacter.empty())
        setup.startCharacter = ResolveCharacterFile(paths, DefaultCharacterFile(paths));
    return setup;
}

std::optional<std::pair<int, int>> ParseScreenSize(const std::string &text)
{
    // Only the first x or X splits the text, so in "1280x720x3" the height "720x3" fails the digit
    // test.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    auto number = [](const std::string &digits) -> int {
        // At most five digits keeps stoi from overflowing, and 0 stands for invalid, so "0x720"
        // and "99999x720" are refused as well.
        if (digits.empty() || digits.size() > 5
            || !std::all_of(
                digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        const int value = std::stoi(digits);
        return value <= 32767 ? value : 0;
    };
    const int width = number(text.substr(0, x));
    const int height = number(text.substr(x + 1));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return std::make_pair(width, height);
}

std::vector<std::string> DescribeProblems(const std::string &storyPath,
    const std::vector<std::string> &lines, const std::vector<StoryProblem> &problems)
{
    // A line feed on its own stays inside the reader's line, but an editor shows a new line
    // there: count lines and columns as the editor does.
    std::vector<size_t> firstShownLine(lines.size() + 1, 1);
    for (size_t i = 0; i < lines.size(); ++i)
        firstShownLine[i + 1]
            = firstShownLine[i] + 1 + size_t(std::count(lines[i].begin(), lines[i].end(), '\n'));

    std::vector<std::string> described;
    for (const StoryProblem &problem : problems) {
        // Problem lines and columns count from 1, and the column is clamped to the line's length.
        const std::string &line = lines[problem.line - 1];
        const size_t at = std::min(problem.column - 1, line.size());
        const size_t feeds = size_t(std::count(line.begin(), line.begin() + long(at), '\n'));
        // For the line "ab\ncd" and column 5 (the d), at is 4, one feed lies before it, and
        // lastFeed is 3, so the editor shows column 2 on the next line.
        const size_t lastFeed = feeds ? line.rfind('\n', at - 1) + 1 : 0;
        described.push_back(storyPath + ':'
            + std::to_string(firstShownLine[problem.line - 1] + feeds) + ':'
            + std::to_string(problem.column - lastFeed) + ": "
            + (problem.severity == ProblemSeverity::Error ? "error" : "warning") + ": "
            + problem.message);
    }
    return described;
}

int RunCheck(const std::string &storyPath, const StoryCheckSetup &setup, std::ostream &out,
    std::ostream &err)
{
    // CheckStoryReadable writes its own reason to err.
    if (!CheckStoryReadable(storyPath, err))
        return 2;
    std::string content, error;
    if (!ReadWholeFile(storyPath, content, error)) {
        err << "storvane: cannot read the story " << storyPath << ": " << error << "\n";
        return 2;
    }
    const std::vector<std::string> lines = StoryLinesOf(content);
    const std::vector<StoryProblem> problems = CheckStory(lines, setup);
    PrintedOutput printed(out);
    // Writing stops at the first failed output, and finish then reports the failure through err,
    // which makes the status 1 even when the story has no errors.
    for (const std::string &line : DescribeProblems(storyPath, lines, problems)) {
        if (!printed.good())
            break;
        out << line << '\n';
    }
    // Warnings alone leave the status at 0.
    const bool errors = std::any_of(problems.begin(), problems.end(),
        [](const StoryProblem &problem) { return problem.severity == ProblemSeverity::Error; });
    if (!printed.finish(err, "the problems found"))
        return 1;
    return errors ? 1 : 0;
}

} // namespace storvane
