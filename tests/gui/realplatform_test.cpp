#include "app/realplatform.h"
#include "audio/audiodevice.h"
#include "audio/audiosystem.h"
#include "audio/midisynth.h"
#include "qtapp.h"
#include "speech/speechvoices.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

using namespace storvane;
using namespace storvane::testing;

namespace {

/** Lets the Qt event loop run until done() or five seconds have passed; answers done(). */
template <typename Done> bool runUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

/** The real devices with the characters of the source tree; settings nowhere in particular. */
Paths paths()
{
    Paths p;
    p.appDir = "/nonexistent/";
    p.charactersDir = STORVANE_DATA "/characters/";
    return p;
}

/** The problem line MIDI adds on a machine without a sound font, else nothing. */
std::string midiProblem()
{
    return FindSoundFont().empty() ? "No MIDI music: " : "";
}

// espeak-ng and SDL take their settings once per process, so each platform below
// is built in a process of its own with the environment changed first.

TEST(RealPlatform, WithoutVoices_SaysSo_AndTheCharacterGoesOnWithoutSpeaking)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A data folder without espeak-ng's data in it.
            ::setenv("ESPEAK_DATA_PATH", STORVANE_TEST_DATA, 1);
            EnsureApplication();
            RealPlatform devices(paths());
            std::cerr << "[" << devices.problems() << "]";
            IAgentControl &agent = *devices.platform().agent;
            agent.load("Genie1", STORVANE_DATA "/characters/bramble.vpc");
            const CharacterPtr character = agent.character("Genie1");
            const RequestPtr speech = character->speak("Hello there.", "");
            const RequestPtr gesture = character->play("Blink");
            const bool done
                = runUntil([&] { return gesture->status() == RequestStatus::Complete; });
            const bool ok = devices.speech() == nullptr && devices.platform().voices == nullptr
                && speech->status() == RequestStatus::Failed && done;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "\\[No voices: espeak-ng could not start[^\n]*\n" + midiProblem());
}

TEST(RealPlatform, WithoutASoundDevice_PlaysIntoSilence_AndTheVoicesStillWork)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Neither the chosen driver nor SDL's dummy one can start.
            ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            EnsureApplication();
            RealPlatform devices(paths());
            std::cerr << "[" << devices.problems() << "]";
            auto clip = std::make_shared<PcmClip>();
            clip->sampleRate = 22050;
            clip->samples.assign(22050 / 5, 1000);
            devices.audio().graph().play(AudioLine::Wave, clip);
            const bool played = runUntil([&] { return !devices.audio().graph().active(); });
            const bool ok = devices.audio().device()->driverName() == "silent" && played
                && devices.speech() != nullptr && devices.speech()->countEngines() > 0;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[" + midiProblem() + (midiProblem().empty() ? "\\]" : ""));
}

TEST(RealPlatform, ASoundDeviceOpenedLater_HoldsTheMixUntilItOpens_ThenPlaysIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            EnsureApplication();
            RealPlatform devices(paths(), RealPlatform::SoundDevice::Later);
            auto clip = std::make_shared<PcmClip>();
            clip->sampleRate = 22050;
            clip->samples.assign(22050 / 5, 1000);
            devices.audio().graph().play(AudioLine::Wave, clip);
            // A fifth of a second of sound, held for half a second: nothing pulled the mix.
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 500)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            const bool waited
                = devices.audio().device() == nullptr && devices.audio().graph().active();
            devices.openSound();
            const bool played = runUntil([&] { return !devices.audio().graph().active(); });
            const bool ok = waited && played && devices.audio().device()
                && devices.audio().device()->driverName() == "dummy";
            std::cerr << "[waited " << waited << ", played " << played << "]";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "waited 1, played 1");
}

} // namespace
