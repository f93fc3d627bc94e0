/*
 * Fakes the devices behind the program's seams so that tests and traced runs behave the same way
 * each time. The player schedules its end on the virtual clock and reports it through a handler.
 * The random source and the prompts first use values that tests queue, then fall back to a seeded
 * engine or a default answer. The other fakes either record calls in the log or hold fixed values
 * that tests can set.
 */
#pragma once

#include "seams/mediaplayer.h"
#include "seams/system.h"
#include "seams/voicelist.h"

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace storvane {

class SimClock;
class SimLog;

/** Three voices with fixed mode identifiers. */
class SimVoiceList : public IVoiceList
{
public:
    struct Voice
    {
        std::string modeId;
        std::string name;
    };
    SimVoiceList();
    int countEngines() const override { return int(m_voices.size()); }
    std::string modeName(int index) const override;
    std::string modeID(int index) const override;
    // Mutable access lets tests change the list. countEngines, modeName and modeID always read the
    // current contents.
    std::vector<Voice> &voices() { return m_voices; }

private:
    const Voice &at(int index) const;
    std::vector<Voice> m_voices;
};

/** Plays any existing file for a fixed virtual time, then stops and notifies. */
class SimMediaPlayer : public IMediaPlayer
{
public:
    SimMediaPlayer(SimClock &clock, SimLog &log);
    void setFileName(const std::string &path) override;
    void open() override;
    void play() override;
    void stop() override;
    void close() override;
    MediaMode mode() const override { return m_mode; }
    int deviceId() const override { return m_deviceId; }
    void setNotify(bool on) override { m_notify = on; }
    void setNotifyHandler(std::function<void()> handler) override
    {
        m_handler = std::move(handler);
    }

    void setDeviceId(int id) { m_deviceId = id; }
    // Sets the virtual time from play to the automatic stop. Only plays started afterwards use the
    // new value.
    void setPlayMs(int ms) { m_playMs = ms; }
    void setFailing(bool failing) { m_failing = failing; }
    const std::string &fileName() const { return m_file; }

private:
    // Runs from the clock when a play's time is up. It acts only if no play, stop or close has
    // happened since.
    void finished(uint64_t generation);
    void notify();

    SimClock &m_clock;
    SimLog &m_log;
    std::string m_file;
    MediaMode m_mode = MediaMode::NotReady;
    int m_deviceId = 1;
    // Thirty seconds of virtual time, unless a test sets another value.
    int m_playMs = 30000;
    // Cleared by notify after each notice is sent, so the owner must set it again for every notice
    // it wants.
    bool m_notify = false;
    bool m_failing = false;
    // Counts plays, stops and closes, so a scheduled finish can tell whether it is still the
    // current one.
    uint64_t m_generation = 0;
    std::function<void()> m_handler;
};

/** MIDI outputs numbered 0..count-1; others raise. */
class SimMidiOutput : public IMidiOutput
{
public:
    explicit SimMidiOutput(SimLog &log)
        : m_log(log)
    { }
    void setVolume(int deviceId, uint32_t level) override;
    // Valid device numbers become 0 to count minus 1. A count of 0 makes every setVolume raise.
    void setDeviceCount(int count) { m_count = count; }

private:
    SimLog &m_log;
    int m_count = 1;
};

class SimShell : public IShell
{
public:
    explicit SimShell(SimLog &log)
        : m_log(log)
    { }
    bool openUrl(const std::string &url) override;

private:
    SimLog &m_log;
};

class SimScreen : public IScreen
{
public:
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void setSize(int width, int height) { m_width = width, m_height = height; }

private:
    int m_width = 1024;
    int m_height = 768;
};

/** Repeatable draws; tests can queue the exact values to draw. */
class SimRandom : public IRandom
{
public:
    // A fixed default seed gives the same sequence of draws on every run.
    explicit SimRandom(uint32_t seed = 1)
        : m_engine(seed)
    { }
    int next(int bound) override;
    // Does nothing, so that draws stay repeatable even when the program asks for a clock seed.
    void seedFromClock() override { }
    // Appends to earlier queued draws. All queued draws are used, in order, before the engine
    // draws again.
    void queue(std::vector<int> draws)
    {
        m_queued.insert(m_queued.end(), draws.begin(), draws.end());
    }

private:
    std::mt19937 m_engine;
    std::deque<int> m_queued;
};

/** Records messages and beeps; answers from a queue (default: the first choice). */
class SimPrompts : public IPrompts
{
public:
    // Messages and errors go to one list, which keeps their relative order.
    void message(const std::string &text) override { m_messages.push_back(text); }
    void error(const std::string &text) override { m_messages.push_back(text); }
    PromptAnswer askYesNoCancel(const std::string &text) override;
    PromptAnswer askYesNo(const std::string &text) override;
    void beep() override { ++m_beeps; }

    // Answers are used in order, one for each askYesNoCancel or askYesNo call.
    void queueAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
    const std::vector<std::string> &messages() const { return m_messages; }
    int beeps() const { return m_beeps; }

private:
    std::vector<std::string> m_messages;
    std::deque<PromptAnswer> m_answers;
    int m_beeps = 0;
};

} // namespace storvane
