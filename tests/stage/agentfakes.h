/*
 * Fake devices and an event recorder that let tests drive the agent engine without real speech,
 * sound or files. FakeSynth turns text into evenly spaced words with a fixed mouth pattern,
 * FakeAudio reports clip positions from a clock the test supplies through now, and FakeSoundFiles
 * hands out a short fixed clip. Each fake appends its inputs to a public vector so a test can
 * check what the engine asked for. EventLog keeps completed requests and their statuses in arrival
 * order. FakeAudio::now must be set before play or position is called.
 */
#pragma once

#include "seams/agentcontrol.h"
#include "seams/audiooutput.h"
#include "seams/speechsynth.h"
#include "stage/agentengine.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace storvane::testing {

/**
 * Speaks every word in 100 ms at 1000 samples a second; the mouth opens
 * wide at each word's start, goes narrow half-way and closes at its end.
 */
class FakeSynth : public ISpeechSynth
{
public:
    // Two fixed voices, in a fixed order.
    std::vector<VoiceInfo> voices() override
    {
        return { { "11111111-2222-3333-4444-555555555555", "First" },
            { "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "Second" } };
    }
    SpeechAudio render(
        const std::string &text, const std::string &modeId, int pitch, int speed) override
    {
        // Every call is logged as text|modeId|pitch|speed, including calls that then throw.
        rendered.push_back(
            text + "|" + modeId + "|" + std::to_string(pitch) + "|" + std::to_string(speed));
        if (text.find("FAIL") != std::string::npos)
            throw SpeechError("The voice cannot say that.");
        SpeechAudio audio;
        audio.sampleRate = 1000;
        audio.displayText = text;
        int64_t sample = 0;
        size_t start = std::string::npos;
        // The loop runs one past the end so the last word is closed by a virtual space; runs of
        // spaces open no empty word. For "hi there" it yields words at samples 0 (offset 0, length
        // 2) and 100 (offset 3, length 5), mouth changes at 0, 50, 90, 100, 150 and 190, and 200
        // samples.
        for (size_t i = 0; i <= text.size(); ++i) {
            const bool space = i == text.size() || text[i] == ' ';
            if (!space && start == std::string::npos)
                start = i;
            if (space && start != std::string::npos) {
                audio.words.push_back({ sample, int(start), int(i - start) });
                audio.mouth.push_back({ sample, MouthShape::Wide3 });
                audio.mouth.push_back({ sample + 50, MouthShape::Narrow });
                audio.mouth.push_back({ sample + 90, MouthShape::Closed });
                sample += 100;
                start = std::string::npos;
            }
        }
        // One sample per millisecond of speech, all at a constant non-zero level; empty or
        // all-space text gives no samples.
        audio.samples.assign(size_t(sample), 1000);
        return audio;
    }
    std::vector<std::string> rendered;
};

/** Plays in the engine's time: a clip's position follows the manual clock. */
class FakeAudio : public IAudioOutput
{
public:
    std::function<int64_t()> now;
    struct Played
    {
        std::shared_ptr<const PcmClip> clip;
        int64_t startMs = 0;
        bool stopped = false;
    };
    std::map<ClipId, Played> played;

    // Ids come from a pre-increment, so the first clip is 1 and 0 is never returned. The start
    // time is read from now at the moment of the call.
    ClipId play(AudioLine, std::shared_ptr<const PcmClip> clip) override
    {
        played[++m_next] = { std::move(clip), now(), false };
        return m_next;
    }
    // Stopping an id that was never played inserts an entry marked stopped with no clip, so
    // position returns -1 for it without touching the clip.
    void stop(ClipId id) override { played[id].stopped = true; }
    int64_t position(ClipId id) const override
    {
        auto it = played.find(id);
        if (it == played.end() || it->second.stopped)
            return -1;
        const auto &clip = *it->second.clip;
        const int64_t frames = int64_t(clip.samples.size()) / clip.channels;
        // Elapsed milliseconds times frames per millisecond: a 200-frame mono clip at 1000 Hz
        // started at 5000 reports 150 at 5150 and -1 from 5200 on, as if it had finished.
        const int64_t pos = (now() - it->second.startMs) * clip.sampleRate / 1000;
        return pos >= frames ? -1 : pos;
    }
    // Levels and mute are not kept: every line reads as full volume and never muted.
    void setLineLevel(AudioLine, uint16_t, uint16_t) override { }
    void lineLevel(AudioLine, uint16_t &l, uint16_t &r) const override { l = r = 65535; }
    void setLineMute(AudioLine, bool) override { }
    bool lineMuted(AudioLine) const override { return false; }

private:
    ClipId m_next = 0;
};

/** Half a second of loud sound for every path without "missing" in it. */
class FakeSoundFiles : public ISoundFiles
{
public:
    // Every requested path is logged, including the ones that fail.
    bool decode(const std::string &path, PcmClip &clip, std::string &error) override
    {
        decoded.push_back(path);
        if (path.find("missing") != std::string::npos) {
            error = "no such file";
            return false;
        }
        clip.sampleRate = 1000;
        clip.channels = 1;
        // 500 samples at 1000 Hz mono is half a second.
        clip.samples.assign(500, 0);
        for (size_t i = 0; i < clip.samples.size(); ++i)
            clip.samples[i] = int16_t((i % 2 ? 1 : -1) * 8000);
        return true;
    }
    std::vector<std::string> decoded;
};

/** Records the engine's events in order. */
class EventLog : public IAgentEvents
{
public:
    void requestComplete(const RequestPtr &request) override
    {
        completed.push_back(request);
        // The status is copied at completion time, so later changes to the request do not alter
        // this record.
        statuses.push_back(request->status());
        if (onComplete)
            onComplete(request);
    }
    void dblClick() override { ++doubleClicks; }
    std::vector<RequestPtr> completed;
    std::vector<RequestStatus> statuses;
    int doubleClicks = 0;
    // Optional hook, called after the request has been recorded.
    std::function<void(const RequestPtr &)> onComplete;
};

} // namespace storvane::testing
