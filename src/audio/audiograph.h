#pragma once

#include "seams/audiooutput.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace storvane {

/** A source that is rendered as it plays (MIDI music), 44100 Hz stereo. */
class IAudioStream
{
public:
    virtual ~IAudioStream() = default;
    /**
     * Writes up to frames interleaved stereo frames (-1..1) into out, which
     * is zeroed; returns the frames written. Fewer than asked means the
     * stream has ended.
     */
    virtual int render(float *out, int frames) = 0;
};

/**
 * The program's one audio graph: speech, sound effects and music mixed on
 * the "Wave" and "Synth" lines, each with its own level and mute, then a
 * master level and mute. It makes no sound itself: a device (AudioDevice)
 * or an offline renderer (OfflineRenderer) pulls the mix from render().
 * All calls are thread-safe and none waits for a block being mixed; end
 * notices go to listeners from the thread that renders, with no lock held,
 * so listeners must only post onwards.
 */
class AudioGraph : public IAudioOutput
{
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;

    AudioGraph();
    ~AudioGraph() override;

    ClipId play(AudioLine line, std::shared_ptr<const PcmClip> clip) override;
    /**
     * Mixes the source exactly as a clip of the same frames. Where it has
     * none ready yet it stays silent and keeps its place, so a source that
     * must not fall behind (offline rendering) makes its reads wait.
     */
    ClipId playSource(AudioLine line, std::shared_ptr<IPcmSource> source) override;
    void stop(ClipId id) override;
    int64_t position(ClipId id) const override;
    void setLineLevel(AudioLine line, uint16_t left, uint16_t right) override;
    void lineLevel(AudioLine line, uint16_t &left, uint16_t &right) const override;
    void setLineMute(AudioLine line, bool muted) override;
    bool lineMuted(AudioLine line) const override;

    /** Plays a stream on a line; position() counts its frames at 44100 Hz. */
    ClipId playStream(AudioLine line, std::shared_ptr<IAudioStream> stream);

    void setMasterLevel(uint16_t left, uint16_t right);
    void masterLevel(uint16_t &left, uint16_t &right) const;
    void setMasterMute(bool muted);
    bool masterMuted() const;
    /** Highest absolute sample of a line (after its level) in the last rendered block. */
    uint16_t linePeak(AudioLine line) const;

    /** True while any clip or stream is playing. */
    bool active() const;

    /** Mixes the next frames into out (interleaved stereo 16-bit). */
    void render(int16_t *out, int frames);

    /** Called with the id of each clip or stream that ends by itself. */
    int addEndListener(std::function<void(ClipId)> listener);
    /** Once it returns the listener is not running and is not called again; not from a listener. */
    void removeEndListener(int token);

private:
    struct Playing
    {
        ClipId id = 0;
        AudioLine line = AudioLine::Wave;
        std::shared_ptr<const PcmClip> clip;
        std::shared_ptr<IAudioStream> stream;
        std::shared_ptr<IPcmSource> source;
        // The mix's own: render() alone uses them, and without the lock.
        double position = 0; // in the clip's (or source's) own frames
        int64_t streamFrames = 0;
        std::vector<int16_t> window; // the source's frames from windowStart on
        int64_t windowStart = 0;
        bool ended = false;
        // Under m_mutex.
        int64_t heard = 0; // what position() answers: where the last block left it
        bool stopped = false; // stopped while a block was being mixed; dropped when it is over
    };
    /** A list, so that a clip moves from one to another without allocating under the lock. */
    using PlayingList = std::list<Playing>;
    struct Line
    {
        uint16_t left = 65535;
        uint16_t right = 65535;
        bool muted = false;
        uint16_t peak = 0;
    };
    using Listeners = std::vector<std::pair<int, std::function<void(ClipId)>>>;

    /** Hands over a clip made ready outside the lock; answers its new id. */
    ClipId start(PlayingList &fresh);
    /** Mixes a clip or a source into dst; answers whether it has ended. */
    static bool mixPcm(Playing &p, float *dst, int frames);
    /** Makes a source's frames before `end` readable in its window; false if it has not got them.
     */
    static bool fillWindow(Playing &p, int64_t end);
    /** Tells the listeners of the clips in `over` that ended by themselves. */
    void tellEnds(const PlayingList &over);
    /** Swaps in a new list of listeners; answers the old one. */
    std::shared_ptr<const Listeners> replaceListeners(std::shared_ptr<const Listeners> listeners);

    // Held only to read or swap what follows, never while mixing, allocating or waiting.
    mutable std::mutex m_mutex;
    ClipId m_nextId = 1;
    PlayingList m_starting; // started since the last block began
    /** Being mixed. Only render() changes the list, and while m_mixing only it reads the clips. */
    PlayingList m_playing;
    bool m_mixing = false;
    std::array<Line, 2> m_lines;
    Line m_master;

    // One block at a time; what follows is render()'s own.
    std::mutex m_renderMutex;
    std::vector<float> m_lineBuffers[2];
    std::vector<float> m_streamBuffer;

    std::mutex m_listenerEdit; // one change to the listeners at a time
    std::mutex m_listenerMutex; // the two below, held only to read or swap them
    std::condition_variable m_told;
    std::shared_ptr<const Listeners> m_listeners = std::make_shared<Listeners>();
    int m_telling = 0; // renders telling listeners of ends now
    int m_nextToken = 1;
};

} // namespace storvane
