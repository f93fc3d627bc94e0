// Flite and its US English voices behind FliteSpeech, built as the module libstorvane-flite.so.
#include "speech/flitebackend.h"

extern "C" {
#include <flite/flite.h>

// Each registers one Flite voice; loadVoice calls it with a null voice directory.
cst_voice *register_cmu_us_kal(const char *voxdir);
cst_voice *register_cmu_us_kal16(const char *voxdir);
cst_voice *register_cmu_us_awb(const char *voxdir);
cst_voice *register_cmu_us_rms(const char *voxdir);
cst_voice *register_cmu_us_slt(const char *voxdir);
}

namespace storvane {

namespace {

// One known voice: Flite's key, its register function, and the registered voice, which stays null
// until registration succeeds.
struct Voice
{
    const char *key;
    cst_voice *(*registerVoice)(const char *);
    cst_voice *voice = nullptr;
};

class Flite : public FliteBackend
{
public:
    Flite() { flite_init(); }

    // Unknown keys give false. A voice is registered only while still null, so a failed
    // registration is tried again on the next call.
    bool loadVoice(const std::string &key) override
    {
        Voice *v = find(key);
        if (v && !v->voice)
            v->voice = v->registerVoice(nullptr);
        return v && v->voice;
    }

    FliteUtterance synthesise(const std::string &key, const std::string &text, double pitchHz,
        double durationStretch) override
    {
        FliteUtterance out;
        Voice *v = find(key);
        if (!v || !v->voice)
            return out;
        cst_voice *voice = v->voice;
        // Features live on the shared voice, so the pitch target is set or removed on every call;
        // otherwise one call's target would carry into the next.
        if (pitchHz > 0)
            feat_set_float(voice->features, "int_f0_target_mean", float(pitchHz));
        else
            feat_remove(voice->features, "int_f0_target_mean");
        feat_set_float(voice->features, "duration_stretch", float(durationStretch));
        cst_utterance *u = flite_synth_text(text.c_str(), voice);
        if (!u)
            return out;
        const cst_wave *w = utt_wave(u);
        // Rate stays 0 when there are no samples.
        if (w && w->num_samples > 0) {
            out.samples.assign(w->samples, w->samples + w->num_samples);
            out.rate = w->sample_rate;
        }
        // Tokens are the text as written; their words (a number, "it's") all show the token.
        size_t cursor = 0;
        // Each token is searched for from the end of the last one found, so repeats map in order:
        // for "go go", offsets 0 then 3. Tokens that are empty or not found are skipped and leave
        // the cursor where it was.
        for (cst_item *t = relation_head(utt_relation(u, "Token")); t; t = item_next(t)) {
            const std::string token = item_feat_string(t, "name");
            const size_t found = token.empty() ? std::string::npos : text.find(token, cursor);
            if (found == std::string::npos)
                continue;
            cursor = found + token.size();
            for (cst_item *word = item_daughter(item_as(t, "Token")); word;
                 word = item_next(word)) {
                // A word starts where the segment before its first segment ends.
                const float start
                    = ffeature_float(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
                out.words.push_back({ start, found, token.size() });
            }
        }
        // Each phone starts where the previous one ended; the first starts at 0.
        float begin = 0;
        for (cst_item *seg = relation_head(utt_relation(u, "Segment")); seg; seg = item_next(seg)) {
            out.phones.push_back({ begin, item_feat_string(seg, "name") });
            begin = item_feat_float(seg, "end");
        }
        // The utterance is freed only after its samples, times and names are copied out.
        delete_utterance(u);
        return out;
    }

private:
    Voice *find(const std::string &key)
    {
        for (Voice &v : m_voices)
            if (key == v.key)
                return &v;
        return nullptr;
    }

    Voice m_voices[5] = {
        { "cmu_us_kal", register_cmu_us_kal },
        { "cmu_us_kal16", register_cmu_us_kal16 },
        { "cmu_us_awb", register_cmu_us_awb },
        { "cmu_us_rms", register_cmu_us_rms },
        { "cmu_us_slt", register_cmu_us_slt },
    };
};

} // namespace

} // namespace storvane

extern "C" __attribute__((visibility("default"))) storvane::FliteBackend *StorvaneFliteBackend()
{
    // Made on the first call, so flite_init runs once for the process.
    static storvane::Flite flite;
    return &flite;
}
