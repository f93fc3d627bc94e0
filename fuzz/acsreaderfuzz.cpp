// Feeds arbitrary bytes to the classic character reader, then decodes every image and sound
// it accepted: nothing may crash, hang or read outside the input.
#include "seams/agentcontrol.h"
#include "stagemodel/acsreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    CharacterModel model;
    try {
        model = AcsReader().read(bytes, "fuzz.acs");
    } catch (const AgentError &) {
        return 0;
    }
    std::vector<uint32_t> pixels;
    for (const CharacterImage &image : model.images)
        if (image.decodePixels && image.decodePixels(pixels)
            && pixels.size() != size_t(image.width) * size_t(image.height))
            __builtin_trap();
    for (const CharacterSound &sound : model.sounds)
        if (sound.decodeClip)
            sound.decodeClip();
    for (const CharacterAnimation &animation : model.animations)
        for (const AnimationFrame &frame : animation.frames) {
            for (const FrameLayer &layer : frame.layers)
                if (layer.image < 0 || size_t(layer.image) >= model.images.size())
                    __builtin_trap();
            if (frame.sound >= int(model.sounds.size()))
                __builtin_trap();
        }
    return 0;
}
