// Our own character files of any bytes: parsing must give a model or a
// readable error, never a crash.
#include "stage/characterfiles.h"
#include "seams/agentcontrol.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // images are checked with Qt's SVG renderer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    storvane::VpcCharacterLoader loader;
    try {
        const storvane::CharacterModel model = loader.parse(text, "/nonexistent/fuzz.vpc");
        (void)model;
    } catch (const storvane::AgentError &error) {
        if (std::string(error.what()).empty())
            std::abort(); // every refusal says why
    }
    return 0;
}
