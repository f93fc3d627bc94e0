#pragma once

#include "seams/agentcontrol.h"
#include "stagemodel/requestqueue.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace storvane {

class SimCharacter;
class SimClock;
class SimLog;

/** Defaults of a simulated character: what --trace and the tests see. */
struct SimCharacterTraits
{
    int pitch = 100; // Hz
    int speed = 150; // words a minute
    int width = 128;
    int height = 128;
    int speakMsPerCharacter = 60;
    int animationMs = 1000;
    /** The voice its file asks for, when no other is set; empty = the first. */
    std::string voiceModeId;
    std::vector<std::string> animations;
    /** The character file it was loaded from, when a load hook knows it (for its pictures). */
    std::string file;
    /**
     * When set, runs as each speak request starts, to really voice it (the
     * text, or the sound file at url), and gives the request's length in
     * ms instead of the fixed rate; below 0 the request fails. A voice that
     * cannot tell its length yet answers kLengthLater and, once it knows,
     * calls `lasts` with the length from the start (on the clock's thread).
     */
    std::function<int(const SimCharacter &character, const std::string &text,
        const std::string &url, std::function<void(int ms)> lasts)>
        speak;
    static constexpr int kLengthLater = std::numeric_limits<int>::max();

    static std::vector<std::string> standardAnimations();
};

class SimAgentControl;

/** What a simulated character is doing at the moment, enough to draw a picture of it. */
struct SimActivity
{
    /** False between requests: the character stands in its rest pose. */
    bool active = false;
    RequestKind kind = RequestKind::Show;
    int64_t startMs = 0;
    /** The request's length in ms; below 0 while the voice does not know it yet. */
    int64_t lengthMs = 0;
    std::string animation; // Play
    std::string text; // Speak
    std::string url; // Speak of a sound file
    int fromX = 0, fromY = 0, toX = 0, toY = 0; // Move
};

/**
 * A simulated character with the live character's request queue: requests
 * start in order on the next dispatch of the virtual clock (never inside
 * the call that queues them), take a fixed virtual time and announce
 * completion through the control's event sink. Its voice goes through a
 * text at an even pace and tells of each word as it reaches it. Showing a visible character,
 * hiding a hidden one and moving a hidden one take no time, as they do live.
 */
class SimCharacter : public ICharacter, public std::enable_shared_from_this<SimCharacter>
{
public:
    SimCharacter(SimAgentControl &control, std::string name, SimCharacterTraits traits);

    RequestPtr show(bool fast) override;
    RequestPtr hide(bool fast) override;
    RequestPtr play(const std::string &animation) override;
    RequestPtr speak(const std::string &text, const std::string &url) override;
    RequestPtr moveTo(int16_t x, int16_t y, int speedMs) override;
    void stopAll(const std::string &types) override;

    int left() const override;
    int top() const override;
    int width() const override;
    int height() const override;
    void setWidth(int width) override;
    void setHeight(int height) override;
    bool visible() const override;

    std::string name() const override;
    int pitch() const override;
    int speed() const override;
    void setTTSModeID(const std::string &modeId) override;
    std::string ttsModeID() const override;
    const SimCharacterTraits &traits() const { return m_traits; }
    int srStatus() const override;
    void listen(bool on) override;
    void setIdleOn(bool on) override;
    void setSoundEffectsOn(bool on) override;
    void setAutoPopupMenu(bool on) override;
    void setBalloonStyle(uint32_t style) override;
    uint32_t balloonStyle() const override;
    std::vector<std::string> animationNames() const override;

    /** Unloads: the requests are dropped unannounced and every later call raises. */
    void detach();
    bool idleOn() const { return m_idle; }
    bool soundEffectsOn() const { return m_soundEffects; }
    bool autoPopupMenu() const { return m_autoPopup; }
    void setPosition(int x, int y) { m_left = x, m_top = y; }
    void setSRStatus(int status) { m_srStatus = status; }
    /** A failing read of the base pitch and speed. */
    void setVoiceReadable(bool readable) { m_voiceReadable = readable; }
    /** What the character is doing now; the accessors above raise once it is unloaded, this not. */
    const SimActivity &activity() const { return m_activity; }
    bool loadedNow() const { return m_loaded; }
    bool visibleNow() const { return m_visible; }
    int leftNow() const { return m_left; }
    int topNow() const { return m_top; }
    int widthNow() const { return m_width; }
    int heightNow() const { return m_height; }
    const SimCharacterTraits &traitsNow() const { return m_traits; }

private:
    friend class SimAgentControl;
    struct Pending;

    void check(const char *op) const;
    /**
     * start runs as the request starts and gives its length in ms (below 0
     * it fails); end runs as it completes.
     */
    RequestPtr enqueue(
        RequestKind kind, std::function<int()> start, std::function<void()> end = nullptr);
    void scheduleStart();
    void startNext();
    /**
     * Tells of the words of the running request's shown text as an even
     * voice reaches them over ms, unless the request has ended meanwhile.
     */
    void scheduleWords(const std::shared_ptr<Pending> &current, const std::string &text, int ms);
    /**
     * Schedules the word of shown that starts at or after from (none when
     * no word is left); it tells of the word and schedules the next, so one
     * event stands for a sentence however many words it has.
     */
    void scheduleWordFrom(const std::shared_ptr<Pending> &current,
        const std::shared_ptr<const std::string> &shown, size_t from, int64_t start, int ms);
    /** Completes the request at atMs, unless it is no longer the one running. */
    void scheduleEnd(std::shared_ptr<Pending> current, int64_t atMs, bool failed);

    SimAgentControl &m_control;
    std::string m_name;
    SimCharacterTraits m_traits;
    bool m_loaded = true;
    bool m_visible = false;
    int m_left = 0;
    int m_top = 0;
    int m_width;
    int m_height;
    std::string m_modeId;
    int m_srStatus = 0;
    bool m_idle = false;
    bool m_soundEffects = true;
    bool m_autoPopup = true;
    bool m_voiceReadable = true;
    uint32_t m_balloonStyle = BalloonOn | BalloonSizeToText | BalloonAutoHide | BalloonAutoPace;
    RequestQueue<Pending> m_queue;
    bool m_startScheduled = false;
    SimActivity m_activity;
};

/**
 * The simulated character control. Characters load from any existing file
 * (and from the empty name, as a default character); load, play and other
 * operations can be told to fail; every call is recorded in the log.
 */
class SimAgentControl : public IAgentControl
{
public:
    SimAgentControl(SimClock &clock, SimLog &log);

    bool connected() const override { return m_connected; }
    RequestPtr load(const std::string &id, const std::string &path) override;
    CharacterPtr character(const std::string &id) override;
    void unload(const std::string &id) override;
    void setEventSink(IAgentEvents *sink) override { m_sink = sink; }
    void showPropertySheet() override;

    void setConnected(bool connected) { m_connected = connected; }
    /** The next calls of op ("load", "play", "speak", "show", "hide", "voice", "status") raise. */
    void failOperation(const std::string &op, bool fail = true);
    bool failing(const std::string &op) const { return m_failing.count(op) > 0; }
    /** Traits given to characters loaded from now on. */
    SimCharacterTraits &traits() { return m_traits; }
    /**
     * When set, runs for each load with the file and a copy of traits() to
     * adjust for that character; it may raise AgentError to refuse the file.
     */
    void setLoadHook(std::function<void(const std::string &path, SimCharacterTraits &traits)> hook)
    {
        m_loadHook = std::move(hook);
    }
    /**
     * Voice mode ids the characters accept, as a live character does: with
     * or without braces, in any letter case. At first the three voices of
     * SimVoiceList; an empty set accepts none.
     */
    void setKnownVoices(const std::set<std::string> &modeIds);
    bool knowsVoice(const std::string &modeId) const;
    /** Simulates the user double-clicking the character. */
    void doubleClick();
    std::shared_ptr<SimCharacter> loaded(const std::string &id) const;
    /** Every loaded character, by identifier. */
    const std::map<std::string, std::shared_ptr<SimCharacter>> &characters() const
    {
        return m_characters;
    }

    /** A speak call as the character got it. */
    struct Speech
    {
        int64_t t = 0;
        std::string text;
        std::string url;
    };
    const std::vector<Speech> &speeches() const { return m_speeches; }
    void clearSpeeches() { m_speeches.clear(); }
    void recordSpeech(const std::string &text, const std::string &url);

    SimClock &clock() { return m_clock; }
    SimLog &log() { return m_log; }
    void announce(const RequestPtr &request);
    void announceWord(const RequestPtr &request, const std::string &shownText, int from, int to);

private:
    SimClock &m_clock;
    SimLog &m_log;
    IAgentEvents *m_sink = nullptr;
    bool m_connected = true;
    std::set<std::string> m_failing;
    std::set<std::string> m_voices; // without braces, in lower case
    SimCharacterTraits m_traits;
    std::function<void(const std::string &, SimCharacterTraits &)> m_loadHook;
    std::map<std::string, std::shared_ptr<SimCharacter>> m_characters;
    std::vector<Speech> m_speeches;
};

} // namespace storvane
