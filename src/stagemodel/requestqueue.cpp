/*
 * Maps request kinds to their lower-case names and parses a stop-all type list into a RequestKinds
 * bit set by matching each word against those names.
 */
#include "stagemodel/requestqueue.h"

#include "common/textroutines.h"

#include <string_view>

namespace storvane {

namespace {

constexpr RequestKind kAllKinds[] = { RequestKind::Show, RequestKind::Hide, RequestKind::Play,
    RequestKind::Speak, RequestKind::Move };

} // namespace

const char *RequestKindName(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Show:
        return "show";
    case RequestKind::Hide:
        return "hide";
    case RequestKind::Play:
        return "play";
    case RequestKind::Speak:
        return "speak";
    case RequestKind::Move:
        return "move";
    }
    return "";
}

RequestKinds RequestKinds::fromList(const std::string &types)
{
    RequestKinds kinds;
    bool anyWord = false;
    std::string word;
    // The appended comma flushes the last word. Any separator ends a word, and runs of separators
    // yield nothing. For example, "Speak; bogus" sets only the speak bit.
    for (char c : types + ",") {
        if (std::string_view(",; \t\n\v\f\r").find(c) == std::string_view::npos) {
            word += c;
            continue;
        }
        if (word.empty())
            continue;
        anyWord = true;
        word = LowerCase(word);
        for (RequestKind kind : kAllKinds)
            if (word == RequestKindName(kind))
                kinds.m_bits |= bit(kind);
        word.clear();
    }
    // Only a list with no words at all means every kind.
    if (!anyWord)
        for (RequestKind kind : kAllKinds)
            kinds.m_bits |= bit(kind);
    return kinds;
}

} // namespace storvane
