// SIGTERM and SIGINT sent to the running program: the editor closes as from File Exit, an
// interrupted --wav or --video leaves nothing behind and reports the signal in its exit status.
// A rendering killed outright leaves a temporary file that the next one into the same file
// removes.

#include "childenvironment.h"
#include "tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storvane::testing;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

/** Waits up to seconds for done(); answers whether it came true. */
bool waitFor(const std::function<bool()> &done, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

/** True when the process has a handler of its own for signal (not the default, not ignored). */
bool catchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

/** The program started in a folder of its own, with its settings and per-user folders there. */
class RunningProgram : public ::testing::Test
{
protected:
    RunningProgram()
    {
        const fs::path program = fs::path(m_dir.file("bin")) / "storvane";
        fs::create_directories(program.parent_path());
        std::error_code ec;
        fs::create_hard_link(STORVANE_PROGRAM, program, ec);
        if (ec)
            fs::copy_file(STORVANE_PROGRAM, program, ec);
        m_program = program.string();
        fs::create_directories(m_dir.file("work"));
    }

    ~RunningProgram() override
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    /** Starts the program; with ignoreInterrupt, as a shell starts a background job. */
    void start(const std::vector<std::string> &args, bool ignoreInterrupt = false)
    {
        std::map<std::string, std::string> env = { { "HOME", m_dir.file("home") },
            { "XDG_DATA_HOME", m_dir.file("xdg") }, { "XDG_CACHE_HOME", m_dir.file("cache") },
            { "QT_QPA_PLATFORM", "offscreen" }, { "SDL_AUDIODRIVER", "dummy" } };
        ChildEnvironment envp(env);
        std::vector<char *> argv { m_program.data() };
        std::vector<std::string> copies = args;
        for (std::string &arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        const std::string errFile = m_dir.file("stderr.txt");
        const std::string workDir = m_dir.file("work");
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (null < 0 || err < 0 || ::dup2(null, 1) < 0 || ::dup2(err, 2) < 0
                || ::chdir(workDir.c_str()) != 0)
                ::_exit(127);
            ::alarm(120); // a run that hangs ends, and fails, instead of holding the tests up
            // Whatever the test runner was started with, the program starts as asked.
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, ignoreInterrupt ? SIG_IGN : SIG_DFL);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ASSERT_GT(m_pid, 0) << std::strerror(errno);
    }

    /**
     * The exit status (128 + the signal when a signal ended it), or -1 after
     * seconds; m_killed tells a signal's end from an exit.
     */
    int waitExit(double seconds)
    {
        int status = 0;
        pid_t done = 0;
        waitFor([&] { return (done = ::waitpid(m_pid, &status, WNOHANG)) != 0; }, seconds);
        if (done != m_pid)
            return -1;
        m_pid = -1;
        m_killed = WIFSIGNALED(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    /**
     * Sends signal to the program while it runs; false once it has ended
     * (never kill() with a pid of -1 or 0, which reach far more than it).
     */
    bool signalProgram(int signal) const { return m_pid > 0 && ::kill(m_pid, signal) == 0; }

    std::string stderrText() const
    {
        std::ifstream in(m_dir.file("stderr.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> workFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_dir.file("work")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string workFile(const std::string &name) const { return m_dir.file("work/" + name); }

    /** A story whose reading takes minutes: long enough for anything to happen meanwhile. */
    void writeLongStory(const std::string &name)
    {
        std::ofstream story(workFile(name));
        for (int i = 0; i < 600; ++i)
            story << "Line " << i
                  << " of a story far too long to be read before the signal comes.\n";
    }

    TempDir m_dir;
    std::string m_program;
    pid_t m_pid = -1;
    bool m_killed = false;
};

/** The whole of a file. */
std::string contentsOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

/** The command of a rendering into out, of the story, small and quick. */
std::vector<std::string> renderCommand(const std::string &out, const std::string &story)
{
    if (out.size() > 4 && out.substr(out.size() - 4) == ".wav")
        return { "--wav", out, story };
    return { "--video", out, story, "--size", "160x120", "--fps", "5" };
}

/** Whether the file holds what a finished rendering into it starts with. */
bool finishedRendering(const std::string &path)
{
    const std::string data = contentsOf(path);
    if (path.substr(path.size() - 4) == ".wav")
        return data.size() > 44 + 44100 && data.compare(0, 4, "RIFF") == 0
            && data.compare(8, 4, "WAVE") == 0;
    return data.size() > 1000 && data.compare(4, 4, "ftyp") == 0;
}

const char *const kOutputs[] = { "out.wav", "out.mp4" };

struct SignalCase
{
    const char *name;
    int signal;
};

const SignalCase kSignals[] = { { "SIGTERM", SIGTERM }, { "SIGINT", SIGINT } };

std::string SignalName(const ::testing::TestParamInfo<SignalCase> &info)
{
    return info.param.name;
}

class SignalToProgram : public RunningProgram, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(SignalToProgram, EditorClosesAsFromFileExit_WithStatusZero)
{
    const int signal = GetParam().signal;
    std::ofstream(m_dir.file("work/story.vpz")) << "Hello there.\n";
    start({ "story.vpz" });
    ASSERT_TRUE(waitFor([&] { return catchesSignal(m_pid, signal); }, 60))
        << "the editor never took the signal over\n"
        << stderrText();
    // Let the window come up as well: the signal must also work once the event loop runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(signalProgram(signal));
    EXPECT_EQ(waitExit(30), 0) << stderrText();
    EXPECT_EQ(workFiles(), std::vector<std::string> { "story.vpz" });
}

TEST_P(SignalToProgram, InterruptedVideo_LeavesTheOldFileAsItWas_AndExitsWith128PlusSignal)
{
    const int signal = GetParam().signal;
    m_program = STORVANE_PROGRAM; // the build tree's, which finds the video encoder's module
    writeLongStory("long.vpz");
    std::ofstream(workFile("out.mp4")) << "the video made before";
    start(renderCommand("out.mp4", "long.vpz"));
    ASSERT_TRUE(waitFor([&] { return workFiles().size() > 2; }, 60)) << stderrText();
    ASSERT_TRUE(signalProgram(signal));
    EXPECT_EQ(waitExit(30), 128 + signal) << stderrText();
    EXPECT_FALSE(m_killed) << "the program ends by itself, not by the signal";
    EXPECT_EQ(workFiles(), (std::vector<std::string> { "long.vpz", "out.mp4" }))
        << "no temporary file";
    EXPECT_EQ(contentsOf(workFile("out.mp4")), "the video made before");
    EXPECT_THAT(stderrText(), ::testing::HasSubstr("out.mp4 was not written"));
}

TEST_P(SignalToProgram, InterruptedWav_LeavesNoFileBehind_AndExitsWith128PlusSignal)
{
    const int signal = GetParam().signal;
    std::ofstream story(m_dir.file("work/long.vpz"));
    for (int i = 0; i < 600; ++i)
        story << "Line " << i << " of a story far too long to be read before the signal comes.\n";
    story.close();
    start({ "--wav", "out.wav", "long.vpz" });
    // The hidden file the reading is written into appears beside the output.
    ASSERT_TRUE(waitFor([&] { return workFiles().size() > 1; }, 60)) << stderrText();
    ASSERT_TRUE(signalProgram(signal));
    EXPECT_EQ(waitExit(30), 128 + signal) << stderrText();
    EXPECT_EQ(workFiles(), std::vector<std::string> { "long.vpz" }) << "neither out.wav nor a "
                                                                       "temporary file";
    EXPECT_THAT(stderrText(), ::testing::HasSubstr("out.wav was not written"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalToProgram, ::testing::ValuesIn(kSignals), SignalName);

/**
 * Started as a shell starts a background job, with SIGINT ignored, a
 * rendering goes on through a SIGINT meant for the foreground, and still
 * stops cleanly on SIGTERM.
 */
TEST_F(RunningProgram, ARenderingStartedWithSigintIgnored_KeepsIgnoringIt_AndStopsOnSigterm)
{
    m_program = STORVANE_PROGRAM;
    writeLongStory("long.vpz");
    for (const char *out : kOutputs) {
        SCOPED_TRACE(out);
        start(renderCommand(out, "long.vpz"), true);
        ASSERT_TRUE(waitFor([&] { return workFiles().size() > 1; }, 60)) << stderrText();
        EXPECT_TRUE(catchesSignal(m_pid, SIGTERM));
        EXPECT_FALSE(catchesSignal(m_pid, SIGINT));
        ASSERT_TRUE(signalProgram(SIGINT));
        EXPECT_EQ(waitExit(1), -1) << "SIGINT stopped it:\n" << stderrText();
        ASSERT_TRUE(signalProgram(SIGTERM));
        EXPECT_EQ(waitExit(30), 128 + SIGTERM) << stderrText();
        EXPECT_FALSE(m_killed);
        EXPECT_EQ(workFiles(), std::vector<std::string> { "long.vpz" });
        EXPECT_THAT(stderrText(), ::testing::HasSubstr(std::string(out) + " was not written"));
    }
}

/**
 * A rendering killed outright (SIGKILL, no chance to clean up) leaves its
 * temporary file; the next rendering into the same file removes it, but
 * not a temporary file whose writer still runs, nor files that are not
 * this program's.
 */
TEST_F(RunningProgram, TheTemporaryFileOfAKilledRendering_IsRemovedByTheNextIntoTheSameFile)
{
    m_program = STORVANE_PROGRAM;
    writeLongStory("long.vpz");
    std::ofstream(workFile("short.vpz")) << "Hello there, this is short.\n";
    for (const char *out : kOutputs) {
        SCOPED_TRACE(out);
        const std::string running
            = "." + std::string(out) + ".storvane-" + std::to_string(::getpid()) + "-Ab12Cd";
        const std::string others[] = { running, "." + std::string(out) + ".Ab12Cd",
            "." + std::string(out) + ".storvane-x", ".other.wav.storvane-999999-Ab12Cd" };
        for (const std::string &name : others)
            std::ofstream(workFile(name)) << "not to be removed";

        start(renderCommand(out, "long.vpz"));
        ASSERT_TRUE(waitFor([&] { return workFiles().size() > 6; }, 60)) << stderrText();
        ASSERT_TRUE(signalProgram(SIGKILL));
        ASSERT_EQ(waitExit(30), 128 + SIGKILL);
        std::vector<std::string> expected { "long.vpz", "short.vpz" };
        for (const std::string &name : others)
            expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(workFiles().size(), expected.size() + 1) << "the killed run's temporary file";

        start(renderCommand(out, "short.vpz"));
        EXPECT_EQ(waitExit(60), 0) << stderrText();
        expected.push_back(out);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(workFiles(), expected);
        EXPECT_TRUE(finishedRendering(workFile(out)));
        for (const std::string &name : others)
            fs::remove(workFile(name));
        fs::remove(workFile(out));
    }
}

} // namespace
