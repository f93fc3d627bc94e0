#include "audio/audiograph.h"

#include <algorithm>
#include <cmath>

namespace storvane {

AudioGraph::AudioGraph() = default;
AudioGraph::~AudioGraph() = default;

IAudioOutput::ClipId AudioGraph::play(AudioLine line, std::shared_ptr<const PcmClip> clip)
{
    if (!clip || clip->sampleRate <= 0 || clip->channels < 1 || clip->channels > 2)
        return 0;
    std::lock_guard lock(m_mutex);
    const ClipId id = m_nextId++;
    m_playing[id] = Playing { line, std::move(clip), nullptr };
    return id;
}

IAudioOutput::ClipId AudioGraph::playStream(AudioLine line, std::shared_ptr<IAudioStream> stream)
{
    if (!stream)
        return 0;
    std::lock_guard lock(m_mutex);
    const ClipId id = m_nextId++;
    m_playing[id] = Playing { line, nullptr, std::move(stream) };
    return id;
}

void AudioGraph::stop(ClipId id)
{
    std::shared_ptr<IAudioStream> keep; // released outside the lock
    std::lock_guard lock(m_mutex);
    auto it = m_playing.find(id);
    if (it == m_playing.end())
        return;
    keep = std::move(it->second.stream);
    m_playing.erase(it);
}

int64_t AudioGraph::position(ClipId id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_playing.find(id);
    if (it == m_playing.end())
        return -1;
    return it->second.stream ? it->second.streamFrames : int64_t(it->second.position);
}

void AudioGraph::setLineLevel(AudioLine line, uint16_t left, uint16_t right)
{
    std::lock_guard lock(m_mutex);
    m_lines[size_t(line)].left = left;
    m_lines[size_t(line)].right = right;
}

void AudioGraph::lineLevel(AudioLine line, uint16_t &left, uint16_t &right) const
{
    std::lock_guard lock(m_mutex);
    left = m_lines[size_t(line)].left;
    right = m_lines[size_t(line)].right;
}

void AudioGraph::setLineMute(AudioLine line, bool muted)
{
    std::lock_guard lock(m_mutex);
    m_lines[size_t(line)].muted = muted;
}

bool AudioGraph::lineMuted(AudioLine line) const
{
    std::lock_guard lock(m_mutex);
    return m_lines[size_t(line)].muted;
}

void AudioGraph::setMasterLevel(uint16_t left, uint16_t right)
{
    std::lock_guard lock(m_mutex);
    m_master.left = left;
    m_master.right = right;
}

void AudioGraph::masterLevel(uint16_t &left, uint16_t &right) const
{
    std::lock_guard lock(m_mutex);
    left = m_master.left;
    right = m_master.right;
}

void AudioGraph::setMasterMute(bool muted)
{
    std::lock_guard lock(m_mutex);
    m_master.muted = muted;
}

bool AudioGraph::masterMuted() const
{
    std::lock_guard lock(m_mutex);
    return m_master.muted;
}

uint16_t AudioGraph::linePeak(AudioLine line) const
{
    std::lock_guard lock(m_mutex);
    return m_lines[size_t(line)].peak;
}

bool AudioGraph::active() const
{
    std::lock_guard lock(m_mutex);
    return !m_playing.empty();
}

void AudioGraph::render(int16_t *out, int frames)
{
    if (frames <= 0)
        return;
    std::vector<ClipId> ended;
    std::vector<std::shared_ptr<IAudioStream>> released;
    {
        std::lock_guard lock(m_mutex);
        const size_t n = size_t(frames) * Channels;
        for (auto &b : m_lineBuffers)
            b.assign(n, 0.0f);
        m_streamBuffer.resize(n);

        for (auto it = m_playing.begin(); it != m_playing.end();) {
            Playing &p = it->second;
            float *dst = m_lineBuffers[size_t(p.line)].data();
            bool done = false;
            if (p.stream) {
                std::fill(m_streamBuffer.begin(), m_streamBuffer.end(), 0.0f);
                const int got
                    = std::clamp(p.stream->render(m_streamBuffer.data(), frames), 0, frames);
                for (size_t i = 0; i < size_t(got) * Channels; ++i)
                    dst[i] += m_streamBuffer[i] * 32767.0f;
                p.streamFrames += got;
                done = got < frames;
            } else {
                const PcmClip &c = *p.clip;
                const size_t clipFrames = c.samples.size() / size_t(c.channels);
                const double step = double(c.sampleRate) / SampleRate;
                for (int f = 0; f < frames; ++f) {
                    const auto i0 = size_t(p.position);
                    if (i0 >= clipFrames) {
                        done = true;
                        break;
                    }
                    const double t = p.position - double(i0);
                    const size_t i1 = std::min(i0 + 1, clipFrames - 1);
                    for (int ch = 0; ch < Channels; ++ch) {
                        const size_t src = c.channels == 1 ? 0 : size_t(ch);
                        const double a = c.samples[i0 * size_t(c.channels) + src];
                        const double b = c.samples[i1 * size_t(c.channels) + src];
                        dst[size_t(f) * Channels + size_t(ch)] += float(a + (b - a) * t);
                    }
                    p.position += step;
                }
                if (size_t(p.position) >= clipFrames)
                    done = true;
            }
            if (done) {
                ended.push_back(it->first);
                if (p.stream)
                    released.push_back(std::move(p.stream));
                it = m_playing.erase(it);
            } else {
                ++it;
            }
        }

        const float masterL = m_master.muted ? 0.0f : m_master.left / 65535.0f;
        const float masterR = m_master.muted ? 0.0f : m_master.right / 65535.0f;
        for (size_t i = 0; i < n; ++i)
            m_streamBuffer[i] = 0.0f;
        for (size_t l = 0; l < 2; ++l) {
            Line &line = m_lines[l];
            const float gl = line.muted ? 0.0f : line.left / 65535.0f;
            const float gr = line.muted ? 0.0f : line.right / 65535.0f;
            float peak = 0;
            const std::vector<float> &b = m_lineBuffers[l];
            for (size_t i = 0; i < n; i += 2) {
                const float L = b[i] * gl, R = b[i + 1] * gr;
                peak = std::max({ peak, std::abs(L), std::abs(R) });
                m_streamBuffer[i] += L;
                m_streamBuffer[i + 1] += R;
            }
            line.peak = uint16_t(std::min(peak, 32767.0f));
        }
        for (size_t i = 0; i < n; i += 2) {
            out[i] = int16_t(std::clamp(std::lround(m_streamBuffer[i] * masterL), -32768L, 32767L));
            out[i + 1] = int16_t(
                std::clamp(std::lround(m_streamBuffer[i + 1] * masterR), -32768L, 32767L));
        }
    }
    released.clear();
    if (!ended.empty()) {
        std::lock_guard lock(m_listenerMutex);
        for (ClipId id : ended)
            for (auto &[token, listener] : m_listeners)
                listener(id);
    }
}

int AudioGraph::addEndListener(std::function<void(ClipId)> listener)
{
    std::lock_guard lock(m_listenerMutex);
    const int token = m_nextToken++;
    m_listeners[token] = std::move(listener);
    return token;
}

void AudioGraph::removeEndListener(int token)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(token);
}

} // namespace storvane
