#include "audio/audiograph.h"

#include <algorithm>
#include <cmath>

namespace storvane {

namespace {

/**
 * The nearest 16-bit sample, halves away from zero, as std::lround gives
 * it, without its library call for every sample (a large share of
 * rendering a reading into a file).
 */
int16_t ToSample(float x)
{
    // Below the range, or not a number, is the lowest sample; adding the half is exact here.
    x = x > -32768.0f ? x : -32768.0f;
    x = x < 32767.0f ? x : 32767.0f;
    return int16_t(x < 0 ? x - 0.5f : x + 0.5f);
}

} // namespace

AudioGraph::AudioGraph() = default;
AudioGraph::~AudioGraph() = default;

IAudioOutput::ClipId AudioGraph::play(AudioLine line, std::shared_ptr<const PcmClip> clip)
{
    if (!clip || clip->sampleRate <= 0 || clip->channels < 1 || clip->channels > 2)
        return 0;
    std::lock_guard lock(m_mutex);
    const ClipId id = m_nextId++;
    Playing &p = m_playing[id];
    p.line = line;
    p.clip = std::move(clip);
    return id;
}

IAudioOutput::ClipId AudioGraph::playStream(AudioLine line, std::shared_ptr<IAudioStream> stream)
{
    if (!stream)
        return 0;
    std::lock_guard lock(m_mutex);
    const ClipId id = m_nextId++;
    Playing &p = m_playing[id];
    p.line = line;
    p.stream = std::move(stream);
    return id;
}

IAudioOutput::ClipId AudioGraph::playSource(AudioLine line, std::shared_ptr<IPcmSource> source)
{
    if (!source || source->sampleRate() <= 0 || source->channels() < 1 || source->channels() > 2)
        return 0;
    std::lock_guard lock(m_mutex);
    const ClipId id = m_nextId++;
    Playing &p = m_playing[id];
    p.line = line;
    p.source = std::move(source);
    return id;
}

void AudioGraph::stop(ClipId id)
{
    std::shared_ptr<IAudioStream> keep; // released outside the lock
    std::shared_ptr<IPcmSource> keepSource;
    std::lock_guard lock(m_mutex);
    auto it = m_playing.find(id);
    if (it == m_playing.end())
        return;
    keep = std::move(it->second.stream);
    keepSource = std::move(it->second.source);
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
    std::vector<std::shared_ptr<IPcmSource>> releasedSources;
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
                done = mixPcm(p, dst, frames);
            }
            if (done) {
                ended.push_back(it->first);
                if (p.stream)
                    released.push_back(std::move(p.stream));
                if (p.source)
                    releasedSources.push_back(std::move(p.source));
                it = m_playing.erase(it);
            } else {
                ++it;
            }
        }

        const float masterL = m_master.muted ? 0.0f : m_master.left / 65535.0f;
        const float masterR = m_master.muted ? 0.0f : m_master.right / 65535.0f;
        const auto gain
            = [](const Line &line, uint16_t level) { return line.muted ? 0.0f : level / 65535.0f; };
        const float g0l = gain(m_lines[0], m_lines[0].left),
                    g0r = gain(m_lines[0], m_lines[0].right);
        const float g1l = gain(m_lines[1], m_lines[1].left),
                    g1r = gain(m_lines[1], m_lines[1].right);
        const float *b0 = m_lineBuffers[0].data();
        const float *b1 = m_lineBuffers[1].data();
        // Sixteen samples at a time, in a loop of a fixed length the compiler turns into vector
        // instructions (a large share of rendering a reading into a file), then the rest.
        constexpr size_t kRun = 16;
        float gains0[kRun], gains1[kRun], masters[kRun], peaks0[kRun] = {}, peaks1[kRun] = {};
        for (size_t k = 0; k < kRun; k += 2) {
            gains0[k] = g0l, gains0[k + 1] = g0r;
            gains1[k] = g1l, gains1[k + 1] = g1r;
            masters[k] = masterL, masters[k + 1] = masterR;
        }
        size_t i = 0;
        for (; i + kRun <= n; i += kRun) {
            float mixed[kRun];
            for (size_t k = 0; k < kRun; ++k) {
                const float a = b0[i + k] * gains0[k], b = b1[i + k] * gains1[k];
                peaks0[k] = std::max(peaks0[k], std::abs(a));
                peaks1[k] = std::max(peaks1[k], std::abs(b));
                mixed[k] = (a + b) * masters[k];
            }
            for (size_t k = 0; k < kRun; ++k)
                out[i + k] = ToSample(mixed[k]);
        }
        for (; i < n; ++i) {
            const float a = b0[i] * gains0[i % 2], b = b1[i] * gains1[i % 2];
            peaks0[0] = std::max(peaks0[0], std::abs(a));
            peaks1[0] = std::max(peaks1[0], std::abs(b));
            out[i] = ToSample((a + b) * masters[i % 2]);
        }
        const float peak0 = *std::max_element(std::begin(peaks0), std::end(peaks0));
        const float peak1 = *std::max_element(std::begin(peaks1), std::end(peaks1));
        m_lines[0].peak = uint16_t(std::min(peak0, 32767.0f));
        m_lines[1].peak = uint16_t(std::min(peak1, 32767.0f));
    }
    released.clear();
    releasedSources.clear();
    if (!ended.empty()) {
        std::lock_guard lock(m_listenerMutex);
        for (ClipId id : ended)
            for (auto &[token, listener] : m_listeners)
                listener(id);
    }
}

bool AudioGraph::fillWindow(Playing &p, int64_t end)
{
    const auto channels = size_t(p.source->channels());
    int64_t have = p.windowStart + int64_t(p.window.size() / channels);
    if (have >= end)
        return true;
    // What lies behind the playing position is not needed again.
    const int64_t from = std::min(int64_t(p.position), have);
    if (from > p.windowStart) {
        p.window.erase(p.window.begin(),
            p.window.begin() + std::ptrdiff_t(size_t(from - p.windowStart) * channels));
        p.windowStart = from;
    }
    // Read a little ahead, so the source is not asked for every frame.
    constexpr int64_t kReadAhead = 1024;
    const auto wanted = size_t(std::max(end - have, kReadAhead));
    const size_t old = p.window.size();
    p.window.resize(old + wanted * channels);
    const size_t got = std::min(wanted, p.source->read(p.window.data() + old, wanted));
    p.window.resize(old + got * channels);
    have += int64_t(got);
    return have >= end;
}

bool AudioGraph::mixPcm(Playing &p, float *dst, int frames)
{
    // A clip is a source whose frames are all there.
    const int rate = p.clip ? p.clip->sampleRate : p.source->sampleRate();
    const int channels = p.clip ? p.clip->channels : p.source->channels();
    const double step = double(rate) / SampleRate;
    const int16_t *data = p.clip ? p.clip->samples.data() : nullptr;
    int64_t first = 0; // frame of data[0]
    int64_t available = p.clip ? int64_t(p.clip->samples.size() / size_t(channels)) : 0;
    auto reach = [&](int64_t end) {
        if (p.clip)
            return available >= end;
        const bool got = fillWindow(p, end);
        data = p.window.data();
        first = p.windowStart;
        available = p.windowStart + int64_t(p.window.size() / size_t(channels));
        return got;
    };
    // Frames whose data is all there are mixed in one tight run, without asking for more
    // data at every frame; the frames around the edge of what is there take the careful way.
    const auto mixRun = [&](int f, int count) {
        float *out = dst + size_t(f) * Channels;
        if (channels == 1) {
            for (int k = 0; k < count; ++k, out += Channels) {
                const auto i0 = int64_t(p.position);
                const double t = p.position - double(i0);
                const auto at = size_t(i0 - first);
                const double a = data[at], b = data[at + 1];
                const float v = float(a + (b - a) * t);
                out[0] += v;
                out[1] += v;
                p.position += step;
            }
            return;
        }
        for (int k = 0; k < count; ++k, out += Channels) {
            const auto i0 = int64_t(p.position);
            const double t = p.position - double(i0);
            const auto at = size_t(i0 - first) * size_t(channels);
            for (int ch = 0; ch < Channels; ++ch) {
                const double a = data[at + size_t(ch)];
                const double b = data[at + size_t(channels + ch)];
                out[ch] += float(a + (b - a) * t);
            }
            p.position += step;
        }
    };
    for (int f = 0; f < frames;) {
        reach(int64_t(p.position + step * double(frames - f)) + 2);
        // Frame k of the run reads frames up to int(position + k * step) + 1, which must be
        // below `available`; one frame less than that bound allows for rounding.
        const double room = double(available - 2) - p.position;
        const int run = room > 0 ? int(std::min(double(frames - f), room / step)) - 1 : 0;
        if (run > 0) {
            mixRun(f, run);
            f += run;
            continue;
        }
        const auto i0 = int64_t(p.position);
        if (!reach(i0 + 2)) {
            const bool last = p.clip || p.source->ended();
            if (i0 >= available && last)
                return true;
            if (!last)
                return false; // not there yet: silence, and the same place next time
        }
        const double t = p.position - double(i0);
        const int64_t i1 = std::min(i0 + 1, available - 1);
        for (int ch = 0; ch < Channels; ++ch) {
            const size_t src = channels == 1 ? 0 : size_t(ch);
            const double a = data[size_t(i0 - first) * size_t(channels) + src];
            const double b = data[size_t(i1 - first) * size_t(channels) + src];
            dst[size_t(f) * Channels + size_t(ch)] += float(a + (b - a) * t);
        }
        p.position += step;
        ++f;
    }
    return !reach(int64_t(p.position) + 1) && (p.clip || p.source->ended());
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
