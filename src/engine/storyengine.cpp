/*
 * Builds the engine's parts over one platform, then routes option-control changes, the character
 * double-click and media-player notifications to the loader, hub options, reader and command
 * executor.
 */
#include "engine/storyengine.h"

#include "seams/mediaplayer.h"

namespace storvane {

// Members are built in declaration order, so hub exists before volumes reads its ProgramOptions.
StoryEngine::StoryEngine(const Platform &platform, Paths paths)
    : hub(platform, std::move(paths))
    , volumes(platform.mixer, hub.ProgramOptions)
{
    // Moving the size bar resizes the character, whoever moves it.
    hub.Options.AgentSizeBar.setOnChange([this](int size) { loader.SetCharacterSize(size); });
    hub.Options.BackMusicVol.setOnChange(
        [this](int level) { hub.ProgramOptions.BackgroundMusicVolume = uint16_t(level); });
    hub.setDblClickHandler([this] { reader.MyAgentDblClick(); });
    if (platform.media)
        platform.media->setNotifyHandler([this] { commands.MediaPlayer1Notify(); });
}

} // namespace storvane
