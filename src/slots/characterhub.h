#pragma once

#include "seams/agentcontrol.h"
#include "seams/platform.h"
#include "slots/options.h"
#include "slots/optionsmodel.h"

#include <functional>
#include <string>
#include <vector>

namespace storvane {

/** Where the program keeps its files. */
struct Paths
{
    /** Settings, slot and options files and the temporary reading file; ends in "/". */
    std::string appDir;
    /** The user's characters folder, where character names are looked up first. */
    std::string charactersDir;
    /** Further folders with characters (the built-in ones), looked up in order. */
    std::vector<std::string> extraCharacterDirs;
    /** Base name of the settings files ("storvane" gives storvane.vpf and storvane.opt). */
    std::string programName = "storvane";
    /**
     * Whether the character file at a path can be used: the empty text when
     * it loads, otherwise why not. The core cannot read character files, so
     * the program supplies this; without it every existing file counts as
     * usable.
     */
    std::function<std::string(const std::string &path)> checkCharacter;
};

/**
 * The live character's state, shared by the reader, the speech
 * preparation, the commands and the options window: the request tracking
 * every wait uses, the reader's flags, the live slot and its settings.
 * It receives the character control's events.
 */
class CharacterHub : public IAgentEvents
{
public:
    CharacterHub(const Platform &platform, Paths paths);
    ~CharacterHub() override;
    CharacterHub(const CharacterHub &) = delete;
    CharacterHub &operator=(const CharacterHub &) = delete;

    const Platform &platform() const { return m_platform; }
    const Paths &paths() const { return m_paths; }

    /** The loaded character's identifier. */
    static constexpr const char *kCharacterId = "Genie1";

    // The reader's flags.
    bool ReadingBusy = false;
    bool StopRequested = false;

    // Request tracking.
    bool RequestDone = true;
    RequestPtr LastRequest;
    RequestPtr LastCompletedRequest;

    /** The character object of the last successful load; kept after release. */
    CharacterPtr LiveCharacter;
    int LoadedWidth = 0;
    int LoadedHeight = 0;

    int32_t CurrentSlot = 1;
    TProgramOptions ProgramOptions;
    OptionsModel Options;
    /** Folder of the story last opened, ending in a separator; empty until one is. */
    std::string StoryFolder;

    /** The character control is there and working. */
    bool connected() const;
    /** Stores a request as the one waits are for. */
    void storeRequest(RequestPtr request) { LastRequest = std::move(request); }

    /** The request-complete event. */
    void MyAgentRequestComplete(const RequestPtr &request);
    /** Waits until RequestDone, at most 6000 x 15 ms. */
    void WaitRequestDone();
    /**
     * Waits until LastRequest is over (completed, failed or stopped), at
     * most the budget in ms (5000 when not a number).
     */
    void WaitForLastRequest(const std::string &budget);
    /** WaitMs on the program's clock. */
    void wait(int64_t ms);

    /** Told of every completed (or stopped) request after the hub has noted it. */
    std::function<void(const RequestPtr &request)> OnRequestComplete;

    /** Told of each word the voice begins, as IAgentEvents::wordSpoken tells it. */
    std::function<void(const RequestPtr &request, const std::string &shownText, int from, int to)>
        OnWordSpoken;

    /** Who handles a double-click on the character (the reader's stop). */
    void setDblClickHandler(std::function<void()> handler) { m_onDblClick = std::move(handler); }

    // IAgentEvents
    void requestComplete(const RequestPtr &request) override { MyAgentRequestComplete(request); }
    void dblClick() override;
    void wordSpoken(
        const RequestPtr &request, const std::string &shownText, int from, int to) override
    {
        if (OnWordSpoken)
            OnWordSpoken(request, shownText, from, to);
    }

private:
    Platform m_platform;
    Paths m_paths;
    std::function<void()> m_onDblClick;
};

} // namespace storvane
