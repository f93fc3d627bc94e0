/*
 * Pulls the AudioGraph's mix into vectors of interleaved samples, one call at a time, and keeps a
 * running count of frames rendered across all calls.
 */
#include "audio/offlinerenderer.h"

#include "audio/audiograph.h"

#include <algorithm>

namespace storvane {

std::vector<int16_t> OfflineRenderer::render(int frames)
{
    std::vector<int16_t> out(size_t(std::max(frames, 0)) * AudioGraph::Channels);
    m_graph.render(out.data(), frames);
    m_frames += frames;
    return out;
}

std::vector<int16_t> OfflineRenderer::renderUntilIdle(int64_t maxFrames)
{
    constexpr int block = 1024;
    std::vector<int16_t> out;
    int64_t done = 0;
    while (m_graph.active() && done < maxFrames) {
        // The last block is cut short so the total never passes maxFrames: a maxFrames of 2500
        // gives blocks of 1024, 1024 and 452.
        const int n = int(std::min<int64_t>(block, maxFrames - done));
        const size_t at = out.size();
        out.resize(at + size_t(n) * AudioGraph::Channels);
        m_graph.render(out.data() + at, n);
        done += n;
    }
    m_frames += done;
    return out;
}

} // namespace storvane
