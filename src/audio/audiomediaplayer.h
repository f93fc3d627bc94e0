#pragma once

#include "audio/audiograph.h"
#include "seams/mediaplayer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace storvane {

class ISoundFiles;
class MidiSynth;

/**
 * Background music: MIDI files through FluidSynth on the "Synth" line,
 * other sound files on the "Wave" line. Both play as device 0.
 *
 * The completion handler never runs on the audio thread. The player notes
 * the end and the user-interface thread delivers it in pollEvents(); give
 * setPoster() a function that queues a call on the user-interface thread
 * (a queued Qt call) and the player asks for that call itself.
 */
class AudioMediaPlayer : public IMediaPlayer
{
public:
    using Poster = std::function<void(std::function<void()>)>;

    /** midi may be null: MIDI files then fail to open with a clear message. */
    AudioMediaPlayer(AudioGraph &graph, ISoundFiles &files, MidiSynth *midi);
    ~AudioMediaPlayer() override;

    void setFileName(const std::string &path) override;
    void open() override;
    void play() override;
    void stop() override;
    void close() override;
    MediaMode mode() const override;
    int deviceId() const override;
    void setNotify(bool on) override;
    void setNotifyHandler(std::function<void()> handler) override;

    void setPoster(Poster poster);
    /** On the user-interface thread: notes an ended song and runs a due completion handler. */
    void pollEvents();

private:
    /** Silences the clip playing now, if any; its own end is then never reported. */
    void stopClip();
    void noticeDue();
    /** Takes note of a song that ended by itself. */
    void refresh();

    struct Shared
    {
        std::mutex mutex;
        IAudioOutput::ClipId playing = 0;
        bool ended = false;
        Poster poster;
        std::function<void()> poll;
    };

    AudioGraph &m_graph;
    ISoundFiles &m_files;
    MidiSynth *m_midi;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    int m_listener = 0;

    std::string m_file;
    MediaMode m_mode = MediaMode::NotReady;
    std::shared_ptr<IAudioStream> m_stream;
    std::shared_ptr<const PcmClip> m_clip;
    bool m_notify = false;
    bool m_noticePending = false;
    std::function<void()> m_handler;
};

/**
 * The MIDI output volume. Device 0 is the program's synthesizer; its level
 * is the "Synth" line's level (the low word, on both channels).
 */
class AudioMidiOutput : public IMidiOutput
{
public:
    explicit AudioMidiOutput(AudioGraph &graph)
        : m_graph(graph)
    { }
    void setVolume(int deviceId, uint32_t level) override;

private:
    AudioGraph &m_graph;
};

} // namespace storvane
