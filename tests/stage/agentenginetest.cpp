/*
 * Drives AgentEngine and its characters through fake speech, audio and sound-file devices on a
 * manual clock, where advance(ms) moves time and runs whatever falls due. Each fixture test starts
 * with the tiny test character loaded as "Genie1", its load completed and the event log cleared. A
 * test then queues show, play, speak, moveTo or hide requests and checks their status, the order
 * of completion events, and the window, balloon, mouth and animation at chosen times. Later tests
 * cover VoiceNameOf, the engine on Qt's real event loop, and a clock handed in from outside that
 * must reproduce the manual clock's timings.
 */
#include "qtapp.h"
#include "stage/agentfakes.h"

#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/balloonwindow.h"
#include "stage/characterwindow.h"
#include "stage/propertysheet.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace storvane;
using namespace storvane::testing;

namespace {

// The test character; by the tests below it has eleven animations, among them Wave, Maybe, Spin,
// Trap, Doze and Talk, a base pitch of 110 and a speed of 170.
const std::string kTiny = STORVANE_TEST_DATA "/agent/tiny.vpc";

class AgentEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        AgentEngineOptions options;
        // With manualClock, time moves only through advance, so every timing below is exact.
        options.manualClock = true;
        options.charactersDir = STORVANE_TEST_DATA "/agent/";
        // The idle animation starts after 1000 ms without activity, which the idle test checks at
        // 500 and 1500 ms.
        options.idleDelayMs = 1000;
        // Each random draw returns roll capped at bound minus one, so a test sets roll to get a
        // fixed outcome; with a bound of 100, roll 99 gives 99.
        options.random = [this](int bound) { return std::min(roll, bound - 1); };
        engine = std::make_unique<AgentEngine>(AgentDevices { &synth, &audio, &files }, options);
        // Set only after the engine exists, because the lambda reads engine; the fake audio then
        // reads the engine's time.
        audio.now = [this] { return engine->now(); };
        engine->setEventSink(&events);
        engine->load("Genie1", kTiny);
        character = engine->loaded("Genie1");
        // The load request completes on this tick; clearing the log afterwards lets each test
        // count only its own events.
        engine->advance(0);
        events.completed.clear();
        events.statuses.clear();
    }

    /** Shows the character at once and forgets that request's event. */
    void showNow()
    {
        // show(true) is the fast form, which completes at advance(0) without an animation, as the
        // show/hide rows confirm.
        character->show(true);
        engine->advance(0);
        events.completed.clear();
        events.statuses.clear();
    }

    int roll = 99; // every random draw: 99 takes no branch, the last choice of a state
    FakeSynth synth;
    FakeAudio audio;
    FakeSoundFiles files;
    EventLog events;
    std::unique_ptr<AgentEngine> engine;
    std::shared_ptr<AgentCharacter> character;
};

TEST_F(AgentEngineTest, Requests_CompleteInQueueOrder_EachAnnouncedOnceAfterTheCall)
{
    RequestPtr show = character->show(true);
    RequestPtr play = character->play("WAVE");
    RequestPtr speak = character->speak("hello there", "");
    RequestPtr move = character->moveTo(100, 50, 300);
    RequestPtr hide = character->hide(true);
    // Nothing may complete inside the call that queued it: the caller stores the request first.
    EXPECT_TRUE(events.completed.empty());
    for (const RequestPtr &r : { show, play, speak, move, hide })
        EXPECT_EQ(r->status(), RequestStatus::Pending);

    // At time zero the fast show completes and play begins; speak still waits behind it, so the
    // character works through one request at a time.
    engine->advance(0);
    EXPECT_EQ(show->status(), RequestStatus::Complete);
    EXPECT_EQ(play->status(), RequestStatus::InProgress);
    EXPECT_EQ(speak->status(), RequestStatus::Pending);

    // Advancing far past the last request's end lets the whole queue drain in one call.
    engine->advance(10000);
    ASSERT_EQ(events.completed.size(), 5u);
    const std::vector<RequestPtr> expected { show, play, speak, move, hide };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events.completed[i], expected[i]) << "event " << i;
        EXPECT_EQ(events.statuses[i], RequestStatus::Complete) << "event " << i;
    }
    EXPECT_FALSE(character->visible());
    EXPECT_FALSE(character->window().isVisible());
    EXPECT_EQ(character->left(), 100);
    EXPECT_EQ(character->top(), 50);
}

TEST_F(AgentEngineTest, LoadRequest_CompletesOnTheNextTick)
{
    // A load is a request too and, like the others, does not complete inside the call that made
    // it.
    RequestPtr load = engine->load("Genie2", kTiny);
    EXPECT_EQ(load->status(), RequestStatus::Pending);
    engine->advance(0);
    ASSERT_EQ(events.completed.size(), 1u);
    EXPECT_EQ(events.completed[0], load);
    EXPECT_EQ(load->status(), RequestStatus::Complete);
}

struct ShowHideRow
{
    bool show;
    bool fast;
    int durationMs; // time the request takes
    const char *animation;
};

class ShowHideTest : public AgentEngineTest, public ::testing::WithParamInterface<ShowHideRow>
{
};

TEST_P(ShowHideTest, AnimatedPlaysTheStateAnimation_FastIsImmediate)
{
    const ShowHideRow row = GetParam();
    // Hide rows start from a visible character, so the hide has something to do.
    if (!row.show)
        showNow();
    RequestPtr request = row.show ? character->show(row.fast) : character->hide(row.fast);
    engine->advance(0);
    // The animated forms stay InProgress through durationMs minus one and complete exactly on the
    // next millisecond: 300 ms for Show, 200 ms for Hide.
    if (row.durationMs > 0) {
        EXPECT_EQ(request->status(), RequestStatus::InProgress);
        EXPECT_EQ(character->currentAnimation(), row.animation);
        EXPECT_TRUE(character->window().isVisible()) << "the animation must be seen";
        engine->advance(row.durationMs - 1);
        EXPECT_EQ(request->status(), RequestStatus::InProgress);
        engine->advance(1);
    }
    EXPECT_EQ(request->status(), RequestStatus::Complete);
    EXPECT_EQ(character->visible(), row.show);
    EXPECT_EQ(character->window().isVisible(), row.show);
    ASSERT_EQ(events.completed.size(), 1u);
}

// Case names join direction and speed, for example ShowAnimated or HideFast.
INSTANTIATE_TEST_SUITE_P(Rows, ShowHideTest,
    ::testing::Values(ShowHideRow { true, true, 0, "" }, ShowHideRow { true, false, 300, "Show" },
        ShowHideRow { false, true, 0, "" }, ShowHideRow { false, false, 200, "Hide" }),
    [](const auto &info) {
        return std::string(info.param.show ? "Show" : "Hide")
            + (info.param.fast ? "Fast" : "Animated");
    });

TEST_F(AgentEngineTest, Balloon_GoesAlongWithAMovingCharacter)
{
    showNow();
    RequestPtr speak = character->speak("Hi", "");
    // Advances in 20 ms steps, at most 200 of them or four seconds, until the speech completes.
    for (int i = 0; i < 200 && speak->status() != RequestStatus::Complete; ++i)
        engine->advance(20);
    ASSERT_EQ(speak->status(), RequestStatus::Complete);
    ASSERT_TRUE(character->balloon().isVisible()) << "the balloon lingers after the sentence";
    // Moves to (300, 400) over 400 ms and samples twice, halfway and at the end.
    RequestPtr glide = character->moveTo(300, 400, 400);
    for (const int step : { 200, 200 }) {
        engine->advance(step);
        const QRect body = character->window().geometry();
        const QRect balloon = character->balloon().geometry();
        // The balloon's centre must stay within half its width of the body's centre horizontally,
        // and the balloon must sit wholly above or below the body, with one pixel of slack.
        EXPECT_LE(std::abs(balloon.center().x() - body.center().x()), balloon.width() / 2)
            << "at " << body.x() << "," << body.y();
        EXPECT_TRUE(balloon.bottom() <= body.top() + 1 || balloon.top() >= body.bottom() - 1)
            << "beside, not over, the character";
    }
    EXPECT_EQ(glide->status(), RequestStatus::Complete);
}

TEST_F(AgentEngineTest, ShowWhileVisible_CompletesWithoutAnimating)
{
    showNow();
    RequestPtr again = character->show(false);
    engine->advance(0);
    EXPECT_EQ(again->status(), RequestStatus::Complete);
}

TEST_F(AgentEngineTest, MoveTo_GlidesOverItsSpeed_ZeroMovesAtOnce)
{
    showNow();
    // Halfway through 400 ms the position is near (100, 50), half the target, so the move
    // interpolates from (0, 0); the tolerances are 8 and 4 pixels.
    RequestPtr glide = character->moveTo(200, 100, 400);
    engine->advance(200);
    EXPECT_EQ(glide->status(), RequestStatus::InProgress);
    EXPECT_NEAR(character->left(), 100, 8);
    EXPECT_NEAR(character->top(), 50, 4);
    EXPECT_EQ(character->window().pos(), QPoint(character->left(), character->top()));
    EXPECT_EQ(character->currentAnimation(), "Walk");
    engine->advance(200);
    EXPECT_EQ(glide->status(), RequestStatus::Complete);
    EXPECT_EQ(character->left(), 200);
    EXPECT_EQ(character->top(), 100);
    // The walk leaves through its exit branch instead of looping on.
    engine->advance(500);
    EXPECT_FALSE(character->player().playing());

    // A speed of 0 places the window on the next tick, and negative coordinates are accepted.
    RequestPtr jump = character->moveTo(-30, 700, 0);
    engine->advance(0);
    EXPECT_EQ(jump->status(), RequestStatus::Complete);
    EXPECT_EQ(character->window().pos(), QPoint(-30, 700));
}

TEST_F(AgentEngineTest, StopAll_InterruptsRunningAndQueued_AnnouncingThemInOrder)
{
    showNow();
    RequestPtr spin = character->play("Spin"); // loops until told to end
    RequestPtr speak = character->speak("never said", "");
    RequestPtr move = character->moveTo(5, 5, 100);
    engine->advance(50);
    ASSERT_EQ(spin->status(), RequestStatus::InProgress);

    // An empty type list interrupts the running request and every queued one, and announces all
    // three inside this call, in queue order, before any advance.
    character->stopAll("");
    ASSERT_EQ(events.completed.size(), 3u);
    EXPECT_EQ(events.completed[0], spin);
    EXPECT_EQ(events.completed[1], speak);
    EXPECT_EQ(events.completed[2], move);
    for (RequestStatus s : events.statuses)
        EXPECT_EQ(s, RequestStatus::Interrupted);
    EXPECT_EQ(character->queuedRequests(), 0u);
    EXPECT_TRUE(audio.played.empty()) << "interrupted speech must not be heard";

    // The queue works on afterwards.
    RequestPtr wave = character->play("Wave");
    engine->advance(2000);
    EXPECT_EQ(wave->status(), RequestStatus::Complete);
}

TEST_F(AgentEngineTest, StopAll_WithTypes_DropsOnlyThoseTypes)
{
    showNow();
    RequestPtr play = character->play("Wave");
    RequestPtr speak = character->speak("dropped", "");
    RequestPtr move = character->moveTo(5, 5, 0);
    // With "Speak", only the speak request is taken out and its event comes at once; play and move
    // stay queued and complete later.
    character->stopAll("Speak");
    ASSERT_EQ(events.completed.size(), 1u);
    EXPECT_EQ(events.completed[0], speak);
    engine->advance(2000);
    EXPECT_EQ(play->status(), RequestStatus::Complete);
    EXPECT_EQ(move->status(), RequestStatus::Complete);
}

TEST_F(AgentEngineTest, RandomBranch_IsTakenByItsPercentage)
{
    showNow();
    struct Row
    {
        int roll;
        int durationMs;
    };
    // "Maybe" jumps from frame 0 to frame 2 at 30 %: 200 ms with the jump, 300 ms without.
    for (const Row row : { Row { 0, 200 }, Row { 29, 200 }, Row { 30, 300 }, Row { 99, 300 } }) {
        // Draws below 30 take the branch: rolls 0 and 29 finish in 200 ms, while rolls 30 and 99
        // run all three frames in 300 ms. Each row checks one millisecond before its end and at
        // its end.
        roll = row.roll;
        RequestPtr r = character->play("Maybe");
        engine->advance(0);
        engine->advance(row.durationMs - 1);
        EXPECT_EQ(r->status(), RequestStatus::InProgress) << "roll " << row.roll;
        engine->advance(1);
        EXPECT_EQ(r->status(), RequestStatus::Complete) << "roll " << row.roll;
    }
}

TEST_F(AgentEngineTest, LoopingAnimation_EndsThroughExitBranches_WhenARequestWaits)
{
    showNow();
    // Both looping animations run 5 s unfinished while nothing waits. Queuing Maybe makes each
    // leave through an exit branch within the next second, after which Maybe itself completes.
    for (const char *looping : { "Spin", "Trap" }) {
        RequestPtr loop = character->play(looping);
        engine->advance(5000);
        EXPECT_EQ(loop->status(), RequestStatus::InProgress) << looping << " alone loops on";
        RequestPtr next = character->play("Maybe");
        // It has gone round already, so it ends within a few frames of 100 ms.
        engine->advance(1000);
        EXPECT_EQ(loop->status(), RequestStatus::Complete) << looping;
        engine->advance(1000);
        EXPECT_EQ(next->status(), RequestStatus::Complete) << looping;
    }
}

TEST_F(AgentEngineTest, LoopingAnimation_EndsAtOnce_WhenTheNextRequestIsAlreadyWaiting)
{
    showNow();
    // "Spin" branches back to its first frame; its exit leaves from frame 1 to its last.
    RequestPtr loop = character->play("Spin");
    RequestPtr next = character->play("Maybe");
    // Unlike the test above, Maybe is queued before Spin starts, so Spin takes its exit the first
    // time it can and is done by 450 ms.
    engine->advance(0);
    engine->advance(450);
    EXPECT_EQ(loop->status(), RequestStatus::Complete) << "not after going round twice";
    engine->advance(1000);
    EXPECT_EQ(next->status(), RequestStatus::Complete);

    // CanLoop is checked on the model itself: Spin has a branch back to an earlier frame, Maybe
    // only a branch forward.
    const CharacterModel &model = character->model();
    EXPECT_TRUE(CanLoop(model.animations[size_t(model.findAnimation("Spin"))]));
    EXPECT_FALSE(CanLoop(model.animations[size_t(model.findAnimation("Maybe"))]))
        << "a branch forward is no loop";
}

TEST_F(AgentEngineTest, Idle_StartsAfterInactivity_AndEndsGracefullyForTheNextRequest)
{
    // Idle mode is on and idleDelayMs is 1000 from SetUp: at 500 ms the player is still, and by
    // 1500 ms the Doze loop has begun.
    character->setIdleOn(true);
    showNow();
    engine->advance(500);
    EXPECT_FALSE(character->player().playing());
    engine->advance(1000);
    EXPECT_EQ(character->currentAnimation(), "Doze");
    engine->advance(10000);
    EXPECT_EQ(character->currentAnimation(), "Doze")
        << "the idle loop goes on while nothing happens";

    // A request that arrives during Doze waits for Doze to reach its end within 600 ms; Wave then
    // starts and completes within the next second.
    RequestPtr wave = character->play("Wave");
    engine->advance(600); // Doze: at most three frames of 200 ms to its end
    EXPECT_EQ(wave->status(), RequestStatus::InProgress);
    EXPECT_EQ(character->currentAnimation(), "Wave");
    engine->advance(1000);
    EXPECT_EQ(wave->status(), RequestStatus::Complete);

    character->setIdleOn(false);
    engine->advance(60000);
    EXPECT_FALSE(character->player().playing()) << "idle mode off ends the idle loop";
}

TEST_F(AgentEngineTest, ReturnAnimation_PlaysBeforeTheNextRequest)
{
    showNow();
    RequestPtr wave = character->play("Wave");
    RequestPtr next = character->play("Maybe");
    // A finished request's return animation runs between it and the next request, and the request
    // is reported complete before its return plays.
    engine->advance(300);
    EXPECT_EQ(wave->status(), RequestStatus::Complete);
    EXPECT_EQ(character->currentAnimation(), "WaveReturn");
    EXPECT_EQ(next->status(), RequestStatus::Pending);
    engine->advance(50);
    EXPECT_EQ(character->currentAnimation(), "Maybe");
}

TEST_F(AgentEngineTest, Play_OfAMissingAnimation_RaisesAndQueuesNothing)
{
    try {
        character->play("Somersault");
        FAIL() << "no error";
    } catch (const AgentError &e) {
        EXPECT_NE(std::string(e.what()).find("Somersault"), std::string::npos);
    }
    EXPECT_EQ(character->queuedRequests(), 0u);
}

TEST_F(AgentEngineTest, Speaking_MouthAndBalloonFollowTheSpeech)
{
    showNow();
    // With sound effects off, Wave's frame sound stays out of audio.played, so the first entry
    // there is the voice.
    character->setSoundEffectsOn(false);
    character->play("Wave"); // ends on a frame without a mouth
    RequestPtr speak = character->speak("one two", "");
    // The voice starts once the speaking animation reaches a frame that can talk.
    for (int waited = 0; audio.played.empty() && waited < 2000; waited += 5)
        engine->advance(5);
    ASSERT_EQ(audio.played.size(), 1u);
    EXPECT_EQ(character->currentAnimation(), "Talk");
    struct Row
    {
        int atMs;
        MouthShape mouth;
        const char *balloon;
    };
    // Each word: wide at its start, narrow after 50 ms, closed after 90 ms.
    const Row rows[] = { { 10, MouthShape::Wide3, "one" }, { 60, MouthShape::Narrow, "one" },
        { 95, MouthShape::Closed, "one" }, { 110, MouthShape::Wide3, "one two" },
        { 160, MouthShape::Narrow, "one two" } };
    // The rows' times are relative to the speech start, so at begins as the time already gone
    // since the fake audio started playing, and each advance covers only the gap to the next row.
    int64_t at = engine->now() - audio.played.begin()->second.startMs; // ms into the speech
    for (const Row &row : rows) {
        engine->advance(row.atMs - at);
        at = row.atMs;
        EXPECT_EQ(character->mouth(), row.mouth) << "at " << row.atMs;
        EXPECT_EQ(character->balloonText(), row.balloon) << "at " << row.atMs;
        EXPECT_EQ(character->player().frameIndex(), 1) << "the talking frame is held";
    }
    // The speech ends by 200 ms: the mouth closes, and the balloon keeps the full text until
    // auto-hide clears it within two more seconds.
    engine->advance(200 - at);
    EXPECT_EQ(speak->status(), RequestStatus::Complete);
    EXPECT_EQ(character->mouth(), MouthShape::Closed);
    EXPECT_EQ(character->balloonText(), "one two");
    engine->advance(2000);
    EXPECT_EQ(character->balloonText(), "") << "auto-hide";
    EXPECT_FALSE(character->player().playing()) << "the speaking animation ends";
}

TEST_F(AgentEngineTest, MouthShapes_ChangeThePictureShown)
{
    showNow();
    character->speak("one", "");
    // By the speaking test's timings the mouth is wide 10 ms into "one" and closed at 95 ms, so
    // the two pictures must differ.
    engine->advance(10);
    const QImage open = character->window().picture();
    engine->advance(85);
    const QImage closed = character->window().picture();
    ASSERT_FALSE(open.isNull());
    EXPECT_NE(open, closed);
}

TEST_F(AgentEngineTest, BalloonStyleBits_SwitchTheBalloonAndItsPacing)
{
    showNow();
    struct Row
    {
        uint32_t style;
        const char *at10ms;
        const char *afterSpeaking;
    };
    // Of the bits these rows set, only BalloonOn and BalloonAutoHide decide whether any text
    // remains after three seconds.
    const Row rows[] = {
        { 0x0220000E, "", "" }, // balloon off
        { 0x0220000F, "one", "one two" }, // on, auto-paced, auto-hidden later
        { 0x00000007, "one two", "one two" }, // on, whole text at once
        { 0x0000000B, "one", "one two" }, // on, not auto-hidden
    };
    for (const Row &row : rows) {
        character->setBalloonStyle(row.style);
        character->speak("one two", "");
        engine->advance(10);
        EXPECT_EQ(character->balloonText(), row.at10ms) << std::hex << row.style;
        engine->advance(300);
        EXPECT_EQ(character->balloonText(), row.afterSpeaking) << std::hex << row.style;
        engine->advance(3000);
        const bool stays = (row.style & BalloonOn) && !(row.style & BalloonAutoHide);
        EXPECT_EQ(character->balloonText(), stays ? "one two" : "") << std::hex << row.style;
    }
}

TEST_F(AgentEngineTest, Speech_UsesTheCharactersVoiceAndBaseValues)
{
    EXPECT_EQ(character->pitch(), 110);
    EXPECT_EQ(character->speed(), 170);
    // The mode id is accepted with braces and reaches the synth without them, next to the
    // character's pitch 110 and speed 170.
    character->setTTSModeID("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
    character->speak("hi", "");
    engine->advance(0);
    ASSERT_EQ(synth.rendered.size(), 1u);
    EXPECT_EQ(synth.rendered[0], "hi|aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee|110|170");
    // A mode id the engine rejects throws and leaves the previous one in place.
    EXPECT_THROW(character->setTTSModeID("{CA141FD0-AC7F-11D1-97A3-006008273000}"), AgentError);
    EXPECT_EQ(character->ttsModeID(), "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
}

TEST_F(AgentEngineTest, SpeakFailures_FailTheRequest_AndTheQueueGoesOn)
{
    showNow();
    // The first two requests fail on the first tick, a text that fails to render and a missing
    // sound file, and neither stops the third, a blank text with a sound file, from playing.
    RequestPtr bad = character->speak("FAIL now", "");
    RequestPtr missing = character->speak(" ", "/nowhere/missing.wav");
    RequestPtr good = character->speak(" ", "/sounds/bell.wav");
    engine->advance(0);
    EXPECT_EQ(bad->status(), RequestStatus::Failed);
    EXPECT_EQ(missing->status(), RequestStatus::Failed);
    EXPECT_EQ(good->status(), RequestStatus::InProgress);
    engine->advance(100);
    EXPECT_NE(character->mouth(), MouthShape::Closed) << "the mouth moves with the sound file";
    EXPECT_EQ(character->balloonText(), "") << "a blank text shows no balloon";
    engine->advance(400);
    EXPECT_EQ(good->status(), RequestStatus::Complete);
    ASSERT_EQ(events.completed.size(), 3u);
    EXPECT_EQ(events.statuses[0], RequestStatus::Failed);
}

TEST_F(AgentEngineTest, FrameSounds_PlayOnlyWithSoundEffectsOn)
{
    showNow();
    // Wave's second frame carries a sound: with effects off nothing plays, and with effects on
    // exactly one sound plays within a second.
    for (bool on : { false, true }) {
        audio.played.clear();
        character->setSoundEffectsOn(on);
        character->play("Wave"); // its second frame has a sound
        engine->advance(1000);
        EXPECT_EQ(audio.played.size(), on ? 1u : 0u) << on;
    }
}

TEST_F(AgentEngineTest, Size_ScalesTheWindowAndThePicture)
{
    showNow();
    // Width and height are set separately and take effect by the next tick, and both the window
    // and its picture take the new size.
    character->setWidth(128);
    character->setHeight(32);
    engine->advance(0);
    EXPECT_EQ(character->width(), 128);
    EXPECT_EQ(character->height(), 32);
    EXPECT_EQ(character->window().size(), QSize(128, 32));
    EXPECT_EQ(character->window().picture().size(), QSize(128, 32));
    EXPECT_THROW(character->setWidth(0), AgentError);
}

TEST_F(AgentEngineTest, DoubleClick_IsAnnounced)
{
    showNow();
    // A left-button double click at (5, 5), sent straight to the character's window, must reach
    // the event sink exactly once.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&character->window(), &click);
    EXPECT_EQ(events.doubleClicks, 1);
}

TEST_F(AgentEngineTest, Identifiers_InUseRaise_AndUnloadedCharactersRaise)
{
    try {
        engine->load("Genie1", kTiny);
        FAIL() << "no error";
    } catch (const AgentError &e) {
        EXPECT_NE(std::string(e.what()).find("character is already"), std::string::npos);
    }
    EXPECT_EQ(engine->character("Genie1"), character) << "the loaded character stays";
    // A broken file under a new identifier: an error, and nothing else changes.
    const std::string broken = STORVANE_TEST_DATA "/agent/truncated.vpc";
    try {
        engine->load("Genie2", broken);
        FAIL() << "no error";
    } catch (const AgentError &e) {
        EXPECT_NE(std::string(e.what()).find("truncated.vpc"), std::string::npos) << e.what();
    }
    // The failed load registers nothing under Genie2, and a name that is found nowhere also
    // throws; the existing character keeps working.
    EXPECT_THROW(engine->character("Genie2"), AgentError);
    EXPECT_THROW(engine->load("Genie3", "no-such-character"), AgentError);
    RequestPtr stillWorks = character->play("Wave");
    engine->advance(1000);
    EXPECT_EQ(stillWorks->status(), RequestStatus::Complete);
    events.completed.clear();

    RequestPtr pending = character->play("Wave");
    // Unloading drops the pending Wave without an event, makes every later call through the old
    // pointer throw, and hides its window.
    engine->unload("Genie1");
    EXPECT_THROW(character->play("Wave"), AgentError);
    EXPECT_THROW(character->left(), AgentError);
    EXPECT_THROW(engine->character("Genie1"), AgentError);
    EXPECT_THROW(engine->unload("Genie1"), AgentError);
    engine->advance(1000);
    EXPECT_TRUE(events.completed.empty()) << "nothing is announced for an unloaded character";
    EXPECT_FALSE(character->window().isVisible());
    // The identifier is free again; a bare name is found in the characters folder.
    engine->load("Genie1", "tiny");
    // A bare name is looked up in the charactersDir set in SetUp, and the character's name comes
    // from the file, "Tiny", not from the identifier.
    EXPECT_EQ(engine->character("Genie1")->name(), "Tiny");
}

TEST_F(AgentEngineTest, RequestQueuedFromACompletionEvent_RunsWithoutAnotherNudge)
{
    // The second character's completion queues on the first, which has already run this tick.
    engine->load("Genie2", kTiny);
    auto other = engine->loaded("Genie2");
    engine->advance(0);
    showNow();
    RequestPtr otherShow = other->show(true);
    RequestPtr second;
    // The handler queues on the first character while the engine is still dispatching this tick;
    // second must exist and complete before advance(1000) returns.
    events.onComplete = [&](const RequestPtr &r) {
        if (r == otherShow)
            second = character->play("Maybe");
    };
    engine->advance(1000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status(), RequestStatus::Complete);
}

TEST_F(AgentEngineTest, UnloadFromACompletionEvent_StopsTheQueueSafely)
{
    showNow();
    RequestPtr first = character->play("Maybe");
    character->play("Wave");
    // Unloading Genie1 from inside its own completion handler must not disturb the running tick,
    // and the queued Wave is never announced.
    events.onComplete = [&](const RequestPtr &r) {
        if (r == first)
            engine->unload("Genie1");
    };
    engine->advance(3000);
    ASSERT_EQ(events.completed.size(), 1u);
    EXPECT_EQ(events.completed[0], first);
}

TEST_F(AgentEngineTest, Properties_ReportWhatTheCharacterIs)
{
    EXPECT_EQ(character->name(), "Tiny");
    // There is no speech input: asking the character to listen switches nothing on and
    // queues nothing.
    EXPECT_EQ(character->srStatus(), 0);
    character->listen(true);
    EXPECT_EQ(character->srStatus(), 0);
    engine->advance(0);
    EXPECT_TRUE(events.completed.empty());
    const auto names = character->animationNames();
    EXPECT_EQ(names.size(), 11u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Spin"), names.end());
    character->setBalloonStyle(0x0220000F);
    EXPECT_EQ(character->balloonStyle(), 0x0220000Fu);

    // propertySheet returns a base pointer, which is cast here to PropertySheet to reach its
    // summary and animation list; the summary holds the name and 64, and the list holds the same
    // eleven animations.
    engine->showPropertySheet();
    auto *sheet = static_cast<PropertySheet *>(engine->propertySheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->summary().contains("Tiny"));
    EXPECT_TRUE(sheet->summary().contains("64"));
    EXPECT_EQ(sheet->animationList()->count(), 11);
    // The Close button hides the window.
    auto *buttons = sheet->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST(PropertySheet, NamesTheVoice_NotItsModeId)
{
    // A two-entry voice list whose mode ids are written without braces and in uppercase.
    struct Voices : IVoiceList
    {
        int countEngines() const override { return 2; }
        std::string modeName(int index) const override
        {
            return index == 1 ? "English (Great Britain)" : "German";
        }
        std::string modeID(int index) const override
        {
            return index == 1 ? "6F1D1A40-0001" : "6F1D1A40-0002";
        }
    } voices;
    // VoiceNameOf finds a mode id regardless of braces and letter case and returns that entry's
    // name; an unknown id or a null list returns the input unchanged.
    EXPECT_EQ(VoiceNameOf("{6f1d1a40-0002}", &voices), "German");
    EXPECT_EQ(VoiceNameOf("6F1D1A40-0001", &voices), "English (Great Britain)");
    EXPECT_EQ(VoiceNameOf("{unknown}", &voices), "{unknown}");
    EXPECT_EQ(VoiceNameOf("{6F1D1A40-0001}", nullptr), "{6F1D1A40-0001}");
}

TEST(AgentEngineRealClock, RequestsCompleteOnTheQtEventLoop)
{
    EnsureApplication();
    FakeSynth synth;
    EventLog events;
    AgentEngineOptions options;
    // Without manualClock, timers run on Qt's event loop; the audio and sound-file devices are
    // null, and show and speak must still complete.
    AgentEngine engine(AgentDevices { &synth, nullptr, nullptr }, options);
    engine.setEventSink(&events);
    engine.load("Genie1", kTiny);
    CharacterPtr c = engine.character("Genie1");
    RequestPtr show = c->show(true);
    RequestPtr speak = c->speak("a b", ""); // rendered on the worker, timed by the clock
    QElapsedTimer timer;
    timer.start();
    // Waits up to five seconds, with each processEvents call blocking for at most 20 ms while it
    // waits for events.
    while (speak->status() != RequestStatus::Complete && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(speak->status(), RequestStatus::Complete);
    ASSERT_EQ(events.completed.size(), 3u); // load, show, speak
    EXPECT_EQ(events.completed[1], show);
    EXPECT_EQ(events.completed[2], speak);
}

/** A clock of scheduled calls, as a rendering gives the engine: time jumps from call to call. */
struct ScheduledClock
{
    // The clock's current time, which runUntil moves to each call's due time as that call runs.
    int64_t now = 0;
    // Pending calls keyed by due time; a multimap keeps calls with equal times in the order they
    // were scheduled.
    std::multimap<int64_t, std::function<void()>> calls;

    EngineClock clock()
    {
        EngineClock clock;
        clock.now = [this] { return now; };
        clock.schedule = [this](int64_t atMs, std::function<void()> call) {
            // A time already past is clamped to now, so nothing runs earlier than the current time
            // and the due times seen by runUntil never go backwards.
            calls.emplace(std::max(atMs, now), std::move(call));
        };
        return clock;
    }

    void runUntil(int64_t untilMs)
    {
        // Runs due calls earliest first, including calls scheduled by a running call, as long as
        // they fall at or before untilMs.
        while (!calls.empty() && calls.begin()->first <= untilMs) {
            const auto first = calls.begin();
            now = first->first;
            // The call is moved out and erased before it runs, so a call that schedules more can
            // insert into the map without touching the entry being executed.
            const auto call = std::move(first->second);
            calls.erase(first);
            call();
        }
        // Leaves the clock at untilMs even when the last call came earlier.
        now = untilMs;
    }
};

/**
 * The same requests run on the engine's own clock and on a clock it is
 * given, without windows, end at the very same times, with the balloon,
 * mouth and frame sounds a picture or a sound track needs; the clock's
 * calls stop once nothing moves.
 */
TEST(AgentEngineClock, AGivenClockRunsTheCharactersAsTheirOwnDoes)
{
    EnsureApplication();
    struct Run
    {
        std::vector<int64_t> ends;
        std::vector<std::string> balloon; // at each end
        size_t sounds = 0;
        bool windows = false;
        size_t callsLeft = 0;
    };
    // Runs the same script on either clock and records what can be compared: the time of each
    // completion, the balloon text at that moment, how many sounds played, and what the scheduled
    // clock still holds.
    const auto run = [](bool given) {
        FakeSynth synth;
        FakeAudio audio;
        FakeSoundFiles files;
        ScheduledClock scheduled;
        AgentEngineOptions options;
        options.charactersDir = STORVANE_TEST_DATA "/agent/";
        // Every draw takes the last choice, so both runs follow the same branches.
        options.random = [](int bound) { return bound - 1; };
        if (given) {
            options.clock = scheduled.clock();
            // A given clock runs headless, and the windows check below confirms that such a
            // character has no windows.
            options.headless = true;
        } else {
            options.manualClock = true;
        }
        AgentEngine engine(AgentDevices { &synth, &audio, &files }, options);
        audio.now = [&engine] { return engine.now(); };
        Run result;
        EventLog events;
        std::shared_ptr<AgentCharacter> character;
        // Each completion, the load's included, records the engine time and the balloon text at
        // that moment; the guard covers any completion that arrives before character is assigned.
        events.onComplete = [&](const RequestPtr &) {
            result.ends.push_back(engine.now());
            result.balloon.push_back(character ? character->balloonText() : "");
        };
        engine.setEventSink(&events);
        engine.load("Genie1", kTiny);
        character = engine.loaded("Genie1");
        result.windows = character->hasWindows();
        character->show(false);
        character->play("WAVE");
        character->speak("hello there", "");
        character->moveTo(100, 50, 300);
        character->hide(false);
        if (given)
            scheduled.runUntil(20000);
        else
            engine.advance(20000);
        result.sounds = audio.played.size();
        // Only the given run hands its clock to the engine, so for the own run this is always
        // zero.
        result.callsLeft = scheduled.calls.size();
        return result;
    };
    const Run own = run(false);
    const Run given = run(true);
    EXPECT_TRUE(own.windows);
    EXPECT_FALSE(given.windows) << "a rendering has no windows";
    ASSERT_EQ(own.ends.size(), 6u) << "the load and five requests";
    EXPECT_EQ(given.ends, own.ends);
    EXPECT_EQ(given.balloon, own.balloon);
    EXPECT_EQ(given.sounds, own.sounds) << "the voice and the frame sounds";
    EXPECT_GT(own.sounds, 0u);
    EXPECT_EQ(given.callsLeft, 0u) << "nothing is scheduled once the characters stand still";
}

} // namespace
