#pragma once

#include "seams/audiooutput.h"

namespace storvane {

/**
 * Decodes sound files through libsndfile: WAV in PCM, MS-ADPCM, IMA-ADPCM,
 * float and the other encodings it knows, plus AIFF, FLAC and Ogg. More than
 * two channels are folded down to stereo.
 */
class SoundFiles : public ISoundFiles
{
public:
    bool decode(const std::string &path, PcmClip &clip, std::string &error) override;
};

} // namespace storvane
