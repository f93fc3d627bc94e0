/*
 * Parses speech text with backslash tags into segments of constant prosody plus the text to
 * display, remembering where each spoken byte shows. ParseTaggedSpeech collects untagged
 * characters in a pending buffer; a tag that changes the settings first flushes that buffer
 * through Builder::plain, so earlier text keeps the old settings. Builder adds text to the last
 * segment while its settings match, starts a new segment otherwise, and records pauses as segments
 * of their own. SpeechSegment::displaySpan later reads the DisplayRun lists back to turn spoken
 * byte ranges into display ranges.
 */
#include "speech/speechtags.h"

#include "common/textroutines.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace storvane {

namespace {

std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool ToInt(const std::string &text, int &value)
{
    // A leading '+' is skipped because from_chars accepts only '-'; any trailing text, such as
    // "12ms", makes the whole value fail.
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    const char *first = t.data();
    if (*first == '+')
        ++first;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size())
        return false;
    // The value is clamped to plus or minus a million so the conversion to int cannot overflow;
    // each tag then clamps again to its own range.
    value = int(std::clamp<long long>(v, -1000000, 1000000));
    return true;
}

/** The quoted strings of a tag value such as "a"="b" (quotes optional for one value). */
std::vector<std::string> QuotedValues(const std::string &value)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < value.size()) {
        // Quotes are paired from left to right; an unmatched last quote ends the scan and its text
        // is dropped.
        const size_t open = value.find('"', i);
        if (open == std::string::npos)
            break;
        const size_t close = value.find('"', open + 1);
        if (close == std::string::npos)
            break;
        out.push_back(value.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    // When no complete quoted pair is found, the trimmed value is the single result, so
    // chr=whisper also works without quotes.
    if (out.empty() && !Trim(value).empty())
        out.push_back(Trim(value));
    return out;
}

class Builder
{
public:
    Builder(int basePitch, int baseSpeed)
    {
        m_base.pitchHz = basePitch;
        m_base.speedWpm = baseSpeed;
        m_current = m_base;
    }

    // Each call opens a run at the current end of the segment's spoken text, which keeps runs in
    // spoken order and starting at 0.
    void text(std::string_view spoken, int displayBegin, int displayEnd, bool mapped)
    {
        if (spoken.empty())
            return;
        SpeechSegment &seg = open();
        seg.display.push_back({ seg.spoken.size(), displayBegin, displayEnd, mapped });
        seg.spoken += spoken;
    }

    /** Text from the script: displayed and spoken alike. */
    void plain(const std::string &chunk, std::string &display)
    {
        // The emphasised word ends at the first blank after some letters.
        size_t i = 0;
        while (i < chunk.size()) {
            size_t n = chunk.size() - i;
            // While emphasis is on, only the leading blanks and one word go out with it, and then
            // it is cleared: "  big dog" sends "  big" emphasised and " dog" plain. A chunk that
            // ends inside the word leaves emphasis on for the next chunk.
            if (m_current.emphasis) {
                size_t j = i;
                while (j < chunk.size() && std::isspace(static_cast<unsigned char>(chunk[j])))
                    ++j;
                while (j < chunk.size() && !std::isspace(static_cast<unsigned char>(chunk[j])))
                    ++j;
                n = j - i;
            }
            const int begin = int(display.size());
            display.append(chunk, i, n);
            text(std::string_view(chunk).substr(i, n), begin, begin + int(n), false);
            i += n;
            if (m_current.emphasis && i < chunk.size())
                m_current.emphasis = false;
        }
    }

    void set(const SpeechSettings &s) { m_current = s; }
    SpeechSettings &current() { return m_current; }
    const SpeechSettings &base() const { return m_base; }

    void pause(int ms)
    {
        SpeechSegment seg;
        seg.pause = true;
        seg.pauseMs = std::clamp(ms, 0, 60000);
        seg.settings = m_current;
        m_out.push_back(std::move(seg));
    }

    std::vector<SpeechSegment> take()
    {
        // Segments holding only blanks are removed, such as the space between two pause tags;
        // pauses stay even at 0 ms.
        std::erase_if(m_out, [](const SpeechSegment &s) {
            return !s.pause && s.spoken.find_first_not_of(" \t\r\n") == std::string::npos;
        });
        return std::move(m_out);
    }

private:
    SpeechSegment &open()
    {
        // A pause or any change of settings forces a new segment, so all the text in one segment
        // shares a single settings value.
        if (m_out.empty() || m_out.back().pause || !(m_out.back().settings == m_current)) {
            SpeechSegment seg;
            seg.settings = m_current;
            m_out.push_back(std::move(seg));
        }
        return m_out.back();
    }

    SpeechSettings m_base;
    SpeechSettings m_current;
    std::vector<SpeechSegment> m_out;
};

} // namespace

std::pair<int, int> SpeechSegment::displaySpan(size_t from, size_t to) const
{
    // INT32_MAX against 0 is the empty result, with begin >= end.
    int begin = INT32_MAX, end = 0;
    to = std::min(to, spoken.size());
    // The last run that starts at or before `from`, then each run the bytes reach.
    auto run = std::upper_bound(display.begin(), display.end(), from,
        [](size_t at, const DisplayRun &r) { return at < r.spoken; });
    if (run != display.begin())
        --run;
    for (; run != display.end() && run->spoken < to; ++run) {
        // A run ends where the next one begins; the last run reaches the end of the spoken text.
        const size_t runEnd = run + 1 == display.end() ? spoken.size() : (run + 1)->spoken;
        const size_t first = std::max(from, run->spoken);
        const size_t last = std::min(to, runEnd);
        if (first >= last)
            continue;
        // Touching any byte of a mapped run selects its whole shown text.
        if (run->mapped) {
            begin = std::min(begin, run->displayBegin);
            end = std::max(end, run->displayEnd);
        } else {
            // A plain run maps by offset: a run at spoken byte 10 shown from 40 turns bytes 12..15
            // into 42..45.
            begin = std::min(begin, run->displayBegin + int(first - run->spoken));
            end = std::max(end, run->displayBegin + int(last - run->spoken));
        }
    }
    return { begin, end };
}

TaggedSpeech ParseTaggedSpeech(const std::string &text, int basePitchHz, int baseSpeedWpm)
{
    TaggedSpeech result;
    Builder b(basePitchHz, baseSpeedWpm);
    std::string pending;
    auto flush = [&] {
        if (!pending.empty())
            b.plain(pending, result.displayText);
        pending.clear();
    };

    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\\') {
            pending += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
            ++i; // a stray backslash is neither spoken nor shown
            continue;
        }
        // The tag runs to the next backslash outside quotes.
        size_t j = i + 1;
        bool quoted = false;
        // A backslash inside quotes does not end the tag; a tag with no closing backslash runs to
        // the end of the text.
        while (j < text.size() && (quoted || text[j] != '\\')) {
            if (text[j] == '"')
                quoted = !quoted;
            ++j;
        }
        const std::string body = text.substr(i + 1, j - i - 1);
        // This moves past the closing backslash, or to the end of the text when there is none.
        i = std::min(text.size(), j + 1);

        const size_t eq = body.find('=');
        const std::string name = LowerCase(Trim(body.substr(0, eq)));
        const std::string value = eq == std::string::npos ? std::string() : body.substr(eq + 1);
        // Each tag edits a copy of the current settings, which is applied only if it differs, so a
        // redundant tag does not split a segment.
        SpeechSettings s = b.current();
        int n = 0;
        if (name == "pit" && ToInt(value, n)) {
            s.pitchHz = std::clamp(n, 20, 1000);
        } else if (name == "spd" && ToInt(value, n)) {
            s.speedWpm = std::clamp(n, 20, 600);
        } else if (name == "vol" && ToInt(value, n)) {
            s.volume = std::clamp(n, 0, 65535);
        } else if (name == "chr") {
            const auto v = QuotedValues(value);
            const std::string kind = v.empty() ? std::string() : LowerCase(v[0]);
            if (kind == "normal")
                s.style = SpeechStyle::Normal;
            else if (kind == "whisper")
                s.style = SpeechStyle::Whisper;
            else if (kind == "monotone")
                s.style = SpeechStyle::Monotone;
        } else if (name == "emp") {
            s.emphasis = true;
        } else if (name == "rst") {
            // Resets to the constructor's pitch and speed, with defaults for everything else.
            s = b.base();
        } else if (name == "pau" && ToInt(value, n)) {
            // The pending text is flushed first so it lands before the silence; continue skips the
            // settings comparison.
            flush();
            b.pause(n);
            continue;
        } else if (name == "map") {
            const auto v = QuotedValues(value);
            if (v.size() == 2) {
                // The spoken form enters as one mapped run while the shown form is appended to the
                // display text; the emphasised word, if any, is used up by this mapping.
                flush();
                const int begin = int(result.displayText.size());
                result.displayText += v[1];
                b.text(v[0], begin, int(result.displayText.size()), true);
                b.current().emphasis = false;
            }
            continue;
        } else {
            continue; // \ctx\, \mrk\ and unknown tags change nothing that is heard
        }
        if (!(s == b.current())) {
            flush();
            b.set(s);
        }
    }
    // Text after the last tag still has to be written out.
    flush();
    result.segments = b.take();
    return result;
}

} // namespace storvane
