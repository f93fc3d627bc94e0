/*
 * Scores each installed voice against the asked-for language tag and gender and returns the mode
 * id of the highest scorer. Because bestScore starts at -1, the first voice is taken even at score
 * 0, and a later voice replaces it only with a strictly higher score.
 */
#include "stagemodel/voicechoice.h"

namespace storvane {

namespace {

std::string Primary(const std::string &tag)
{
    return tag.substr(0, tag.find('-'));
}

} // namespace

std::string NearestVoice(
    const std::vector<VoiceInfo> &voices, const std::string &language, VoiceGender gender)
{
    const VoiceInfo *best = nullptr;
    int bestScore = -1;
    for (const VoiceInfo &v : voices) {
        int score = 0;
        if (!language.empty() && !v.language.empty()) {
            // The primary language subtag outweighs gender. Asking for "en-GB", an "en-US" voice
            // scores 4 and an "en-GB" voice 5, and a matching gender adds 2.
            if (Primary(v.language) == Primary(language))
                score += 4;
            if (v.language == language)
                score += 1;
        }
        if (gender != VoiceGender::Unknown && v.gender == gender)
            score += 2;
        if (score > bestScore) {
            best = &v;
            bestScore = score;
        }
    }
    return best ? best->modeId : std::string();
}

} // namespace storvane
