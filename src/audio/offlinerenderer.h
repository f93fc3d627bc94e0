#pragma once

#include <cstdint>
#include <vector>

namespace storvane {

class AudioGraph;

/**
 * Renders an audio graph into memory as fast as the graph can mix, with no
 * device: for writing a reading to a file and for tests.
 */
class OfflineRenderer
{
public:
    explicit OfflineRenderer(AudioGraph &graph)
        : m_graph(graph)
    { }

    /** The next frames of the mix, interleaved stereo at 44100 Hz. */
    std::vector<int16_t> render(int frames);
    /** Renders until nothing plays any more (at most maxFrames); returns what was rendered. */
    std::vector<int16_t> renderUntilIdle(int64_t maxFrames);
    int64_t framesRendered() const { return m_frames; }

private:
    AudioGraph &m_graph;
    int64_t m_frames = 0;
};

} // namespace storvane
