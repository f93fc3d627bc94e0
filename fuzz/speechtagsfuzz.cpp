// Speech text of any bytes, cut by the speech-tag parser the voices use: every spoken byte
// points into the shown text, the shown text only grows, the settings stay in their ranges,
// and text without a backslash is shown and spoken exactly as given.
#include "speech/speechtags.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool inRangeOrBase(int value, int low, int high, int base)
{
    return value == base || (value >= low && value <= high);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    if (size < 2)
        return 0;
    // The voice's own pitch and speed come from the first two bytes, the text is the rest.
    const int basePitch = 40 + data[0] * 2;
    const int baseSpeed = 60 + data[1] * 2;
    const std::string text(reinterpret_cast<const char *>(data) + 2, size - 2);
    const TaggedSpeech tagged = ParseTaggedSpeech(text, basePitch, baseSpeed);

    const int shown = int(tagged.displayText.size());
    check(shown <= int(text.size()));
    int lastBegin = 0;
    for (const SpeechSegment &segment : tagged.segments) {
        const SpeechSettings &s = segment.settings;
        check(inRangeOrBase(s.pitchHz, 20, 1000, basePitch));
        check(inRangeOrBase(s.speedWpm, 20, 600, baseSpeed));
        check(s.volume >= 0 && s.volume <= 65535);
        if (segment.pause) {
            check(segment.pauseMs >= 0 && segment.pauseMs <= 60000 && segment.spoken.empty());
            continue;
        }
        check(segment.spoken.find_first_not_of(" \t\r\n") != std::string::npos);
        // The display runs start at the first spoken byte and follow the spoken text in order.
        check(!segment.display.empty() && segment.display.front().spoken == 0);
        for (size_t r = 1; r < segment.display.size(); ++r)
            check(segment.display[r].spoken >= segment.display[r - 1].spoken
                && segment.display[r].spoken <= segment.spoken.size());
        for (size_t i = 0; i < segment.spoken.size(); ++i) {
            const auto [begin, end] = segment.displaySpan(i, i + 1);
            check(begin >= lastBegin && begin <= end && end <= shown);
            lastBegin = begin;
        }
    }

    if (text.find('\\') == std::string::npos) {
        check(tagged.displayText == text);
        std::string spoken;
        for (const SpeechSegment &segment : tagged.segments)
            spoken += segment.spoken;
        check(spoken == (text.find_first_not_of(" \t\r\n") == std::string::npos ? "" : text));
    }
    return 0;
}
