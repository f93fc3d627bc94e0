#include "characters/outputvolumes.h"

namespace storvane {

class TAudioMixer
{
};

OutputVolumes::OutputVolumes(IMixerDevice *device, const TProgramOptions &options)
    : m_device(device), m_options(options)
{
}

OutputVolumes::~OutputVolumes() = default;

void OutputVolumes::SetOutputVolumes()
{
    // The mixer component arrives with the mixer work; until then levels stay as they are.
}

} // namespace storvane
