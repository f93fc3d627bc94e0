/*
 * Builds the JSON text of the simulation log: JsonString escapes text into a string literal,
 * SimCall::toJson wraps one call as an object, and SimLog::add stamps each call with the clock's
 * tickMs, hands it to the listener and keeps it unless keeping is off.
 */
#include "sim/simlog.h"

#include "common/textencoding.h"
#include "seams/system.h"

#include <cstdio>
#include <utility>

namespace storvane {

std::string JsonString(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // The index moves by hand: a whole UTF-8 character is copied and skipped at once, and every
    // other case advances one byte at the bottom.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else if (const size_t n = Utf8CharacterLength(text, i); n > 0) {
                out.append(text, i, n);
                i += n;
                continue;
            } else {
                out += "\\ufffd"; // a byte that is no part of a UTF-8 character
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string SimCall::toJson() const
{
    // For t 1500, op "speak" and args "text":"Hi" this yields {"t":1500,"op":"speak","text":"Hi"};
    // empty args give only the time and op.
    std::string json = "{\"t\":" + std::to_string(t) + ",\"op\":" + JsonString(op);
    // Appended in place: the arguments may hold a whole story's text.
    json.reserve(json.size() + args.size() + 2);
    if (!args.empty()) {
        json += ',';
        json += args;
    }
    json += '}';
    return json;
}

void SimLog::add(const std::string &op, std::string args)
{
    SimCall call { m_clock.tickMs(), op, std::move(args) };
    // The listener sees the call before it is moved into the list; the other order would hand it a
    // moved-from op and args.
    if (m_listener)
        m_listener(call);
    if (m_keep)
        m_calls.push_back(std::move(call));
}

std::vector<std::string> SimLog::argsOf(const std::string &op) const
{
    std::vector<std::string> result;
    for (const SimCall &call : m_calls)
        if (call.op == op)
            result.push_back(call.args);
    return result;
}

} // namespace storvane
