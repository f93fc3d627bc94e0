// The README's still from an exported video (not a test): renders a short story with
// `storvane --video` as a user would, reads the file back with libavformat and keeps the
// picture a little after the character starts speaking.
//   build/tests/video/video_still docs/screenshots/video.png
#include "videodecoder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: video_still OUT.png\n";
        return 2;
    }
    std::string folder
        = (std::filesystem::temp_directory_path() / "storvane-still-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::cerr << "video_still: cannot make a temporary folder\n";
        return 1;
    }
    const std::filesystem::path work = folder;
    std::filesystem::create_directories(work / "home");
    {
        std::ofstream story(work / "still.vpz", std::ios::binary);
        story << "&&AppearCenter \r\nGood evening! Tonight I will tell you the story of a robot "
                 "who wanted to fly.\r\n";
    }
    const std::string video = (work / "still.mp4").string();
    // Run without a shell: the paths go to the program as they are.
    std::vector<std::string> args = { STORVANE_PROGRAM, "--video", video,
        (work / "still.vpz").string(), "--size", "960x540", "--fps", "10" };
    std::vector<std::string> env
        = { "HOME=" + (work / "home").string(), "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin" };
    std::vector<char *> argp, envp;
    for (std::string &arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) == 0)
        ::waitpid(pid, &status, 0);
    if (status != 0) {
        std::cerr << "video_still: the rendering failed\n";
        std::filesystem::remove_all(work);
        return 1;
    }
    const storvane::testing::DecodedVideo decoded = storvane::testing::DecodeVideo(video);
    std::filesystem::remove_all(work);
    if (!decoded.ok) {
        std::cerr << "video_still: " << decoded.error << "\n";
        return 1;
    }
    if (!decoded.pictureAt(1.6).save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "video_still: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
