/*
 * Runs the same behaviour checks against each IAgentControl. The simulated control on a SimClock
 * is always included; a live AgentEngine on fake devices is added only when STORVANE_CONTRACT_LIVE
 * is defined. Harness hides how each one lets time pass. CharacterContract::SetUp loads the
 * built-in character as "Genie1", runs a zero-length step so the load completes, and clears what
 * was announced. Announcements, the event sink, records each finished request together with its
 * status at that moment. Its onComplete hook lets a test queue more work from inside an
 * announcement.
 */
#include "sim/simagent.h"
#include "sim/simclock.h"
#include "sim/simdevices.h"
#include "sim/simlog.h"

#ifdef STORVANE_CONTRACT_LIVE
#include "qtapp.h"
#include "stage/agentengine.h"
#include "stage/agentfakes.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace storvane {
// A failure names the status instead of dumping its bytes.
void PrintTo(RequestStatus status, std::ostream *out)
{
    // The status's integer value picks the name, so this array follows the order of RequestStatus.
    static const char *const names[]
        = { "Complete", "Failed", "Pending", "Interrupted", "InProgress" };
    *out << names[static_cast<int>(status)];
}
} // namespace storvane

using namespace storvane;

namespace {

// Every control loads the same built-in character; the simulated one takes only its file name.
const std::string kBramble = STORVANE_CHARACTERS "/bramble.vpc";

/** A character control and the clock it runs on. */
class Harness
{
public:
    virtual ~Harness() = default;
    virtual IAgentControl &control() = 0;
    /** Lets ms of time pass, running everything that falls due on the way. */
    virtual void run(int64_t ms) = 0;
};

class SimHarness : public Harness
{
public:
    IAgentControl &control() override { return m_agent; }
    // run(0) advances to the current tick, which runs only what is already due.
    void run(int64_t ms) override { m_clock.advanceTo(m_clock.tickMs() + ms); }

private:
    SimClock m_clock;
    SimLog m_log { m_clock };
    SimAgentControl m_agent { m_clock, m_log };
};

#ifdef STORVANE_CONTRACT_LIVE
/** The fake voice, with the voices the simulated character knows installed. */
class InstalledVoicesSynth : public storvane::testing::FakeSynth
{
public:
    // Voice indices run from 1 to countEngines inclusive. The fake synthesizer therefore offers
    // exactly the voices that SimVoiceList lists.
    std::vector<VoiceInfo> voices() override
    {
        const SimVoiceList installed;
        std::vector<VoiceInfo> list;
        for (int i = 1; i <= installed.countEngines(); ++i)
            list.push_back({ installed.modeID(i), installed.modeName(i) });
        return list;
    }
};

class LiveHarness : public Harness
{
public:
    // With manualClock set, the engine's time moves only through advance(), which keeps both
    // harnesses in step with run().
    LiveHarness()
    {
        storvane::testing::EnsureApplication();
        AgentEngineOptions options;
        options.manualClock = true;
        options.random = [](int bound) { return bound - 1; }; // takes no random branch
        m_engine
            = std::make_unique<AgentEngine>(AgentDevices { &m_synth, &m_audio, &m_files }, options);
        // The fake audio reads the engine's clock. This is set after the engine exists, because
        // the lambda dereferences m_engine.
        m_audio.now = [this] { return m_engine->now(); };
    }
    IAgentControl &control() override { return *m_engine; }
    void run(int64_t ms) override { m_engine->advance(ms); }

private:
    // The fakes are declared before m_engine. They are therefore built before the engine that
    // holds pointers to them and destroyed after it.
    InstalledVoicesSynth m_synth;
    storvane::testing::FakeAudio m_audio;
    storvane::testing::FakeSoundFiles m_files;
    std::unique_ptr<AgentEngine> m_engine;
};
#endif

// The name becomes the suffix of each instantiated test; make builds a fresh harness for every
// test.
struct Implementation
{
    const char *name;
    std::function<std::unique_ptr<Harness>()> make;
};

void PrintTo(const Implementation &implementation, std::ostream *out)
{
    *out << implementation.name;
}

/** Records announcements in order, with each request's status as it was announced. */
class Announcements : public IAgentEvents
{
public:
    // The status is copied at announcement time, so later changes to the request do not hide what
    // the event carried. onComplete runs only after the request is recorded.
    void requestComplete(const RequestPtr &request) override
    {
        requests.push_back(request);
        statuses.push_back(request->status());
        if (onComplete)
            onComplete(request);
    }
    void dblClick() override { }
    void clear()
    {
        requests.clear();
        statuses.clear();
    }
    std::vector<RequestPtr> requests;
    std::vector<RequestStatus> statuses;
    std::function<void(const RequestPtr &)> onComplete;
};

class CharacterContract : public ::testing::TestWithParam<Implementation>
{
protected:
    // The load is announced only on run(0). Clearing afterwards lets every test start with nothing
    // announced.
    void SetUp() override
    {
        harness = GetParam().make();
        control().setEventSink(&events);
        control().load("Genie1", kBramble);
        character = control().character("Genie1");
        harness->run(0);
        events.clear();
    }

    IAgentControl &control() { return harness->control(); }
    void run(int64_t ms) { harness->run(ms); }
    /** Long enough for any queue of a few requests to end. */
    void runOut() { run(60000); }

    /** Hidden or shown at once, at the top left corner, with nothing announced. */
    void reset(bool visible)
    {
        character->hide(true);
        character->moveTo(0, 0, 0);
        if (visible)
            character->show(true);
        run(0);
        events.clear();
    }

    std::unique_ptr<Harness> harness;
    Announcements events;
    CharacterPtr character;
};

// After run(0), only the first request is InProgress and the next is still Pending, so requests
// run one at a time. The final position comes from the move, even though the character ends
// hidden.
TEST_P(CharacterContract, Requests_CompleteInQueueOrder_EachAnnouncedOnceAfterTheCall)
{
    const std::vector<RequestPtr> asked
        = { character->show(false), character->play("Wave"), character->speak("hello there", ""),
              character->moveTo(100, 50, 300), character->hide(false) };
    // Nothing starts or ends inside the call that asks for it: the caller keeps the request first.
    EXPECT_TRUE(events.requests.empty());
    for (const RequestPtr &request : asked)
        EXPECT_EQ(request->status(), RequestStatus::Pending);

    run(0);
    EXPECT_EQ(asked[0]->status(), RequestStatus::InProgress);
    EXPECT_EQ(asked[1]->status(), RequestStatus::Pending);

    runOut();
    EXPECT_EQ(events.requests, asked);
    EXPECT_EQ(events.statuses, std::vector<RequestStatus>(asked.size(), RequestStatus::Complete));
    EXPECT_FALSE(character->visible());
    EXPECT_EQ(character->left(), 100);
    EXPECT_EQ(character->top(), 50);
}

// The play queued inside the announcement of the first still completes within the same runOut,
// without any further call.
TEST_P(CharacterContract, RequestQueuedFromACompletion_RunsWithoutAnotherCall)
{
    reset(true);
    RequestPtr first = character->play("Wave");
    RequestPtr second;
    events.onComplete = [&](const RequestPtr &request) {
        if (request == first)
            second = character->play("Greet");
    };
    runOut();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status(), RequestStatus::Complete);
    EXPECT_EQ(events.requests, (std::vector<RequestPtr> { first, second }));
}

// The load is announced at run(0) rather than inside load(). A second load under an identifier in
// use raises an error whose text contains "character is already". A missing file, and an unknown
// identifier for character() or unload(), raise as well.
TEST_P(CharacterContract, Load_CompletesAfterTheCall_AndIdentifiersInUseOrUnknownAreRefused)
{
    RequestPtr load = control().load("Genie2", kBramble);
    EXPECT_TRUE(events.requests.empty());
    run(0);
    EXPECT_EQ(events.requests, std::vector<RequestPtr> { load });
    EXPECT_EQ(load->status(), RequestStatus::Complete);
    try {
        control().load("Genie2", kBramble);
        ADD_FAILURE() << "an identifier in use was loaded again";
    } catch (const AgentError &e) {
        EXPECT_NE(std::string(e.what()).find("character is already"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(control().load("Genie3", kBramble + ".missing"), AgentError);
    EXPECT_THROW(control().character("Genie3"), AgentError);
    EXPECT_THROW(control().unload("Genie3"), AgentError);
}

// The speak still queued when the character is unloaded is never announced. The held CharacterPtr
// raises on every later call.
TEST_P(CharacterContract, Unload_DropsQueuedRequestsUnannounced_AndLaterCallsRaise)
{
    reset(true);
    character->play("Wave");
    character->speak("never heard", "");
    run(0);
    control().unload("Genie1");
    EXPECT_THROW(character->play("Wave"), AgentError);
    EXPECT_THROW(character->stopAll(""), AgentError);
    EXPECT_THROW(character->left(), AgentError);
    EXPECT_THROW(control().character("Genie1"), AgentError);
    runOut();
    EXPECT_TRUE(events.requests.empty());
}

// Each entry in dropped indexes the asked list: 0 is the play, 1 the speak, 2 the move.
struct StopRow
{
    const char *name;
    const char *types;
    std::vector<int> dropped; // of the play, speak and move queued, in order
};

TEST_P(CharacterContract, StopAll_DropsTheNamedTypes_TheRunningOneToo_TheRestGoOn)
{
    // Type names match in any letter case and may be separated by ';' or ','. An empty string
    // drops all three. Show and Hide drop none of these three, and an unknown type drops nothing
    // rather than raising.
    const StopRow rows[] = {
        { "all", "", { 0, 1, 2 } },
        { "speak", "Speak", { 1 } },
        { "play and move", "play; MOVE", { 0, 2 } },
        { "show and hide", "Show, Hide", {} },
        { "unknown type", "jump", {} },
    };
    for (const StopRow &row : rows) {
        reset(true);
        const std::vector<RequestPtr> asked = { character->play("Wave"),
            character->speak("stopped or not", ""), character->moveTo(5, 5, 0) };
        run(0);
        ASSERT_EQ(asked[0]->status(), RequestStatus::InProgress) << row.name;
        character->stopAll(row.types);

        std::vector<RequestPtr> dropped;
        for (int i : row.dropped)
            dropped.push_back(asked[size_t(i)]);
        // The dropped ones are announced before stopAll returns, in queue order.
        EXPECT_EQ(events.requests, dropped) << row.name;
        EXPECT_EQ(
            events.statuses, std::vector<RequestStatus>(dropped.size(), RequestStatus::Interrupted))
            << row.name;
        runOut();
        for (const RequestPtr &request : asked) {
            const bool wasDropped
                = std::find(dropped.begin(), dropped.end(), request) != dropped.end();
            EXPECT_EQ(request->status(),
                wasDropped ? RequestStatus::Interrupted : RequestStatus::Complete)
                << row.name;
        }
        // The total after runOut equals the number asked, so a dropped request is never announced
        // a second time.
        EXPECT_EQ(events.requests.size(), asked.size()) << row.name << ": each announced once";
    }
}

TEST_P(CharacterContract, Voices_OnlyInstalledOnesAreTaken_WithOrWithoutBracesInAnyCase)
{
    struct Row
    {
        const char *modeId;
        bool taken;
    };
    // The first two ids are expected to be installed and are given once with braces and once
    // without, in other letter cases. A refused id must leave ttsModeID unchanged.
    const Row rows[] = {
        { "{6F1D1A40-3A41-5C2B-9E10-000000000002}", true },
        { "6f1d1a40-3a41-5c2b-9e10-000000000003", true },
        { "{6F1D1A40-3A41-5C2B-9E10-000000000004}", false },
        { "{CA141FD0-AC7F-11D1-97A3-006008273000}", false },
        { "", false },
    };
    character->setTTSModeID("{6F1D1A40-3A41-5C2B-9E10-000000000001}");
    std::string current = character->ttsModeID();
    for (const Row &row : rows) {
        if (row.taken) {
            EXPECT_NO_THROW(character->setTTSModeID(row.modeId)) << row.modeId;
            current = row.modeId;
        } else {
            EXPECT_THROW(character->setTTSModeID(row.modeId), AgentError) << row.modeId;
        }
        EXPECT_EQ(character->ttsModeID(), current) << row.modeId;
    }
}

// The error quotes the unknown name, and nothing is queued or announced for it. "wAvE" then
// matches Wave.
TEST_P(CharacterContract, Play_OfAnUnknownAnimationRaisesAndQueuesNothing_LetterCaseIsIgnored)
{
    reset(true);
    try {
        character->play("Somersault");
        ADD_FAILURE() << "an unknown animation was queued";
    } catch (const AgentError &e) {
        EXPECT_NE(std::string(e.what()).find("\"Somersault\" does not exist"), std::string::npos)
            << e.what();
    }
    RequestPtr wave = character->play("wAvE");
    runOut();
    EXPECT_EQ(events.requests, std::vector<RequestPtr> { wave });
    EXPECT_EQ(wave->status(), RequestStatus::Complete);
}

using Ask = std::function<RequestPtr(ICharacter &character)>;

// These return callables with their arguments captured by value, so a row can make its request
// later on whichever character it is given.
Ask showing(bool fast)
{
    return [fast](ICharacter &c) { return c.show(fast); };
}

Ask hiding(bool fast)
{
    return [fast](ICharacter &c) { return c.hide(fast); };
}

Ask moving(int16_t x, int16_t y, int speedMs)
{
    return [=](ICharacter &c) { return c.moveTo(x, y, speedMs); };
}

struct PlaceRow
{
    const char *name;
    bool visibleBefore;
    Ask ask;
    // An instant request is already Complete after run(0); for the others, visibleWhileRunning is
    // checked before runOut.
    bool instant; // complete on the tick it starts
    bool visibleWhileRunning; // when not instant
    bool visibleAfter;
    int left;
    int top;
};

TEST_P(CharacterContract, ShowHideMove_TakeTimeOnlyWhenThereIsSomethingToSee)
{
    // Show when already shown, hide when already hidden, a fast show or hide, a move with speed 0,
    // and any move while hidden all finish at once. The move while hidden still sets the position,
    // including a negative left.
    const PlaceRow rows[] = {
        { "show", false, showing(false), false, true, true, 0, 0 },
        { "show fast", false, showing(true), true, true, true, 0, 0 },
        { "show when shown", true, showing(false), true, true, true, 0, 0 },
        { "hide", true, hiding(false), false, true, false, 0, 0 },
        { "hide fast", true, hiding(true), true, false, false, 0, 0 },
        { "hide when hidden", false, hiding(false), true, false, false, 0, 0 },
        { "glide", true, moving(40, 30, 500), false, true, true, 40, 30 },
        { "move at once", true, moving(40, 30, 0), true, true, true, 40, 30 },
        { "move when hidden", false, moving(-40, 30, 500), true, false, false, -40, 30 },
    };
    for (const PlaceRow &row : rows) {
        reset(row.visibleBefore);
        RequestPtr request = row.ask(*character);
        run(0);
        if (!row.instant) {
            EXPECT_EQ(request->status(), RequestStatus::InProgress) << row.name;
            EXPECT_EQ(character->visible(), row.visibleWhileRunning) << row.name;
            runOut();
        }
        EXPECT_EQ(request->status(), RequestStatus::Complete) << row.name;
        EXPECT_EQ(events.requests, std::vector<RequestPtr> { request }) << row.name;
        EXPECT_EQ(character->visible(), row.visibleAfter) << row.name;
        EXPECT_EQ(character->left(), row.left) << row.name;
        EXPECT_EQ(character->top(), row.top) << row.name;
    }
}

// A fresh character starts hidden, with an empty voice id, status 0 and the four balloon flags
// set.
TEST_P(CharacterContract, Properties_StartAlike_AndSizesOutOfRangeAreRefused)
{
    EXPECT_FALSE(character->visible());
    EXPECT_EQ(character->ttsModeID(), "");
    EXPECT_EQ(character->srStatus(), 0);
    EXPECT_EQ(character->balloonStyle(),
        uint32_t(BalloonOn | BalloonSizeToText | BalloonAutoHide | BalloonAutoPace));
    const auto names = character->animationNames();
    for (const char *name : { "Wave", "Greet", "RestPose" })
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // 4096 is accepted as a height but 4097 is not, and 0 is refused as a width. A refused size
    // leaves the previous value in place.
    character->setWidth(200);
    character->setHeight(4096);
    EXPECT_EQ(character->width(), 200);
    EXPECT_EQ(character->height(), 4096);
    EXPECT_THROW(character->setWidth(0), AgentError);
    EXPECT_THROW(character->setHeight(4097), AgentError);
    EXPECT_EQ(character->width(), 200);
    EXPECT_EQ(character->height(), 4096);
}

// The simulated control is always listed; the live one is appended only under
// STORVANE_CONTRACT_LIVE.
std::vector<Implementation> implementations()
{
    std::vector<Implementation> list = {
        { "Simulated", [] { return std::unique_ptr<Harness>(std::make_unique<SimHarness>()); } },
    };
#ifdef STORVANE_CONTRACT_LIVE
    list.push_back(
        { "Live", [] { return std::unique_ptr<Harness>(std::make_unique<LiveHarness>()); } });
#endif
    return list;
}

// Each implementation's name becomes the test-name suffix, so a failure shows which control it
// came from.
INSTANTIATE_TEST_SUITE_P(Characters, CharacterContract, ::testing::ValuesIn(implementations()),
    [](const ::testing::TestParamInfo<Implementation> &info) {
        return std::string(info.param.name);
    });

} // namespace
