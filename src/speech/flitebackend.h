#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace storvane {

/** One piece of speech as Flite made it, before it is brought to the program's rate. */
struct FliteUtterance
{
    struct Word
    {
        double start = 0; // seconds
        size_t textOffset = 0; // the token it belongs to, in the text given
        size_t textLength = 0;
    };
    struct Phone
    {
        double start = 0; // seconds
        std::string name; // CMU phone name, "pau" for a pause
    };
    std::vector<int16_t> samples;
    int rate = 0;
    std::vector<Word> words;
    std::vector<Phone> phones;
};

/**
 * What FliteSpeech forwards to: Flite and its voices, which live in a module
 * of their own (libstorvane-flite.so) loaded on the first use of a Flite
 * voice, so that a start of the program never loads them. Flite's voices are
 * shared by the process: callers hold one lock around every call.
 */
class FliteBackend
{
public:
    virtual ~FliteBackend() = default;
    /** Loads the voice (Flite's name, e.g. "cmu_us_kal") once; false when there is none. */
    virtual bool loadVoice(const std::string &key) = 0;
    /**
     * Speaks text in a loaded voice around pitchHz (the voice's own pitch when
     * 0 or less), its durations stretched by durationStretch.
     */
    virtual FliteUtterance synthesise(
        const std::string &key, const std::string &text, double pitchHz, double durationStretch)
        = 0;
};

} // namespace storvane

/** The module's one entry: Flite, started; the object lives to the end of the process. */
extern "C" storvane::FliteBackend *StorvaneFliteBackend();
