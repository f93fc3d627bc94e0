/*
 * Plays one sound file at a time through the AudioGraph: MIDI files as a rendered stream on the
 * Synth line, others as a decoded clip on the Wave line. The clip id and an ended flag are shared
 * with the graph's end listener in a Shared block under its own mutex, and the listener only sets
 * the flag and posts poll. The mode becomes Stopped lazily, in refresh(), which play(), mode() and
 * pollEvents() call. The completion handler runs only from pollEvents(), once per setNotify(true).
 */
#include "audio/audiomediaplayer.h"

#include "audio/midisynth.h"

#include <filesystem>

namespace storvane {

AudioMediaPlayer::AudioMediaPlayer(AudioGraph &graph, ISoundFiles &files, MidiSynth *midi)
    : m_graph(graph)
    , m_files(files)
    , m_midi(midi)
{
    // Captured weakly, so a notice that arrives once the player is gone finds no Shared and does
    // nothing.
    std::weak_ptr<Shared> weak = m_shared;
    m_listener = m_graph.addEndListener([weak](IAudioOutput::ClipId id) {
        auto shared = weak.lock();
        if (!shared)
            return;
        std::lock_guard lock(shared->mutex);
        if (id != shared->playing)
            return;
        shared->ended = true;
        // Posting poll brings refresh() and a due handler to the user-interface thread; with no
        // poster the end is only seen on the next mode() or play().
        if (shared->poster && shared->poll)
            shared->poster(shared->poll);
    });
}

AudioMediaPlayer::~AudioMediaPlayer()
{
    m_graph.removeEndListener(m_listener);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->poll = nullptr;
    }
    if (m_shared->playing)
        m_graph.stop(m_shared->playing);
}

void AudioMediaPlayer::setFileName(const std::string &path)
{
    m_file = path;
}

void AudioMediaPlayer::open()
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_file, ec))
        throw MediaError("The file " + m_file + " does not exist.");
    // A missing file throws before this and leaves the old clip or stream loaded; past this point
    // the old one is dropped even if loading the new one then fails.
    close();
    if (MidiSynth::isMidiFile(m_file)) {
        if (!m_midi)
            throw MediaError("MIDI music cannot be played: no synthesizer is available.");
        m_stream = m_midi->open(m_file);
    } else {
        auto clip = std::make_shared<PcmClip>();
        std::string error;
        if (!m_files.decode(m_file, *clip, error))
            throw MediaError(error);
        m_clip = std::move(clip);
    }
    m_mode = MediaMode::Open;
}

void AudioMediaPlayer::play()
{
    refresh();
    if (m_mode == MediaMode::NotReady)
        throw MediaError("No file is open.");
    if (m_mode == MediaMode::Playing)
        return;
    if (m_mode == MediaMode::Stopped && m_stream
        && m_midi) // a MIDI song starts again from its beginning
        m_stream = m_midi->open(m_file);
    {
        // Started under the lock the end listener takes: a song that ends at once is then
        // still known as this player's when its end is heard.
        std::lock_guard lock(m_shared->mutex);
        m_shared->playing = m_stream ? m_graph.playStream(AudioLine::Synth, m_stream)
                                     : m_graph.play(AudioLine::Wave, m_clip);
        m_shared->ended = false;
    }
    m_mode = MediaMode::Playing;
}

void AudioMediaPlayer::stop()
{
    if (m_mode == MediaMode::NotReady)
        throw MediaError("No file is open.");
    stopClip();
    m_mode = MediaMode::Stopped;
    noticeDue();
}

void AudioMediaPlayer::close()
{
    stopClip();
    m_stream.reset();
    m_clip.reset();
    m_mode = MediaMode::NotReady;
}

MediaMode AudioMediaPlayer::mode() const
{
    // mode() is const but must take in an end that the listener has noted, so it refreshes through
    // a cast.
    const_cast<AudioMediaPlayer *>(this)->refresh();
    return m_mode;
}

int AudioMediaPlayer::deviceId() const
{
    return 0;
}

void AudioMediaPlayer::setNotify(bool on)
{
    m_notify = on;
}

void AudioMediaPlayer::setNotifyHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
}

void AudioMediaPlayer::setPoster(Poster poster)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->poster = std::move(poster);
    std::weak_ptr<Shared> weak = m_shared;
    // The posted call must not outlive the player.
    m_shared->poll = [this, weak] {
        if (weak.lock())
            pollEvents();
    };
}

void AudioMediaPlayer::stopClip()
{
    IAudioOutput::ClipId id;
    {
        std::lock_guard lock(m_shared->mutex);
        id = m_shared->playing;
        // Cleared before stopping, so a late end notice for this id no longer matches and is
        // ignored.
        m_shared->playing = 0;
        m_shared->ended = false;
    }
    if (id)
        m_graph.stop(id);
}

void AudioMediaPlayer::noticeDue()
{
    if (!m_notify || !m_handler)
        return;
    // Disarms notification: a handler is due once per setNotify(true), whether the song ends by
    // itself or is stopped.
    m_notify = false;
    m_noticePending = true;
    Poster poster;
    std::function<void()> poll;
    {
        std::lock_guard lock(m_shared->mutex);
        poster = m_shared->poster;
        poll = m_shared->poll;
    }
    if (poster && poll)
        poster(poll); // delivered later, from the event loop, like a device's notice
}

void AudioMediaPlayer::refresh()
{
    bool ended = false;
    {
        std::lock_guard lock(m_shared->mutex);
        // Consuming the flag and clearing playing together keeps stopClip() from stopping a clip
        // that has already ended.
        if (m_shared->ended) {
            ended = true;
            m_shared->ended = false;
            m_shared->playing = 0;
        }
    }
    if (ended && m_mode == MediaMode::Playing) {
        m_mode = MediaMode::Stopped;
        if (m_notify && m_handler) {
            m_notify = false;
            m_noticePending = true;
        }
    }
}

void AudioMediaPlayer::pollEvents()
{
    refresh();
    if (m_noticePending) {
        m_noticePending = false;
        auto handler = m_handler; // the handler may replace itself
        handler();
    }
}

void AudioMidiOutput::setVolume(int deviceId, uint32_t level)
{
    if (deviceId != 0)
        throw MediaError("No MIDI output number " + std::to_string(deviceId) + ".");
    // Only the low word is used, on both channels: a level of 0x12348000 sets left and right to
    // 0x8000.
    const auto v = uint16_t(level & 0xFFFF);
    m_graph.setLineLevel(AudioLine::Synth, v, v);
}

} // namespace storvane
