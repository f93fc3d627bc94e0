// Writes small character files that use every feature of the format into a folder:
// the fuzzer's starting corpus.
#include "acs/acswriter.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace storvane::testing;

namespace {

// Answers false when the file cannot be opened or not all bytes get written, since either leaves
// the stream failed.
bool write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: acs_write_samples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    AcsCharacterPlan full = FullCharacterPlan();
    // The plain copy drops voice, balloon, tray icon and every sound, and sets each frame's sound
    // to 0xFFFF, the value a frame plan starts with, so the corpus also holds a file without those
    // parts.
    AcsCharacterPlan plain = full;
    plain.voice = plain.balloon = plain.trayIcon = false;
    plain.sounds.clear();
    for (auto &animation : plain.animations)
        for (auto &frame : animation.frames)
            frame.sound = 0xFFFF;
    // Resizing only cuts the vectors here: the first three images and animations are kept.
    plain.images.resize(3);
    plain.animations.resize(3);
    bool ok = write(folder + "/full.acs", WriteAcs(full));
    // The write stands before && so plain.acs is still written when full.acs failed; the exit
    // status is 1 if either failed.
    ok = write(folder + "/plain.acs", WriteAcs(plain)) && ok;
    return ok ? 0 : 1;
}
