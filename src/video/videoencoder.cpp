#include "video/videoencoder.h"

#include "video/videobackend.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace storvane {

namespace {

/** The module holding the FFmpeg encoder. */
constexpr const char *kModule = "libstorvane-ffmpeg.so";

/**
 * Installed, the module is in the package's private library folder, found from the program's
 * own folder. A program run from the build tree (the editor, a test) takes the one built there;
 * no other program ever looks in the build folder.
 */
void *loadModule(std::string &failure)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        failure = "the program's own path is unknown";
        return nullptr;
    }
    fs::path module = program.parent_path() / STORVANE_MODULE_FROM_PROGRAM / kModule;
    const std::string buildDir = STORVANE_BUILD_DIR "/";
    if (!fs::is_regular_file(module, ec) && program.string().rfind(buildDir, 0) == 0)
        module = fs::path(STORVANE_MODULE_BUILD_DIR) / kModule;
    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        failure = error ? error : module.string();
    }
    return handle;
}

using NewEncoder = VideoEncoderBackend *(*)();

/**
 * A new encoder from the module, loaded once and kept to the end of the
 * process; null with the reason on why ("PATH: ...") when it cannot be loaded.
 */
std::unique_ptr<VideoEncoderBackend> newBackend(const std::string &path, std::string &why)
{
    static std::once_flag once;
    static NewEncoder make = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        void *module = loadModule(failure);
        if (!module)
            return;
        make = reinterpret_cast<NewEncoder>(dlsym(module, "StorvaneNewVideoEncoder"));
        if (!make)
            failure = std::string(kModule) + " has no video encoder";
    });
    if (!make) {
        why = path + ": the video encoder cannot be loaded (" + failure + ")";
        return nullptr;
    }
    return std::unique_ptr<VideoEncoderBackend>(make());
}

} // namespace

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder()
{
    discard();
}

bool VideoEncoder::supports(const std::string &path, bool alpha, std::string &why)
{
    const auto backend = newBackend(path, why);
    return backend && backend->supports(path, alpha, why);
}

bool VideoEncoder::open(const std::string &path, const VideoFormat &format, std::string &error)
{
    if (!m) {
        m = newBackend(path, error);
        if (!m) {
            error = "cannot write " + error;
            return false;
        }
    }
    return m->open(path, format, error);
}

bool VideoEncoder::addPicture(const uint32_t *argb, int stride, std::string &error)
{
    return m && m->addPicture(argb, stride, error);
}

bool VideoEncoder::repeatPicture(std::string &error)
{
    return m && m->repeatPicture(error);
}

bool VideoEncoder::addAudio(const int16_t *samples, int frames, std::string &error)
{
    return m && m->addAudio(samples, frames, error);
}

bool VideoEncoder::finish(std::string &error)
{
    return m && m->finish(error);
}

void VideoEncoder::discard()
{
    if (m)
        m->discard();
}

std::string VideoEncoder::codecNames() const
{
    return m ? m->codecNames() : std::string();
}

} // namespace storvane
