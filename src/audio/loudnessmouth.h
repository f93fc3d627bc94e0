#pragma once

#include "seams/audiooutput.h"
#include "seams/speechsynth.h"

#include <vector>

namespace storvane {

/**
 * Mouth shapes for a sound clip that a character "speaks" (a sound file
 * given to its speak call): the louder a stretch of the clip, the wider the
 * mouth. Samples count frames of the clip; the last shape is Closed.
 */
std::vector<SpeechMouth> MouthFromLoudness(const PcmClip &clip, int frameMs = 60);

} // namespace storvane
