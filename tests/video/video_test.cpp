#include "app/videorender.h"
#include "app/wavrender.h"
#include "qtapp.h"
#include "stage/characterfiles.h"
#include "stage/classiccharacterloader.h"
#include "tempdir.h"
#include "videodecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char **environ;

using namespace storvane;
using namespace storvane::testing;

namespace {

// corners.vpz: the character appears at the top left, a half-second tone plays, it appears at
// the bottom right, the tone plays again. speech.vpz: the character appears in the middle,
// says a sentence, waves (a second of silence) and the tone plays.
const std::string kData = std::string(STORVANE_TEST_DATA) + "/video/";
const std::string kCharacters = std::string(STORVANE_TEST_DATA) + "/../../data/characters/";
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 10;
// The desktop a 16:9 video stands for: 768 high, as wide as the shape asks.
constexpr int kScreenW = 1365;
constexpr int kScreenH = 768;
const QRgb kGreen = qRgb(0, 177, 64);

double rms(const std::vector<float> &s, double from, double to)
{
    const size_t a = std::min(s.size(), size_t(from * 44100)),
                 b = std::min(s.size(), size_t(to * 44100));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

/** The spans (in seconds) where the sound is loud, found in 20 ms windows. */
std::vector<std::pair<double, double>> loudSpans(const std::vector<float> &s)
{
    std::vector<std::pair<double, double>> spans;
    const double length = double(s.size()) / 44100;
    for (double t = 0; t + 0.02 <= length; t += 0.02) {
        if (rms(s, t, t + 0.02) < 0.01)
            continue;
        if (!spans.empty() && t - spans.back().second < 0.15)
            spans.back().second = t + 0.02;
        else
            spans.push_back({ t, t + 0.02 });
    }
    return spans;
}

/** The best correlation of a and b over shifts of up to maxLag samples. */
double correlation(const std::vector<float> &a, const std::vector<float> &b, int maxLag)
{
    double best = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int64_t j = int64_t(i) + lag;
            if (j < 0)
                continue;
            if (j >= int64_t(b.size()))
                break;
            ab += double(a[i]) * b[size_t(j)];
            aa += double(a[i]) * a[i];
            bb += double(b[size_t(j)]) * b[size_t(j)];
        }
        if (aa > 0 && bb > 0 && ab / std::sqrt(aa * bb) > best) {
            best = ab / std::sqrt(aa * bb);
        }
    }
    return best;
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
        + std::abs(qBlue(a) - qBlue(b));
}

/** Share of the pixels of rect (clipped to the picture) for which test holds. */
double share(const QImage &image, QRect rect, const std::function<bool(QRgb)> &test)
{
    rect &= image.rect();
    if (rect.isEmpty())
        return 0;
    int hits = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            hits += test(image.pixel(x, y)) ? 1 : 0;
    return double(hits) / double(rect.width() * rect.height());
}

bool background(QRgb pixel)
{
    return distance(pixel, kGreen) < 60;
}

class VideoTest : public ::testing::Test
{
protected:
    // The widgets' application, before a rendering makes a plain one of its own.
    void SetUp() override { EnsureApplication(); }

    Paths paths() const
    {
        Paths p;
        p.appDir = m_dir.path() + "app/";
        std::filesystem::create_directories(p.appDir);
        p.charactersDir = m_dir.path() + "characters/";
        p.extraCharacterDirs = { kCharacters };
        return p;
    }

    int render(const std::string &story, const std::string &out, VideoOptions options = {})
    {
        m_err.str({});
        options.width = kWidth;
        options.height = kHeight;
        options.fps = kFps;
        return RunVideo(out, story, options, paths(), m_err);
    }

    DecodedVideo renderStory(
        const std::string &story, const std::string &name, VideoOptions options = {})
    {
        const std::string out = m_dir.file(name);
        EXPECT_EQ(render(kData + story, out, options), 0) << m_err.str();
        DecodedVideo video = DecodeVideo(out);
        EXPECT_TRUE(video.ok) << video.error;
        return video;
    }

    std::vector<float> wavOf(const std::string &story)
    {
        const std::string out = m_dir.file("reference.wav");
        std::ostringstream err;
        EXPECT_EQ(RunWav(out, kData + story, paths(), err), 0) << err.str();
        const DecodedVideo wav = DecodeVideo(out);
        EXPECT_TRUE(wav.ok) << wav.error;
        return wav.sound;
    }

    /** The size of the character the stories read with, on the desktop. */
    QSize modelSize() const
    {
        const CharacterLoaders loaders = AllCharacterLoaders();
        for (const auto &listing : loaders.list(kCharacters))
            if (listing.error.empty()) {
                const CharacterModel model = loaders.load(listing.path);
                return QSize(model.width, model.height);
            }
        ADD_FAILURE() << "no character in " << kCharacters;
        return {};
    }

    /** The size of the character the stories read with, scaled to the picture. */
    QSize characterSize() const
    {
        const QSize model = modelSize();
        return QSize(model.width() * kWidth / kScreenW, model.height() * kHeight / kScreenH);
    }

    /**
     * Runs the program as a user does, with a home of its own: each run is a
     * reading of its own, as the user's --wav and --video are.
     */
    int runProgram(std::vector<std::string> args)
    {
        std::filesystem::create_directories(m_dir.file("home"));
        args.insert(args.begin(), STORVANE_PROGRAM);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env
            = { "HOME=" + m_dir.file("home"), "XDG_DATA_HOME=" + m_dir.file("home"),
                  "QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin" };
        std::vector<char *> envp;
        for (std::string &entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /** The files in the working folder apart from the settings folder. */
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_dir.path()))
            if (entry.path().filename() != "app")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
    std::ostringstream m_err;
};

// ---- The sound track and the length, in each container ----

class VideoContainerTest : public VideoTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(VideoContainerTest, SoundIsTheWavRenderingAndPicturesLastAsLong)
{
    const std::string out = m_dir.file(std::string("out.") + GetParam());
    // The first reading measures the voice's pitch curve and keeps it in the cache; espeak-ng's
    // state after measuring makes that one reading sound a little different, so the reference
    // is taken once the curve is kept, as every later reading finds it.
    ASSERT_EQ(runProgram({ "--wav", m_dir.file("reference.wav"), kData + "speech.vpz" }), 0);
    ASSERT_EQ(runProgram({ "--wav", m_dir.file("reference.wav"), kData + "speech.vpz" }), 0);
    ASSERT_EQ(runProgram({ "--video", out, kData + "speech.vpz", "--size",
                  std::to_string(kWidth) + "x" + std::to_string(kHeight), "--fps",
                  std::to_string(kFps) }),
        0);
    const std::vector<float> wav = DecodeVideo(m_dir.file("reference.wav")).sound;
    const DecodedVideo video = DecodeVideo(out);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    EXPECT_NEAR(video.fps, kFps, 0.01);
    const double wavSeconds = double(wav.size()) / 44100;
    ASSERT_GT(wavSeconds, 2.0);
    EXPECT_NEAR(video.pictureSeconds(), wavSeconds, 1.0 / kFps);
    EXPECT_NEAR(video.soundSeconds(), wavSeconds, 1.0 / kFps);
    // Lossy codecs change the samples a little, and may shift them by their priming.
    EXPECT_GT(correlation(wav, video.sound, 1100), 0.99);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoContainerTest, ::testing::Values("mp4", "webm", "mov"),
    [](const auto &info) { return std::string(info.param); });

// ---- The pictures ----

TEST_F(VideoTest, CharacterStandsWhereTheStoryPutsIt)
{
    const std::vector<float> wav = wavOf("corners.vpz");
    const auto tones = loudSpans(wav);
    ASSERT_EQ(tones.size(), 2u) << "two tones";
    const DecodedVideo video = renderStory("corners.vpz", "out.mp4");
    ASSERT_TRUE(video.ok);
    const QSize size = characterSize();
    const QRect topLeft(QPoint(0, 0), size);
    const QRect bottomRight(QPoint(kWidth - size.width(), kHeight - size.height()), size);
    const QRect middle(kWidth / 2 - 20, kHeight / 2 - 20, 40, 40);
    const auto character = [](QRgb p) { return !background(p); };
    struct Moment
    {
        double t;
        QRect there;
        QRect notThere;
    };
    for (const Moment &m :
        { Moment { (tones[0].first + tones[0].second) / 2, topLeft, bottomRight },
            Moment { (tones[1].first + tones[1].second) / 2, bottomRight, topLeft } }) {
        const QImage &picture = video.pictureAt(m.t);
        EXPECT_GT(share(picture, m.there, character), 0.2) << "character at " << m.t << " s";
        EXPECT_GT(share(picture, m.notThere, background), 0.97) << "background at " << m.t << " s";
        EXPECT_GT(share(picture, middle, background), 0.97) << "background at " << m.t << " s";
    }
}

TEST_F(VideoTest, BalloonShowsWhileTheCharacterSpeaks)
{
    const std::vector<float> wav = wavOf("speech.vpz");
    const auto spans = loudSpans(wav);
    ASSERT_GE(spans.size(), 2u) << "speech, then the tone";
    const double speechMiddle = (spans.front().first + spans.front().second) / 2;
    const double lingering = spans.front().second + 0.5;
    const double toneMiddle = (spans.back().first + spans.back().second) / 2;
    const DecodedVideo video = renderStory("speech.vpz", "out.mp4");
    ASSERT_TRUE(video.ok);
    // The balloon stands over the character, who is in the middle of the stage.
    const QSize size = characterSize();
    const QRect character(QPoint((kWidth - size.width()) / 2, (kHeight - size.height()) / 2), size);
    const QRect above(character.left(), character.top() - 14, character.width(), 10);
    const auto pale = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 180; };
    EXPECT_GT(share(video.pictureAt(speechMiddle), above, pale), 0.5)
        << "the balloon while speaking";
    // STORVANE_VIDEO_STILL=FILE.png keeps that picture, e.g. for the README.
    if (const char *still = std::getenv("STORVANE_VIDEO_STILL"))
        video.pictureAt(speechMiddle).save(QString::fromLocal8Bit(still));
    // As live, the balloon stays a moment after the words, and is gone at the end.
    EXPECT_GT(share(video.pictureAt(lingering), above, pale), 0.5) << "the balloon lingers";
    const double end = video.pictureSeconds() - 0.05;
    EXPECT_GT(share(video.pictureAt(end), above, background), 0.97) << "no balloon at the end";
    EXPECT_GT(
        share(video.pictureAt(toneMiddle), character, [](QRgb p) { return !background(p); }), 0.2)
        << "the character is there";
}

/**
 * The mouth opens on the picture where the speech is first heard, within one
 * picture. The character stands in the middle through a pause before its
 * words; the first picture whose character differs from the one during the
 * pause must be the picture of the first audible sound, or a neighbour.
 * The picture is large enough for the mouth to span many pixels, and the
 * sound track of .mov is exact PCM.
 */
TEST_F(VideoTest, TheMouthOpensOnThePictureWhereItsSpeechStarts)
{
    m_dir.write("mouth.vpz", "&&AppearCenter\r\n\\pau=800\\Hello there, my good friend.\r\n");
    VideoOptions options;
    options.width = 1280;
    options.height = 720;
    options.fps = 25;
    ASSERT_EQ(
        RunVideo(m_dir.file("mouth.mov"), m_dir.file("mouth.vpz"), options, paths(), m_err), 0)
        << m_err.str();
    const DecodedVideo video = DecodeVideo(m_dir.file("mouth.mov"));
    ASSERT_TRUE(video.ok) << video.error;

    double heard = -1;
    for (double t = 0; t + 0.005 <= video.soundSeconds(); t += 0.001)
        if (rms(video.sound, t, t + 0.005) > 0.01) {
            heard = t;
            break;
        }
    ASSERT_GT(heard, 0.5) << "the pause comes first";

    // The character's box: its size scaled as the desktop, in the middle of the stage.
    const QSize model = modelSize();
    const QSize size(model.width() * 1280 / kScreenW, model.height() * 720 / kScreenH);
    const QRect box(QPoint((1280 - size.width()) / 2, (720 - size.height()) / 2), size);
    const QImage still = video.pictureAt(0.3).copy(box);
    const auto changed = [&still, &box](const QImage &picture) {
        const QImage part = picture.copy(box);
        int pixels = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                pixels += distance(part.pixel(x, y), still.pixel(x, y)) > 90 ? 1 : 0;
        return pixels;
    };
    int opened = -1;
    for (size_t i = size_t(0.3 * options.fps); i < video.pictures.size(); ++i)
        if (changed(video.pictures[i]) >= 6) {
            opened = int(i);
            break;
        }
    ASSERT_GE(opened, 0) << "the mouth never moved";
    const int heardPicture = int(heard * options.fps);
    EXPECT_LE(std::abs(opened - heardPicture), 1)
        << "the mouth opened on picture " << opened << ", the speech is heard from " << heard
        << " s (picture " << heardPicture << ")";
}

class TransparentTest : public VideoTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(TransparentTest, AlphaIsZeroAwayFromTheCharacter)
{
    const std::vector<float> wav = wavOf("corners.vpz");
    const auto tones = loudSpans(wav);
    ASSERT_EQ(tones.size(), 2u);
    VideoOptions options;
    options.background = "transparent";
    const DecodedVideo video
        = renderStory("corners.vpz", std::string("out.") + GetParam(), options);
    ASSERT_TRUE(video.ok);
    const QSize size = characterSize();
    const QImage &picture = video.pictureAt((tones[0].first + tones[0].second) / 2);
    const auto clear = [](QRgb p) { return qAlpha(p) == 0; };
    EXPECT_EQ(share(picture, QRect(kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2), clear), 1.0);
    EXPECT_EQ(
        share(picture, QRect(QPoint(kWidth - size.width(), kHeight - size.height()), size), clear),
        1.0);
    EXPECT_GT(
        share(picture, QRect(QPoint(0, 0), size), [](QRgb p) { return qAlpha(p) > 128; }), 0.2)
        << "the character is opaque";
}

INSTANTIATE_TEST_SUITE_P(Containers, TransparentTest, ::testing::Values("mov", "webm"),
    [](const auto &info) { return std::string(info.param); });

// ---- Faults ----

struct FaultCase
{
    const char *name;
    std::string story; // in the test data, or a missing file
    std::string out; // in the working folder
    std::string background;
    int status;
    std::string says;
};

class VideoFaultTest : public VideoTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(VideoFaultTest, StatusAndMessageAndTheOldFileKept)
{
    const FaultCase &c = GetParam();
    const std::string out = m_dir.file(c.out);
    const bool folderExists = std::filesystem::exists(std::filesystem::path(out).parent_path());
    if (folderExists)
        m_dir.write(c.out, "old contents");
    VideoOptions options;
    options.background = c.background;
    EXPECT_EQ(render(kData + c.story, out, options), c.status);
    EXPECT_NE(m_err.str().find(c.says), std::string::npos) << m_err.str();
    if (folderExists) {
        std::ifstream in(out);
        std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, "old contents");
        EXPECT_EQ(files(), std::vector<std::string> { c.out }) << "no temporary file left";
    } else {
        EXPECT_TRUE(files().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, VideoFaultTest,
    ::testing::Values(FaultCase { "MissingStory", "missing.vpz", "out.mp4", "", 2, "missing.vpz" },
        FaultCase { "MissingFolder", "corners.vpz", "no/such/out.mp4", "", 1, "no/such/out.mp4" },
        FaultCase { "UnknownExtension", "corners.vpz", "out.avi", "", 1, "out.avi" },
        FaultCase { "TransparentMp4", "corners.vpz", "out.mp4", "transparent", 1, "out.mp4" },
        FaultCase {
            "UnreadableBackground", "corners.vpz", "out.mp4", "nothere.png", 2, "nothere.png" }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Options ----

struct OptionCase
{
    const char *name;
    std::vector<std::string> args;
    bool ok;
};

class VideoOptionTest : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P(VideoOptionTest, ParsesOrRefuses)
{
    VideoOptions options;
    std::ostringstream err;
    EXPECT_EQ(ParseVideoOptions(GetParam().args, options, err), GetParam().ok) << err.str();
    EXPECT_EQ(err.str().empty(), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(Options, VideoOptionTest,
    ::testing::Values(
        OptionCase { "All", { "--size", "640x360", "--fps", "25", "--background", "red" }, true },
        OptionCase { "OddSize", { "--size", "641x360" }, false },
        OptionCase { "NoHeight", { "--size", "640" }, false },
        OptionCase { "ZeroFps", { "--fps", "0" }, false },
        OptionCase { "MissingValue", { "--fps" }, false },
        OptionCase { "Unknown", { "--quality", "9" }, false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VideoOptions, ValuesAreRead)
{
    VideoOptions options;
    std::ostringstream err;
    ASSERT_TRUE(ParseVideoOptions(
        { "--size", "640x360", "--fps", "25", "--background", "#102030" }, options, err));
    EXPECT_EQ(options.width, 640);
    EXPECT_EQ(options.height, 360);
    EXPECT_EQ(options.fps, 25);
    EXPECT_EQ(options.background, "#102030");
}

} // namespace
