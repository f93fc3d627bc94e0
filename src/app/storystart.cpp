#include "app/storystart.h"

#include "app/storycheckcli.h"
#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "slots/slotfile.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <tuple>
#include <unistd.h>

namespace storvane {

bool CheckStoryReadable(const std::string &storyPath, std::ostream &err)
{
    // Looked at before it is opened, and opened without waiting: a named pipe or a link to a
    // device would otherwise hold the reading up for good.
    std::string error;
    const int fd = OpenRegularFile(storyPath, FileLimits::kStory, error);
    if (fd < 0) {
        err << "storvane: cannot read the story: " << error << "\n";
        return false;
    }
    ::close(fd);
    return true;
}

void ReportSettingsProblems(const Paths &paths, std::ostream &err)
{
    if (const std::string problem = SlotFileProblem(paths); !problem.empty())
        err << "storvane: " << problem << "; the default character settings are used\n";
}

void ReportReadingProblems(const std::string &storyPath, const Paths &paths, std::ostream &err)
{
    std::vector<std::string> lines;
    {
        // The file's bytes go once cut into lines: a story of one long line is not held twice.
        std::string content, error;
        if (!ReadWholeFile(storyPath, content, error, FileLimits::kStory))
            return; // the reading itself says so
        lines = StoryLinesOf(content);
    }
    // Only the sound files and where the reading ends are told: no character is loaded here.
    Paths unchecked = paths;
    unchecked.checkCharacter = nullptr;
    std::vector<StoryProblem> told;
    for (const StoryProblem &problem : CheckStory(lines, CheckSetupForStory(storyPath, unchecked)))
        if (problem.topic != ProblemTopic::Other)
            told.push_back(problem);
    // A sound past the place where the reading ends is never played.
    const auto end = std::find_if(told.begin(), told.end(),
        [](const StoryProblem &problem) { return problem.topic == ProblemTopic::ReadingEnd; });
    if (end != told.end()) {
        const StoryProblem stop = *end;
        told.erase(std::remove_if(told.begin(), told.end(),
                       [&stop](const StoryProblem &problem) {
                           return problem.topic == ProblemTopic::SoundFile
                               && std::tie(problem.line, problem.column)
                               > std::tie(stop.line, stop.column);
                       }),
            told.end());
    }
    for (const std::string &line : DescribeProblems(storyPath, lines, told))
        err << "storvane: " << line << "\n";
}

void ReadStoryAtStartUp(StoryEngine &engine, const std::string &storyPath)
{
    std::error_code ec;
    std::string story = std::filesystem::absolute(storyPath, ec).string();
    if (ec)
        story = storyPath;

    engine.hub.CurrentSlot = 1;
    engine.slots.SelectSlot(0);
    engine.hub.StoryFolder = FolderOf(story) == story ? std::string() : FolderOf(story);
    engine.reader.ReadFile(story);
}

} // namespace storvane
