#include "app/storystart.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"

#include <filesystem>
#include <ostream>

namespace storvane {

bool CheckStoryReadable(const std::string &storyPath, std::ostream &err)
{
    const std::string why = WhyUnreadableFile(storyPath);
    if (!why.empty()) {
        err << "storvane: cannot read the story " << storyPath << ": " << why << "\n";
        return false;
    }
    return true;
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
