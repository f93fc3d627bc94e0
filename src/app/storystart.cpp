#include "app/storystart.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "slots/slotfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace storvane {

bool CheckStoryReadable(const std::string &storyPath, std::ostream &err)
{
    errno = 0;
    FileHandle probe(std::fopen(storyPath.c_str(), "rb"));
    if (!probe || !FileExists(storyPath)) {
        err << "storvane: cannot read the story " << storyPath << ": "
            << (errno ? std::strerror(errno) : "not a file") << "\n";
        return false;
    }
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
