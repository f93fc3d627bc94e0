#pragma once

#include "common/files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace storvane {

/**
 * A 16-bit PCM WAV file written in blocks of interleaved frames as they are
 * rendered. It replaces its target only when finish() completes it, so a
 * failed or abandoned rendering leaves the old file as it was and no
 * temporary file behind.
 */
class WavFileWriter
{
public:
    WavFileWriter(int sampleRate, int channels);

    /** The most frames the 32-bit sizes of a WAV file can describe. */
    int64_t maxFrames() const;

    bool open(const std::string &path, std::string &error);
    /**
     * Appends frames of interleaved samples. They are gathered and written in
     * large pieces, so a failure to write may be told by a later call.
     */
    bool write(const int16_t *samples, int frames, std::string &error);
    /** Fills in the header and puts the file in place of the target. */
    bool finish(std::string &error);
    /** Drops what was written; the target stays as it was. */
    void discard() { m_file.abandon(); }

    int64_t frames() const { return m_frames; }

private:
    int frameBytes() const { return m_channels * 2; }
    bool flush(std::string &error);

    int m_rate;
    int m_channels;
    AtomicFileWriter m_file;
    int64_t m_frames = 0;
    std::vector<int16_t> m_pending; // written at the next flush
};

} // namespace storvane
