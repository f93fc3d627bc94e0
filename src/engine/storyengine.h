#pragma once

#include "engine/characterchange.h"
#include "engine/commands.h"
#include "engine/speechline.h"
#include "engine/storyreader.h"
#include "slots/characterhub.h"
#include "slots/characterloader.h"
#include "slots/outputvolumes.h"
#include "slots/slots.h"

namespace storvane {

/**
 * The reading engine wired together over one platform: the live
 * character's state and every operation on it. The character window owns
 * one; --trace and the tests make their own over simulated devices.
 */
class StoryEngine
{
public:
    StoryEngine(const Platform &platform, Paths paths);

    CharacterHub hub;
    CharacterLoader loader { hub };
    SlotManager slots { hub, loader };
    OutputVolumes volumes;
    CommandExecutor commands { hub, loader, volumes };
    SpeechPreparer speech { hub, commands };
    CharacterChanger changer { hub, loader, speech, commands };
    StoryReader reader { hub, speech, commands, changer, loader };
};

} // namespace storvane
