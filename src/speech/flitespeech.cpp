#include "speech/flitespeech.h"

#include "common/loadablemodule.h"
#include "speech/flitebackend.h"
#include "speech/nameuuid.h"
#include "speech/pitchestimator.h"
#include "speech/speechtags.h"

#include <sonic.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace storvane {

namespace {

constexpr int kRate = 22050; // what every voice of the program speaks at
/** Flite's own pace at a duration stretch of 1, in words per minute. */
constexpr double kNaturalWpm = 170;

/** The module with Flite and its voices, loaded on the first use of a Flite voice. */
constexpr const char *kModule = "libstorvane-flite.so";

struct FliteVoice
{
    const char *key; // Flite's name, for the stable mode identifier
    const char *name; // what the user sees
    const char *fallback; // the espeak-ng voice nearest to it
    VoiceGender gender;
    bool loaded = false;
    double naturalHz = 0; // measured at first use
};

FliteVoice g_voices[] = {
    { "cmu_us_kal", "Flite Kal (American, male, 8 kHz)", "gmw/en-US", VoiceGender::Male },
    { "cmu_us_kal16", "Flite Kal (American, male)", "gmw/en-US", VoiceGender::Male },
    { "cmu_us_awb", "Flite Alan (Scottish, male)", "gmw/en-GB-scotland", VoiceGender::Male },
    { "cmu_us_rms", "Flite Richard (American, male)", "gmw/en-US+m3", VoiceGender::Male },
    { "cmu_us_slt", "Flite Sally (American, female)", "gmw/en-US+f2", VoiceGender::Female },
};

std::mutex g_mutex; // Flite's voices and their features are shared by the process

/**
 * Whether the Flite voices are here, known from their module's presence without loading it (the
 * module brings all five voices, so one that loads has them all): listing voices costs no start.
 */
bool Installed()
{
    static const bool installed = !FindModule(kModule).empty();
    return installed;
}

/** Flite, from its module loaded once; raises SpeechError when it cannot be loaded. */
FliteBackend &Flite()
{
    using Entry = FliteBackend *(*)();
    const KeptEntry &kept = KeptModuleEntry(kModule, "StorvaneFliteBackend");
    // The backend is made once, by the first caller, and kept as the module is.
    static FliteBackend *const flite = kept.entry ? reinterpret_cast<Entry>(kept.entry)() : nullptr;
    if (!flite)
        throw SpeechError("The Flite voices cannot be loaded (" + kept.failure + ").");
    return *flite;
}

std::string ModeOf(const FliteVoice &v)
{
    return VoiceModeUuid(std::string("flite/") + v.key);
}

/**
 * The voice of a mode identifier, loaded, or null. Call with g_mutex held; raises SpeechError
 * when Flite cannot be loaded.
 */
FliteVoice *Find(const std::string &modeId)
{
    const std::string id = NormalizeModeId(modeId);
    for (FliteVoice &v : g_voices)
        if (ModeOf(v) == id) {
            if (!v.loaded)
                v.loaded = Flite().loadVoice(v.key);
            return v.loaded ? &v : nullptr;
        }
    return nullptr;
}

/** Flite's audio at the program's rate (linear interpolation: speech is only made finer). */
std::vector<int16_t> Resample(const int16_t *in, size_t n, int rate)
{
    if (rate == kRate || n == 0)
        return std::vector<int16_t>(in, in + n);
    const double step = double(rate) / kRate;
    const size_t outCount = size_t(double(n) / step);
    std::vector<int16_t> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const double at = double(i) * step;
        const size_t k = size_t(at);
        const double f = at - double(k);
        const double a = in[std::min(k, n - 1)];
        const double b = in[std::min(k + 1, n - 1)];
        out[i] = int16_t(std::lround(a + (b - a) * f));
    }
    return out;
}

std::vector<int16_t> ShiftPitch(const std::vector<int16_t> &in, double ratio)
{
    sonicStream sonic = sonicCreateStream(kRate, 1);
    sonicSetPitch(sonic, float(ratio));
    sonicWriteShortToStream(sonic, const_cast<int16_t *>(in.data()), int(in.size()));
    sonicFlushStream(sonic);
    std::vector<int16_t> out(in.size() + kRate);
    const int got = sonicReadShortFromStream(sonic, out.data(), int(out.size()));
    sonicDestroyStream(sonic);
    out.resize(size_t(std::max(got, 0)));
    return out;
}

/** One synthesised piece of speech, its times in samples of the piece. */
struct Piece
{
    std::vector<int16_t> samples;
    std::vector<SpeechWord> words; // textOffset and textLength in the piece's text
    std::vector<SpeechMouth> mouth;
};

/** Synthesises text with settings; call with g_mutex held. */
Piece Synthesise(FliteVoice &v, const std::string &text, const SpeechSettings &s)
{
    const FliteUtterance u = Flite().synthesise(v.key, text, std::max(20, s.pitchHz),
        std::clamp(kNaturalWpm / std::max(10, s.speedWpm), 0.2, 8.0));
    Piece p;
    if (!u.samples.empty())
        p.samples = Resample(u.samples.data(), u.samples.size(), u.rate);
    const auto at = [](double seconds) { return int64_t(std::llround(seconds * kRate)); };
    for (const FliteUtterance::Word &w : u.words)
        p.words.push_back({ at(w.start), int(w.textOffset), int(w.textLength) });
    for (const FliteUtterance::Phone &phone : u.phones)
        p.mouth.push_back({ at(phone.start), MouthShapeForCmuPhone(phone.name) });

    // Flite comes near the pitch asked for; what the intonation moves it by is made up.
    const double target = std::max(20, s.pitchHz);
    const double found = EstimatePitch(p.samples, kRate, std::max(40.0, target / 4), target * 4).hz;
    if (found > 0 && std::abs(12 * std::log2(target / found)) > 0.2)
        p.samples = ShiftPitch(p.samples, std::clamp(target / found, 0.25, 4.0));
    const double gain = s.volume / 65535.0;
    for (int16_t &x : p.samples)
        x = int16_t(std::clamp(std::lround(x * gain), -32768L, 32767L));
    return p;
}

/** The text of the speech cut at sentence ends (and long runs at a blank), so each comes in time.
 */
std::vector<std::pair<size_t, size_t>> Sentences(const std::string &text)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        const bool end = blank && i > start
            && (text[i - 1] == '.' || text[i - 1] == '!' || text[i - 1] == '?' || i - start > 400);
        if (end) {
            out.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (start < text.size())
        out.emplace_back(start, text.size());
    return out;
}

/** Samples quiet enough to be no speech. */
bool Quiet(int16_t x)
{
    return std::abs(int(x)) < 64;
}

} // namespace

MouthShape MouthShapeForCmuPhone(const std::string &phone)
{
    static const std::map<std::string, MouthShape> shapes = {
        { "pau", MouthShape::Closed },
        { "p", MouthShape::Closed },
        { "b", MouthShape::Closed },
        { "m", MouthShape::Closed },
        { "uw", MouthShape::Narrow },
        { "uh", MouthShape::Narrow },
        { "w", MouthShape::Narrow },
        { "ow", MouthShape::Medium },
        { "ao", MouthShape::Medium },
        { "oy", MouthShape::Medium },
        { "aa", MouthShape::Wide4 },
        { "aw", MouthShape::Wide4 },
        { "ay", MouthShape::Wide4 },
        { "ae", MouthShape::Wide3 },
        { "eh", MouthShape::Wide3 },
        { "ah", MouthShape::Wide2 },
        { "ax", MouthShape::Wide2 },
        { "er", MouthShape::Wide2 },
        { "ey", MouthShape::Wide2 },
    };
    const auto it = shapes.find(phone);
    return it != shapes.end() ? it->second : MouthShape::Wide1;
}

FliteSpeech::FliteSpeech(ISpeechSynth *fallback)
    : m_fallback(fallback)
{ }

std::vector<VoiceInfo> FliteSpeech::voices()
{
    std::vector<VoiceInfo> out;
    if (!Installed())
        return out;
    for (const FliteVoice &v : g_voices)
        out.push_back({ ModeOf(v), v.name, "en-us", v.gender });
    return out;
}

bool FliteSpeech::hasVoice(const std::string &modeId) const
{
    if (!Installed())
        return false;
    const std::string id = NormalizeModeId(modeId);
    return std::any_of(std::begin(g_voices), std::end(g_voices),
        [&](const FliteVoice &v) { return ModeOf(v) == id; });
}

std::string FliteSpeech::FallbackVoiceName(const std::string &modeId)
{
    const std::string id = NormalizeModeId(modeId);
    for (const FliteVoice &v : g_voices)
        if (ModeOf(v) == id)
            return v.fallback;
    return {};
}

int FliteSpeech::naturalPitchHz(const std::string &modeId) const
{
    std::lock_guard lock(g_mutex);
    FliteVoice *v = Find(modeId);
    if (!v)
        throw SpeechError("No voice with mode {" + NormalizeModeId(modeId) + "} is installed.");
    if (v->naturalHz <= 0) {
        const FliteUtterance u = Flite().synthesise(v->key, "Ah, a lovely morning.", 0, 1.0);
        const double hz = u.samples.empty()
            ? 0
            : EstimatePitch(u.samples.data(), u.samples.size(), u.rate, 50, 500).hz;
        v->naturalHz = hz > 0 ? hz : 110;
    }
    return int(std::lround(v->naturalHz));
}

SpeechAudio FliteSpeech::render(
    const std::string &taggedText, const std::string &modeId, int basePitchHz, int baseSpeedWpm)
{
    SpeechAudioSink whole;
    renderTo(taggedText, modeId, basePitchHz, baseSpeedWpm, whole);
    return std::move(whole.audio);
}

void FliteSpeech::renderTo(const std::string &taggedText, const std::string &modeId,
    int basePitchHz, int baseSpeedWpm, ISpeechSink &sink)
{
    if (!hasVoice(modeId))
        throw SpeechError("No voice with mode {" + NormalizeModeId(modeId) + "} is installed.");
    TaggedSpeech ts = ParseTaggedSpeech(taggedText, basePitchHz, baseSpeedWpm);
    sink.begin(kRate, ts.displayText);
    std::string fallbackMode; // found when first needed

    int64_t count = 0; // samples handed over
    bool stopped = false;
    const auto hand = [&](Piece &&p, const SpeechSegment &seg, size_t base, bool first, bool last) {
        // Flite pads each piece with silence: a little is kept between pieces, none at the ends.
        size_t from = 0, to = p.samples.size();
        while (from < to && Quiet(p.samples[from]))
            ++from;
        while (to > from && Quiet(p.samples[to - 1]))
            --to;
        const size_t pad = kRate / 20;
        from = first ? from : from - std::min(from, pad);
        to = last ? to : std::min(p.samples.size(), to + pad);
        std::vector<SpeechWord> words;
        for (const SpeechWord &w : p.words) {
            const auto [b, e] = seg.displaySpan(
                base + size_t(w.textOffset), base + size_t(w.textOffset) + size_t(w.textLength));
            if (e <= b)
                continue;
            const int64_t at = std::clamp<int64_t>(w.sample - int64_t(from), 0, int64_t(to - from));
            if (!words.empty() && words.back().textOffset == b)
                continue;
            words.push_back({ count + at, b, e - b });
        }
        std::vector<SpeechMouth> mouth;
        for (const SpeechMouth &m : p.mouth) {
            const int64_t at
                = count + std::clamp<int64_t>(m.sample - int64_t(from), 0, int64_t(to - from));
            if (!mouth.empty() && mouth.back().sample == at)
                mouth.back().shape = m.shape;
            else if (mouth.empty() || mouth.back().shape != m.shape)
                mouth.push_back({ at, m.shape });
        }
        // In pieces of a fraction of a second, each with the words and mouths it reaches.
        constexpr size_t kPiece = 4096;
        size_t nextWord = 0, nextMouth = 0;
        for (size_t at = from; at < to && !stopped; at += kPiece) {
            const size_t n = std::min(kPiece, to - at);
            const int64_t end = count + int64_t(n);
            std::vector<SpeechWord> pieceWords;
            std::vector<SpeechMouth> pieceMouth;
            const bool lastPiece = at + n >= to;
            while (nextWord < words.size() && (lastPiece || words[nextWord].sample < end))
                pieceWords.push_back(words[nextWord++]);
            while (nextMouth < mouth.size() && (lastPiece || mouth[nextMouth].sample < end))
                pieceMouth.push_back(mouth[nextMouth++]);
            stopped = !sink.write(p.samples.data() + at, n, pieceWords, pieceMouth);
            count = end;
        }
    };

    for (size_t i = 0; i < ts.segments.size() && !stopped; ++i) {
        const SpeechSegment &seg = ts.segments[i];
        const bool firstSeg = i == 0;
        const bool lastSeg = i + 1 == ts.segments.size();
        if (seg.pause) {
            const std::vector<int16_t> silence(size_t(int64_t(seg.pauseMs) * kRate / 1000), 0);
            stopped = !sink.write(
                silence.data(), silence.size(), {}, { { count, MouthShape::Closed } });
            count += int64_t(silence.size());
            continue;
        }
        SpeechSettings s = seg.settings;
        if (s.emphasis) {
            s.pitchHz = s.pitchHz * 6 / 5;
            s.volume = std::min(65535, s.volume * 5 / 4);
            s.speedWpm = s.speedWpm * 9 / 10;
        }
        if (s.style != SpeechStyle::Normal && m_fallback) {
            // Whispers and sung notes: espeak-ng's nearest voice speaks this segment.
            std::string text
                = s.style == SpeechStyle::Whisper ? "\\chr=\"whisper\"\\" : "\\chr=\"monotone\"\\";
            text += "\\vol=" + std::to_string(s.volume) + "\\";
            for (char c : seg.spoken)
                if (c != '\\')
                    text += c;
            if (fallbackMode.empty()) {
                // The nearest voice, or else the fallback's first one.
                fallbackMode = VoiceModeUuid("espeak-ng/" + FallbackVoiceName(modeId));
                const auto there = m_fallback->voices();
                if (std::none_of(there.begin(), there.end(),
                        [&](const VoiceInfo &v) { return v.modeId == fallbackMode; }))
                    fallbackMode = there.empty() ? std::string() : there.front().modeId;
            }
            SpeechAudio a = m_fallback->render(text, fallbackMode, s.pitchHz, s.speedWpm);
            Piece p;
            p.samples = std::move(a.samples);
            p.mouth = std::move(a.mouth);
            // Without backslashes the shown text is the spoken one, byte for byte.
            p.words = std::move(a.words);
            hand(std::move(p), seg, 0, firstSeg, lastSeg);
            continue;
        }
        const auto sentences = Sentences(seg.spoken);
        for (size_t k = 0; k < sentences.size() && !stopped; ++k) {
            const auto [b, e] = sentences[k];
            Piece p;
            {
                std::lock_guard lock(g_mutex);
                FliteVoice *v = Find(modeId);
                if (!v)
                    throw SpeechError("Flite cannot load the voice {" + modeId + "}.");
                p = Synthesise(*v, seg.spoken.substr(b, e - b), s);
            }
            hand(std::move(p), seg, b, firstSeg && k == 0, lastSeg && k + 1 == sentences.size());
        }
    }
    if (!stopped && count > 0)
        sink.write(nullptr, 0, {}, { { count, MouthShape::Closed } });
}

} // namespace storvane
