#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace storvane::testing {

/** The smallest whole MIDI song: one track that only ends. */
inline const std::string kTinySong
    = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26);

/** A MIDI song cut short: its header announces two tracks, and the one there ends early. */
inline const std::string kCutSong
    = std::string("MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\0\x40\0\x90\x3C", 25);

/**
 * Makes the sound files no reading can play, in folder: a named pipe
 * ("pipe.wav"), a link to a device ("device.wav"), a sparse file of 2 GB
 * that takes no room on the disk ("huge.wav"), a ".mid" that is no MIDI
 * song ("garbage.mid") and one cut short ("cut.mid").
 */
inline void MakeUnplayableSounds(const std::filesystem::path &folder)
{
    std::filesystem::create_directories(folder);
    if (::mkfifo((folder / "pipe.wav").c_str(), 0600) != 0)
        throw std::runtime_error("cannot make a named pipe in " + folder.string());
    std::filesystem::create_symlink("/dev/null", folder / "device.wav");
    {
        std::ofstream(folder / "huge.wav") << "RIFF";
    }
    std::filesystem::resize_file(folder / "huge.wav", 2ull * 1024 * 1024 * 1024);
    std::ofstream(folder / "garbage.mid", std::ios::binary) << "this is no song at all";
    std::ofstream(folder / "cut.mid", std::ios::binary) << kCutSong;
}

} // namespace storvane::testing
