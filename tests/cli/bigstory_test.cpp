// A story far longer than any real one, all on one line: the command line still reads it, in
// flat memory.
#include "enginefixture.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

/** The peak resident size in bytes of `storvane --trace story` run in folder, or 0 when it failed.
 */
uint64_t TracePeak(const TempDir &dir, const std::string &story, const std::string &out)
{
    const std::string program = STORVANE_PROGRAM;
    const std::string home = dir.file("home");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::chdir(dir.path().c_str()) != 0
            || ::setenv("HOME", home.c_str(), 1) != 0)
            ::_exit(127);
        ::alarm(300); // a run that hangs ends, and fails, instead of holding the tests up
        ::execl(program.c_str(), program.c_str(), "--trace", story.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return 0;
    return uint64_t(usage.ru_maxrss) * 1024;
}

TEST(BigStory, TraceOfOneLineOfFiftyMegabytes_StaysUnder300MB_AndSpeaksItWhole)
{
    TempDir dir;
    dir.write("home/.keep", "");
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in quarantine, so its peak tells nothing of the
    // program's, and it reads far slower: a smaller line shows the reading whole.
    constexpr size_t kLine = 8 * 1000 * 1000;
    constexpr bool kMeasure = false;
#else
    constexpr size_t kLine = 50 * 1000 * 1000;
    constexpr bool kMeasure = true;
#endif
    // Words without a full stop: the reader speaks the line as one sentence.
    const std::string words = "the quick brown fox jumps over the lazy dog and runs far away ";
    std::string line;
    line.reserve(kLine + words.size());
    while (line.size() < kLine)
        line += words;
    dir.write("big.vpz", line + "the end\r\n");
    const uint64_t peak = TracePeak(dir, "big.vpz", dir.file("trace.jsonl"));
    ASSERT_GT(peak, 0u) << "the trace failed";
    if (kMeasure) {
        EXPECT_LT(peak, 300u * 1024 * 1024) << peak / 1024 / 1024 << " MB";
    }
    // The sentence reached the character whole: its first words and its last.
    std::string trace, error;
    ASSERT_TRUE(ReadWholeFile(dir.file("trace.jsonl"), trace, error)) << error;
    const size_t speak = trace.find("\"op\":\"speak\"");
    ASSERT_NE(speak, std::string::npos);
    const size_t end = trace.find('\n', speak);
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end - speak, line.size());
    EXPECT_NE(trace.find("\\\\ the quick brown fox", speak), std::string::npos);
    EXPECT_EQ(trace.compare(end - 11, 11, "the end\\r\"}"), 0) << trace.substr(end - 20, 20);
}

/** True when the process has a handler of its own for signal. */
bool CatchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

/**
 * A story too large for the editor, named on its command line, is refused
 * with a message before the main window is up; SIGTERM then closes the
 * message and ends the editor instead of leaving its main window running.
 */
TEST(BigStory, EditorRefusingAStoryAtStart_EndsOnSigterm)
{
    TempDir dir;
    dir.write("home/.keep", "");
    dir.write("big.vpz", "");
    std::filesystem::resize_file(dir.file("big.vpz"), 50 * 1024 * 1024);
    const std::string program = STORVANE_PROGRAM;
    const std::string home = dir.file("home");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0
            || ::chdir(dir.path().c_str()) != 0 || ::setenv("HOME", home.c_str(), 1) != 0
            || ::setenv("QT_QPA_PLATFORM", "offscreen", 1) != 0)
            ::_exit(127);
        ::alarm(120); // a run that hangs ends, and fails, instead of holding the tests up
        ::execl(program.c_str(), program.c_str(), "big.vpz", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 6000 && !CatchesSignal(pid, SIGTERM); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(CatchesSignal(pid, SIGTERM)) << "the editor never took the signal over";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 3000 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the editor went on running after SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
