// SDL2 audio behind AudioDevice, built as the module libstorvane-sdl.so.
#include "audio/soundoutput.h"

#include <SDL.h>

namespace storvane {

namespace {

// A SoundOutput backed by one SDL audio device. SDL calls Pull on its sound thread, which forwards
// to the caller's pull function with a count in frames.
class SdlOutput : public SoundOutput
{
public:
    SdlOutput(PullFrames pull, void *userdata, int channels)
        : m_pull(pull)
        , m_userdata(userdata)
        , m_channels(channels)
    { }

    // Each step is undone only if open got that far, and the device closes before its subsystem,
    // so an output whose open failed partway can still be deleted.
    ~SdlOutput() override
    {
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        if (m_started)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(const char *driver, int rate)
    {
        // A null driver leaves the choice to SDL. Both hints are set before SDL_InitSubSystem,
        // which is when SDL reads them.
        if (driver)
            SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        // The program handles SIGINT and SIGTERM itself; SDL's handlers would only post a quit
        // event that nothing reads, and the signals would be lost.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        m_started = true;
        SDL_AudioSpec want {};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(m_channels);
        // This asks for 1024 frames per callback. What SDL actually grants is written to have.
        want.samples = 1024;
        want.callback = Pull;
        want.userdata = this;
        SDL_AudioSpec have {};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0)
            return false;
        const char *name = SDL_GetCurrentAudioDriver();
        m_driver = name ? name : "sdl";
        // Unpausing starts the callbacks, so Pull is never called before open has succeeded.
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    std::string driver() const override { return m_driver; }

private:
    // len is in bytes: 4096 bytes of stereo 16-bit audio is 4096 / 2 / 2 = 1024 frames.
    static void Pull(void *userdata, Uint8 *stream, int len)
    {
        auto *self = static_cast<SdlOutput *>(userdata);
        self->m_pull(self->m_userdata, reinterpret_cast<int16_t *>(stream),
            len / int(sizeof(int16_t)) / self->m_channels);
    }

    PullFrames m_pull;
    void *m_userdata;
    int m_channels;
    bool m_started = false;
    SDL_AudioDeviceID m_device = 0;
    std::string m_driver;
};

} // namespace

} // namespace storvane

// On failure the output is deleted, so its destructor releases whatever open acquired, and the
// caller gets null.
extern "C" __attribute__((visibility("default"))) storvane::SoundOutput *StorvaneOpenSoundOutput(
    const char *driver, int rate, int channels, storvane::PullFrames pull, void *userdata)
{
    auto output = new storvane::SdlOutput(pull, userdata, channels);
    if (output->open(driver, rate))
        return output;
    delete output;
    return nullptr;
}
