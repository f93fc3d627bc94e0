#include "app/storystart.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "slots/slotfile.h"

#include <filesystem>
#include <ostream>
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
