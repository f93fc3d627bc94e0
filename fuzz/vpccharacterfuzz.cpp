// Our own character files of any bytes, loaded from a file as the engine loads them: a model
// that holds together (every layer, sound and branch points at something that exists, every
// sound lies in the character's folder) or a refusal that names the file, never a crash.
#include "fuzzfolder.h"
#include "seams/agentcontrol.h"
#include "stage/characterfiles.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkLayer(const storvane::FrameLayer &layer, const storvane::CharacterModel &model)
{
    check(layer.image >= 0 && size_t(layer.image) < model.images.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    storvane::fuzz::GiveQtARuntimeFolder("vpc");
    new QGuiApplication(*argc, *argv); // images are checked with Qt's SVG renderer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    const std::string folder = fuzz::ScratchFolder("vpc");
    const std::string path = folder + "fuzz.vpc";
    if (!fuzz::WriteScratchFile(path, data, size))
        return 0;
    CharacterModel model;
    try {
        model = CharacterLoaders().load(path);
    } catch (const AgentError &error) {
        check(std::string(error.what()).find(path) != std::string::npos); // says which file
        return 0;
    }
    check(model.width >= 8 && model.height >= 8 && !model.images.empty()
        && !model.animations.empty());
    for (const CharacterSound &sound : model.sounds)
        check(sound.path.compare(0, folder.size(), folder) == 0
            && sound.path.find("/../") == std::string::npos);
    for (const CharacterAnimation &animation : model.animations) {
        check(!animation.frames.empty());
        for (const AnimationFrame &frame : animation.frames) {
            for (const FrameLayer &layer : frame.layers)
                checkLayer(layer, model);
            for (const auto &mouth : frame.mouths)
                if (mouth)
                    checkLayer(*mouth, model);
            check(frame.sound >= -1 && frame.sound < int(model.sounds.size()));
            check(frame.exitBranch >= -1 && frame.exitBranch <= int(animation.frames.size()));
            for (const FrameBranch &branch : frame.branches)
                check(branch.frame >= 0 && size_t(branch.frame) < animation.frames.size());
        }
    }
    return 0;
}
