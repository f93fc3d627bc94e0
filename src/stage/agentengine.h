#pragma once

#include "seams/agentcontrol.h"
#include "seams/audiooutput.h"
#include "seams/speechsynth.h"
#include "seams/voicelist.h"
#include "stage/characterfiles.h"
#include "stage/characterhost.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

class QWidget;

namespace storvane {

class AgentCharacter;
class SpeechQueue;

/** What a character needs to talk and to play sounds; any may be null (then silent). */
struct AgentDevices
{
    ISpeechSynth *speech = nullptr;
    IAudioOutput *audio = nullptr;
    ISoundFiles *soundFiles = nullptr;
    /** The voices' names, for the property sheet; without it the sheet shows mode ids. */
    IVoiceList *voices = nullptr;
};

/**
 * A clock the engine runs on instead of its own timer: the time in ms and a
 * way to have a call made when that time comes. A rendering into a file
 * gives its rendered time, so the same characters run as fast as they render.
 */
struct EngineClock
{
    std::function<int64_t()> now;
    std::function<void(int64_t atMs, std::function<void()> call)> schedule;

    explicit operator bool() const { return now && schedule; }
};

struct AgentEngineOptions
{
    /** Where bare character names and the default character are looked up. */
    std::string charactersDir;
    /** Time moves only through advance(): for tests that step the engine. */
    bool manualClock = false;
    /**
     * When given, time comes from this clock and the characters run on the
     * calls it makes, in rendered time: a speech is waited for rather than
     * heard late, and a streamed one holds the sound until its voice has it.
     */
    EngineClock clock;
    /** No windows at all: the characters keep what a picture of them needs (for files). */
    bool headless = false;
    /** Idle animations when a story turns idle mode on; a rendering has no idle end. */
    bool idleAnimations = true;
    /** Render speech on a worker thread as soon as it is queued. */
    bool renderInBackground = true;
    /** Inactivity before idle animations start, when idle mode is on. */
    int idleDelayMs = 5000;
    /** A whole number from 0 to bound - 1; the default draws from a clock-seeded generator. */
    std::function<int(int)> random;
};

/**
 * The character control of the program: loads characters from character
 * files, each into its own desktop window with a request queue, and
 * announces request completion and double-clicks on the user-interface
 * thread. Runs on a Qt timer that sleeps while nothing moves.
 */
class AgentEngine : public QObject, public IAgentControl, public ICharacterHost
{
    Q_OBJECT
public:
    explicit AgentEngine(
        AgentDevices devices, AgentEngineOptions options = {}, CharacterLoaders loaders = {});
    ~AgentEngine() override;

    bool connected() const override { return true; }
    /**
     * Loads a character file. A path naming no file is looked up as a
     * character name in the characters folder; the empty path loads the
     * first character there. Raises AgentError for an identifier in use
     * ("The character is already loaded ...") and for a missing or broken
     * file; nothing changes then.
     */
    RequestPtr load(const std::string &id, const std::string &path) override;
    CharacterPtr character(const std::string &id) override;
    void unload(const std::string &id) override;
    void setEventSink(IAgentEvents *sink) override { m_sink = sink; }
    /** A small window with the last loaded character's name, size, voice and animations. */
    void showPropertySheet() override;

    /** Manual clock: moves time on by ms, running every frame and request due on the way. */
    void advance(int64_t ms);
    std::shared_ptr<AgentCharacter> loaded(const std::string &id) const;
    /** Every loaded character, by identifier. */
    const std::map<std::string, std::shared_ptr<AgentCharacter>> &characters() const
    {
        return m_characters;
    }
    const CharacterLoaders &loaders() const { return m_loaders; }
    QWidget *propertySheet() const { return m_propertySheet.get(); }

    // What the characters use of their host.
    int64_t now() const override;
    void wake() override;
    int random(int bound) override;
    int idleDelayMs() const override { return m_options.idleDelayMs; }
    bool windowed() const override { return !m_options.headless; }
    bool renderedTime() const override { return bool(m_options.clock); }
    bool idleAnimations() const override { return m_options.idleAnimations; }
    SpeechQueue &speech() override { return *m_speech; }
    IAudioOutput *audio() const override { return m_devices.audio; }
    ISoundFiles *soundFiles() const override { return m_devices.soundFiles; }
    void announce(const RequestPtr &request) override;
    void announceDoubleClick() override;
    void announceWord(
        const RequestPtr &request, const std::string &shownText, int from, int to) override;

private:
    void tick();
    /** On a given clock: has the characters run at atMs, unless they already run by then. */
    void scheduleTick(int64_t atMs);
    void runUntil(int64_t target);
    int64_t runCharacters(int64_t now);
    std::string resolve(const std::string &path) const;

    AgentDevices m_devices;
    AgentEngineOptions m_options;
    CharacterLoaders m_loaders;
    std::unique_ptr<SpeechQueue> m_speech;
    IAgentEvents *m_sink = nullptr;
    std::map<std::string, std::shared_ptr<AgentCharacter>> m_characters;
    std::weak_ptr<AgentCharacter> m_lastLoaded;
    std::vector<std::shared_ptr<class LoadRequest>> m_loadsToAnnounce;
    std::unique_ptr<QWidget> m_propertySheet;
    std::mt19937 m_generator;
    QElapsedTimer m_clock;
    QTimer m_timer;
    int64_t m_manualNow = 0;
    bool m_running = false;
    bool m_wakeAgain = false;
    // On a given clock: the one call that counts (earlier ones are passed over) and when it is due.
    uint64_t m_tickGeneration = 0;
    int64_t m_tickAt = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace storvane
