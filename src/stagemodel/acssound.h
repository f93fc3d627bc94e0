#pragma once

#include "seams/audiooutput.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace storvane {

/**
 * Decodes a whole WAV file held in memory (PCM, MS-ADPCM and the other
 * encodings libsndfile knows) into a clip. More than two channels are
 * folded to stereo. nullptr with a reason when the data is not a WAV file or
 * cannot be decoded.
 */
std::shared_ptr<const PcmClip> DecodeWavBytes(const uint8_t *data, size_t size, std::string &error);

} // namespace storvane
