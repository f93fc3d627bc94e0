#pragma once

#include <string>
#include <utility>
#include <vector>

namespace storvane {

/** How a stretch of speech is voiced. */
enum class SpeechStyle { Normal, Whisper, Monotone };

/** The prosody in force for one stretch of speech. */
struct SpeechSettings
{
    int pitchHz = 100;
    int speedWpm = 150;
    int volume = 65535; // 0..65535
    SpeechStyle style = SpeechStyle::Normal;
    bool emphasis = false;

    bool operator==(const SpeechSettings &) const = default;
};

/**
 * One piece of tagged speech: either text to speak with fixed settings, or
 * a silence. Every byte of the spoken text knows the span of the displayed
 * text it stands for, so word events can be placed in the balloon text.
 */
struct SpeechSegment
{
    /**
     * Where a run of the spoken text shows, from its byte `spoken` up to the
     * next run: a plain run shows byte for byte from displayBegin on; each
     * byte of a mapped run (a \map\ text) stands for all of [displayBegin,
     * displayEnd). Runs, not a span for every byte, so a long text costs no
     * more than itself.
     */
    struct DisplayRun
    {
        size_t spoken = 0;
        int displayBegin = 0;
        int displayEnd = 0;
        bool mapped = false;
    };

    bool pause = false;
    int pauseMs = 0;
    SpeechSettings settings;
    std::string spoken;
    std::vector<DisplayRun> display; // in order of `spoken`, the first at 0

    /** [begin, end) in the displayed text of the spoken bytes [from, to); begin >= end for none. */
    std::pair<int, int> displaySpan(size_t from, size_t to) const;
};

struct TaggedSpeech
{
    std::string displayText;
    std::vector<SpeechSegment> segments;
};

/**
 * Cuts speech text with backslash tags (\pit=N\ \spd=N\ \vol=N\ \chr="..."\
 * \emp\ \pau=N\ \map="SPOKEN"="SHOWN"\ \ctx="..."\ \rst\ \mrk=N\) into
 * segments of constant settings. Tag names ignore letter case; unknown or
 * malformed tags are dropped and never spoken. A backslash that does not
 * start a tag name is dropped as well.
 */
TaggedSpeech ParseTaggedSpeech(const std::string &text, int basePitchHz, int baseSpeedWpm);

} // namespace storvane
