// A small story of any bytes rendered whole by --wav on the offline devices: the real engine,
// espeak-ng voices, sound effects and music, the characters without windows. The run ends with a
// complete WAV file whose header agrees with its size and with what was rendered, or with a
// message and no file at all (and no temporary file left beside it).
//
// One run stays quick: the story is cut at kMaxStory bytes and every run of digits at three,
// so no pause, wait or move asks for more than about a second, and a reading longer than
// kMaxSeconds is ended there, as a file too long to hold would be (a message, status 1, no
// file): fifty one-mark sentences each keep their balloon up for a while, and a minute of
// sound takes tens of seconds under the sanitizers.
#include "app/wavrender.h"
#include "fuzzfolder.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

constexpr size_t kMaxStory = 200;
constexpr int64_t kMaxSeconds = 20;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "wav_render_fuzz: %s\n", what);
        std::abort();
    }
}

uint32_t le32(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

struct Scratch
{
    std::string folder;
    std::string story;
    std::string wav;
    storvane::Paths paths;
};

const Scratch &scratch()
{
    static const Scratch s = [] {
        namespace fs = std::filesystem;
        Scratch made;
        made.folder = storvane::fuzz::ScratchFolder("wav");
        made.story = made.folder + "story/story.vpz";
        made.wav = made.folder + "out.wav";
        fs::create_directories(made.folder + "story");
        fs::create_directories(made.folder + "characters");
        // A sound effect and music beside the story, named as in the sample stories.
        const std::string data = STORVANE_SOURCE_DIR "/tests/data/";
        fs::copy_file(data + "wav/tone.wav", made.folder + "story/tone.wav");
        fs::copy_file(data + "wav/twonotes.mid", made.folder + "story/twonotes.mid");
        fs::copy_file(data + "agent/tiny.vpc", made.folder + "characters/tiny.vpc");
        made.paths.appDir = made.folder;
        made.paths.charactersDir = made.folder + "characters/";
        return made;
    }();
    return s;
}

/** Renders the story text; answers RunWav's status, after checking the file it left. */
int render(const std::string &story)
{
    namespace fs = std::filesystem;
    const Scratch &s = scratch();
    std::error_code ec;
    fs::remove(s.wav, ec);
    if (!storvane::fuzz::WriteScratchFile(s.story, story.data(), story.size()))
        return -1;
    std::ostringstream err;
    storvane::WavRenderResult result;
    const int status = storvane::RunWav(s.wav, s.story, s.paths, err, &result, kMaxSeconds * 44100);
    check(status == 0 || status == 1, "a readable story gave a status other than 0 or 1");
    for (const auto &entry : fs::directory_iterator(s.folder))
        check(entry.path().filename().string().rfind(".out.wav", 0) != 0,
            "a temporary file was left beside the output");
    if (status != 0) {
        check(!err.str().empty(), "a failure without a message");
        check(!fs::exists(s.wav), "a failure left an output file");
        return status;
    }
    std::string bytes;
    if (std::FILE *file = std::fopen(s.wav.c_str(), "rb")) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    check(bytes.size() >= 44 && bytes.compare(0, 4, "RIFF") == 0
            && bytes.compare(8, 8, "WAVEfmt ") == 0 && bytes.compare(36, 4, "data") == 0,
        "the output is no WAV file");
    check(le32(bytes, 4) == bytes.size() - 8 && le32(bytes, 40) == bytes.size() - 44,
        "the WAV header's sizes disagree with the file");
    check(int64_t(bytes.size() - 44) == result.frames * 4,
        "the file holds other frames than rendered");
    check(result.frames <= (result.storyMs + 1) * 441 / 10, "more frames than the reading's time");
    return status;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    storvane::fuzz::GiveQtARuntimeFolder("wav");
    new QGuiApplication(*argc, *argv); // characters' images are checked with Qt's SVG renderer
    if (render("Hello.\r\n") != 0) {
        std::fprintf(
            stderr, "wav_render_fuzz: a plain story does not render (are the voices installed?)\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string story;
    int digits = 0;
    for (size_t i = 0; i < size && story.size() < kMaxStory; ++i) {
        const char c = char(data[i]);
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits <= 3)
            story += c;
    }
    render(story);
    return 0;
}
