#include "speech/espeakspeech.h"

#include "speech/nameuuid.h"
#include "speech/pitchestimator.h"
#include "speech/speechtags.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sonic.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace storvane {

namespace {

struct VoiceEntry
{
    VoiceInfo info;
    std::string espeakName; // what espeak_SetVoiceByName takes
    std::string whisperName; // the same voice whispering
};

struct WordEvent
{
    int64_t sample;
    int charPos; // 1-based, in characters of the segment text
    int charLen;
};

struct PhonemeEvent
{
    int64_t sample;
    std::string name;
};

struct Capture
{
    std::vector<int16_t> samples;
    std::vector<WordEvent> words;
    std::vector<PhonemeEvent> phonemes;
};

thread_local Capture *t_capture = nullptr;

int SynthCallback(short *wav, int count, espeak_EVENT *events)
{
    Capture *c = t_capture;
    if (!c)
        return 0;
    if (wav && count > 0)
        c->samples.insert(c->samples.end(), wav, wav + count);
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD && e->length > 0)
            c->words.push_back({ e->sample, e->text_position, e->length });
        else if (e->type == espeakEVENT_PHONEME)
            c->phonemes.push_back(
                { e->sample, std::string(e->id.string, strnlen(e->id.string, 8)) });
    }
    return 0;
}

std::string Upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string NormalizeModeId(const std::string &modeId)
{
    std::string s = modeId;
    if (!s.empty() && s.front() == '{')
        s.erase(0, 1);
    if (!s.empty() && s.back() == '}')
        s.pop_back();
    return Upper(s);
}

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

    ~EspeakWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    template <class F> auto call(F f) -> decltype(f())
    {
        if (std::this_thread::get_id() == m_thread.get_id())
            return f();
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.emplace_back([&task] { task(); });
        }
        m_wake.notify_one();
        return result.get();
    }

    // Everything below runs on the worker thread only.

    const std::vector<VoiceEntry> &voices() const { return m_voices; }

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

    double naturalPitch(const VoiceEntry &v)
    {
        auto it = m_natural.find(v.espeakName);
        if (it != m_natural.end())
            return it->second;
        select(v.espeakName);
        espeak_ng_SetConstF0(0);
        espeak_SetParameter(espeakPITCH, 50, 0);
        espeak_SetParameter(espeakRATE, 175, 0);
        Capture c;
        synth("ah, a lovely morning", c);
        double hz = EstimatePitch(c.samples, m_sampleRate, 50, 500).hz;
        if (hz <= 0)
            hz = 110;
        m_natural[v.espeakName] = hz;
        return hz;
    }

    SpeechAudio render(
        const std::string &text, const std::string &modeId, int basePitch, int baseSpeed)
    {
        const VoiceEntry &v = voice(modeId);
        SpeechAudio out;
        out.sampleRate = m_sampleRate;
        const TaggedSpeech ts = ParseTaggedSpeech(text, basePitch, baseSpeed);
        out.displayText = ts.displayText;
        for (size_t i = 0; i < ts.segments.size(); ++i) {
            const SpeechSegment &seg = ts.segments[i];
            const int64_t base = int64_t(out.samples.size());
            if (seg.pause) {
                out.samples.resize(
                    out.samples.size() + size_t(int64_t(seg.pauseMs) * m_sampleRate / 1000));
                addMouth(out, base, MouthShape::Closed);
                continue;
            }
            renderSegment(v, seg, i + 1 == ts.segments.size(), out);
        }
        if (!out.samples.empty())
            addMouth(out, int64_t(out.samples.size()), MouthShape::Closed);
        return out;
    }

private:
    EspeakWorker()
    {
        m_thread = std::thread([this] { loop(); });
        const int rate = call([this] { return start(); });
        if (rate <= 0) {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_all();
            m_thread.join();
            throw SpeechError("espeak-ng could not start (is espeak-ng-data installed?).");
        }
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

    void buildVoiceList()
    {
        std::vector<std::string> variants;
        espeak_VOICE spec {};
        spec.languages = "variant";
        if (const espeak_VOICE **list = espeak_ListVoices(&spec))
            for (int i = 0; list[i]; ++i)
                if (list[i]->identifier && std::strncmp(list[i]->identifier, "!v/", 3) == 0)
                    variants.emplace_back(list[i]->identifier + 3);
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

        // Without a voice spec espeak-ng lists neither variants nor MBROLA voices.
        const espeak_VOICE **list = espeak_ListVoices(nullptr);
        std::vector<std::pair<int, VoiceEntry>> found;
        for (int i = 0; list && list[i]; ++i) {
            const espeak_VOICE *ev = list[i];
            if (!ev->identifier || !ev->name)
                continue;
            const std::string identifier = ev->identifier;
            if (espeak_SetVoiceByName(identifier.c_str()) != EE_OK)
                continue; // cannot speak here (missing dictionary or data)
            std::string name = ev->name;
            std::replace(name.begin(), name.end(), '_', ' ');
            const std::string language = ev->languages ? ev->languages + 1 : "";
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
                const bool female = variant.rfind('f', 0) == 0 || ev->gender == 2;
                e.whisperName
                    = identifier + (female && hasVariant("whisperf") ? "+whisperf" : "+whisper");
                e.info.name = variant.empty() ? name : name + " \xE2\x80\x94 " + forms[f].label;
                e.info.modeId = VoiceModeUuid("espeak-ng/" + e.espeakName);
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
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
        t_capture = nullptr;
    }

    void addMouth(SpeechAudio &out, int64_t sample, MouthShape shape)
    {
        if (!out.mouth.empty() && out.mouth.back().shape == shape)
            return;
        if (!out.mouth.empty() && out.mouth.back().sample == sample)
            out.mouth.back().shape = shape;
        else
            out.mouth.push_back({ sample, shape });
    }

    void renderSegment(const VoiceEntry &v, const SpeechSegment &seg, bool last, SpeechAudio &out)
    {
        SpeechSettings s = seg.settings;
        if (s.emphasis) {
            s.pitchHz = s.pitchHz * 6 / 5;
            s.volume = std::min(65535, s.volume * 5 / 4);
            s.speedWpm = s.speedWpm * 9 / 10;
        }
        const bool whisper = s.style == SpeechStyle::Whisper;
        const double natural = naturalPitch(v);
        select(whisper ? v.whisperName : v.espeakName);
        if (s.style == SpeechStyle::Monotone) {
            espeak_ng_SetConstF0(std::clamp(s.pitchHz, 30, 1000));
        } else {
            espeak_ng_SetConstF0(0);
            const double param = 50 + 50 * std::log2(std::max(1, s.pitchHz) / natural);
            espeak_SetParameter(espeakPITCH, int(std::lround(std::clamp(param, 0.0, 100.0))), 0);
        }
        const int rate = std::clamp(s.speedWpm, espeakRATE_MINIMUM, espeakRATE_MAXIMUM);
        espeak_SetParameter(espeakRATE, rate, 0);

        Capture c;
        synth(seg.spoken, c);
        espeak_ng_SetConstF0(0); // the fixed fundamental stays set inside espeak-ng otherwise

        // Within a sentence the pieces follow each other closely.
        if (!last) {
            const size_t keep = size_t(m_sampleRate / 60);
            size_t end = c.samples.size();
            while (end > 0 && std::abs(int(c.samples[end - 1])) < 64)
                --end;
            c.samples.resize(std::min(c.samples.size(), end + keep));
        }

        // espeak-ng speaks no slower than its minimum rate; stretch in time for slower speech.
        double timeScale = 1.0;
        if (s.speedWpm < rate && !c.samples.empty()) {
            const float speed = float(std::max(s.speedWpm, 10)) / float(rate);
            sonicStream stream = sonicCreateStream(m_sampleRate, 1);
            sonicSetSpeed(stream, speed);
            sonicWriteShortToStream(stream, c.samples.data(), int(c.samples.size()));
            sonicFlushStream(stream);
            std::vector<int16_t> stretched(size_t(sonicSamplesAvailable(stream)));
            const int got
                = sonicReadShortFromStream(stream, stretched.data(), int(stretched.size()));
            stretched.resize(size_t(std::max(0, got)));
            sonicDestroyStream(stream);
            timeScale = double(stretched.size()) / double(c.samples.size());
            c.samples = std::move(stretched);
        }

        const int64_t base = int64_t(out.samples.size());
        const double gain = s.volume / 65535.0;
        out.samples.reserve(out.samples.size() + c.samples.size());
        for (int16_t x : c.samples)
            out.samples.push_back(int16_t(std::clamp(std::lround(x * gain), -32768L, 32767L)));
        auto at = [&](int64_t sample) {
            return base
                + std::min<int64_t>(
                    int64_t(std::llround(double(sample) * timeScale)), int64_t(c.samples.size()));
        };

        // Character positions of the engine count code points (UTF-8) or bytes.
        const bool utf8 = IsValidUtf8(seg.spoken);
        std::vector<int> charStart;
        for (size_t b = 0; b < seg.spoken.size(); ++b)
            if (!utf8 || (static_cast<unsigned char>(seg.spoken[b]) >> 6) != 2)
                charStart.push_back(int(b));
        charStart.push_back(int(seg.spoken.size()));
        for (const WordEvent &w : c.words) {
            const int first = w.charPos - 1;
            if (first < 0 || first >= int(charStart.size()) - 1)
                continue;
            const int last = std::min(int(charStart.size()) - 1, first + w.charLen);
            int begin = INT32_MAX, end = 0;
            for (int b = charStart[size_t(first)]; b < charStart[size_t(last)]; ++b) {
                begin = std::min(begin, seg.displayBegin[size_t(b)]);
                end = std::max(end, seg.displayEnd[size_t(b)]);
            }
            if (end <= begin)
                continue;
            if (!out.words.empty() && out.words.back().textOffset == begin)
                continue; // a mapped text spoken as several words is one word on show
            out.words.push_back({ at(w.sample), begin, end - begin });
        }
        for (const PhonemeEvent &p : c.phonemes)
            addMouth(out, at(p.sample), MouthShapeForPhoneme(p.name));
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;

    int m_sampleRate = 22050;
    std::vector<VoiceEntry> m_voices;
    std::map<std::string, double> m_natural;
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
{
    m_voices = m_worker->call([w = m_worker.get()] {
        std::vector<VoiceInfo> out;
        for (const auto &v : w->voices())
            out.push_back(v.info);
        return out;
    });
}

EspeakSpeech::~EspeakSpeech() = default;

std::vector<VoiceInfo> EspeakSpeech::voices()
{
    return m_voices;
}

SpeechAudio EspeakSpeech::render(
    const std::string &taggedText, const std::string &modeId, int basePitchHz, int baseSpeedWpm)
{
    return m_worker->call([&, w = m_worker.get()] {
        return w->render(taggedText, modeId, basePitchHz, baseSpeedWpm);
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
