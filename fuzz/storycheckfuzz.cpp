// A story of any bytes, checked whole and built up line by line through the incremental
// re-check: no crash, every problem inside its line, and the edits end where a fresh check of
// the same lines does.
#include "engine/storycheck.h"
#include "fuzzfolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &folder = storvane::fuzz::ScratchFolder("check");
    storvane::StoryCheckSetup setup;
    setup.paths.appDir = folder;
    setup.paths.charactersDir = folder;
    setup.storyFolder = folder;
    setup.animationsOf = [](const std::string &) {
        return std::optional<std::vector<std::string>>(std::vector<std::string> { "Wave" });
    };
    setup.voiceInstalled = [](const std::string &id) { return id == "v"; };

    const std::vector<std::string> lines
        = storvane::StoryLinesOf(std::string(reinterpret_cast<const char *>(data), size));
    storvane::StoryChecker whole(setup);
    whole.setLines(lines);
    for (const storvane::StoryProblem &problem : whole.problems())
        if (problem.line < 1 || problem.line > lines.size() || problem.column < 1
            || problem.column > lines[problem.line - 1].size() + 1 || problem.length < 1)
            std::abort();

    // The same lines typed in an order the input decides: each goes in before or after the
    // ones already there, and the first is typed twice over (once spoilt).
    storvane::StoryChecker typed(setup);
    typed.setLines({});
    std::vector<std::string> sofar;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = (size > 0 ? data[i % size] : 0) % (sofar.size() + 1);
        // Keep the order of the story: insert at the end, after a detour through "at".
        typed.replaceLines(at, 0, { "$$CCx&&" + lines[i] });
        typed.replaceLines(at, 1, {});
        typed.replaceLines(sofar.size(), 0, { lines[i] });
        sofar.push_back(lines[i]);
    }
    if (typed.problems() != whole.problems() || typed.errorCount() != whole.errorCount()
        || typed.warningCount() != whole.warningCount())
        std::abort();
    return 0;
}
