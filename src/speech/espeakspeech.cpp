#include "speech/espeakspeech.h"

#include "common/files.h"
#include "speech/nameuuid.h"
#include "speech/pitchestimator.h"
#include "speech/speechtags.h"
#include "speech/stderrfilter.h"
#include "speech/voicecatalog.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sonic.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <utility>

namespace storvane {

namespace {

struct VoiceEntry
{
    VoiceInfo info;
    std::string espeakName; // what espeak_SetVoiceByName takes
    std::string whisperName; // the same voice whispering
};

bool IsValidUtf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + size_t(k)]) >> 6) != 2)
                return false;
        i += size_t(extra) + 1;
    }
    return true;
}

/** What one synthesis hands over, as it comes. */
class Capture
{
public:
    virtual ~Capture() = default;
    /** The next samples and the events among them; false stops the synthesis. */
    virtual bool take(const int16_t *wav, int count, const espeak_EVENT *events) = 0;
};

/**
 * How the fundamental of a voice follows espeak-ng's pitch setting: the
 * median F0 of a plain sentence at settings 0, 20, ... 100. The steps are
 * far from even (a voice's range is not one octave either way), so a pitch
 * in Hz is found by reading the measured curve backwards.
 */
struct PitchCurve
{
    static constexpr int kPoints = 6;
    std::array<double, kPoints> hz {};

    static int setting(int point) { return point * 100 / (kPoints - 1); }

    /** The setting that comes nearest to hz, and the shift still needed after it (1: none). */
    std::pair<int, double> settingFor(double target) const
    {
        if (target <= hz.front())
            return { 0, target / hz.front() };
        if (target >= hz.back())
            return { 100, target / hz.back() };
        int i = 0;
        while (i + 2 < kPoints && hz[size_t(i + 1)] < target)
            ++i;
        const double lo = std::log(hz[size_t(i)]);
        const double hi = std::log(hz[size_t(i + 1)]);
        const double t = hi > lo ? (std::log(target) - lo) / (hi - lo) : 0.0;
        const double at = setting(i) + t * (setting(i + 1) - setting(i));
        return { int(std::lround(at)), 1.0 };
    }
};

/** Keeps every sample: for the short texts that measure a voice. */
class WholeCapture : public Capture
{
public:
    std::vector<int16_t> samples;
    bool take(const int16_t *wav, int count, const espeak_EVENT *) override
    {
        samples.insert(samples.end(), wav, wav + count);
        return true;
    }
};

thread_local Capture *t_capture = nullptr;
thread_local std::exception_ptr t_failure;
thread_local bool t_stopped = false;

int SynthCallback(short *wav, int count, espeak_EVENT *events)
{
    Capture *c = t_capture;
    if (!c || t_stopped)
        return t_stopped ? 1 : 0;
    try {
        t_stopped = !c->take(wav, wav ? std::max(count, 0) : 0, events);
    } catch (...) {
        // Nothing may be thrown through the engine: the synthesis stops and it is raised after.
        t_failure = std::current_exception();
        t_stopped = true;
    }
    return t_stopped ? 1 : 0;
}

/**
 * The speech of one render on its way to the sink: samples and events are
 * gathered and handed over in pieces, in order. The words and mouth
 * positions a piece carries never point past its end.
 */
class SpeechOutput
{
public:
    static constexpr size_t kPieceSamples = 4096;

    explicit SpeechOutput(ISpeechSink &sink)
        : m_sink(sink)
    { }

    /** Samples so far, handed over or not. */
    int64_t count() const { return m_count; }
    bool stopped() const { return m_stopped; }

    void samples(const int16_t *x, size_t n)
    {
        m_piece.insert(m_piece.end(), x, x + n);
        m_count += int64_t(n);
    }
    void silence(size_t n)
    {
        while (n > 0 && !m_stopped) {
            const size_t step = std::min(n, kPieceSamples);
            m_piece.insert(m_piece.end(), step, int16_t(0));
            m_count += int64_t(step);
            n -= step;
            maybeFlush();
        }
    }
    void word(const SpeechWord &w)
    {
        if (m_anyWord && m_lastWordOffset == w.textOffset)
            return; // a mapped text spoken as several words is one word on show
        m_anyWord = true;
        m_lastWordOffset = w.textOffset;
        m_words.push_back(w);
    }
    void mouth(int64_t sample, MouthShape shape)
    {
        if (m_anyMouth && m_lastShape == shape)
            return;
        m_anyMouth = true;
        m_lastShape = shape;
        m_mouth.push_back({ sample, shape });
    }
    void maybeFlush()
    {
        if (m_piece.size() >= kPieceSamples)
            flush();
    }
    /** Nothing more goes to the sink (a failure on the way to it). */
    void stop() { m_stopped = true; }
    void flush()
    {
        if (!m_stopped && !(m_piece.empty() && m_words.empty() && m_mouth.empty()))
            m_stopped = !m_sink.write(m_piece.data(), m_piece.size(), m_words, m_mouth);
        m_piece.clear();
        m_words.clear();
        m_mouth.clear();
    }

private:
    ISpeechSink &m_sink;
    std::vector<int16_t> m_piece;
    std::vector<SpeechWord> m_words;
    std::vector<SpeechMouth> m_mouth;
    int64_t m_count = 0;
    bool m_stopped = false;
    bool m_anyWord = false;
    int m_lastWordOffset = 0;
    bool m_anyMouth = false;
    MouthShape m_lastShape = MouthShape::Closed;
};

/**
 * One spoken segment from the engine to the output as it is synthesised:
 * the silence at its end trimmed when more speech follows, stretched in
 * time below the engine's slowest rate, scaled to its volume, its words
 * and mouth positions placed where they fall in the output. Only what
 * cannot be decided yet is held back: a quiet stretch that may turn out to
 * be the end, and, for stretched speech, the first half minute, so a short
 * segment places its events by its exact length.
 */
class SegmentStream : public Capture
{
public:
    struct Settings
    {
        int sampleRate = 22050;
        bool trimEnd = false; // more speech follows within the sentence
        float speed = 1.0f; // below 1: stretched in time
        /**
         * When above 0, the median fundamental the speech must have: the
         * start of the segment is measured and the whole shifted in pitch by
         * what it lacks, its length kept. `pitch` is the shift to use when
         * nothing voiced can be measured.
         */
        double pitchHz = 0;
        float pitch = 1.0f;
        double gain = 1.0;
    };

    SegmentStream(SpeechOutput &out, const SpeechSegment &seg, const Settings &settings)
        : m_out(out)
        , m_seg(seg)
        , m_settings(settings)
        , m_base(out.count())
        , m_keep(size_t(settings.sampleRate / 60))
        , m_maxQuiet(size_t(settings.sampleRate) * 60)
        , m_holdLimit(size_t(settings.sampleRate) * 30)
        , m_utf8(IsValidUtf8(seg.spoken))
        , m_measureLimit(size_t(settings.sampleRate) * 3)
        , m_measuring(settings.pitchHz > 0)
        , m_holding(settings.speed < 1.0f)
        , m_pitch(settings.pitch)
    {
        for (size_t b = 0; b < seg.spoken.size(); ++b)
            if (charStartsAt(b))
                ++m_chars;
    }

    ~SegmentStream() override
    {
        if (m_sonic)
            sonicDestroyStream(m_sonic);
    }

    bool take(const int16_t *wav, int count, const espeak_EVENT *events) override
    {
        m_held.insert(m_held.end(), wav, wav + count);
        // Where the sound last rose above a murmur: the silence after it may be trimmed.
        for (int i = count - 1; i >= 0; --i)
            if (std::abs(int(wav[i])) >= 64) {
                m_loudEnd = m_raw + size_t(i) + 1;
                break;
            }
        m_raw += size_t(count);
        for (const espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
            if (e->type == espeakEVENT_WORD && e->length > 0)
                m_words.push_back({ e->sample, e->text_position, e->length });
            else if (e->type == espeakEVENT_PHONEME)
                m_phonemes.push_back({ e->sample,
                    MouthShapeForPhoneme(std::string(e->id.string, strnlen(e->id.string, 8))) });
        }
        release(false);
        m_out.maybeFlush();
        return !m_out.stopped();
    }

    /**
     * The median fundamental of the segment as the voice spoke it, before any
     * shift, when enough of it was measured to go by; else 0.
     */
    double spokenPitchHz() const { return m_spokenHz; }

    /** The synthesis is over: everything still held goes out. */
    void finish()
    {
        release(true);
        if (m_measuring)
            settlePitch();
        if (m_sonic) {
            sonicFlushStream(m_sonic);
            drainSonic();
        }
        if (m_holding) {
            // Placed by the exact length, as a segment rendered whole.
            m_scale = m_intoStretch > 0 ? double(m_produced) / double(m_intoStretch) : 1.0;
            m_holding = false;
            sendHeld();
        }
        releaseEvents(true);
        m_out.maybeFlush();
    }

private:
    struct RawWord
    {
        int64_t sample;
        int charPos; // 1-based, in characters of the segment text
        int charLen;
    };
    struct RawMouth
    {
        int64_t sample;
        MouthShape shape;
    };

    /** Character positions of the engine count code points (UTF-8) or bytes. */
    bool charStartsAt(size_t b) const
    {
        return !m_utf8 || (static_cast<unsigned char>(m_seg.spoken[b]) >> 6) != 2;
    }

    /** The byte where character n starts (n may be the count: the end). */
    size_t byteOfChar(int64_t n)
    {
        if (n < m_cursorChar) {
            m_cursorChar = 0;
            m_cursorByte = 0;
        }
        while (m_cursorChar < n && m_cursorByte < m_seg.spoken.size()) {
            ++m_cursorByte;
            while (m_cursorByte < m_seg.spoken.size() && !charStartsAt(m_cursorByte))
                ++m_cursorByte;
            ++m_cursorChar;
        }
        return m_cursorByte;
    }

    /** Passes on the raw samples that are sure to be kept. */
    void release(bool end)
    {
        size_t upTo = m_raw;
        if (m_settings.trimEnd) {
            upTo = std::min(m_raw, m_loudEnd + m_keep);
            // A quiet stretch this long is spoken silence, not the end of the segment.
            if (!end && m_raw - upTo > m_maxQuiet)
                upTo = m_raw - m_maxQuiet;
        }
        const size_t n = upTo > m_released ? upTo - m_released : 0;
        if (n > 0) {
            stretch(m_held.data(), n);
            m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(n));
            m_released = upTo;
        }
        if (end)
            m_held.clear(); // the silence at the end of the segment
        releaseEvents(false);
    }

    void stretch(const int16_t *raw, size_t n)
    {
        if (m_measuring) {
            m_measured.insert(m_measured.end(), raw, raw + n);
            if (m_measured.size() >= m_measureLimit)
                settlePitch();
            return;
        }
        if (m_settings.speed >= 1.0f && m_pitch == 1.0f) {
            emit(raw, n);
            return;
        }
        if (!m_sonic) {
            m_sonic = sonicCreateStream(m_settings.sampleRate, 1);
            sonicSetSpeed(m_sonic, m_settings.speed);
            sonicSetPitch(m_sonic, m_pitch);
        }
        sonicWriteShortToStream(m_sonic, const_cast<int16_t *>(raw), int(n));
        m_intoStretch += n;
        drainSonic();
    }

    /** The median fundamental of raw speech shifted in pitch by ratio. */
    double MedianPitch(const std::vector<int16_t> &raw, double ratio, double target) const
    {
        std::vector<int16_t> shifted;
        const std::vector<int16_t> *audio = &raw;
        if (ratio != 1.0) {
            sonicStream sonic = sonicCreateStream(m_settings.sampleRate, 1);
            sonicSetPitch(sonic, float(ratio));
            sonicWriteShortToStream(sonic, const_cast<int16_t *>(raw.data()), int(raw.size()));
            sonicFlushStream(sonic);
            shifted.resize(raw.size() + size_t(m_settings.sampleRate));
            const int got = sonicReadShortFromStream(sonic, shifted.data(), int(shifted.size()));
            shifted.resize(size_t(std::max(got, 0)));
            sonicDestroyStream(sonic);
            audio = &shifted;
        }
        // A deep voice, often creaky, is measured as it will be heard, at the full rate.
        if (target < kDeepHz)
            return EstimatePitch(*audio, m_settings.sampleRate, 40, 600).hz;
        // A quarter of the rate, a frame every 20 ms, is plenty for the median of a voice at
        // or above 100 Hz (within a quarter of a semitone of the full measure) and a sixteenth
        // of its cost: every segment is measured, so this is much of a reading's time.
        constexpr size_t kStep = 4;
        std::vector<int16_t> quarter(audio->size() / kStep);
        for (size_t i = 0; i < quarter.size(); ++i) {
            const int16_t *q = audio->data() + kStep * i;
            quarter[i] = int16_t((int(q[0]) + q[1] + q[2] + q[3]) / 4);
        }
        return EstimatePitch(
            quarter, m_settings.sampleRate / int(kStep), std::max(40.0, target / 5), target * 5, 20)
            .hz;
    }

    /**
     * The first seconds of the segment are in: the shift that brings their
     * median fundamental to the one asked for holds for the whole segment.
     */
    void settlePitch()
    {
        m_measuring = false;
        const double target = m_settings.pitchHz;
        double found = MedianPitch(m_measured, 1.0, target);
        if (m_measured.size() >= size_t(m_settings.sampleRate))
            m_spokenHz = found;
        if (found > 0) {
            double ratio = 1.0;
            for (int round = 0; round < 3; ++round) {
                const double miss = target / found;
                // Within half a semitone it is left as it is: sentences vary that much with
                // their words, and a shift takes a little of the voice's clearness.
                if (std::abs(12 * std::log2(miss)) <= 0.5)
                    break;
                ratio = std::clamp(ratio * miss, 0.25, 4.0);
                // The shifter moves a voice of 80 Hz and above by just what it is asked to.
                // Below that it may find no periods and miss (a very deep voice): there the
                // result is measured and the shift corrected once more where it missed.
                if (target >= kDeepHz && found >= 80)
                    break;
                found = MedianPitch(m_measured, ratio, target);
                if (found <= 0)
                    break;
            }
            m_pitch = float(ratio);
        }
        std::vector<int16_t> measured;
        measured.swap(m_measured);
        for (size_t at = 0; at < measured.size() && !m_out.stopped();
             at += SpeechOutput::kPieceSamples) {
            stretch(
                measured.data() + at, std::min(SpeechOutput::kPieceSamples, measured.size() - at));
            releaseEvents(false);
            m_out.maybeFlush();
        }
    }

    static constexpr double kDeepHz = 100; // deeper targets are measured with more care

    void drainSonic()
    {
        int16_t buffer[4096];
        for (;;) {
            const int got = sonicReadShortFromStream(m_sonic, buffer, int(std::size(buffer)));
            if (got <= 0)
                break;
            emit(buffer, size_t(got));
        }
    }

    /** Output samples of this segment, before its volume. */
    void emit(const int16_t *samples, size_t n)
    {
        m_produced += n;
        if (!m_holding) {
            send(samples, n);
            return;
        }
        m_heldOut.insert(m_heldOut.end(), samples, samples + n);
        if (m_heldOut.size() > m_holdLimit) {
            // Too long to wait for the exact length: placed by the speed asked for.
            m_holding = false;
            m_scale = 1.0 / double(m_settings.speed);
            sendHeld();
        }
    }

    /** What was held goes out piece by piece, each with its events. */
    void sendHeld()
    {
        for (size_t at = 0; at < m_heldOut.size(); at += SpeechOutput::kPieceSamples) {
            send(m_heldOut.data() + at,
                std::min(SpeechOutput::kPieceSamples, m_heldOut.size() - at));
            releaseEvents(false);
            m_out.maybeFlush();
        }
        m_heldOut.clear();
        m_heldOut.shrink_to_fit();
    }

    void send(const int16_t *samples, size_t n)
    {
        m_emitted += n;
        if (m_settings.gain == 1.0) {
            m_out.samples(samples, n);
            return;
        }
        // Scaled in pieces, each rounded to the nearest sample, halves away from zero.
        int16_t scaled[1024];
        while (n > 0) {
            const size_t step = std::min(n, std::size(scaled));
            for (size_t i = 0; i < step; ++i) {
                const double v = std::clamp(samples[i] * m_settings.gain, -32768.0, 32767.0);
                scaled[i] = int16_t(v < 0 ? v - 0.5 : v + 0.5);
            }
            m_out.samples(scaled, step);
            samples += step;
            n -= step;
        }
    }

    /** Where a raw sample falls in the output, or -1 while that is not known. */
    int64_t place(int64_t sample, bool end) const
    {
        const int64_t at = int64_t(std::llround(double(sample) * m_scale));
        if (end)
            return m_base + std::min<int64_t>(at, int64_t(m_emitted));
        return at <= int64_t(m_emitted) ? m_base + at : -1;
    }

    void releaseEvents(bool end)
    {
        if (m_holding)
            return;
        while (m_nextWord < m_words.size()) {
            const RawWord &w = m_words[m_nextWord];
            const int64_t at = place(w.sample, end);
            if (at < 0)
                break;
            ++m_nextWord;
            const int64_t first = int64_t(w.charPos) - 1;
            if (first < 0 || first >= m_chars)
                continue;
            const int64_t last = std::min(m_chars, first + w.charLen);
            const size_t from = byteOfChar(first);
            const int64_t keepChar = m_cursorChar;
            const size_t keepByte = m_cursorByte;
            const size_t to = byteOfChar(last);
            m_cursorChar = keepChar; // the next word starts at or after this one
            m_cursorByte = keepByte;
            const auto [begin, endOffset] = m_seg.displaySpan(from, to);
            if (endOffset <= begin)
                continue;
            m_out.word({ at, begin, endOffset - begin });
        }
        while (m_nextMouth < m_phonemes.size()) {
            const int64_t at = place(m_phonemes[m_nextMouth].sample, end);
            if (at < 0)
                break;
            m_out.mouth(at, m_phonemes[m_nextMouth].shape);
            ++m_nextMouth;
        }
        // What has gone out is not needed again.
        if (m_nextWord == m_words.size()) {
            m_words.clear();
            m_nextWord = 0;
        }
        if (m_nextMouth == m_phonemes.size()) {
            m_phonemes.clear();
            m_nextMouth = 0;
        }
    }

    SpeechOutput &m_out;
    const SpeechSegment &m_seg;
    const Settings m_settings;
    const int64_t m_base;
    const size_t m_keep;
    const size_t m_maxQuiet;
    const size_t m_holdLimit;
    const bool m_utf8;
    const size_t m_measureLimit;

    size_t m_raw = 0; // raw samples from the engine
    size_t m_loudEnd = 0; // after the last one that is not quiet
    size_t m_released = 0; // raw samples passed on
    std::vector<int16_t> m_held;

    sonicStream m_sonic = nullptr;
    size_t m_intoStretch = 0;
    bool m_measuring; // the first seconds are held to find the pitch shift
    std::vector<int16_t> m_measured;
    double m_spokenHz = 0;
    bool m_holding;
    float m_pitch; // the pitch shift, 1 for none
    std::vector<int16_t> m_heldOut;
    size_t m_produced = 0; // output samples, held or not
    size_t m_emitted = 0; // output samples gone to the output
    double m_scale = 1.0; // output samples per raw sample

    std::vector<RawWord> m_words;
    size_t m_nextWord = 0;
    std::vector<RawMouth> m_phonemes;
    size_t m_nextMouth = 0;
    int64_t m_chars = 0;
    int64_t m_cursorChar = 0;
    size_t m_cursorByte = 0;
};

} // namespace

/**
 * Owns the process's one espeak-ng engine and the thread every espeak call
 * runs on. Instances of EspeakSpeech share it.
 */
class EspeakWorker
{
public:
    /**
     * The one worker, started on first use and kept to the end of the
     * process: espeak-ng 1.51 hangs in espeak_Terminate once it has been
     * started a second time, so it is started once and never stopped.
     */
    static std::shared_ptr<EspeakWorker> shared()
    {
        static std::mutex mutex;
        static std::shared_ptr<EspeakWorker> current;
        std::lock_guard lock(mutex);
        if (!current)
            current = std::shared_ptr<EspeakWorker>(new EspeakWorker);
        return current;
    }

    ~EspeakWorker() { stopThreads(); }

    /** Runs f on the worker thread after what is already there, without waiting for it. */
    void post(std::function<void()> f)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(f));
        }
        m_wake.notify_one();
    }

    template <class F> auto call(F f) -> decltype(f())
    {
        if (std::this_thread::get_id() == m_thread.get_id())
            return f();
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    /** The installed voices, as found when the engine started: read from any thread. */
    const std::vector<VoiceInfo> &voiceInfos() const { return m_voiceInfos; }

    // Everything below runs on the worker thread only.

    const VoiceEntry &voice(const std::string &modeId) const
    {
        if (m_voices.empty())
            throw SpeechError("No espeak-ng voice is installed.");
        const std::string id = NormalizeModeId(modeId);
        if (id.empty())
            return m_voices.front();
        for (const auto &v : m_voices)
            if (v.info.modeId == id)
                return v;
        throw SpeechError("No voice with mode {" + id + "} is installed.");
    }

    /** What a voice says to have its own pitch measured. */
    static constexpr const char *kNaturalPitchText = "ah, a lovely morning";

    double naturalPitch(const VoiceEntry &v)
    {
        auto it = m_natural.find(v.espeakName);
        if (it != m_natural.end())
            return it->second;
        select(v.espeakName);
        espeak_ng_SetConstF0(0);
        espeak_SetParameter(espeakPITCH, 50, 0);
        espeak_SetParameter(espeakRATE, 175, 0);
        WholeCapture c;
        // Said even when the pitch is kept from an earlier run: the syntheses after it then
        // start from the state they had in the run that measured it.
        synth(kNaturalPitchText, c);
        if (!m_cacheRead)
            readCurveCache();
        if (auto kept = m_keptNatural.find(v.espeakName); kept != m_keptNatural.end())
            return m_natural[v.espeakName] = kept->second;
        double hz = EstimatePitch(c.samples, m_sampleRate, 50, 500).hz;
        if (hz <= 0)
            hz = 110;
        m_natural[v.espeakName] = hz;
        std::ostringstream line;
        line.precision(17);
        line << m_cacheStamp << ' ' << v.espeakName << " natural " << hz;
        writeCacheLine(line.str());
        return hz;
    }

    /**
     * The voice's pitch curve, measured at its first use and kept, in memory
     * and in the user's cache folder for the next runs (as long as the voice
     * data is the same).
     */
    const PitchCurve &pitchCurve(const VoiceEntry &v)
    {
        if (!m_cacheRead)
            readCurveCache();
        auto it = m_curves.find(v.espeakName);
        if (it != m_curves.end())
            return it->second;
        select(v.espeakName);
        espeak_ng_SetConstF0(0);
        espeak_SetParameter(espeakRATE, 175, 0);
        PitchCurve curve;
        double floor = 1;
        for (int i = 0; i < PitchCurve::kPoints; ++i) {
            espeak_SetParameter(espeakPITCH, PitchCurve::setting(i), 0);
            WholeCapture c;
            synth("We were away in a yellow lane.", c);
            double hz = EstimatePitch(c.samples, m_sampleRate, 40, 800).hz;
            // A curve that goes down would read backwards to nonsense: keep it rising.
            hz = std::max(
                hz > 0 ? hz : 100.0 * std::exp2(PitchCurve::setting(i) / 50.0 - 1), floor);
            curve.hz[size_t(i)] = hz;
            floor = hz * 1.001;
        }
        // espeak-ng carries some state from one synthesis into the next: end on the same
        // synthesis as a run that found the curve in the cache, so both come as near the same
        // as the engine allows (what follows keeps its length and timing, not every sample).
        espeak_SetParameter(espeakPITCH, 50, 0);
        WholeCapture settle;
        synth(kNaturalPitchText, settle);
        writeCurveCache(v.espeakName, curve);
        return m_curves.emplace(v.espeakName, curve).first->second;
    }

    /** Where the curves are kept: a file in the user's cache folder; empty for none. */
    static std::string curveCachePath()
    {
        const char *xdg = std::getenv("XDG_CACHE_HOME");
        const char *home = std::getenv("HOME");
        std::string folder;
        if (xdg && xdg[0] == '/')
            folder = xdg;
        else if (home && home[0] == '/')
            folder = std::string(home) + "/.cache";
        else
            return {};
        return folder + "/storvane/pitch-curves.txt";
    }

    /** What the kept curves were measured with: the voice data's time of change. */
    static std::string voiceDataStamp()
    {
        const char *path = nullptr;
        espeak_Info(&path);
        struct stat st
        {
        };
        if (!path || stat((std::string(path) + "/phondata").c_str(), &st) != 0)
            return {};
        return std::to_string(int64_t(st.st_mtime));
    }

    /**
     * Lines "STAMP VOICE HZ..." (a curve) and "STAMP VOICE natural HZ" (the voice's own pitch)
     * of the same voice data are taken; the rest are left out.
     */
    void readCurveCache()
    {
        m_cacheRead = true;
        m_cacheStamp = voiceDataStamp();
        const std::string path = curveCachePath();
        std::string text, error;
        if (m_cacheStamp.empty() || path.empty() || !ReadWholeFile(path, text, error, 1 << 20))
            return;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string stamp, name;
            PitchCurve curve;
            fields >> stamp >> name;
            bool ok = stamp == m_cacheStamp && !name.empty();
            if (ok && line.find(" natural ") != std::string::npos) {
                std::string word;
                double hz = 0;
                if ((fields >> word >> hz) && word == "natural" && hz > 0 && hz < 5000
                    && m_keptNatural.emplace(name, hz).second)
                    m_cacheText += line + "\n";
                continue;
            }
            double before = 0;
            for (double &hz : curve.hz) {
                ok = ok && (fields >> hz) && hz > before && hz < 5000;
                before = hz;
            }
            if (ok && m_curves.emplace(name, curve).second)
                m_cacheText += line + "\n";
        }
    }

    void writeCurveCache(const std::string &name, const PitchCurve &curve)
    {
        const std::string path = curveCachePath();
        if (m_cacheStamp.empty() || path.empty())
            return;
        std::ostringstream line;
        // Written exactly, so a reading with the cache sounds as the one that measured.
        line.precision(17);
        line << m_cacheStamp << ' ' << name;
        for (double hz : curve.hz)
            line << ' ' << hz;
        writeCacheLine(line.str());
    }

    /** Adds a line to the cache file; without it the next run measures again. */
    void writeCacheLine(const std::string &line)
    {
        const std::string path = curveCachePath();
        if (m_cacheStamp.empty() || path.empty())
            return;
        m_cacheText += line + "\n";
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        std::string error;
        WriteFileAtomic(path, m_cacheText, error);
    }

    /**
     * Renders a text on the worker thread; its speech reaches the sink, and
     * done is called, on the output thread. Call on the worker thread.
     */
    void renderText(const std::string &text, const std::string &modeId, int basePitch,
        int baseSpeed, ISpeechSink &sink, std::function<void(std::exception_ptr)> done)
    {
        auto work = std::make_shared<TextWork>();
        work->sink = &sink;
        work->done = std::move(done);
        std::exception_ptr failure;
        try {
            const VoiceEntry &v = voice(modeId);
            work->speech = ParseTaggedSpeech(text, basePitch, baseSpeed);
            toOutput(work, [work, rate = m_sampleRate] {
                work->sink->begin(rate, work->speech.displayText);
                // The sink has it; a long text is not kept twice.
                std::string().swap(work->speech.displayText);
                work->out = std::make_unique<SpeechOutput>(*work->sink);
            });
            const std::vector<SpeechSegment> &segments = work->speech.segments;
            for (size_t i = 0; i < segments.size() && !work->stopped; ++i) {
                const SpeechSegment &seg = segments[i];
                if (seg.pause) {
                    toOutput(
                        work, [work, samples = size_t(int64_t(seg.pauseMs) * m_sampleRate / 1000)] {
                            work->out->mouth(work->out->count(), MouthShape::Closed);
                            work->out->silence(samples);
                        });
                    continue;
                }
                renderSegment(work, v, seg, i + 1 == segments.size());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        toOutput(work, [work] {
            if (work->out) {
                if (work->out->count() > 0)
                    work->out->mouth(work->out->count(), MouthShape::Closed);
                work->out->flush();
            }
        });
        // Last, and whatever went before it failed: the caller hears once how it went.
        toOutputItem({ [work, failure] {
                          auto done = std::move(work->done);
                          done(failure ? failure : work->failure);
                      },
                         0 },
            *work);
    }

private:
    EspeakWorker()
    {
        m_outThread = std::thread([this] { outputLoop(); });
        m_thread = std::thread([this] { loop(); });
        const int rate = call([this] { return start(); });
        if (rate <= 0) {
            stopThreads();
            throw SpeechError("espeak-ng could not start (is espeak-ng-data installed?).");
        }
        for (const VoiceEntry &v : m_voices)
            m_voiceInfos.push_back(v.info);
        // espeak-ng finds a voice whose file name has capitals ("gmw/en-US") only in its list
        // of every voice file, which it reads on the first such use: read now (unless the
        // catalogue was just made from it), while whoever started the voice is still getting
        // its first text ready.
        if (!m_voiceFilesRead)
            post([] { espeak_ListVoices(nullptr); });
    }

    /** Lets the worker finish what it has, then the output thread what it has. */
    void stopThreads()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        {
            std::lock_guard lock(m_outMutex);
            m_outStop = true;
        }
        m_outWake.notify_all();
        m_outThread.join();
    }

    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    int start()
    {
        m_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr,
            espeakINITIALIZE_DONT_EXIT | espeakINITIALIZE_PHONEME_EVENTS);
        if (m_sampleRate <= 0)
            return m_sampleRate;
        espeak_SetSynthCallback(SynthCallback);
        buildVoiceList();
        return m_sampleRate;
    }

    /**
     * The voices that can speak here and the variants, from the cache while
     * espeak-ng's data stays the same; else found by loading each voice,
     * with the library's notices about partial dictionaries kept off the
     * terminal.
     */
    EspeakVoiceCatalog catalog()
    {
        const char *dataPath = nullptr;
        const char *version = espeak_Info(&dataPath);
        const std::string stamp = EspeakDataStamp(version ? version : "", dataPath ? dataPath : "");
        const std::string cacheFile = VoiceCatalogCacheFile();
        EspeakVoiceCatalog found;
        if (LoadVoiceCatalog(cacheFile, stamp, found))
            return found;

        StderrFilter quiet([](const std::string &line) { return !IsEspeakNotice(line); });
        m_voiceFilesRead = true;
        espeak_VOICE spec {};
        spec.languages = "variant";
        if (const espeak_VOICE **list = espeak_ListVoices(&spec))
            for (int i = 0; list[i]; ++i)
                if (list[i]->identifier && std::strncmp(list[i]->identifier, "!v/", 3) == 0)
                    found.variants.emplace_back(list[i]->identifier + 3);
        // Without a voice spec espeak-ng lists neither variants nor MBROLA voices.
        const espeak_VOICE **list = espeak_ListVoices(nullptr);
        for (int i = 0; list && list[i]; ++i) {
            const espeak_VOICE *ev = list[i];
            if (!ev->identifier || !ev->name)
                continue;
            if (espeak_SetVoiceByName(ev->identifier) != EE_OK)
                continue; // cannot speak here (missing dictionary or data)
            found.voices.push_back({ ev->identifier, ev->name,
                ev->languages && *ev->languages ? ev->languages + 1 : "", ev->gender });
        }
        SaveVoiceCatalog(cacheFile, stamp, found);
        return found;
    }

    void buildVoiceList()
    {
        const EspeakVoiceCatalog installed = catalog();
        const std::vector<std::string> &variants = installed.variants;
        auto hasVariant = [&](const std::string &name) {
            return std::find(variants.begin(), variants.end(), name) != variants.end();
        };

        struct Form
        {
            const char *variant;
            const char *label;
        };
        static const Form englishForms[] = { { "", "" }, { "m2", "male 2" }, { "m3", "male 3" },
            { "m4", "male 4" }, { "f1", "female 1" }, { "f2", "female 2" }, { "f3", "female 3" },
            { "f4", "female 4" } };
        static const Form otherForms[] = { { "", "" }, { "f2", "female 2" } };

        std::vector<std::pair<int, VoiceEntry>> found;
        for (const EspeakVoiceCatalog::Voice &ev : installed.voices) {
            const std::string &identifier = ev.identifier;
            std::string name = ev.name;
            std::replace(name.begin(), name.end(), '_', ' ');
            const std::string &language = ev.language;
            const bool english = language.rfind("en", 0) == 0;
            const bool american = identifier == "gmw/en-US";
            const Form *forms = english ? englishForms : otherForms;
            const size_t formCount = english ? std::size(englishForms) : std::size(otherForms);
            for (size_t f = 0; f < formCount; ++f) {
                const std::string variant = forms[f].variant;
                if (!variant.empty() && !hasVariant(variant))
                    continue;
                VoiceEntry e;
                e.espeakName = variant.empty() ? identifier : identifier + "+" + variant;
                const bool female = variant.rfind('f', 0) == 0 || ev.gender == 2;
                e.whisperName
                    = identifier + (female && hasVariant("whisperf") ? "+whisperf" : "+whisper");
                e.info.name = variant.empty() ? name : name + " \xE2\x80\x94 " + forms[f].label;
                e.info.modeId = VoiceModeUuid("espeak-ng/" + e.espeakName);
                e.info.language = language;
                for (char &c : e.info.language)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                // A variant sets the gender; without one the voice's own counts.
                const char kind = variant.empty() ? char(ev.gender == 2 ? 'f'
                                          : ev.gender == 1              ? 'm'
                                                                        : '?')
                                                  : variant[0];
                e.info.gender = kind == 'f' ? VoiceGender::Female
                    : kind == 'm'           ? VoiceGender::Male
                                            : VoiceGender::Unknown;
                const int rank = english ? (american && variant.empty() ? 0 : 1) : 2;
                found.emplace_back(rank, std::move(e));
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            if (a.first != b.first)
                return a.first < b.first;
            return a.second.info.name < b.second.info.name;
        });
        for (auto &f : found)
            m_voices.push_back(std::move(f.second));
        m_currentVoice.clear();
    }

    void select(const std::string &name)
    {
        if (name == m_currentVoice)
            return;
        if (espeak_SetVoiceByName(name.c_str()) != EE_OK)
            throw SpeechError("espeak-ng cannot use the voice " + name + ".");
        m_currentVoice = name;
    }

    void synth(const std::string &text, Capture &c)
    {
        const unsigned flags = IsValidUtf8(text) ? espeakCHARS_UTF8 : espeakCHARS_8BIT;
        t_capture = &c;
        t_failure = nullptr;
        t_stopped = false;
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
        // A synthesis stopped half-way leaves the rest of its text in the engine otherwise.
        if (t_stopped)
            espeak_Cancel();
        t_capture = nullptr;
        t_stopped = false;
        if (std::exception_ptr failure = std::exchange(t_failure, nullptr))
            std::rethrow_exception(failure);
    }

    /**
     * A text on its way: the worker thread synthesises it and hands what it
     * gets to the output thread, which shapes it (trims, measures, shifts)
     * and passes it to the sink. The worker so goes on to the next segment,
     * or the next text, while the output thread is still at this one.
     */
    struct TextWork
    {
        ISpeechSink *sink = nullptr;
        std::function<void(std::exception_ptr)> done;
        TaggedSpeech speech; // its segments stay put while the output thread reads them
        // The output thread's own.
        std::unique_ptr<SpeechOutput> out;
        std::unique_ptr<SegmentStream> segment;
        std::exception_ptr failure;
        /** Set on the output thread once the sink takes no more: the worker stops. */
        std::atomic<bool> stopped { false };
    };

    /** What a segment's speech found, for the voice's pitch lean. */
    struct SpokenPitch
    {
        std::string voice;
        double spokenHz = 0;
        double rest = 1.0;
        double aimedHz = 0;
    };

    /** Raw speech held for the output thread at most; the worker waits beyond it. */
    static constexpr size_t kOutputBacklog = 22050 * 10;

    struct OutputItem
    {
        std::function<void()> run;
        size_t samples = 0;
    };

    /** Queues f for the output thread, after waiting for room when it carries samples. */
    void toOutput(
        const std::shared_ptr<TextWork> &work, std::function<void()> f, size_t samples = 0)
    {
        toOutputItem({ [work, f = std::move(f)] {
                          try {
                              if (!work->stopped)
                                  f();
                          } catch (...) {
                              fail(*work);
                          }
                          if (work->out && work->out->stopped())
                              work->stopped = true;
                      },
                         samples },
            *work);
    }

    /** On the output thread: nothing more of this text is made, and it fails with this. */
    static void fail(TextWork &work)
    {
        if (!work.failure)
            work.failure = std::current_exception();
        if (work.out)
            work.out->stop();
        work.stopped = true;
    }

    /** Queues an item that runs whatever came before it (waiting for room for its samples). */
    void toOutputItem(OutputItem item, const TextWork &work)
    {
        std::unique_lock lock(m_outMutex);
        if (item.samples > 0)
            m_outProgress.wait(
                lock, [&] { return m_outSamples < kOutputBacklog || work.stopped.load(); });
        m_outSamples += item.samples;
        m_outItems.push_back(std::move(item));
        m_outWake.notify_one();
    }

    void outputLoop()
    {
        for (;;) {
            OutputItem item;
            {
                std::unique_lock lock(m_outMutex);
                m_outWake.wait(lock, [this] { return m_outStop || !m_outItems.empty(); });
                if (m_outItems.empty())
                    return;
                item = std::move(m_outItems.front());
                m_outItems.pop_front();
            }
            item.run();
            item.run = nullptr; // a finished text lets go of its sink here, not under the lock
            {
                std::lock_guard lock(m_outMutex);
                m_outSamples -= item.samples;
            }
            m_outProgress.notify_all();
        }
    }

    /**
     * Hands a synthesis to the output thread in pieces of half a second or so (the engine's
     * own are a tenth: waking the other thread that often costs more than the work it gets).
     */
    class OutputCapture : public Capture
    {
    public:
        static constexpr size_t kPiece = 11025;

        OutputCapture(EspeakWorker &worker, std::shared_ptr<TextWork> work)
            : m_worker(worker)
            , m_work(std::move(work))
        { }

        bool take(const int16_t *wav, int count, const espeak_EVENT *events) override
        {
            if (m_work->stopped)
                return false;
            m_samples.insert(m_samples.end(), wav, wav + count);
            // Event positions count from the start of the synthesis, so pieces join as they are.
            for (const espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
                if (e->type == espeakEVENT_WORD || e->type == espeakEVENT_PHONEME)
                    m_events.push_back(*e);
            if (m_samples.size() >= kPiece)
                send();
            return !m_work->stopped;
        }

        /** The rest, once the synthesis is over. */
        void send()
        {
            if (m_samples.empty() && m_events.empty())
                return;
            espeak_EVENT end {};
            end.type = espeakEVENT_LIST_TERMINATED;
            m_events.push_back(end);
            const size_t n = m_samples.size();
            m_worker.toOutput(
                m_work,
                [work = m_work, samples = std::move(m_samples), events = std::move(m_events)] {
                    if (work->segment)
                        work->segment->take(samples.data(), int(samples.size()), events.data());
                },
                n);
            m_samples.clear();
            m_events.clear();
        }

    private:
        EspeakWorker &m_worker;
        std::shared_ptr<TextWork> m_work;
        std::vector<int16_t> m_samples;
        std::vector<espeak_EVENT> m_events;
    };

    /**
     * Brings the voices' pitch leans up to what segments before `segment - 1` found: the
     * segment just before may still be on the output thread. Always the same segments, however
     * the two threads run, so a text sounds the same every time.
     */
    void catchUpLeans(uint64_t segment)
    {
        if (segment < 2)
            return;
        const uint64_t upTo = segment - 1; // segments [0, upTo) count
        std::unique_lock lock(m_outMutex);
        m_outProgress.wait(lock, [&] { return m_segmentsDone >= upTo; });
        while (m_leansApplied < upTo) {
            const SpokenPitch found = std::move(m_spokenPitches.front());
            m_spokenPitches.pop_front();
            ++m_leansApplied;
            if (found.spokenHz > 0 && found.aimedHz > 0) {
                double &lean = m_pitchLean[found.voice];
                const double missed = 12 * std::log2(found.spokenHz * found.rest / found.aimedHz);
                lean = std::clamp(lean + 0.5 * (missed - lean), -6.0, 6.0);
            }
        }
    }

    void renderSegment(const std::shared_ptr<TextWork> &work, const VoiceEntry &v,
        const SpeechSegment &seg, bool last)
    {
        catchUpLeans(m_segmentsStarted);
        SpeechSettings s = seg.settings;
        if (s.emphasis) {
            s.pitchHz = s.pitchHz * 6 / 5;
            s.volume = std::min(65535, s.volume * 5 / 4);
            s.speedWpm = s.speedWpm * 9 / 10;
        }
        const bool whisper = s.style == SpeechStyle::Whisper;
        // Measured first for every voice, as it always was: espeak-ng's first synthesis after
        // it starts drops its first word mark, and this one has none to lose.
        const double natural = naturalPitch(v);
        double shift = 1.0;
        double target = 0;
        double aimed = 0; // what the setting is expected to give, before any shift
        int setting = 0;
        double rest = 1.0;
        if (s.style == SpeechStyle::Monotone) {
            select(v.espeakName);
            espeak_ng_SetConstF0(std::clamp(s.pitchHz, 30, 1000));
        } else if (whisper) {
            // A whisper has no fundamental: the setting only colours it a little.
            select(v.whisperName);
            espeak_ng_SetConstF0(0);
            const double param = 50 + 50 * std::log2(std::max(1, s.pitchHz) / natural);
            espeak_SetParameter(espeakPITCH, int(std::lround(std::clamp(param, 0.0, 100.0))), 0);
        } else {
            // The curve is measured on one sentence; what the voice's sentences tend to sit
            // above or below it is learnt as they are spoken, so most need no shift.
            aimed = std::max(1, s.pitchHz) * std::exp2(-m_pitchLean[v.espeakName] / 12);
            std::tie(setting, rest) = pitchCurve(v).settingFor(aimed);
            select(v.espeakName);
            espeak_ng_SetConstF0(0);
            espeak_SetParameter(espeakPITCH, setting, 0);
            // The speech's own pitch varies with its words: what it lacks, or
            // what the voice cannot reach, is made up by shifting the audio.
            shift = std::abs(std::log2(rest)) > 1.0 / 48 ? std::clamp(rest, 0.25, 4.0) : 1.0;
            target = std::max(1, s.pitchHz);
        }
        const int rate = std::clamp(s.speedWpm, espeakRATE_MINIMUM, espeakRATE_MAXIMUM);
        espeak_SetParameter(espeakRATE, rate, 0);

        SegmentStream::Settings settings;
        settings.sampleRate = m_sampleRate;
        // Within a sentence the pieces follow each other closely.
        settings.trimEnd = !last;
        // espeak-ng speaks no slower than its minimum rate; stretch in time for slower speech.
        if (s.speedWpm < rate)
            settings.speed = float(std::max(s.speedWpm, 10)) / float(rate);
        settings.pitch = float(shift);
        settings.pitchHz = target;
        settings.gain = s.volume / 65535.0;

        // From here on the segment is counted: the output thread reports on it come what may.
        ++m_segmentsStarted;
        toOutput(work, [work, &seg, settings] {
            work->segment = std::make_unique<SegmentStream>(*work->out, seg, settings);
        });
        std::exception_ptr failure;
        try {
            OutputCapture capture(*this, work);
            synth(seg.spoken, capture);
            capture.send();
        } catch (...) {
            failure = std::current_exception();
        }
        espeak_ng_SetConstF0(0); // the fixed fundamental stays set inside espeak-ng otherwise
        SpokenPitch found { v.espeakName, 0, rest, aimed };
        // Counted even when the text has stopped or failed: the next segments wait for it.
        toOutputItem({ [this, work, found]() mutable {
                          try {
                              if (work->segment && !work->stopped)
                                  work->segment->finish();
                              if (work->segment)
                                  found.spokenHz = work->segment->spokenPitchHz();
                          } catch (...) {
                              fail(*work);
                          }
                          work->segment.reset();
                          segmentDone(std::move(found));
                      },
                         0 },
            *work);
        if (failure)
            std::rethrow_exception(failure);
    }

    /** On the output thread: the next segment in order is through. */
    void segmentDone(SpokenPitch found)
    {
        {
            std::lock_guard lock(m_outMutex);
            m_spokenPitches.push_back(std::move(found));
            ++m_segmentsDone;
        }
        m_outProgress.notify_all();
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;

    // The output thread and what it shares with the worker, under m_outMutex.
    std::thread m_outThread;
    std::mutex m_outMutex;
    std::condition_variable m_outWake;
    std::condition_variable m_outProgress;
    std::deque<OutputItem> m_outItems;
    size_t m_outSamples = 0; // raw samples waiting in m_outItems
    bool m_outStop = false;
    uint64_t m_segmentsDone = 0;
    std::deque<SpokenPitch> m_spokenPitches; // of segments done, not yet learnt from
    // The worker's own.
    uint64_t m_segmentsStarted = 0;
    uint64_t m_leansApplied = 0;

    int m_sampleRate = 22050;
    std::vector<VoiceEntry> m_voices;
    std::vector<VoiceInfo> m_voiceInfos; // set once, before anyone else sees the worker
    bool m_voiceFilesRead = false; // espeak-ng has listed its voice files
    std::map<std::string, double> m_natural;
    std::map<std::string, double> m_keptNatural; // from the cache file
    std::map<std::string, PitchCurve> m_curves;
    std::map<std::string, double>
        m_pitchLean; // semitones the voice's sentences sit above its curve
    bool m_cacheRead = false;
    std::string m_cacheStamp;
    std::string m_cacheText; // the cache file's lines still good
    std::string m_currentVoice;
};

MouthShape MouthShapeForPhoneme(const std::string &phoneme)
{
    if (phoneme.empty() || phoneme[0] == '_')
        return MouthShape::Closed;
    const char c = phoneme[0];
    switch (c) {
    case 'p':
    case 'b':
    case 'm':
        return MouthShape::Closed;
    case 'u':
    case 'U':
    case 'w':
    case 'W':
        return MouthShape::Narrow;
    case 'o':
    case 'O':
    case '0':
        return MouthShape::Medium;
    case 'a':
    case 'A':
    case 'V':
        return MouthShape::Wide4;
    case '&':
    case 'E':
        return MouthShape::Wide3;
    case 'e':
    case '@':
    case '3':
        return MouthShape::Wide2;
    default:
        return MouthShape::Wide1; // i, I and the consonants: lips apart, teeth near
    }
}

EspeakSpeech::EspeakSpeech()
    : m_worker(EspeakWorker::shared())
    // Not through the worker: it may still be reading espeak-ng's list of voice files.
    , m_voices(m_worker->voiceInfos())
{ }

EspeakSpeech::~EspeakSpeech() = default;

std::vector<VoiceInfo> EspeakSpeech::voices()
{
    return m_voices;
}

SpeechAudio EspeakSpeech::render(
    const std::string &taggedText, const std::string &modeId, int basePitchHz, int baseSpeedWpm)
{
    SpeechAudioSink whole;
    renderTo(taggedText, modeId, basePitchHz, baseSpeedWpm, whole);
    return std::move(whole.audio);
}

void EspeakSpeech::renderTo(const std::string &taggedText, const std::string &modeId,
    int basePitchHz, int baseSpeedWpm, ISpeechSink &sink)
{
    std::promise<void> finished;
    std::future<void> result = finished.get_future();
    renderAsync(taggedText, modeId, basePitchHz, baseSpeedWpm, sink,
        [&finished](std::exception_ptr failure) {
            if (failure)
                finished.set_exception(failure);
            else
                finished.set_value();
        });
    result.get();
}

void EspeakSpeech::renderAsync(const std::string &taggedText, const std::string &modeId,
    int basePitchHz, int baseSpeedWpm, ISpeechSink &sink,
    std::function<void(std::exception_ptr)> done)
{
    m_worker->post([=, &sink, w = m_worker.get(), done = std::move(done)]() mutable {
        w->renderText(taggedText, modeId, basePitchHz, baseSpeedWpm, sink, std::move(done));
    });
}

int EspeakSpeech::countEngines() const
{
    return int(m_voices.size());
}

std::string EspeakSpeech::modeName(int index) const
{
    if (index < 1 || index > int(m_voices.size()))
        throw VoiceError("No voice number " + std::to_string(index) + ".");
    return m_voices[size_t(index - 1)].name;
}

std::string EspeakSpeech::modeID(int index) const
{
    if (index < 1 || index > int(m_voices.size()))
        throw VoiceError("No voice number " + std::to_string(index) + ".");
    return m_voices[size_t(index - 1)].modeId;
}

bool EspeakSpeech::hasVoice(const std::string &modeId) const
{
    const std::string id = NormalizeModeId(modeId);
    return std::any_of(
        m_voices.begin(), m_voices.end(), [&](const VoiceInfo &v) { return v.modeId == id; });
}

int EspeakSpeech::naturalPitchHz(const std::string &modeId)
{
    return m_worker->call(
        [&, w = m_worker.get()] { return int(std::lround(w->naturalPitch(w->voice(modeId)))); });
}

std::future<void> StartEspeakEarly()
{
    return std::async(std::launch::async, [] {
        try {
            EspeakWorker::shared();
        } catch (const SpeechError &) {
            // Said again, and reported, when the voices are made.
        }
    });
}

std::vector<VoiceInfo> ListVoices()
{
    try {
        EspeakSpeech speech;
        return speech.voices();
    } catch (const SpeechError &) {
        return {};
    }
}

} // namespace storvane
