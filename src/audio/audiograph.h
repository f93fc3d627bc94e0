#pragma once

#include "seams/audiooutput.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
 * All calls are thread-safe; end notices go to listeners from the thread
 * that renders, so listeners must only post onwards.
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
    void removeEndListener(int token);

private:
    struct Playing
    {
        AudioLine line = AudioLine::Wave;
        std::shared_ptr<const PcmClip> clip;
        std::shared_ptr<IAudioStream> stream;
        double position = 0; // in the clip's (or source's) own frames
        int64_t streamFrames = 0;
        std::shared_ptr<IPcmSource> source;
        std::vector<int16_t> window; // the source's frames from windowStart on
        int64_t windowStart = 0;
    };
    struct Line
    {
        uint16_t left = 65535;
        uint16_t right = 65535;
        bool muted = false;
        uint16_t peak = 0;
    };

    /** Mixes a clip or a source into dst; answers whether it has ended. */
    static bool mixPcm(Playing &p, float *dst, int frames);
    /** Makes a source's frames before `end` readable in its window; false if it has not got them.
     */
    static bool fillWindow(Playing &p, int64_t end);

    mutable std::mutex m_mutex;
    ClipId m_nextId = 1;
    std::map<ClipId, Playing> m_playing;
    std::array<Line, 2> m_lines;
    Line m_master;
    std::vector<float> m_lineBuffers[2];
    std::vector<float> m_streamBuffer;

    std::mutex m_listenerMutex;
    int m_nextToken = 1;
    std::map<int, std::function<void(ClipId)>> m_listeners;
};

} // namespace storvane
