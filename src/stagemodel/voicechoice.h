#pragma once

#include "seams/speechsynth.h"

#include <string>
#include <vector>

namespace storvane {

/**
 * The installed voice nearest to what a character file asks for: the same
 * language (and country, if it names one) and gender count most; among
 * equals the first listed wins, so the choice is the same on every run.
 * Empty when there are no voices.
 */
std::string NearestVoice(
    const std::vector<VoiceInfo> &voices, const std::string &language, VoiceGender gender);

} // namespace storvane
