// The recovery copy as a user meets it: the editor is killed (no chance to
// clean up or save) and the text typed before is in the copy it kept.
#include "app/recovery.h"
#include "common/files.h"
#include "tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;

namespace fs = std::filesystem;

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
    const std::string copy = RecoveryFilePath(dir.file("build"));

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
        written = FileExists(copy);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the editor ended by itself, status " << status;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(written) << "no recovery copy within 30 s";

    const auto record = ReadRecoveryCopy(copy);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->storyPath, story);
    EXPECT_EQ(record->text, "Typed and never saved. The saved line.\n");
    const auto age = std::chrono::system_clock::now().time_since_epoch()
        - std::chrono::seconds(record->savedAt);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(age).count(), 60);
    std::string saved, error;
    ReadWholeFile(story, saved, error);
    EXPECT_EQ(saved, "The saved line.\r\n") << "the story itself is never written by the copy";
}
