// A sound file of any bytes, decoded as sound effects and music are: libsndfile's WAV (PCM,
// ADPCM, float, A-law, mu-law), AIFF, AU, FLAC, Ogg and the rest. A clip comes out whole
// frames of one or two channels at a real rate, or a refusal says why.
#include "audio/soundfiles.h"
#include "fuzzfolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    const std::string path = fuzz::ScratchFolder("sound") + "sound.wav";
    if (!fuzz::WriteScratchFile(path, data, size))
        return 0;
    PcmClip clip;
    clip.samples.assign(3, 1); // whatever was there must go
    std::string error;
    SoundFiles files;
    if (!files.decode(path, clip, error)) {
        if (error.empty() || error.find(path) == std::string::npos)
            std::abort(); // every refusal names the file
        return 0;
    }
    if ((clip.channels != 1 && clip.channels != 2) || clip.sampleRate <= 0
        || clip.samples.size() % size_t(clip.channels) != 0)
        std::abort();
    return 0;
}
