#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace storvane {

class IClockPump;

/** One call the engine made on a simulated device. */
struct SimCall
{
    int64_t t = 0;
    std::string op;
    /** JSON members without braces, for example "\"text\":\"Hi\"". */
    std::string args;

    std::string toJson() const;
};

/**
 * A JSON string literal of UTF-8 text, quotes included. The result is
 * always well-formed UTF-8: each byte that is no part of a well-formed
 * UTF-8 character is written as the replacement character, \ufffd.
 */
std::string JsonString(const std::string &text);

/**
 * Records the calls of every simulated device in order, with the virtual
 * time. Tests read the list; --trace prints each call as it happens.
 */
class SimLog
{
public:
    explicit SimLog(IClockPump &clock)
        : m_clock(clock)
    { }

    void add(const std::string &op, std::string args = std::string());
    const std::vector<SimCall> &calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    /** Calls of one operation, each as its args text. */
    std::vector<std::string> argsOf(const std::string &op) const;
    /** Called for each call as it is recorded. */
    void setListener(std::function<void(const SimCall &)> listener)
    {
        m_listener = std::move(listener);
    }
    /** Keep nothing in memory (long traces print and forget). */
    void setKeep(bool keep) { m_keep = keep; }

private:
    IClockPump &m_clock;
    std::vector<SimCall> m_calls;
    std::function<void(const SimCall &)> m_listener;
    bool m_keep = true;
};

} // namespace storvane
