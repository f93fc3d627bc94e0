/*
 * Runs the program from the command line: each option is recognised only with its exact argument
 * count, and anything else prints the usage on standard error with exit status 2. --trace,
 * --check, --help and --version work in every build; --wav, --video, the two lists and opening the
 * editor need the GUI build. The checking and tracing runs get extra character, animation, size
 * and voice facts only in that build. Output written through PrintedOutput turns a failed write
 * into exit status 1.
 */
#include "app/printedoutput.h"
#include "app/programpaths.h"
#include "app/storycheckcli.h"
#include "app/trace.h"
#include "common/version.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#ifdef STORVANE_WITH_GUI
#include "app/displayscreen.h"
#include "app/editorapp.h"
#include "app/videorender.h"
#include "app/wavrender.h"
#include "slots/slotfile.h"
#include "speech/speechvoices.h"
#include "stage/charactercheck.h"
#include "stage/characterfiles.h"
#include "stage/classiccharacterloader.h"
#endif

namespace {

void usage(std::ostream &out)
{
    out << "usage: storvane [FILE]\n"
           "       storvane --check FILE [--screen WxH]\n"
           "       storvane --trace FILE\n"
           "       storvane --wav OUT.wav FILE\n"
           "       storvane --video OUT FILE [--size WxH] [--fps N] [--background B]\n"
           "       storvane --list-voices | --list-characters | --help | --version\n"
           "\n"
           "  FILE              open this story in the editor\n"
           "  --check FILE      print the problems of FILE as FILE:LINE:COLUMN: error|warning:\n"
           "                    MESSAGE (exit status 1 when there is an error); moves are\n"
           "                    checked against the display's screen, or --screen WxH\n"
           "  --trace FILE      read FILE against a simulated character and print each\n"
           "                    call on the character, voice, sound and shell as JSON\n"
           "  --wav OUT.wav FILE read FILE with the real voices, effects and music into\n"
           "                    the WAV file OUT.wav instead of the speakers\n"
           "  --video OUT FILE  render FILE into the video OUT (.mp4 H.264 + AAC, .webm\n"
           "                    VP9 + Opus, .mov): the characters, their balloons and\n"
           "                    the sound --wav renders; --size WxH (1280x720),\n"
           "                    --fps N (30), --background COLOUR, IMAGE or transparent\n"
           "                    (.mov or .webm only; default a keying green)\n"
           "  --list-voices     print the installed voices: number, mode id, name\n"
           "  --list-characters print the characters folders and each character; the files\n"
           "                    passed over are named on standard error\n"
           "  -h, --help        print this list\n"
           "  --version         print the program's name and version\n"
           "\n"
           "Exit status: 0 done, 1 the output cannot be written, no voice can start or\n"
           "--check found an error, 2 wrong options or a story that cannot be read,\n"
           "128+N --wav or --video stopped by signal N (Ctrl+C: 130). More in storvane(1).\n";
}

// An exact match: neither prefixes nor "--option=value" forms are taken.
bool is(const char *arg, const char *option)
{
    return std::strcmp(arg, option) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace storvane;
    if (argc == 3 && is(argv[1], "--trace")) {
        Paths paths = ProgramPaths();
#ifdef STORVANE_WITH_GUI
        // The character readers come with the editor's libraries; without them every character
        // file counts as usable.
        paths.checkCharacter = MakeCharacterCheck([](const std::string &problem) {
            std::cerr << "storvane: " << problem << " It is skipped.\n";
        });
#endif
        return RunTrace(argv[2], paths, std::cout, std::cerr);
    }
    // --screen is only taken as the fourth and fifth arguments, after FILE.
    if ((argc == 3 || (argc == 5 && is(argv[3], "--screen"))) && is(argv[1], "--check")) {
        StoryCheckSetup setup = CheckSetupForStory(argv[2], ProgramPaths());
        // Moves are checked against the screen given, else against the display's when there is
        // one; with neither they are not checked.
        std::optional<std::pair<int, int>> screen;
        if (argc == 5) {
            // Text ParseScreenSize cannot read ends the run with status 2 before any checking.
            screen = ParseScreenSize(argv[4]);
            if (!screen) {
                std::cerr << "storvane: --screen wants WIDTHxHEIGHT, such as 1280x720\n";
                return 2;
            }
        }
#ifdef STORVANE_WITH_GUI
        // Animation names, sizes and voices come with the editor's libraries; without them they
        // are not checked.
        const auto facts = MakeCharacterFacts();
        // A "$$CC" line naming a file the reader cannot use is told, with the file's fault.
        setup.paths.checkCharacter = MakeCharacterCheck({});
        // The lambdas hold a copy of facts and ask it again on each call.
        setup.animationsOf = [facts](const std::string &file) {
            const auto known = facts(file);
            return known ? std::optional(known->animations) : std::nullopt;
        };
        setup.sizeOf = [facts](const std::string &file) {
            const auto known = facts(file);
            return known ? std::optional(std::make_pair(known->width, known->height))
                         : std::nullopt;
        };
        // A --screen size wins over the display's.
        if (!screen)
            screen = PrimaryDisplaySize();
        std::vector<std::string> voices;
        for (const auto &voice : ListAllVoices())
            voices.push_back(voice.modeId);
        // With no voice listed, voiceInstalled is left as CheckSetupForStory set it rather than
        // given a test that answers false for every id.
        if (!voices.empty())
            setup.voiceInstalled = [voices](const std::string &id) {
                return std::find(voices.begin(), voices.end(), id) != voices.end();
            };
#endif
        if (screen) {
            setup.screenWidth = screen->first;
            setup.screenHeight = screen->second;
        }
        return RunCheck(argv[2], setup, std::cout, std::cerr);
    }
    if (argc == 2 && (is(argv[1], "--help") || is(argv[1], "-h"))) {
        usage(std::cout);
        // Status 1 when the text could not be written, as the usage's exit status list says.
        return PrintedOutput(std::cout).finish(std::cerr, "the help") ? 0 : 1;
    }
    if (argc == 2 && is(argv[1], "--version")) {
        // STORVANE_VERSION is joined to the literals at compile time, so it must be a string
        // literal.
        std::cout << "storvane (Vellopal Storvane) " STORVANE_VERSION "\n";
        return PrintedOutput(std::cout).finish(std::cerr, "the version") ? 0 : 1;
    }
#ifdef STORVANE_WITH_GUI
    // The order is --wav OUT FILE: argv[2] is the output, argv[3] the story.
    if (argc == 4 && is(argv[1], "--wav"))
        return RunWav(argv[2], argv[3], ProgramPaths(), std::cerr);
    if (argc >= 4 && is(argv[1], "--video")) {
        VideoOptions options;
        // Everything after the story is an option; options that cannot be read give status 2
        // before any rendering.
        if (!ParseVideoOptions(std::vector<std::string>(argv + 4, argv + argc), options, std::cerr))
            return 2;
        return RunVideo(argv[2], argv[3], options, ProgramPaths(), std::cerr);
    }
    if (argc == 2 && is(argv[1], "--list-voices")) {
        const auto voices = ListAllVoices();
        if (voices.empty()) {
            std::cerr
                << "storvane: no voices: espeak-ng cannot start (is espeak-ng-data installed?)\n";
            return 1;
        }
        PrintedOutput printed(std::cout);
        // Numbers start at 1, and writing stops at the first failed write.
        for (size_t i = 0; i < voices.size() && printed.good(); ++i)
            std::cout << i + 1 << '\t' << voices[i].modeId << '\t' << voices[i].name << '\n';
        return printed.finish(std::cerr, "the list of voices") ? 0 : 1;
    }
    if (argc == 2 && is(argv[1], "--list-characters")) {
        const CharacterLoaders loaders = AllCharacterLoaders();
        PrintedOutput printed(std::cout);
        for (const std::string &folder : CharacterFolders(ProgramPaths())) {
            if (!printed.good())
                break;
            std::cout << folder << '\n';
            std::vector<CharacterLoaders::Skipped> skipped;
            for (const auto &character : loaders.list(folder, &skipped)) {
                // A character with an error is still listed, with its error instead of its
                // animation count.
                if (character.error.empty())
                    std::cout << "  " << character.name << '\t' << character.animationCount
                              << " animations\n";
                else
                    std::cout << "  " << character.name << "\tbroken: " << character.error << '\n';
            }
            // In step with the folder's lines when both go to one terminal.
            std::cout.flush();
            printed.good();
            for (const auto &entry : skipped)
                std::cerr << "storvane: skipped " << entry.path << ": " << entry.reason << '\n';
        }
        return printed.finish(std::cerr, "the list of characters") ? 0 : 1;
    }
    // A bare "storvane" or a single argument not starting with '-' opens the editor; in a build
    // without the GUI these reach the usage below.
    if (argc <= 2 && (argc == 1 || argv[1][0] != '-'))
        return RunEditor(argc, argv);
#endif
    // Any other arguments, wrong counts included, end here.
    usage(std::cerr);
    return 2;
}
