#include "speech/flitespeech.h"

#include "speech/nameuuid.h"
#include "speech/pitchestimator.h"
#include "speech/speechtags.h"

extern "C" {
#include <flite/flite.h>

cst_voice *register_cmu_us_kal(const char *voxdir);
cst_voice *register_cmu_us_kal16(const char *voxdir);
cst_voice *register_cmu_us_awb(const char *voxdir);
cst_voice *register_cmu_us_rms(const char *voxdir);
cst_voice *register_cmu_us_slt(const char *voxdir);
}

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

struct FliteVoice
{
    const char *key; // Flite's name, for the stable mode identifier
    const char *name; // what the user sees
    cst_voice *(*registerVoice)(const char *);
    const char *fallback; // the espeak-ng voice nearest to it
    VoiceGender gender;
    cst_voice *voice = nullptr;
    double naturalHz = 0; // measured at first use
};

FliteVoice g_voices[] = {
    { "cmu_us_kal", "Flite Kal (American, male, 8 kHz)", register_cmu_us_kal, "gmw/en-US",
        VoiceGender::Male },
    { "cmu_us_kal16", "Flite Kal (American, male)", register_cmu_us_kal16, "gmw/en-US",
        VoiceGender::Male },
    { "cmu_us_awb", "Flite Alan (Scottish, male)", register_cmu_us_awb, "gmw/en-GB-scotland",
        VoiceGender::Male },
    { "cmu_us_rms", "Flite Richard (American, male)", register_cmu_us_rms, "gmw/en-US+m3",
        VoiceGender::Male },
    { "cmu_us_slt", "Flite Sally (American, female)", register_cmu_us_slt, "gmw/en-US+f2",
        VoiceGender::Female },
};

std::mutex g_mutex; // Flite's voices and their features are shared by the process

std::string ModeOf(const FliteVoice &v)
{
    return VoiceModeUuid(std::string("flite/") + v.key);
}

/** The voice of a mode identifier, or null. Call with g_mutex held. */
FliteVoice *Find(const std::string &modeId)
{
    static const bool started = [] {
        flite_init();
        return true;
    }();
    (void)started;
    const std::string id = NormalizeModeId(modeId);
    for (FliteVoice &v : g_voices)
        if (ModeOf(v) == id) {
            if (!v.voice)
                v.voice = v.registerVoice(nullptr);
            return v.voice ? &v : nullptr;
        }
    return nullptr;
}

/** Flite's audio at the program's rate (linear interpolation: speech is only made finer). */
std::vector<int16_t> Resample(const short *in, size_t n, int rate)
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
    cst_voice *voice = v.voice;
    feat_set_float(voice->features, "int_f0_target_mean", float(std::max(20, s.pitchHz)));
    feat_set_float(voice->features, "duration_stretch",
        float(std::clamp(kNaturalWpm / std::max(10, s.speedWpm), 0.2, 8.0)));
    cst_utterance *u = flite_synth_text(text.c_str(), voice);
    Piece p;
    if (!u)
        return p;
    const cst_wave *w = utt_wave(u);
    if (w && w->num_samples > 0)
        p.samples = Resample(w->samples, size_t(w->num_samples), w->sample_rate);
    const auto at = [](float seconds) { return int64_t(std::llround(double(seconds) * kRate)); };

    // Tokens are the text as written; their words (a number, "it's") all show the token.
    size_t cursor = 0;
    for (cst_item *t = relation_head(utt_relation(u, "Token")); t; t = item_next(t)) {
        const std::string token = item_feat_string(t, "name");
        const size_t found = token.empty() ? std::string::npos : text.find(token, cursor);
        if (found == std::string::npos)
            continue;
        cursor = found + token.size();
        for (cst_item *word = item_daughter(item_as(t, "Token")); word; word = item_next(word)) {
            const float start
                = ffeature_float(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
            p.words.push_back({ at(start), int(found), int(token.size()) });
        }
    }
    float begin = 0;
    for (cst_item *seg = relation_head(utt_relation(u, "Segment")); seg; seg = item_next(seg)) {
        p.mouth.push_back({ at(begin), MouthShapeForCmuPhone(item_feat_string(seg, "name")) });
        begin = item_feat_float(seg, "end");
    }
    delete_utterance(u);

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
    for (const FliteVoice &v : g_voices)
        out.push_back({ ModeOf(v), v.name, "en-us", v.gender });
    return out;
}

bool FliteSpeech::hasVoice(const std::string &modeId) const
{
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
        feat_remove(v->voice->features, "int_f0_target_mean");
        feat_set_float(v->voice->features, "duration_stretch", 1.0f);
        cst_wave *w = flite_text_to_wave("Ah, a lovely morning.", v->voice);
        const double hz
            = w ? EstimatePitch(w->samples, size_t(w->num_samples), w->sample_rate, 50, 500).hz : 0;
        delete_wave(w);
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
