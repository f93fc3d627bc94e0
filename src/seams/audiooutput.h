#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace storvane {

/** The two source lines of the program's own mixer. */
enum class AudioLine { Wave, Synth };

/** Decoded sound: mono or interleaved stereo 16-bit samples. */
struct PcmClip
{
    int sampleRate = 22050;
    int channels = 1;
    std::vector<int16_t> samples;
};

/**
 * Sound that arrives while it plays, such as speech as it is synthesised:
 * mono or interleaved stereo 16-bit frames at a fixed rate, read once, in
 * order, by the output that plays it.
 */
class IPcmSource
{
public:
    virtual ~IPcmSource() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    /**
     * Copies up to `frames` frames into out and answers how many. Fewer
     * means no more are there yet, or, once ended(), none will come.
     */
    virtual size_t read(int16_t *out, size_t frames) = 0;
    /** True once the last frame has been read. */
    virtual bool ended() const = 0;
};

/**
 * The in-process audio graph: clips are mixed on their line and played.
 * Positions are polled from the user-interface thread; nothing calls back
 * from the audio thread.
 */
class IAudioOutput
{
public:
    using ClipId = uint64_t;
    virtual ~IAudioOutput() = default;

    virtual ClipId play(AudioLine line, std::shared_ptr<const PcmClip> clip) = 0;
    /**
     * Plays sound as it arrives, sounding like a clip of the same frames;
     * position() counts its frames. Answers 0 where sound cannot stream.
     */
    virtual ClipId playSource(AudioLine line, std::shared_ptr<IPcmSource> source)
    {
        (void)line;
        (void)source;
        return 0;
    }
    virtual void stop(ClipId id) = 0;
    /** Frames of the clip already heard; -1 once it has finished or was stopped. */
    virtual int64_t position(ClipId id) const = 0;

    /** Line level 0..65535 and mute: they change what is heard. */
    virtual void setLineLevel(AudioLine line, uint16_t left, uint16_t right) = 0;
    virtual void lineLevel(AudioLine line, uint16_t &left, uint16_t &right) const = 0;
    virtual void setLineMute(AudioLine line, bool muted) = 0;
    virtual bool lineMuted(AudioLine line) const = 0;
};

/** Reads sound files (WAV: PCM and MS-ADPCM at least). */
class ISoundFiles
{
public:
    virtual ~ISoundFiles() = default;
    /** False with a readable reason when the file cannot be decoded. */
    virtual bool decode(const std::string &path, PcmClip &clip, std::string &error) = 0;
};

} // namespace storvane
