// The recovery copies as a user meets them: editors killed with no chance to
// clean up or save, and the text typed before is in the copy each kept and
// is offered back at the next start.
#include "app/recovery.h"
#include "childenvironment.h"
#include "common/files.h"
#include "tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;

namespace fs = std::filesystem;

namespace {

/** Waits up to seconds for done(); answers whether it came true. */
bool waitFor(const std::function<bool()> &done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

std::string readFile(const std::string &path)
{
    std::string data, error;
    ReadWholeFile(path, data, error);
    return data;
}

bool onPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t from = 0; from <= folders.size();) {
        size_t end = folders.find(':', from);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(from, end - from) + "/" + program;
        if (end > from && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        from = end + 1;
    }
    return false;
}

/**
 * Programs started for a test, each with its own environment and its
 * standard error in a file; those still running are killed at the end.
 */
class Processes
{
public:
    ~Processes()
    {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
            kill(*it);
    }

    /** Starts argv with the variables of env replacing or adding to this process's. */
    pid_t start(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
        const std::string &errFile, int keepFd = -1)
    {
        ChildEnvironment envp(env);
        std::vector<std::string> args = argv;
        std::vector<char *> argp;
        for (std::string &arg : args)
            argp.push_back(arg.data());
        argp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (null < 0 || err < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0
                || ::dup2(err, 2) < 0)
                ::_exit(127);
            for (int fd = 3; fd < 256; ++fd)
                if (fd != keepFd)
                    ::close(fd);
            ::alarm(180); // a run that hangs ends instead of holding the tests up
            ::execvpe(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
        if (pid > 0)
            m_pids.push_back(pid);
        return pid;
    }

    /** Ends the process at once (kill -9) and waits for it. */
    void kill(pid_t pid)
    {
        if (std::erase(m_pids, pid) == 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

private:
    std::vector<pid_t> m_pids;
};

/**
 * A virtual X display of its own (Xvfb) with a window manager (openbox), and
 * xdotool to find windows, type and press keys there as a user would.
 */
class Desktop
{
public:
    explicit Desktop(Processes &processes, std::string logFolder)
        : m_processes(processes)
        , m_logs(std::move(logFolder))
    { }

    /** Starts the display and the window manager; the reason when they did not start. */
    std::string start()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return "no pipe";
        // Xvfb picks a free display and writes its number to the pipe once it takes clients.
        const pid_t xvfb
            = m_processes.start({ "Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                    "1024x768x24", "-nolisten", "tcp" },
                {}, m_logs + "xvfb.log", ready[1]);
        ::close(ready[1]);
        std::string number;
        pollfd wait { ready[0], POLLIN, 0 };
        char c = 0;
        while (::poll(&wait, 1, 20000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        if (xvfb <= 0 || number.empty())
            return "Xvfb did not start: " + readFile(m_logs + "xvfb.log");
        display = ":" + number;
        m_processes.start({ "openbox" }, { { "DISPLAY", display } }, m_logs + "openbox.log");
        // The window manager is up once it has marked the root window as its own.
        if (!waitFor([&] { return !xdotool("search --name '^Openbox$'").empty(); }, 10))
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return {};
    }

    /** Runs xdotool on this display; its output. */
    std::string xdotool(const std::string &arguments)
    {
        const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null";
        std::string output;
        if (FILE *pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, got);
            ::pclose(pipe);
        }
        return output;
    }

    /** The first shown window whose title matches pattern (a regular expression), or "". */
    std::string window(const std::string &pattern, double seconds)
    {
        std::string id;
        waitFor(
            [&] {
                id = xdotool("search --onlyvisible --name '" + pattern + "'");
                id = id.substr(0, id.find('\n'));
                return !id.empty();
            },
            seconds);
        return id;
    }

    /** Brings the window to the front and types text there (no single quotes). */
    void type(const std::string &window, const std::string &text)
    {
        xdotool("windowactivate --sync " + window);
        for (size_t from = 0; from <= text.size();) {
            const size_t end = std::min(text.find('\n', from), text.size());
            if (end > from)
                xdotool("type --delay 20 '" + text.substr(from, end - from) + "'");
            if (end < text.size())
                xdotool("key Return");
            from = end + 1;
        }
    }

    void key(const std::string &window, const std::string &keys)
    {
        xdotool("windowactivate --sync " + window);
        xdotool("key --clearmodifiers " + keys);
    }

    std::string display;

private:
    Processes &m_processes;
    std::string m_logs;
};

/** The text of every recovery copy in the settings folder. */
std::vector<std::string> copyTexts(const std::string &appDir)
{
    std::vector<std::string> texts;
    for (const FoundRecoveryCopy &copy : FindRecoveryCopies(appDir))
        texts.push_back(copy.record.text);
    return texts;
}

} // namespace

TEST(EditorKilled, TheTextTypedBeforeIsInTheRecoveryCopy)
{
    TempDir dir;
    dir.write("home/.keep", "");
    dir.write("story.vpz", "The saved line.\r\n");
    // The program in a folder of its own keeps its settings, and so the copy, beside itself.
    const fs::path program = fs::path(dir.file("build")) / "storvane";
    fs::create_directories(program.parent_path());
    std::error_code ec;
    fs::create_hard_link(STORVANE_PROGRAM, program, ec);
    if (ec)
        fs::copy_file(STORVANE_PROGRAM, program, ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string settings = dir.file("build");

    const std::string story = dir.file("story.vpz");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("HOME", dir.file("home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
        ::setenv("STORVANE_TYPE_AT_START", "Typed and never saved. ", 1);
        ::alarm(60);
        ::execl(program.c_str(), program.c_str(), story.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The copy comes a few seconds after the typing stops.
    bool written = false;
    for (int i = 0; i < 300 && !written; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        written = !FindRecoveryCopies(settings).empty();
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the editor ended by itself, status " << status;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(written) << "no recovery copy within 30 s";

    const std::vector<FoundRecoveryCopy> copies = FindRecoveryCopies(settings);
    ASSERT_EQ(copies.size(), 1u);
    const RecoveryRecord &record = copies[0].record;
    EXPECT_EQ(record.storyPath, story);
    EXPECT_EQ(record.text, "Typed and never saved. The saved line.\n");
    EXPECT_FALSE(EditorRunning(record.editor)) << "the editor that kept it was killed";
    const auto age = std::chrono::system_clock::now().time_since_epoch()
        - std::chrono::seconds(record.savedAt);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(age).count(), 60);
    EXPECT_EQ(readFile(story), "The saved line.\r\n")
        << "the story itself is never written by the copy";
}

// Two editors with one home folder, driven on a virtual display as a user would: text is typed
// in both, one saves, the other is killed. The killed one's text is offered at the next start,
// exactly; the copy of the one still running is left alone.
TEST(TwoEditors, EachKeepsItsOwnCopy_AndTheKilledOnesTextIsOfferedExactly)
{
    for (const char *tool : { "Xvfb", "xdotool", "openbox" })
        if (!onPath(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it): "
                         << "the editors cannot be driven on a virtual display";
    TempDir dir;
    // An installed program: it keeps its settings in the home folder, where both editors find
    // one settings folder, and finds its data and modules beside itself.
    fs::create_directories(dir.file("usr/bin"));
    fs::create_directories(dir.file("usr/lib"));
    fs::create_directories(dir.file("usr/share"));
    std::error_code ec;
    fs::create_hard_link(STORVANE_PROGRAM, dir.file("usr/bin/storvane"), ec);
    if (ec)
        fs::copy_file(STORVANE_PROGRAM, dir.file("usr/bin/storvane"), ec);
    ASSERT_FALSE(ec) << ec.message();
    const fs::path modules = fs::path(dir.file("usr/bin")) / STORVANE_MODULES_FROM_PROGRAM;
    fs::create_directories(modules.parent_path());
    fs::create_directory_symlink(STORVANE_MODULES, modules, ec);
    fs::create_directory_symlink(STORVANE_DATA, dir.file("usr/share/storvane"), ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string home = dir.file("home");
    const std::string settings = home + "/.local/share/storvane/";
    dir.write("a.vpz", "The A line.\r\n");
    dir.write("b.vpz", "The B line.\r\n");

    Processes processes;
    Desktop desktop(processes, dir.path());
    const std::string why = desktop.start();
    ASSERT_EQ(why, "");
    const std::map<std::string, std::string> env { { "DISPLAY", desktop.display },
        { "QT_QPA_PLATFORM", "xcb" }, { "SDL_AUDIODRIVER", "dummy" }, { "HOME", home },
        { "XDG_CONFIG_HOME", home + "/.config" }, { "XDG_DATA_HOME", home + "/.local/share" },
        { "XDG_CACHE_HOME", home + "/.cache" } };
    const std::string editor = dir.file("usr/bin/storvane");
    const std::string log = dir.file("editors.log");
    auto logText = [&] { return "\n" + readFile(log); };

    const pid_t a = processes.start({ editor, dir.file("a.vpz") }, env, log);
    const std::string windowA = desktop.window("^a\\.vpz ", 90);
    ASSERT_NE(windowA, "") << "the first editor's window did not appear" << logText();
    const pid_t b = processes.start({ editor, dir.file("b.vpz") }, env, log);
    const std::string windowB = desktop.window("^b\\.vpz ", 90);
    ASSERT_NE(windowB, "") << "the second editor's window did not appear" << logText();

    desktop.type(windowA, "Typed in A.\nStill A. ");
    desktop.type(windowB, "Typed in B: 1 & 2 = $3.\nStill B. ");
    const std::string textA = "Typed in A.\nStill A. The A line.\n";
    const std::string textB = "Typed in B: 1 & 2 = $3.\nStill B. The B line.\n";
    ASSERT_TRUE(waitFor(
        [&] {
            return ::testing::Matches(::testing::UnorderedElementsAre(textA, textB))(
                copyTexts(settings));
        },
        30))
        << "each editor keeps a copy of its own; found: "
        << ::testing::PrintToString(copyTexts(settings)) << logText();

    // The first saves: its copy goes, the second's stays as it was.
    desktop.key(windowA, "ctrl+s");
    ASSERT_TRUE(waitFor([&] { return readFile(dir.file("a.vpz")) != "The A line.\r\n"; }, 20));
    EXPECT_EQ(readFile(dir.file("a.vpz")), "Typed in A.\r\nStill A. The A line.\r\n");
    EXPECT_TRUE(waitFor([&] { return copyTexts(settings).size() == 1; }, 10));
    EXPECT_THAT(copyTexts(settings), ::testing::ElementsAre(textB));
    // It goes on typing, so it has a copy again, of an editor still running.
    desktop.type(windowA, "After saving. ");
    const std::string laterA = "Typed in A.\nStill A. After saving. The A line.\n";
    ASSERT_TRUE(waitFor([&] { return copyTexts(settings).size() == 2; }, 30));
    EXPECT_THAT(copyTexts(settings), ::testing::UnorderedElementsAre(laterA, textB));

    processes.kill(b);
    ASSERT_TRUE(processes.running(a));

    // The next start offers the killed editor's text, and only that: one question, Yes.
    const pid_t c = processes.start({ editor }, env, log);
    const std::string question = desktop.window("^Vellopal Storvane$", 90);
    ASSERT_NE(question, "") << "no recovery offer" << logText();
    desktop.key(question, "Return");
    const std::string windowC = desktop.window("^b\\.vpz\\* ", 30);
    ASSERT_NE(windowC, "") << "the offer restored another story" << logText();
    desktop.key(windowC, "ctrl+s");
    ASSERT_TRUE(waitFor([&] { return readFile(dir.file("b.vpz")) != "The B line.\r\n"; }, 20));
    EXPECT_EQ(readFile(dir.file("b.vpz")), "Typed in B: 1 & 2 = $3.\r\nStill B. The B line.\r\n");
    EXPECT_TRUE(waitFor([&] { return copyTexts(settings).size() == 1; }, 10));
    // The running editor's copy is still there; the restored one went with the save.
    EXPECT_THAT(copyTexts(settings), ::testing::ElementsAre(laterA));
    EXPECT_TRUE(processes.running(c)) << logText();
}
