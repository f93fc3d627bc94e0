// Speech too long to hold whole streams from the voice through a bounded
// queue into the audio graph; what is heard, and where the mouth and the
// balloon are, must be just what the whole render gives.

#include "audio/audiograph.h"
#include "audio/audiotesthelpers.h"
#include "audio/offlinerenderer.h"
#include "speech/espeakspeech.h"
#include "stagemodel/speechqueue.h"
#include "stagemodel/speechstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace storvane {
namespace {

const std::string kSentences = "Hello there, my good friend. It is a fine day to read a story "
                               "aloud \\pau=300\\ and \\pit=160\\to sing a little, is it not?";

/** Passes the pieces on and gathers them: the whole of that very render. */
class TeeSink : public ISpeechSink
{
public:
    TeeSink(ISpeechSink &next, SpeechAudioSink &copy)
        : m_next(next)
        , m_copy(copy)
    { }
    void begin(int sampleRate, const std::string &displayText) override
    {
        m_copy.begin(sampleRate, displayText);
        m_next.begin(sampleRate, displayText);
    }
    bool write(const int16_t *samples, size_t count, const std::vector<SpeechWord> &words,
        const std::vector<SpeechMouth> &mouth) override
    {
        m_copy.write(samples, count, words, mouth);
        return m_next.write(samples, count, words, mouth);
    }

private:
    ISpeechSink &m_next;
    SpeechAudioSink &m_copy;
};

/**
 * The real voice, keeping a copy of what it last streamed. The engine varies
 * a little from one render to the next, so what is heard is compared with
 * the same render gathered whole.
 */
class RecordingVoice : public ISpeechSynth
{
public:
    explicit RecordingVoice(ISpeechSynth &voice)
        : m_voice(voice)
    { }
    SpeechAudio last;

    std::vector<VoiceInfo> voices() override { return m_voice.voices(); }
    SpeechAudio render(
        const std::string &text, const std::string &modeId, int pitch, int speed) override
    {
        return last = m_voice.render(text, modeId, pitch, speed);
    }
    void renderTo(const std::string &text, const std::string &modeId, int pitch, int speed,
        ISpeechSink &sink) override
    {
        SpeechAudioSink copy;
        TeeSink tee(sink, copy);
        m_voice.renderTo(text, modeId, pitch, speed, tee);
        last = std::move(copy.audio);
    }

private:
    ISpeechSynth &m_voice;
};

class SpeechStreamTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_speech = new EspeakSpeech; }
    static void TearDownTestSuite()
    {
        delete s_speech;
        s_speech = nullptr;
    }

    static std::shared_ptr<SpeechJob> job(const std::string &text, bool keepEvents = true)
    {
        auto job = std::make_shared<SpeechJob>();
        job->text = text;
        job->pitchHz = 110;
        job->speedWpm = 160;
        job->keepEvents = keepEvents;
        return job;
    }

    /** The mouth shown at a sample: the last position at or before it. */
    static MouthShape mouthAt(const std::vector<SpeechMouth> &mouth, int64_t sample)
    {
        MouthShape shape = MouthShape::Closed;
        for (const SpeechMouth &m : mouth)
            if (m.sample <= sample)
                shape = m.shape;
        return shape;
    }

    /** How much of the text the balloon shows at a sample. */
    static int shownAt(const std::vector<SpeechWord> &words, int64_t sample)
    {
        int shown = 0;
        for (const SpeechWord &w : words)
            if (w.sample <= sample)
                shown = std::max(shown, w.textOffset + w.textLength);
        return shown;
    }

    static EspeakSpeech *s_speech;
};

EspeakSpeech *SpeechStreamTest::s_speech = nullptr;

TEST_F(SpeechStreamTest, ShortSpeechIsHandedOverWholeAsTheVoiceRendersIt)
{
    RecordingVoice voice(*s_speech);
    SpeechQueue queue(&voice, true);
    auto j = job(kSentences);
    queue.submit(j);
    queue.waitUntilReady(j);
    ASSERT_TRUE(j->error.empty()) << j->error;
    EXPECT_FALSE(j->stream);
    const SpeechAudio &whole = voice.last;
    EXPECT_EQ(j->audio.samples, whole.samples);
    EXPECT_EQ(j->audio.displayText,
        "Hello there, my good friend. It is a fine day to read a story "
        "aloud  and to sing a little, is it not?");
    ASSERT_EQ(j->audio.words.size(), whole.words.size());
    for (size_t i = 0; i < whole.words.size(); ++i) {
        EXPECT_EQ(j->audio.words[i].sample, whole.words[i].sample);
        EXPECT_EQ(j->audio.words[i].textOffset, whole.words[i].textOffset);
    }
    ASSERT_EQ(j->audio.mouth.size(), whole.mouth.size());
    for (size_t i = 0; i < whole.mouth.size(); ++i) {
        EXPECT_EQ(j->audio.mouth[i].sample, whole.mouth[i].sample);
        EXPECT_EQ(j->audio.mouth[i].shape, whole.mouth[i].shape);
    }
}

/**
 * With room for a fifth of a second only, the speech streams: the queue
 * never holds more than that, and the graph plays exactly what the whole
 * clip would, while the mouth and the balloon follow as they would.
 */
TEST_F(SpeechStreamTest, LongSpeechStreamsInBoundedMemoryAndSoundsAsIfWhole)
{
    constexpr size_t kRoom = 4096;
    RecordingVoice voice(*s_speech);
    SpeechQueue queue(&voice, true, kRoom);
    auto j = job(kSentences);
    queue.submit(j);
    queue.waitUntilReady(j);
    ASSERT_TRUE(j->stream) << "speech longer than the room streams";
    EXPECT_EQ(j->audio.sampleRate, 22050);
    EXPECT_NE(j->audio.displayText.find("sing a little"), std::string::npos);
    j->stream->setWaitForVoice(true);

    AudioGraph streamGraph;
    const auto streamId = streamGraph.playSource(AudioLine::Wave, j->stream);
    OfflineRenderer streamOut(streamGraph);
    struct Seen
    {
        int64_t at;
        MouthShape mouth;
        int shown;
    };
    std::vector<int16_t> heard;
    std::vector<Seen> seen;
    std::vector<SpeechWord> words;
    std::vector<SpeechMouth> mouth;
    size_t most = 0;
    while (streamGraph.active()) {
        ASSERT_LT(heard.size(), size_t(AudioGraph::SampleRate) * 2 * 60);
        const auto block = streamOut.render(2048);
        heard.insert(heard.end(), block.begin(), block.end());
        most = std::max(most, j->stream->buffered());
        const int64_t at = streamGraph.position(streamId);
        if (at < 0)
            continue;
        j->stream->follow(at, words, mouth);
        EXPECT_LE(words.size(), 1u);
        EXPECT_LE(mouth.size(), 1u);
        seen.push_back({ at, mouthAt(mouth, at), shownAt(words, at) });
    }
    EXPECT_LE(most, kRoom);
    EXPECT_TRUE(j->stream->ended());
    EXPECT_TRUE(j->stream->error().empty());

    // The same render played whole.
    const SpeechAudio &whole = voice.last;
    ASSERT_GT(whole.samples.size(), 20 * kRoom);
    EXPECT_EQ(j->stream->written(), int64_t(whole.samples.size()));
    auto clip = std::make_shared<PcmClip>();
    clip->sampleRate = whole.sampleRate;
    clip->samples = whole.samples;
    AudioGraph clipGraph;
    clipGraph.play(AudioLine::Wave, clip);
    OfflineRenderer clipOut(clipGraph);
    std::vector<int16_t> expected;
    while (expected.size() < heard.size()) {
        const auto block = clipOut.render(2048);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_FALSE(clipGraph.active());
    EXPECT_TRUE(heard == expected) << "the stream sounds different from the whole clip";
    ASSERT_GT(seen.size(), 50u);
    for (const Seen &s : seen) {
        EXPECT_EQ(s.mouth, mouthAt(whole.mouth, s.at)) << "mouth at " << s.at;
        EXPECT_EQ(s.shown, shownAt(whole.words, s.at)) << "text shown at " << s.at;
    }
}

TEST_F(SpeechStreamTest, AStoppedStreamLetsTheVoiceGoOn)
{
    SpeechQueue queue(s_speech, true, 2048);
    auto first = job(kSentences, false);
    queue.submit(first);
    queue.waitUntilReady(first);
    ASSERT_TRUE(first->stream);
    // Nobody plays it: the voice waits on the full stream until it is stopped.
    first->m_cancelled = true;
    auto second = job("And the next one speaks.", false);
    queue.submit(second);
    auto ready = std::async(std::launch::async, [&] { queue.waitUntilReady(second); });
    ASSERT_EQ(ready.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(second->error.empty());
    ASSERT_TRUE(second->stream);
    EXPECT_EQ(second->stream->waitForVoice(2048), 2048)
        << "the next speech is heard from its start";
    EXPECT_TRUE(first->stream->finished());
    EXPECT_LE(first->stream->written(), 2048 + 22050) << "the stopped voice went no further";
}

TEST_F(SpeechStreamTest, AQueueClosesWhileAStreamWaitsForItsListener)
{
    auto closed = std::async(std::launch::async, [] {
        SpeechQueue queue(s_speech, true, 2048);
        auto j = job(kSentences, false);
        queue.submit(j);
        queue.waitUntilReady(j);
        return bool(j->stream);
    });
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(closed.get());
}

/** Says every text as a tenth of a second of a steady tone, at once. */
class QuickVoice : public ISpeechSynth
{
public:
    std::vector<VoiceInfo> voices() override { return {}; }
    SpeechAudio render(const std::string &text, const std::string &, int, int) override
    {
        SpeechAudio audio;
        audio.sampleRate = 22050;
        audio.displayText = text;
        audio.samples.assign(2205, 1000);
        return audio;
    }
};

/**
 * A text stopped just as the worker takes it must still give its place
 * back: the queue renders only a few at once, and a place kept for ever
 * holds up every later text and the queue's own closing.
 */
TEST(SpeechQueue, TextsStoppedAsTheWorkerTakesThemGiveTheirPlaceBack)
{
    using testing_audio::FinishesWithin;
    auto voice = std::make_shared<QuickVoice>();
    auto queue = std::make_shared<SpeechQueue>(voice.get(), true);
    queue->setOnTaken([](SpeechJob &job) {
        if (job.text == "stopped")
            job.m_cancelled = true;
    });
    std::vector<std::shared_ptr<SpeechJob>> stopped;
    for (int i = 0; i < 6; ++i) {
        stopped.push_back(std::make_shared<SpeechJob>());
        stopped.back()->text = "stopped";
        queue->submit(stopped.back());
    }
    auto spoken = std::make_shared<SpeechJob>();
    spoken->text = "spoken";
    queue->submit(spoken);
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [queue, voice, spoken] {
        queue->waitUntilReady(spoken);
    })) << "the text after the stopped ones is never rendered";
    EXPECT_TRUE(spoken->error.empty()) << spoken->error;
    EXPECT_EQ(spoken->audio.samples.size(), 2205u);
    for (const auto &job : stopped) {
        EXPECT_TRUE(job->ready());
        EXPECT_TRUE(job->audio.samples.empty()) << "a stopped text is not heard";
    }
    EXPECT_TRUE(FinishesWithin(
        std::chrono::seconds(10), [queue = std::move(queue), voice]() mutable { queue.reset(); }))
        << "the queue does not close";
}

} // namespace
} // namespace storvane
