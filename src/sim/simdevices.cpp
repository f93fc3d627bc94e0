/*
 * Fakes the devices the program uses: a fixed voice list, a media player timed by the virtual
 * clock, and a MIDI volume control, a shell and prompts that only record what they were asked. The
 * media player pairs each play with a scheduled finish and a generation count, so a stop or close
 * makes a pending finish do nothing. Its end notice reaches the handler through the clock, like
 * other device events.
 */
#include "sim/simdevices.h"

#include "sim/simclock.h"
#include "sim/simlog.h"

#include <filesystem>

namespace storvane {

SimVoiceList::SimVoiceList()
    : m_voices { { "6F1D1A40-3A41-5C2B-9E10-000000000001", "Simulated English" },
        { "6F1D1A40-3A41-5C2B-9E10-000000000002", "Simulated English (female)" },
        { "6F1D1A40-3A41-5C2B-9E10-000000000003", "Simulated German" } }
{ }

const SimVoiceList::Voice &SimVoiceList::at(int index) const
{
    // Numbering is 1-based: with three voices, 1 to 3 are valid, while 0 and 4 raise VoiceError.
    if (index < 1 || index > int(m_voices.size()))
        throw VoiceError("No voice number " + std::to_string(index) + ".");
    return m_voices[size_t(index - 1)];
}

std::string SimVoiceList::modeName(int index) const
{
    return at(index).name;
}

std::string SimVoiceList::modeID(int index) const
{
    return at(index).modeId;
}

SimMediaPlayer::SimMediaPlayer(SimClock &clock, SimLog &log)
    : m_clock(clock)
    , m_log(log)
{ }

void SimMediaPlayer::setFileName(const std::string &path)
{
    m_file = path;
}

void SimMediaPlayer::open()
{
    m_log.add("media", "\"action\":\"open\",\"file\":" + JsonString(m_file));
    std::error_code ec;
    // The error_code overload of is_regular_file reports errors by returning false instead of
    // throwing. The failing flag refuses even an existing file.
    if (m_failing || !std::filesystem::is_regular_file(m_file, ec))
        throw MediaError("Cannot open " + m_file + ".");
    m_mode = MediaMode::Open;
}

void SimMediaPlayer::play()
{
    if (m_mode == MediaMode::NotReady)
        throw MediaError("No file is open.");
    m_log.add("media", "\"action\":\"play\"");
    m_mode = MediaMode::Playing;
    // Each play, stop and close bumps the generation. A finish scheduled by an earlier play then
    // sees a newer number and is ignored.
    const uint64_t generation = ++m_generation;
    m_clock.schedule(m_clock.tickMs() + m_playMs, [this, generation] { finished(generation); });
}

void SimMediaPlayer::stop()
{
    // Logged before the mode check, so a stop with no file open is still recorded before it
    // raises.
    m_log.add("media", "\"action\":\"stop\"");
    if (m_mode == MediaMode::NotReady)
        throw MediaError("No file is open.");
    // Stop notifies at once and makes the pending finish of the current play stale, so only one
    // notice is sent.
    ++m_generation;
    m_mode = MediaMode::Stopped;
    notify();
}

void SimMediaPlayer::close()
{
    m_log.add("media", "\"action\":\"close\"");
    ++m_generation;
    m_mode = MediaMode::NotReady;
}

void SimMediaPlayer::finished(uint64_t generation)
{
    if (generation != m_generation)
        return;
    m_mode = MediaMode::Stopped;
    notify();
}

void SimMediaPlayer::notify()
{
    if (!m_notify || !m_handler)
        return;
    // The notice is one-shot: the handler is scheduled once for each setNotify(true), and later
    // finishes stay silent until notify is set again.
    m_notify = false;
    // Delivered through the event loop, as a real device's notice is.
    m_clock.schedule(m_clock.tickMs(), m_handler);
}

void SimMidiOutput::setVolume(int deviceId, uint32_t level)
{
    if (deviceId < 0 || deviceId >= m_count)
        throw MediaError("No MIDI output number " + std::to_string(deviceId) + ".");
    m_log.add("midivolume",
        "\"device\":" + std::to_string(deviceId) + ",\"level\":" + std::to_string(level));
}

bool SimShell::openUrl(const std::string &url)
{
    m_log.add("shell", "\"url\":" + JsonString(url));
    return true;
}

int SimRandom::next(int bound)
{
    // A bound below 1 gives 0 without consuming a queued draw.
    if (bound < 1)
        return 0;
    if (!m_queued.empty()) {
        const int draw = m_queued.front();
        m_queued.pop_front();
        // Queued draws are reduced by the bound: 7 queued with bound 5 gives 2.
        return draw % bound;
    }
    return std::uniform_int_distribution<int>(0, bound - 1)(m_engine);
}

PromptAnswer SimPrompts::askYesNoCancel(const std::string &text)
{
    m_messages.push_back(text);
    // With no queued answer the prompt answers Yes.
    if (m_answers.empty())
        return PromptAnswer::Yes;
    const PromptAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

PromptAnswer SimPrompts::askYesNo(const std::string &text)
{
    // Shares the answer queue and message list with askYesNoCancel.
    return askYesNoCancel(text);
}

} // namespace storvane
