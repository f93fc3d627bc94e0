#include "slots/outputvolumes.h"

#include "slots/audiomixer.h"
#include "slots/options.h"

#include <algorithm>
#include <array>
#include <utility>

namespace storvane {

namespace {

/** Speech below this wave level leaves the music line alone. */
constexpr uint16_t kLowestWaveLevel = 15000;
/** The background-music setting that puts music at the speech level. */
constexpr int kMusicCentre = 25000;

} // namespace

OutputVolumes::OutputVolumes(IMixerDevice *device, const TProgramOptions &options)
    : m_device(device)
    , m_options(options)
{ }

OutputVolumes::~OutputVolumes() = default;

void OutputVolumes::SetOutputVolumes()
{
    if (!m_mixer)
        m_mixer = std::make_unique<TAudioMixer>(m_device);
    m_mixer->Ready();

    uint16_t left = 0;
    uint16_t right = 0;
    bool muted = false;
    if (!m_mixer->GetLineVolume("vol", "wave", left, right, muted)
        && !m_mixer->GetLineVolume("out", "wave", left, right, muted))
        return;
    // A failed read leaves the level at 0, which ends here too.
    if (left < kLowestWaveLevel)
        return;

    // Music follows speech at the user's offset, held inside the mixer's range.
    const int sum = int(left) + int(m_options.BackgroundMusicVolume) - kMusicCentre;
    const auto musicLevel = uint16_t(std::clamp(sum, 0, 65535));

    static constexpr std::array<std::pair<const char *, const char *>, 4> musicLines { {
        { "vol", "midi" },
        { "vol", "synth" },
        { "out", "midi" },
        { "out", "synth" },
    } };
    for (const auto &[destination, source] : musicLines) {
        uint16_t musicLeft = 0;
        uint16_t musicRight = 0;
        bool musicMuted = false;
        const auto read
            = m_mixer->ReadLineVolume(destination, source, musicLeft, musicRight, musicMuted);
        if (read == TAudioMixer::LineRead::NotFound)
            continue;
        // Without the line's own mute state a write could unmute music the user muted.
        if (read == TAudioMixer::LineRead::Read)
            m_mixer->SetLineVolume(destination, source, musicMuted, musicLevel, musicLevel);
        return;
    }
}

} // namespace storvane
