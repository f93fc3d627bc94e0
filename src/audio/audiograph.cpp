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

IAudioOutput::ClipId AudioGraph::start(PlayingList &fresh)
{
    std::lock_guard lock(m_mutex);
    const ClipId id = m_nextId++;
    fresh.front().id = id;
    m_starting.splice(m_starting.end(), fresh);
    return id;
}

IAudioOutput::ClipId AudioGraph::play(AudioLine line, std::shared_ptr<const PcmClip> clip)
{
    if (!clip || clip->sampleRate <= 0 || clip->channels < 1 || clip->channels > 2)
        return 0;
    PlayingList fresh(1);
    fresh.front().line = line;
    fresh.front().clip = std::move(clip);
    return start(fresh);
}

IAudioOutput::ClipId AudioGraph::playStream(AudioLine line, std::shared_ptr<IAudioStream> stream)
{
    if (!stream)
        return 0;
    PlayingList fresh(1);
    fresh.front().line = line;
    fresh.front().stream = std::move(stream);
    return start(fresh);
}

IAudioOutput::ClipId AudioGraph::playSource(AudioLine line, std::shared_ptr<IPcmSource> source)
{
    if (!source || source->sampleRate() <= 0 || source->channels() < 1 || source->channels() > 2)
        return 0;
    PlayingList fresh(1);
    fresh.front().line = line;
    fresh.front().source = std::move(source);
    return start(fresh);
}

void AudioGraph::stop(ClipId id)
{
    PlayingList gone; // released after the lock, on this thread
    std::lock_guard lock(m_mutex);
    const auto is = [id](const Playing &p) { return p.id == id; };
    if (auto it = std::find_if(m_starting.begin(), m_starting.end(), is); it != m_starting.end()) {
        gone.splice(gone.end(), m_starting, it);
    } else if (it = std::find_if(m_playing.begin(), m_playing.end(), is); it != m_playing.end()) {
        // A block being mixed may be reading it: it goes when that block is over.
        if (m_mixing)
            it->stopped = true;
        else
            gone.splice(gone.end(), m_playing, it);
    }
}

int64_t AudioGraph::position(ClipId id) const
{
    std::lock_guard lock(m_mutex);
    const auto is = [id](const Playing &p) { return p.id == id; };
    if (std::any_of(m_starting.begin(), m_starting.end(), is))
        return 0;
    const auto it = std::find_if(m_playing.begin(), m_playing.end(), is);
    return it == m_playing.end() || it->stopped ? -1 : it->heard;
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
    return !m_starting.empty()
        || std::any_of(
            m_playing.begin(), m_playing.end(), [](const Playing &p) { return !p.stopped; });
}

void AudioGraph::render(int16_t *out, int frames)
{
    if (frames <= 0)
        return;
    std::lock_guard rendering(m_renderMutex);
    std::array<Line, 2> lines;
    Line master;
    {
        std::lock_guard lock(m_mutex);
        m_playing.splice(m_playing.end(), m_starting);
        m_mixing = true;
        lines = m_lines;
        master = m_master;
    }

    const size_t n = size_t(frames) * Channels;
    for (auto &b : m_lineBuffers)
        b.assign(n, 0.0f);
    m_streamBuffer.resize(n);
    for (Playing &p : m_playing) {
        float *dst = m_lineBuffers[size_t(p.line)].data();
        if (p.stream) {
            std::fill(m_streamBuffer.begin(), m_streamBuffer.end(), 0.0f);
            const int got = std::clamp(p.stream->render(m_streamBuffer.data(), frames), 0, frames);
            for (size_t i = 0; i < size_t(got) * Channels; ++i)
                dst[i] += m_streamBuffer[i] * 32767.0f;
            p.streamFrames += got;
            p.ended = got < frames;
        } else {
            p.ended = mixPcm(p, dst, frames);
        }
    }

    const float masterL = master.muted ? 0.0f : master.left / 65535.0f;
    const float masterR = master.muted ? 0.0f : master.right / 65535.0f;
    const auto gain
        = [](const Line &line, uint16_t level) { return line.muted ? 0.0f : level / 65535.0f; };
    const float g0l = gain(lines[0], lines[0].left), g0r = gain(lines[0], lines[0].right);
    const float g1l = gain(lines[1], lines[1].left), g1r = gain(lines[1], lines[1].right);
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

    PlayingList over; // ended or stopped: released after the lock, on this thread
    {
        std::lock_guard lock(m_mutex);
        m_lines[0].peak = uint16_t(std::min(peak0, 32767.0f));
        m_lines[1].peak = uint16_t(std::min(peak1, 32767.0f));
        for (auto it = m_playing.begin(); it != m_playing.end();) {
            const auto next = std::next(it);
            if (it->ended || it->stopped)
                over.splice(over.end(), m_playing, it);
            else
                it->heard = it->stream ? it->streamFrames : int64_t(it->position);
            it = next;
        }
        m_mixing = false;
    }
    for (Playing &p : over) {
        p.clip.reset();
        p.stream.reset();
        p.source.reset();
    }
    tellEnds(over);
}

void AudioGraph::tellEnds(const PlayingList &over)
{
    // A clip stopped while its last block was mixed was stopped, not ended.
    const auto told = [](const Playing &p) { return p.ended && !p.stopped; };
    if (std::none_of(over.begin(), over.end(), told))
        return;
    std::shared_ptr<const Listeners> listeners;
    {
        std::lock_guard lock(m_listenerMutex);
        listeners = m_listeners;
        ++m_telling;
    }
    struct Done
    {
        AudioGraph &graph;
        ~Done()
        {
            {
                std::lock_guard lock(graph.m_listenerMutex);
                --graph.m_telling;
            }
            graph.m_told.notify_all();
        }
    } done { *this };
    for (const Playing &p : over)
        if (told(p))
            for (const auto &[token, listener] : *listeners)
                listener(p.id);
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

std::shared_ptr<const AudioGraph::Listeners> AudioGraph::replaceListeners(
    std::shared_ptr<const Listeners> listeners)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.swap(listeners);
    return listeners;
}

int AudioGraph::addEndListener(std::function<void(ClipId)> listener)
{
    std::lock_guard edit(m_listenerEdit);
    // Only the edit lock keeps the list as it is; the copy is made outside the render's lock.
    auto listeners = std::make_shared<Listeners>(*m_listeners);
    const int token = m_nextToken++;
    listeners->emplace_back(token, std::move(listener));
    replaceListeners(std::move(listeners));
    return token;
}

void AudioGraph::removeEndListener(int token)
{
    std::lock_guard edit(m_listenerEdit);
    auto listeners = std::make_shared<Listeners>(*m_listeners);
    std::erase_if(*listeners, [token](const auto &entry) { return entry.first == token; });
    // The old list goes here, once no render is telling it of an end.
    const std::shared_ptr<const Listeners> old = replaceListeners(std::move(listeners));
    std::unique_lock lock(m_listenerMutex);
    m_told.wait(lock, [this] { return m_telling == 0; });
}

} // namespace storvane
