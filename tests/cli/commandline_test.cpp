#include "acs/acswriter.h"
#include "audio/soundfiles.h"
#include "enginefixture.h"
#include "soundfixtures.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

extern char **environ;

namespace {

namespace fs = std::filesystem;

/** What a run of the program left: its exit status and what it printed. */
struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string &path)
{
    std::string data;
    std::string error;
    ReadWholeFile(path, data, error);
    return data;
}

/** The files of a folder, by name, sorted. */
std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/**
 * The program under test in a folder of its own, so the settings it keeps
 * beside itself in a build tree are its own and not the build's. The
 * environment points the per-user folder into the same temporary folder.
 */
class CommandLine : public ::testing::Test
{
protected:
    CommandLine()
    {
        m_dir.write("home/.keep", "");
        m_env = { { "HOME", m_dir.file("home") }, { "XDG_DATA_HOME", m_dir.file("xdg") } };
        m_program = placeProgram("build");
    }

    /** A link to (or copy of) the built program at folder/storvane; answers its path. */
    std::string placeProgram(const std::string &folder)
    {
        const fs::path target = fs::path(m_dir.file(folder)) / "storvane";
        fs::create_directories(target.parent_path());
        std::error_code ec;
        fs::create_hard_link(STORVANE_PROGRAM, target, ec);
        if (ec)
            fs::copy_file(STORVANE_PROGRAM, target, ec);
        EXPECT_FALSE(ec) << ec.message();
        return target.string();
    }

    /**
     * Runs the program with the arguments in the temporary folder. With a
     * file size limit, writing beyond it fails as on a full disk.
     */
    Outcome run(const std::vector<std::string> &args, rlim_t fileSizeLimit = RLIM_INFINITY) const
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (!m_env.count(name))
                env.push_back(entry);
        }
        for (const auto &[name, value] : m_env)
            if (!value.empty())
                env.push_back(name + "=" + value);
        std::vector<char *> argv { const_cast<char *>(m_program.c_str()) };
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (std::string &entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const std::string outFile = m_stdout.empty() ? m_dir.file("stdout.txt") : m_stdout;
        const std::string errFile = m_dir.file("stderr.txt");
        const std::string workDir = m_dir.path();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0
                || ::chdir(workDir.c_str()) != 0)
                ::_exit(127);
            ::alarm(120); // a run that hangs ends, and fails, instead of holding the tests up
            if (fileSizeLimit != RLIM_INFINITY) {
                // The write then reports the error instead of the signal ending the program.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit { fileSizeLimit, fileSizeLimit };
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(127);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        Outcome result;
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
            ADD_FAILURE() << "cannot run " << m_program << ": " << std::strerror(errno);
            return result;
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.err = readFile(errFile);
        fs::remove(errFile);
        if (m_stdout.empty()) {
            result.out = readFile(outFile);
            fs::remove(outFile);
        }
        return result;
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_env;
    std::string m_program;
    /** Where standard output goes instead of being kept (such as /dev/full). */
    std::string m_stdout;
};

TEST_F(CommandLine, AnswersEveryFormWithItsStatus_UsageGoesToStderrOnMisuse)
{
    m_dir.write("story.vpz", "Hello there.\r\n");
    ASSERT_EQ(::mkfifo(m_dir.file("pipe.vpz").c_str(), 0600), 0) << std::strerror(errno);
    struct Row
    {
        std::vector<std::string> args;
        int status;
        const char *out; // found in standard output ("" = it stays empty)
        const char *err; // found in standard error ("" = it stays empty, nullptr = not looked at)
    };
    const Row rows[] = {
        { { "--help" }, 0, "usage: storvane", "" },
        { { "-h" }, 0, "usage: storvane", "" },
        { { "--nonsense" }, 2, "", "usage: storvane" },
        { { "-x", "story.vpz" }, 2, "", "usage: storvane" },
        { { "--help", "story.vpz" }, 2, "", "usage: storvane" },
        { { "--trace" }, 2, "", "usage: storvane" },
        { { "--check" }, 2, "", "usage: storvane" },
        { { "--wav", "out.wav" }, 2, "", "usage: storvane" },
        { { "--list-voices", "extra" }, 2, "", "usage: storvane" },
        { { "one.vpz", "two.vpz" }, 2, "", "usage: storvane" },
        { { "--trace", "missing.vpz" }, 2, "", "missing.vpz" },
        { { "--trace", "home" }, 2, "", "home" },
        { { "--wav", "out.wav", "missing.vpz" }, 2, "", "missing.vpz" },
        { { "--wav", "story.vpz", "story.vpz" }, 1, "", "story itself" },
        { { "--wav", "home", "story.vpz" }, 1, "", "home: it is a folder" },
        // Opening a named pipe would wait for a writer that never comes.
        { { "--trace", "pipe.vpz" }, 2, "", "pipe.vpz: it is a named pipe" },
        { { "--wav", "out.wav", "pipe.vpz" }, 2, "", "pipe.vpz: it is a named pipe" },
        { { "--trace", "story.vpz" }, 0, "\"op\":\"speak\"", "" },
        { { "--list-voices" }, 0, "\t", "" }, // espeak-ng's own notices stay off the terminal
        // The source tree's characters folder also holds the script that makes them, named on
        // standard error as passed over.
        { { "--list-characters" }, 0, "bramble", "makecharacters.py: not a character file" },
    };
    for (const Row &row : rows) {
        std::string command;
        for (const std::string &arg : row.args)
            command += " " + arg;
        const Outcome r = run(row.args);
        EXPECT_EQ(r.status, row.status) << command << "\n" << r.err;
        if (*row.out) {
            EXPECT_THAT(r.out, HasSubstr(row.out)) << command;
        } else {
            EXPECT_THAT(r.out, IsEmpty()) << command;
        }
        if (row.err && *row.err) {
            EXPECT_THAT(r.err, HasSubstr(row.err)) << command;
        } else if (row.err) {
            EXPECT_THAT(r.err, IsEmpty()) << command;
        }
    }
    // No refused command wrote a file, and the story is untouched.
    EXPECT_FALSE(fs::exists(m_dir.file("out.wav")));
    EXPECT_EQ(readFile(m_dir.file("story.vpz")), "Hello there.\r\n");
}

/**
 * What a mode prints is its work: when standard output cannot take it (a
 * full disk, here /dev/full), the mode says so and exits with status 1, a
 * long trace as well as the short outputs that only fail when flushed.
 */
TEST_F(CommandLine, OutputThatCannotBeWritten_IsToldWithStatusOne)
{
    m_dir.write("story.vpz", "Hello there.\r\n");
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "Line " + std::to_string(i) + " of a story whose trace fills many buffers.\r\n";
    m_dir.write("long.vpz", lines);
    m_dir.write("warned.vpz", "%%soon\r\nHello.\r\n");
    m_stdout = "/dev/full";
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        { { "--trace", "story.vpz" }, "cannot write the trace" },
        { { "--trace", "long.vpz" }, "cannot write the trace" },
        { { "--check", "warned.vpz" }, "cannot write the problems found" },
        { { "--help" }, "cannot write the help" },
        { { "--version" }, "cannot write the version" },
        { { "--list-voices" }, "cannot write the list of voices" },
        { { "--list-characters" }, "cannot write the list of characters" },
    };
    for (const auto &[args, says] : rows) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << r.err;
        EXPECT_THAT(r.err, HasSubstr("storvane: " + says + ": " + std::strerror(ENOSPC)))
            << args[0];
    }
}

TEST_F(CommandLine, ListVoices_SameListFromTheKeptCatalogue_AndNoLibraryNoticeEitherTime)
{
    const std::string catalogue = m_dir.file("home/.cache/storvane/espeak-ng-voices.txt");
    const Outcome first = run({ "--list-voices" });
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(fs::exists(catalogue)) << "the voices found are kept for the next start";
    const Outcome second = run({ "--list-voices" });
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
    EXPECT_THAT(first.out, HasSubstr("English"));
    for (const Outcome *r : { &first, &second })
        EXPECT_THAT(r->err, IsEmpty()) << "no \"Full dictionary is not installed\" and the like";

    // A catalogue made from other data is not believed: the voices are found again.
    std::ofstream(catalogue, std::ios::trunc) << "storvane espeak-ng voice catalogue 1\n"
                                                 "stamp\tother\nvoice\t1\tx/y\tzz\tFake\nend\n";
    const Outcome third = run({ "--list-voices" });
    EXPECT_EQ(third.out, first.out);
    EXPECT_THAT(third.err, IsEmpty());
}

/**
 * The libraries the dynamic loader opened during a run with LD_DEBUG=files, one line each:
 * what the program links and what it loads with dlopen.
 */
std::string loadedLibraries(const std::string &logPrefix)
{
    std::string log;
    const fs::path folder = fs::path(logPrefix).parent_path();
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().string().rfind(logPrefix + ".", 0) == 0) {
            std::istringstream lines(readFile(entry.path().string()));
            for (std::string line; std::getline(lines, line);)
                if (line.find("file=") != std::string::npos)
                    log += line + "\n";
            fs::remove(entry.path());
        }
    return log;
}

/**
 * FluidSynth, Flite and FFmpeg, with the dozens of libraries each pulls in, are modules
 * loaded when first needed: neither the editor's start nor the voice list loads them, while
 * the first song does (which shows that the log sees what dlopen loads).
 */
TEST_F(CommandLine, MusicFliteAndVideoLibrariesLoadOnFirstUse_NeverAtStart)
{
    struct Run
    {
        const char *what;
        std::vector<std::string> args;
        std::string says; // on its standard output
        std::vector<std::string> loaded; // of the libraries below, what the run loads
    };
    m_dir.write("speech.vpz", "Only words here.\r\n");
    m_dir.write("music.vpz", readFile(STORVANE_TEST_DATA "/wav/music.vpz"));
    fs::copy_file(STORVANE_TEST_DATA "/wav/twonotes.mid", m_dir.file("twonotes.mid"));
    const std::vector<Run> runs = {
        { "the editor to its first paint", {}, "main window shown after", {} },
        // The Flite voices are listed without Flite.
        { "--list-voices", { "--list-voices" }, "Flite Sally", {} },
        { "--wav of speech", { "--wav", "out.wav", "speech.vpz" }, "", {} },
        { "--wav with music", { "--wav", "out.wav", "music.vpz" }, "", { "libfluidsynth.so" } },
    };
    // The program of the build tree, which finds the modules built beside it.
    m_program = STORVANE_PROGRAM;
    m_env["QT_QPA_PLATFORM"] = "offscreen";
    m_env["SDL_AUDIODRIVER"] = "dummy";
    m_env["STORVANE_STARTUP_PROBE"] = "1";
    m_env["LD_DEBUG"] = "files";
    m_env["LD_DEBUG_OUTPUT"] = m_dir.file("ld");
    for (const Run &r : runs) {
        SCOPED_TRACE(r.what);
        const Outcome o = run(r.args);
        const std::string libraries = loadedLibraries(m_dir.file("ld"));
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_THAT(o.out, HasSubstr(r.says));
        ASSERT_THAT(libraries, HasSubstr("file=libQt6Core.so")) << "the loader's log is read";
        for (const char *library : { "libfluidsynth.so", "libflite.so", "libavcodec.so" }) {
            const bool loaded = std::count(r.loaded.begin(), r.loaded.end(), library) > 0;
            EXPECT_EQ(libraries.find(std::string("file=") + library) != std::string::npos, loaded)
                << library;
        }
        // SDL2 comes with the sound device, which the editor opens after its first paint and
        // the command line never (FluidSynth's library brings its own).
        if (!r.args.empty() && r.loaded.empty()) {
            EXPECT_EQ(libraries.find("file=libSDL2"), std::string::npos);
        }
    }
}

/**
 * A program whose modules are missing (a broken installation) still starts and reads: the Flite
 * voices are not offered, and music that cannot play is passed over as any such music is.
 */
TEST_F(CommandLine, WithoutItsModules_FliteIsNotListed_AndAStoryWithMusicIsStillRead)
{
    // m_program is a copy outside the build tree, with no module folder beside it.
    const Outcome voices = run({ "--list-voices" });
    ASSERT_EQ(voices.status, 0) << voices.err;
    EXPECT_THAT(voices.out, HasSubstr("English"));
    EXPECT_THAT(voices.out, ::testing::Not(HasSubstr("Flite")));

    m_dir.write("music.vpz", readFile(STORVANE_TEST_DATA "/wav/music.vpz") + "After the song.\r\n");
    fs::copy_file(STORVANE_TEST_DATA "/wav/twonotes.mid", m_dir.file("twonotes.mid"));
    const Outcome music = run({ "--wav", "out.wav", "music.vpz" });
    ASSERT_EQ(music.status, 0) << music.err;
    PcmClip clip;
    std::string error;
    ASSERT_TRUE(SoundFiles().decode(m_dir.file("out.wav"), clip, error)) << error;
    double power = 0;
    for (const int16_t sample : clip.samples)
        power += double(sample) * sample;
    EXPECT_GT(std::sqrt(power / double(std::max<size_t>(1, clip.samples.size()))), 500)
        << "the sentence after the song is read";
}

TEST_F(CommandLine, WavOntoAFullDisk_FailsWithStatusOne_AndLeavesTheOldFileAlone)
{
    m_dir.write("out/story.vpz", "Hello there, this sentence takes a good second to say.\r\n");
    m_dir.write("out/old.wav", "previous contents");
    const Outcome full = run({ "--wav", "out/old.wav", "out/story.vpz" }, 64 * 1024);
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_THAT(full.err, HasSubstr("out/old.wav"));
    EXPECT_THAT(full.err, HasSubstr(std::strerror(EFBIG)));
    EXPECT_EQ(readFile(m_dir.file("out/old.wav")), "previous contents");
    EXPECT_EQ(filesIn(m_dir.file("out")), (std::vector<std::string> { "old.wav", "story.vpz" }))
        << "no temporary file is left behind";

    // With room enough the same command replaces the file.
    const Outcome room = run({ "--wav", "out/old.wav", "out/story.vpz" });
    EXPECT_EQ(room.status, 0) << room.err;
    EXPECT_GT(fs::file_size(m_dir.file("out/old.wav")), 64u * 1024u);
    EXPECT_EQ(filesIn(m_dir.file("out")), (std::vector<std::string> { "old.wav", "story.vpz" }));
}

/**
 * The voice works on the next sentence while the one before is still being
 * measured and shifted: however those two go, a story gives the same file
 * every time. (The first run after the voice data changes measures the
 * voice, which leaves the engine a little different: that one has the same
 * length and timing, not the same samples.)
 */
TEST_F(CommandLine, AStoryRendersToTheSameFileEveryTime)
{
    m_dir.write("story.vpz",
        "The first sentence is said at the usual pitch.\r\n"
        "\\pit=90\\This one is lower, \\pau=300\\ and then it goes on.\r\n"
        "\\pit=220\\And this one is a good deal higher than the rest.\r\n"
        "A last sentence brings the voice back home again.\r\n");
    std::vector<std::string> files;
    for (const char *name : { "first.wav", "second.wav", "third.wav" }) {
        const Outcome outcome = run({ "--wav", name, "story.vpz" });
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        files.push_back(readFile(m_dir.file(name)));
    }
    ASSERT_GT(files[1].size(), 44u + 44100u * 4u * 5u) << "several seconds of speech";
    EXPECT_NE(files[1].find_first_not_of('\0', 44), std::string::npos) << "not silent";
    EXPECT_EQ(files[0].size(), files[1].size());
    EXPECT_TRUE(files[1] == files[2]) << "the second and third files differ";
}

/** A file of the given size that takes no room on the disk, as "truncate -s" makes. */
void sparseFile(const std::string &path, uintmax_t size)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "x";
    fs::resize_file(path, size);
}

TEST_F(CommandLine, ListCharacters_NamesEveryEntryItCannotUse_AndEnds)
{
    const std::string folder = m_dir.file("xdg/storvane/characters/");
    fs::create_directories(folder);
    fs::copy_file(STORVANE_TEST_DATA "/agent/tiny.vpc", folder + "Tiny.vpc");
    fs::create_symlink("/dev/zero", folder + "zero.vpc");
    fs::create_symlink("/dev/zero", folder + "zero.acs");
    ASSERT_EQ(::mkfifo((folder + "pipe.vpc").c_str(), 0600), 0); // never opened: the run ends
    sparseFile(folder + "huge.vpc", 70u * 1024 * 1024);
    sparseFile(folder + "huge.acs", 300u * 1024 * 1024);
    // Passed over, each named on standard error with the reason.
    m_dir.write("xdg/storvane/characters/notes.txt", "");
    m_dir.write("xdg/storvane/characters/merlin.acf", "");
    fs::copy_file(STORVANE_TEST_DATA "/agent/tiny.vpc", folder + ".hidden.vpc");
    fs::create_symlink(folder + "gone.vpc", folder + "link.vpc");
    fs::create_directories(folder + "folder.vpc");
    fs::create_directories(folder + "sounds"); // a folder with another name is not mentioned

    const Outcome r = run({ "--list-characters" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("  Tiny\t11 animations\n"));
    for (const char *line : { "zero.vpc: it is a device", "zero.acs: it is a device",
             "huge.vpc is too large (over 64 MB)", "huge.acs is too large (over 256 MB)" })
        EXPECT_THAT(r.out, HasSubstr(line));
    const std::pair<const char *, const char *> skipped[] = {
        { "notes.txt", "not a character file: its name does not end in .vpc or .acs" },
        { "merlin.acf", "not a character file: its name does not end in .vpc or .acs" },
        { ".hidden.vpc", "a hidden file" },
        { "link.vpc", "a link to a file that does not exist" },
        { "folder.vpc", "it is a folder" },
        { "pipe.vpc", "it is a named pipe" },
    };
    for (const auto &[name, reason] : skipped) {
        EXPECT_THAT(r.err, HasSubstr("storvane: skipped " + folder + name + ": " + reason));
        EXPECT_EQ(r.out.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(r.err.find("sounds"), std::string::npos);
    EXPECT_EQ(r.err.find("Tiny"), std::string::npos);
    EXPECT_EQ(r.err.find("zero.vpc"), std::string::npos);
}

TEST_F(CommandLine, AStoryTooLargeOrNoRegularFile_IsRefusedWithStatusTwo_BeforeAnythingIsWritten)
{
    sparseFile(m_dir.file("big.vpz"), 100u * 1024 * 1024);
    fs::create_symlink("/dev/zero", m_dir.file("zero.vpz"));
    ASSERT_EQ(::mkfifo(m_dir.file("pipe.vpz").c_str(), 0600), 0);
    const std::pair<const char *, const char *> rows[] = {
        { "big.vpz", "big.vpz is too large (over 64 MB)" },
        { "zero.vpz", "zero.vpz: it is a device" },
        { "pipe.vpz", "pipe.vpz: it is a named pipe" },
    };
    for (const auto &[story, reason] : rows) {
        for (const std::vector<std::string> &args : { std::vector<std::string> { "--trace", story },
                 std::vector<std::string> { "--wav", "out.wav", story } }) {
            const Outcome r = run(args);
            EXPECT_EQ(r.status, 2) << args[0] << " " << story;
            EXPECT_THAT(r.err, HasSubstr(reason)) << args[0];
            EXPECT_THAT(r.out, IsEmpty()) << args[0];
        }
    }
    EXPECT_FALSE(fs::exists(m_dir.file("out.wav")));
}

/**
 * --check prints each problem as compilers do, lines and columns as an
 * editor shows the file (a lone line feed starts a line there although the
 * reader keeps it in the line), and exits 1 on an error, 0 otherwise, 2
 * when the story cannot be read. The main character is the first built-in
 * one, which has "Wave" but no "Dance"; the voice checked is espeak-ng's.
 */
TEST_F(CommandLine, CheckPrintsProblemsAsCompilersDo_AndAnswersWithItsStatus)
{
    m_dir.write("stories/bad.vpz",
        "Hello &&wave there.\r\n"
        "$$CCtinker&&no-such-voice\r\n"
        "One\nTwo &&dance now.\r\n"
        "Ring &&sfxbell.wav &&sfxnone.wav\r\n"
        "Say \\pit\\ this.\r\n");
    m_dir.write("stories/bell.wav", "-");
    m_dir.write("stories/good.vpz", "Hello &&wave there.\r\n$$CCbramble&&\r\n&&sfxbell.wav\r\n");
    m_dir.write("stories/warned.vpz", "%%soon\r\nHello.\r\n");

    const Outcome bad = run({ "--check", "stories/bad.vpz" });
    EXPECT_EQ(bad.status, 1) << bad.err;
    EXPECT_EQ(bad.out,
        "stories/bad.vpz:2:13: error: voice \"no-such-voice\" is not installed\n"
        "stories/bad.vpz:4:7: error: tinker has no animation \"dance\"\n"
        "stories/bad.vpz:5:25: error: sound file \"none.wav\" is not in the story's folder nor "
        "the program's folder\n"
        "stories/bad.vpz:6:5: warning: the speech tag \"\\pit\\\" has no number: it is "
        "ignored\n");

    const Outcome good = run({ "--check", "stories/good.vpz" });
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_THAT(good.out, IsEmpty());

    const Outcome warned = run({ "--check", "stories/warned.vpz" });
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.out,
        "stories/warned.vpz:1:3: warning: \"soon\" is not a number: the line waits at most 5 "
        "seconds\n");

    for (const char *unreadable : { "stories/missing.vpz", "stories" }) {
        const Outcome r = run({ "--check", unreadable });
        EXPECT_EQ(r.status, 2) << unreadable;
        EXPECT_THAT(r.out, IsEmpty());
        EXPECT_THAT(r.err, HasSubstr(unreadable));
    }
}

/**
 * What a reading drops is said, in the same words: --check prints each
 * thing as a problem, and --trace and --wav say the sound files they cannot
 * play and where the reading stops on standard error, as "storvane: " and
 * the line --check prints. Nothing is said of what stands after the end.
 */
TEST_F(CommandLine, WhatAReadingDropsIsSaid_ByCheckAndOnStderrOfTheRenderings)
{
    MakeUnplayableSounds(m_dir.file("stories"));
    m_dir.write("xdg/storvane/characters/broken.vpc", "{ no character");
    m_dir.write("stories/story.vpz",
        "Hi &&sfxpipe.wav there.\r\n"
        "&&sfxcut.mid=volume=50 Music.\r\n"
        "$$CCbroken&&\r\n"
        "The end.\x1A Never read &&sfxhuge.wav\r\nNor this.\r\n");
    const std::string pipe = "stories/story.vpz:1:9: error: sound file \"pipe.wav\" is a named "
                             "pipe, not a file: it is not played\n";
    const std::string cut = "stories/story.vpz:2:6: error: music file \"cut.mid\" is a damaged "
                            "MIDI file (it ends before its tracks do): it is not played\n";
    const std::string end = "stories/story.vpz:4:9: warning: the reading stops here: a Ctrl+Z "
                            "character (byte 26) ends the story for the reader, and nothing "
                            "after it is read\n";

    const Outcome check = run({ "--check", "stories/story.vpz" });
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_THAT(check.out,
        ::testing::StartsWith(pipe + cut
            + "stories/story.vpz:3:5: error: the character file of \"broken\" cannot be used ("));
    EXPECT_THAT(check.out, HasSubstr(m_dir.file("xdg/storvane/characters/broken.vpc")));
    EXPECT_THAT(check.out, ::testing::EndsWith("): the line changes nothing\n" + end));

    const Outcome trace = run({ "--trace", "stories/story.vpz" });
    EXPECT_EQ(trace.status, 0) << trace.err;
    EXPECT_THAT(
        trace.err, HasSubstr("storvane: " + pipe + "storvane: " + cut + "storvane: " + end));
    EXPECT_THAT(trace.err, Not(HasSubstr("huge.wav")));
    EXPECT_THAT(trace.out, Not(HasSubstr("pipe.wav")));
    EXPECT_THAT(trace.out, Not(HasSubstr("cut.mid")));
    EXPECT_THAT(trace.out, HasSubstr("The end."));
    EXPECT_THAT(trace.out, Not(HasSubstr("Never read")));

    const Outcome wav = run({ "--wav", "out.wav", "stories/story.vpz" });
    EXPECT_EQ(wav.status, 0) << wav.err;
    EXPECT_THAT(wav.err, HasSubstr("storvane: " + pipe + "storvane: " + cut + "storvane: " + end));
    PcmClip clip;
    std::string error;
    ASSERT_TRUE(SoundFiles().decode(m_dir.file("out.wav"), clip, error)) << error;
    EXPECT_GT(clip.samples.size(), 44100u) << "the speech before the end is there";
}

/**
 * Moves are checked against the screen --screen gives; without it and
 * without a display there is no screen, and moves are not checked.
 */
TEST_F(CommandLine, CheckTellsOfMovesOffTheScreenGiven_AndOnlyWhenThereIsOne)
{
    m_env["DISPLAY"] = "";
    m_env["WAYLAND_DISPLAY"] = "";
    // Inside 1280 x 720 from the top left corner, then far past its right edge.
    m_dir.write("moves.vpz",
        "Hello. &&movetotopleft &&movetodelta200&&100\r\n&&movetodelta1200&&0 Gone.\r\n");
    const Outcome given = run({ "--check", "moves.vpz", "--screen", "1280x720" });
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_THAT(given.out,
        ::testing::MatchesRegex("moves\\.vpz:2:3: warning: this move takes the character off "
                                "the screen: to 1400, 100 on a 1280 x 720 screen, .*\n"));
    const Outcome wide = run({ "--check", "moves.vpz", "--screen", "4000x3000" });
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_THAT(wide.out, IsEmpty());
    const Outcome none = run({ "--check", "moves.vpz" });
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_THAT(none.out, IsEmpty());
    EXPECT_THAT(none.err, IsEmpty());
    for (const char *size : { "1280", "x720", "1280x", "0x720", "1280x720px", "99999x1" }) {
        const Outcome bad = run({ "--check", "moves.vpz", "--screen", size });
        EXPECT_EQ(bad.status, 2) << size;
        EXPECT_THAT(bad.err, HasSubstr("--screen wants WIDTHxHEIGHT")) << size;
        EXPECT_THAT(bad.out, IsEmpty()) << size;
    }
}

/** How many times text occurs in within. */
size_t occurrences(const std::string &within, const std::string &text)
{
    size_t count = 0;
    for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + 1))
        ++count;
    return count;
}

/**
 * A damaged character file in the user's characters folder, first in name
 * order, is never the character read with: the first file that loads is
 * (the user's own here, ahead of the built-in ones), and the damaged one is
 * named once on standard error. --wav then holds the story's speech.
 */
TEST_F(CommandLine, ADamagedCharacterIsSkippedAndNamedOnce_TheFirstThatLoadsReads)
{
    const std::string builtin = STORVANE_TEST_DATA "/../../data/characters/";
    std::string tinker;
    ASSERT_TRUE(ReadWholeFile(builtin + "tinker.vpc", tinker, tinker));
    std::vector<uint8_t> acs = WriteAcs(FullCharacterPlan());
    acs.resize(acs.size() / 2);
    struct Row
    {
        const char *name;
        std::function<void(const std::string &path)> make;
    };
    const Row rows[] = {
        { "aaa.vpc",
            [&tinker](const std::string &path) {
                std::ofstream(path, std::ios::binary) << tinker.substr(0, tinker.size() / 2);
            } },
        { "aaa.vpc",
            [](const std::string &path) { // 70 MB, sparse: nothing is written
                std::ofstream(path, std::ios::binary) << "{";
                fs::resize_file(path, 70u << 20);
            } },
        { "aaa.ACS", [&acs](const std::string &path) { WriteBytes(path, acs); } },
    };
    const std::string characters = m_dir.file("xdg/storvane/characters/");
    m_dir.write("xdg/storvane/characters/mine.vpc", tinker);
    m_dir.write("story.vpz", "Hello there, I am reading.\r\n");
    for (const Row &row : rows) {
        const std::string damaged = characters + row.name;
        row.make(damaged);
        const std::string what
            = row.name + std::string(" of ") + std::to_string(fs::file_size(damaged));

        const Outcome trace = run({ "--trace", "story.vpz" });
        EXPECT_EQ(trace.status, 0) << what << "\n" << trace.err;
        EXPECT_THAT(trace.out,
            HasSubstr("\"op\":\"load\",\"id\":\"Genie1\",\"path\":\"" + characters + "mine.vpc\""))
            << what;
        EXPECT_EQ(trace.out.find(row.name), std::string::npos) << what;
        EXPECT_EQ(occurrences(trace.err, damaged), 1u) << what << "\n" << trace.err;

        const Outcome wav = run({ "--wav", "out.wav", "story.vpz" });
        EXPECT_EQ(wav.status, 0) << what << "\n" << wav.err;
        EXPECT_EQ(occurrences(wav.err, damaged), 1u) << what << "\n" << wav.err;
        PcmClip clip;
        std::string error;
        ASSERT_TRUE(SoundFiles().decode(m_dir.file("out.wav"), clip, error))
            << what << ": " << error;
        double power = 0;
        for (const int16_t sample : clip.samples)
            power += double(sample) * sample;
        EXPECT_GT(clip.samples.size(), 44100u) << what << ": a second of speech at least";
        EXPECT_GT(std::sqrt(power / double(std::max<size_t>(1, clip.samples.size()))), 500) << what;

        fs::remove(damaged);
        fs::remove(m_dir.file("out.wav"));
    }
}

/**
 * Where the settings are kept shows in a trace: the main character's slot of
 * the settings file read at start-up gives the pitch, speed and volume of
 * every sentence (the slot record says 120, 90 and 30000; the defaults are
 * 100, 155 and 65535).
 */
class SettingsFolder : public CommandLine
{
protected:
    void putSettings(const std::string &folder)
    {
        const std::string record = readFile(STORVANE_TEST_DATA "/characters/slot-record.bin");
        ASSERT_EQ(record.size(), 264u);
        m_dir.write(folder + "/storvane.vpf", record);
    }

    /** The settings prefix of the first sentence of a one-sentence story. */
    std::string spokenSettings()
    {
        m_dir.write("story.vpz", "Hello there.\r\n");
        const Outcome r = run({ "--trace", "story.vpz" });
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t at = r.out.find("\\\\pit=");
        if (at == std::string::npos)
            return "no sentence spoken:\n" + r.out;
        return r.out.substr(at, r.out.find(' ', at) - at);
    }

    const std::string kFromFile = "\\\\pit=120\\\\\\\\spd=90\\\\\\\\vol=30000\\\\";
    const std::string kDefaults = "\\\\pit=100\\\\\\\\spd=155\\\\\\\\vol=65535\\\\";
};

TEST_F(SettingsFolder, ABuildTreeKeepsThemBesideTheProgram)
{
    putSettings("build");
    putSettings("xdg/storvane"); // not looked at
    EXPECT_EQ(spokenSettings(), kFromFile);
    fs::remove(m_dir.file("build/storvane.vpf"));
    EXPECT_EQ(spokenSettings(), kDefaults) << "the per-user file is not read";
}

TEST_F(SettingsFolder, AnInstalledProgramKeepsThemPerUser_EvenWhereItCouldWrite)
{
    // prefix/bin/storvane beside prefix/share/storvane/, with the built-in characters.
    m_program = placeProgram("prefix/bin");
    fs::create_directories(m_dir.file("prefix/share/storvane"));
    fs::create_directory_symlink(
        fs::path(STORVANE_TEST_DATA).parent_path().parent_path() / "data" / "characters",
        m_dir.file("prefix/share/storvane/characters"));
    putSettings("prefix/bin"); // not looked at
    putSettings("xdg/storvane");
    EXPECT_EQ(spokenSettings(), kFromFile);

    // Without XDG_DATA_HOME the per-user folder is ~/.local/share/storvane/, made when missing.
    m_env["XDG_DATA_HOME"] = "";
    EXPECT_EQ(spokenSettings(), kDefaults);
    EXPECT_TRUE(fs::is_directory(m_dir.file("home/.local/share/storvane/characters")));
    putSettings("home/.local/share/storvane");
    EXPECT_EQ(spokenSettings(), kFromFile);
}

TEST_F(SettingsFolder, ASlotFileTooLargeIsNamedOnStderr_AndTheDefaultsServe)
{
    sparseFile(m_dir.file("build/storvane.vpf"), 200u * 1024 * 1024);
    m_dir.write("story.vpz", "Hello there.\r\n");
    const Outcome r = run({ "--trace", "story.vpz" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("storvane.vpf is too large (over 4 MB)"));
    EXPECT_THAT(r.out, HasSubstr(kDefaults));
    EXPECT_EQ(fs::file_size(m_dir.file("build/storvane.vpf")), 200u * 1024 * 1024);
}

TEST_F(SettingsFolder, AProgramFolderItCannotWriteSendsThemPerUser)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes in every folder";
    putSettings("xdg/storvane");
    fs::permissions(m_dir.file("build"), fs::perms::owner_write, fs::perm_options::remove);
    const std::string spoken = spokenSettings();
    fs::permissions(m_dir.file("build"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(spoken, kFromFile);
}

} // namespace
