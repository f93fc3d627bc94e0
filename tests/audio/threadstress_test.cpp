// Speech, sound effects and music started and stopped at random moments
// from the window's thread while the sound device mixes on its own and the
// voice renders on its own: afterwards everything must still work, and
// nothing may hang on the way or on closing.

#include "audio/audiosystem.h"
#include "audio/audiotesthelpers.h"
#include "speech/espeakspeech.h"
#include "stagemodel/speechqueue.h"
#include "stagemodel/speechstream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

namespace storvane {
namespace {

using namespace testing_audio;
using Clock = std::chrono::steady_clock;

const std::string Data = std::string(STORVANE_TEST_DATA) + "/audio/";

// True when built with ThreadSanitizer, detected by GCC's __SANITIZE_THREAD__ or Clang's
// __has_feature; it shortens the run and lengthens the watchdog's limit.
constexpr bool UnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

/** STORVANE_STRESS_SEED repeats a run; otherwise every run tries new moments. */
uint32_t Seed()
{
    // The value is read in base 10; text that is not a number gives seed 0.
    if (const char *given = std::getenv("STORVANE_STRESS_SEED"))
        return uint32_t(std::strtoul(given, nullptr, 10));
    return std::random_device {}();
}

/** Ends the program with a message, rather than let it hang, if it is not dismissed in time. */
class Watchdog
{
public:
    // The thread starts in the constructor and waits up to the limit for dismissal; only a timeout
    // prints the last phase and aborts.
    Watchdog(std::chrono::seconds limit, std::string what)
        : m_thread([this, limit, what = std::move(what)] {
            std::unique_lock lock(m_mutex);
            if (m_changed.wait_for(lock, limit, [this] { return m_dismissed; }))
                return;
            std::cerr << what << ": still not over after " << limit.count() << " s, at " << m_phase
                      << std::endl;
            std::abort();
        })
    { }
    // The flag is set under the lock before notifying, so the waiting thread cannot miss it; the
    // join then waits for that thread to return.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // The pointer is stored, not copied, so callers pass string literals that outlive the
    // watchdog.
    void phase(const char *what)
    {
        std::lock_guard lock(m_mutex);
        m_phase = what;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_dismissed = false;
    const char *m_phase = "the start";
    // Declared last, so the mutex, condition and flags are built before the thread that uses them
    // starts.
    std::thread m_thread;
};

/** Waits for a condition polled on this thread; false if it has not come within the limit. */
template <class Condition> bool Within(std::chrono::seconds limit, Condition condition)
{
    // The condition is checked before the clock, so one that is already true returns true at once;
    // otherwise it is polled every 2 ms until the limit has passed.
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Spoken
{
    std::shared_ptr<SpeechJob> job;
    // Stays 0 until the job's audio is handed to the graph; both the play action and stopSpeech go
    // by it.
    IAudioOutput::ClipId clip = 0;
};

TEST(ThreadStress, SpeakStopPlayStopAtRandomMomentsLeavesNothingHung)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const uint32_t seed = Seed();
    std::cout << "seed " << seed << " (STORVANE_STRESS_SEED=" << seed << " repeats it)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // below(n) gives 0 to n-1 from the seeded generator, so a seed repeats the same choices; every
    // caller passes an n greater than 0.
    const auto below = [&](int n) { return int(random() % uint32_t(n)); };
    // Some seconds of actions, most of them waits for the device and the voice; under
    // ThreadSanitizer, where the work itself is some times slower, fewer of them.
    const int actions = UnderThreadSanitizer() ? 4000 : 6000;
    // If the run hangs, the watchdog aborts with the seed and the phase reached.
    Watchdog watchdog(std::chrono::seconds(UnderThreadSanitizer() ? 50 : 25),
        "stress run with seed " + std::to_string(seed));

    // Device output, with the dummy SDL driver chosen above, so mixing runs on the device's own
    // thread.
    AudioSystem audio(AudioSystem::Output::Device);
    ASSERT_NE(audio.device(), nullptr);
    ASSERT_TRUE(audio.midiError().empty()) << audio.midiError();
    EspeakSpeech voice;
    // Little room, so that most texts stream into the graph while the voice renders them.
    SpeechQueue queue(&voice, true, 2048);
    AudioGraph &graph = audio.graph();
    AudioMediaPlayer &music = audio.mediaPlayer();
    int notices = 0;
    music.setNotifyHandler([&] { ++notices; });
    std::mutex postedMutex;
    std::deque<std::function<void()>> posted; // the window's event queue
    // Music notices are queued here from other threads and run only on this thread by runPosted,
    // as a window's event loop would.
    music.setPoster([&](std::function<void()> call) {
        std::lock_guard lock(postedMutex);
        posted.push_back(std::move(call));
    });
    // The queue is swapped out under the lock and run outside it, so a call that posts again lands
    // in the next batch instead of deadlocking.
    const auto runPosted = [&] {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(postedMutex);
            calls.swap(posted);
        }
        for (auto &call : calls)
            call();
    };

    const std::string texts[] = { "Hi.", "Hello there, my good friend.",
        "It is a fine day to read a story aloud \\pau=200\\ and to sing a little." };
    const std::string songs[] = { Data + "tone440-pcm.wav", Data + "twonotes.mid" };
    const auto newJob = [](const std::string &text) {
        auto job = std::make_shared<SpeechJob>();
        job->text = text;
        job->pitchHz = 110;
        job->speedWpm = 180;
        return job;
    };
    std::vector<Spoken> speech;
    std::vector<std::shared_ptr<SpeechJob>> everyJob;
    std::vector<IAudioOutput::ClipId> effects;
    // Marks the job cancelled, stops its clip if one was started, then drops it from speech; the
    // job stays in everyJob so it can be waited on at the end.
    const auto stopSpeech = [&](size_t i) {
        speech[i].job->m_cancelled = true;
        if (speech[i].clip)
            graph.stop(speech[i].clip);
        speech.erase(speech.begin() + std::ptrdiff_t(i));
    };

    watchdog.phase("the random actions");
    const auto started = Clock::now();
    for (int action = 0; action < actions; ++action) {
        // Of eight outcomes, two submit a text and one each stops speech, starts ready speech,
        // toggles an effect, drives the music, reads state, or sleeps.
        switch (below(8)) {
        case 0:
        case 1: {
            auto job = newJob(texts[below(3)]);
            job->keepEvents = below(2) == 0;
            queue.submit(job);
            speech.push_back({ job, 0 });
            everyJob.push_back(job);
            // At most six texts are tracked; the oldest is stopped when a seventh arrives.
            if (speech.size() > 6)
                stopSpeech(0);
            break;
        }
        case 2:
            if (!speech.empty())
                stopSpeech(size_t(below(int(speech.size()))));
            break;
        case 3:
            for (Spoken &s : speech) {
                // Only the first ready, unplayed text starts per action: a streamed job plays from
                // its stream, a whole one as a copied PcmClip.
                if (s.clip || !s.job->ready())
                    continue;
                if (s.job->stream) {
                    s.clip = graph.playSource(AudioLine::Wave, s.job->stream);
                } else {
                    auto clip = std::make_shared<PcmClip>();
                    clip->sampleRate = s.job->audio.sampleRate;
                    clip->samples = s.job->audio.samples;
                    s.clip = graph.play(AudioLine::Wave, clip);
                }
                break;
            }
            break;
        case 4:
            if (below(2) == 0 || effects.empty()) {
                // The tone lasts from 0 to 0.19 s, so many effects end before they are stopped.
                effects.push_back(graph.play(AudioLine::Wave, Tone(880, 0.01 * below(20))));
            } else {
                const size_t i = size_t(below(int(effects.size())));
                graph.stop(effects[i]);
                effects.erase(effects.begin() + std::ptrdiff_t(i));
            }
            break;
        case 5:
            if (music.mode() == MediaMode::Playing && below(2) == 0) {
                music.setNotify(below(2) == 0);
                music.stop();
            } else {
                music.setFileName(songs[below(2)]);
                music.open();
                music.setNotify(below(2) == 0);
                music.play();
            }
            break;
        case 6: {
            uint16_t l = 0, r = 0;
            // These reads run against the mixing thread and their results are discarded, while the
            // Synth level is set to random values.
            graph.lineLevel(AudioLine::Wave, l, r);
            graph.setLineLevel(AudioLine::Synth, uint16_t(random()), uint16_t(random()));
            graph.linePeak(AudioLine::Wave);
            graph.active();
            for (const Spoken &s : speech)
                if (s.clip)
                    graph.position(s.clip);
            music.mode();
            runPosted();
            break;
        }
        default:
            std::this_thread::sleep_for(std::chrono::microseconds(below(2000)));
            break;
        }
        // Speech heard to its end is done with.
        std::erase_if(
            speech, [&](const Spoken &s) { return s.clip && graph.position(s.clip) < 0; });
        // One action in four adds a pause of up to 300 microseconds, to shift the timing between
        // actions.
        if (below(4) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(below(300)));
    }
    const auto took = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << actions << " actions, " << everyJob.size() << " texts in " << took << " s\n";

    watchdog.phase("stopping everything");
    // Every text still tracked is stopped; those already dropped from speech were either cancelled
    // or heard to their end.
    while (!speech.empty())
        stopSpeech(0);
    for (const auto id : effects)
        graph.stop(id);
    if (music.mode() == MediaMode::Playing)
        music.stop();
    watchdog.phase("waiting for every text");
    // Every job, stopped or not, must become ready; one that never does hangs here, and the
    // watchdog reports this phase.
    for (const auto &job : everyJob)
        queue.waitUntilReady(job);
    // The device keeps mixing on its own thread, so the graph is polled until it is idle.
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return !graph.active(); }))
        << "sound still playing after everything was stopped";

    // The voice still speaks, the device still plays it to its end.
    watchdog.phase("a text after the run");
    auto last = newJob("The end.");
    queue.submit(last);
    queue.waitUntilReady(last);
    ASSERT_TRUE(last->error.empty()) << last->error;
    ASSERT_TRUE(last->stream) << "longer than the queue's room, it streams";
    // Played from its stream while the voice may still be rendering; a position below 0 marks the
    // end.
    const auto id = graph.playSource(AudioLine::Wave, last->stream);
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return graph.position(id) < 0; }))
        << "the last text is not heard to its end";
    EXPECT_TRUE(last->stream->ended());
    EXPECT_GT(last->stream->written(), 2048);

    // And the music player still hears its song end, and says so once.
    watchdog.phase("a song after the run");
    // Notices left over from the run are delivered first, so before counts only the new song's
    // notice.
    runPosted();
    const int before = notices;
    music.setFileName(songs[0]);
    music.open();
    music.setNotify(true);
    music.play();
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] {
        runPosted();
        return music.mode() == MediaMode::Stopped && notices > before;
    })) << "the song's end is lost";
    // One song end gives exactly one notice.
    EXPECT_EQ(notices, before + 1);
    // This phase covers the teardown of the queue, the voice and the audio system at scope exit;
    // the watchdog was built first, so it is destroyed last and still catches a hang there.
    watchdog.phase("closing");
}

} // namespace
} // namespace storvane
