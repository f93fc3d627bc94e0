/*
 * Checks the built program and its shipped files from outside. RunProgram runs STORVANE_PROGRAM
 * through the shell and captures its output and exit status; the helpers pull option names and
 * version strings out of that output, the manual page, the metainfo file and the About window's
 * label. The option tests compare the sets that --help and the manual page list, and the version
 * test requires every place checked to show STORVANE_VERSION.
 */
#include "common/version.h"
#include "dialogs/aboutform.h"
#include "qtapp.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>

namespace {

struct ProgramRun
{
    int status = -1;
    std::string output; // standard output and error together
};

ProgramRun RunProgram(const std::string &arguments)
{
    ProgramRun run;
    // The path is single-quoted so spaces in it survive the shell; the arguments are not, so they
    // split into words, and 2>&1 folds standard error into the captured text.
    const std::string command = std::string("'") + STORVANE_PROGRAM + "' " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    // A program ended by a signal, or a failed popen, leaves status at -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadText(const char *path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** The first group of pattern's first match, or "(not found)". */
std::string Find(const std::string &text, const char *pattern)
{
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern)))
        return match[1];
    return "(not found)";
}

std::set<std::string> OptionsIn(const std::string &text)
{
    // An option begins the text or follows a character that is neither a word character nor a
    // hyphen, so the -bar in foo-bar is not taken; from "  -h, --help" it takes -h and --help.
    static const std::regex option(R"((?:^|[^\w-])(--?[a-z][a-z-]*))");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert((*it)[1]);
    return options;
}

/** The option list of --help: its lines that start with an option. */
std::set<std::string> HelpOptions(const std::string &help)
{
    std::istringstream lines(help);
    std::string listed;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  -", 0) == 0)
            listed += line.substr(0, line.find("  ", 2)) + '\n';
    return OptionsIn(listed);
}

/** The options the manual page's OPTIONS section describes, its "\-" read as "-". */
std::set<std::string> ManualPageOptions(const std::string &page)
{
    const size_t start = page.find("\n.SH OPTIONS");
    const size_t end = page.find("\n.SH ", start + 1);
    // Without an OPTIONS section the set is empty; without a later section it runs to the end of
    // the page.
    if (start == std::string::npos)
        return {};
    std::istringstream lines(page.substr(start, end - start));
    std::string listed;
    for (std::string line, previous; std::getline(lines, line); previous = line)
        if (previous == ".TP") // the line after .TP is the option's own
            listed += std::regex_replace(line, std::regex(R"(\\-)"), "-") + '\n';
    return OptionsIn(listed);
}

} // namespace

TEST(CommandLine, HelpAndManualPageDescribeTheSameOptions)
{
    const ProgramRun help = RunProgram("--help");
    ASSERT_EQ(help.status, 0) << help.output;
    const std::set<std::string> helpOptions = HelpOptions(help.output);
    EXPECT_TRUE(helpOptions.count("--version")) << help.output;
    EXPECT_EQ(ManualPageOptions(ReadText(STORVANE_MANUAL_PAGE)), helpOptions);
}

TEST(CommandLine, WrongOptionsAnswerTheUsageAndStatusTwo)
{
    for (const char *arguments : { "--no-such-option", "--version extra", "--trace" }) {
        const ProgramRun run = RunProgram(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.output.rfind("usage: storvane", 0), 0u) << arguments << ": " << run.output;
    }
}

TEST(Version, EveryPlaceAUserReadsItShowsTheProjectVersion)
{
    struct Place
    {
        const char *name;
        std::function<std::string()> versionShown;
    };
    const Place places[] = {
        { "storvane --version",
            [] {
                return Find(
                    RunProgram("--version").output, R"(^storvane \(Vellopal Storvane\) (\S+)\n$)");
            } },
        { "the manual page's title line",
            [] {
                return Find(ReadText(STORVANE_MANUAL_PAGE),
                    R"re(\n\.TH STORVANE 1 "[^"]+" "Vellopal Storvane (\S+)")re");
            } },
        { "the metainfo's newest release (from CHANGELOG.md)",
            [] { return Find(ReadText(STORVANE_METAINFO), R"re(<release version="([^"]+)")re"); } },
        { "the About window",
            [] {
                // The About window is a widget and needs a QApplication before it is built.
                storvane::testing::EnsureApplication();
                storvane::TAboutForm about;
                return Find(about.Label1->text().toStdString(), R"(version (\S+)$)");
            } },
    };
    for (const Place &place : places)
        EXPECT_EQ(place.versionShown(), STORVANE_VERSION) << place.name;
}
