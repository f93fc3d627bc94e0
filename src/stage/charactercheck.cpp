/*
 * Wraps the character loaders in caching closures. One closure answers whether a file loads and
 * reports each failing file once; the other gives a file's animation names and size. Both keep
 * results per path, keyed on file size and modification time, in state held by a shared pointer
 * that every copy of a closure shares. When the size or time cannot be read, the file is loaded on
 * every call and nothing is kept.
 */
#include "stage/charactercheck.h"

#include "stage/characterfiles.h"
#include "stage/classiccharacterloader.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace storvane {

namespace {

struct Verdict
{
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    std::string problem;
};

struct CheckState
{
    CharacterLoaders loaders;
    std::function<void(const std::string &)> report;
    std::map<std::string, Verdict> verdicts;
    std::set<std::string> reported;

    std::string check(const std::string &path)
    {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // If the size cannot be read, the time is not asked for; a failure of either leaves ec
        // set.
        const auto time
            = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, ec);
        auto known = verdicts.find(path);
        if (!ec && known != verdicts.end() && known->second.size == size
            && known->second.time == time)
            return known->second.problem;

        std::string problem;
        try {
            // Loading goes through CharacterLoaders, which keeps its own short cache of recent
            // models.
            loaders.load(path);
        } catch (const std::exception &e) {
            problem = e.what();
        }
        if (!ec)
            verdicts[path] = { size, time, problem };
        // reported only grows, so a path is reported once even if it later loads and then fails
        // with another problem.
        if (!problem.empty() && report && reported.insert(path).second)
            report(problem);
        return problem;
    }
};

} // namespace

std::function<std::string(const std::string &path)> MakeCharacterCheck(
    std::function<void(const std::string &problem)> report)
{
    auto state = std::make_shared<CheckState>();
    // The loaders start with the program's own reader, and the classic one is added beside it.
    AddClassicCharacterLoader(state->loaders);
    state->report = std::move(report);
    return [state](const std::string &path) { return state->check(path); };
}

namespace {

struct FactsState
{
    CharacterLoaders loaders;
    struct Entry
    {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        std::optional<CharacterFacts> facts;
    };
    std::map<std::string, Entry> entries;
};

} // namespace

std::function<std::optional<CharacterFacts>(const std::string &path)> MakeCharacterFacts()
{
    auto state = std::make_shared<FactsState>();
    AddClassicCharacterLoader(state->loaders);
    return [state](const std::string &path) -> std::optional<CharacterFacts> {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        const auto time
            = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, ec);
        const auto known = state->entries.find(path);
        if (!ec && known != state->entries.end() && known->second.size == size
            && known->second.time == time)
            return known->second.facts;
        std::optional<CharacterFacts> facts;
        try {
            const CharacterModel model = state->loaders.load(path);
            facts.emplace();
            for (const CharacterAnimation &animation : model.animations)
                facts->animations.push_back(animation.name);
            facts->width = model.width;
            facts->height = model.height;
        } catch (const std::exception &) { }
        if (!ec)
            state->entries[path] = { size, time, facts };
        return facts;
    };
}

} // namespace storvane
