/*
 * Checks the character file loader and the frame renderer against a small test character kept as a
 * data file. The broken-file test writes variants of that character, each made by swapping one
 * piece of its text, and expects an AgentError whose message names the file and the problem. Other
 * tests check the loaded model's contents, that a kept model is read again once its file changes,
 * that a folder is searched by name and listed with animation counts, and that the renderer reuses
 * the images it has drawn until its size changes.
 */
#include "qtapp.h"

#include "seams/agentcontrol.h"
#include "stage/characterfiles.h"
#include "stage/framerenderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Built by joining string literals, so STORVANE_TEST_DATA has to expand to a literal.
const std::string kTiny = STORVANE_TEST_DATA "/agent/tiny.vpc";

std::string readTiny()
{
    QFile file(QString::fromStdString(kTiny));
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

void writeFile(const QString &path, const std::string &data)
{
    QFile file(path);
    // A failed assertion here returns only from writeFile; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data.data(), qint64(data.size()));
}

/** The tiny character with one piece of its text replaced. */
std::string tinyWith(const std::string &from, const std::string &to)
{
    std::string data = readTiny();
    // Only the first occurrence is replaced; when from is absent a non-fatal failure is recorded
    // and the file comes back unchanged.
    const size_t at = data.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        data.replace(at, from.size(), to);
    return data;
}

struct BrokenRow
{
    const char *what;
    std::string content;
    // The message passes if it contains this text anywhere.
    const char *reason; // a fragment of the message
};

TEST(CharacterLoader, BrokenFiles_RaiseAReadableErrorNamingTheFile)
{
    EnsureApplication();
    const std::string tiny = readTiny();
    // "body" opens a group that "arm" closes.
    std::string balancedAcross = tinyWith("\"body\": \"<rect", "\"body\": \"<g><rect");
    // The arm's closing fill as it is written inside the JSON string, with escaped quotes; the
    // closing tag goes right after its first occurrence.
    const std::string armEnd = "fill=\\\"#174\\\"/>";
    balancedAcross.insert(balancedAcross.find(armEnd) + armEnd.size(), "</g>");
    // Each row is a whole file; "empty" must be reported the same way as a file cut in half.
    const std::vector<BrokenRow> rows = {
        { "cut short", tiny.substr(0, tiny.size() / 2), "cut short" },
        { "empty", "", "cut short" },
        { "binary", std::string("\x00\x01\x02\xff", 4), "damaged" },
        { "other JSON", "{\"hello\": 1}", "not a character" },
        { "unknown layer", tinyWith("\"arm\"\n", "\"leg\"\n"), "no image named \"leg\"" },
        { "bad SVG", tinyWith("<rect x=\\\"8\\\"", "<rect x=\\\"8\\\"><oops"), "not valid SVG" },
        // Each image is drawn alone: two that are only valid together are no better than one.
        { "SVG balanced across images", balancedAcross, "image \"arm\" is not valid SVG" },
        { "branch outside", tinyWith("\"frame\": 2", "\"frame\": 9"), "\"frame\"" },
        { "too likely", tinyWith("\"percent\": 30", "\"percent\": 130"), "\"percent\"" },
        { "missing return", tinyWith("\"WaveReturn\"\n", "\"Gone\"\n"), "\"Gone\"" },
        { "state of nothing", tinyWith("\"Doze\"\n  ]", "\"Snore\"\n  ]"), "\"Snore\"" },
        { "no size", tinyWith("\"width\": 64", "\"wide\": 64"), "width" },
        { "huge size", tinyWith("\"width\": 64", "\"width\": 100000"), "width" },
        { "sound escapes", tinyWith("\"pop.wav\"", "\"../../etc/passwd\""), "beside" },
        { "newer format", tinyWith("\"version\": 1", "\"version\": 7"), "newer" },
    };
    QTemporaryDir dir;
    const CharacterLoaders loaders;
    for (const BrokenRow &row : rows) {
        // Every row reuses the same name, overwritten each time, so each message is expected to
        // contain "broken.vpc".
        const QString path = dir.filePath("broken.vpc");
        writeFile(path, row.content);
        try {
            loaders.load(path.toStdString());
            ADD_FAILURE() << row.what << ": loaded";
        } catch (const AgentError &e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("broken.vpc"), std::string::npos) << row.what << ": " << message;
            EXPECT_NE(message.find(row.reason), std::string::npos) << row.what << ": " << message;
        }
    }
    // A missing file and a non-character file must also throw; their messages are not checked.
    EXPECT_THROW(loaders.load(dir.filePath("absent.vpc").toStdString()), AgentError);
    writeFile(dir.filePath("picture.png"), "png");
    EXPECT_THROW(loaders.load(dir.filePath("picture.png").toStdString()), AgentError);
}

TEST(CharacterLoader, TinyCharacter_LoadsItsModel)
{
    EnsureApplication();
    const CharacterModel model = CharacterLoaders().load(kTiny);
    EXPECT_EQ(model.name, "Tiny");
    EXPECT_EQ(model.width, 64);
    EXPECT_EQ(model.animations.size(), 11u);
    // The animation is looked up here as "wave" and as "Wave" in the renderer test below.
    const auto &wave = model.animations[size_t(model.findAnimation("wave"))];
    EXPECT_EQ(wave.returnAnimation, "WaveReturn");
    ASSERT_EQ(wave.frames.size(), 3u);
    EXPECT_EQ(wave.frames[0].layers.size(), 2u);
    // The second layer of the first frame sits 4 units up from its origin.
    EXPECT_EQ(wave.frames[0].layers[1].y, -4);
    EXPECT_GE(wave.frames[1].sound, 0);
    // The frame's sound is an index into model.sounds, which must point at the pop.wav file.
    EXPECT_NE(model.sounds[size_t(wave.frames[1].sound)].path.find("pop.wav"), std::string::npos);
    const auto &spin = model.animations[size_t(model.findAnimation("Spin"))];
    EXPECT_EQ(spin.frames[1].exitBranch, 3);
    EXPECT_EQ(spin.frames[2].branches.size(), 1u);
    const auto &rest = model.animations[size_t(model.findAnimation("Rest"))];
    EXPECT_TRUE(rest.frames[0].canTalk());
    // Speaking maps to exactly one animation, Talk.
    EXPECT_EQ(model.stateAnimations("Speaking"), std::vector<int> { model.findAnimation("Talk") });
}

// Loaded characters are kept for the next load of the same file; a file written again, even
// to the same size and modification time, is read again.
TEST(CharacterLoader, AFileChangedSinceItWasLoadedIsReadAgain)
{
    EnsureApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.vpc");
    const std::string file = path.toStdString();
    const auto writeAged = [&](const std::string &data) {
        writeFile(path, data);
        // Access and modification times are both set an hour back, so a rewrite within the same
        // second cannot be told apart by its time.
        const timespec anHourAgo { time(nullptr) - 3600, 0 };
        const timespec times[2] = { anHourAgo, anHourAgo };
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    const CharacterLoaders loaders;
    writeAged(readTiny());
    EXPECT_EQ(loaders.load(file).name, "Tiny");
    // load returns a copy: renaming it does not change the kept model that the next load returns.
    CharacterModel again = loaders.load(file);
    EXPECT_EQ(again.name, "Tiny");
    EXPECT_EQ(again.animations.size(), 11u);
    again.name = "Changed by its user";
    EXPECT_EQ(loaders.load(file).name, "Tiny");

    // "Tinx" is as long as "Tiny", so the rewritten file matches the kept one in size and time as
    // well.
    writeAged(tinyWith("\"Tiny\"", "\"Tinx\""));
    EXPECT_EQ(loaders.load(file).name, "Tinx");
    writeAged("{");
    // A rewrite to a broken file must throw instead of returning the model kept from before.
    EXPECT_THROW(loaders.load(file), AgentError);
}

TEST(CharacterLoader, Folder_FindsByNameInExtensionOrder_AndListsAnimationCounts)
{
    EnsureApplication();
    QTemporaryDir dir;
    writeFile(dir.filePath("Tiny.VPC"), readTiny());
    writeFile(dir.filePath("broken.vpc"), "{");
    writeFile(dir.filePath("notes.txt"), "not a character");
    const CharacterLoaders loaders;
    const std::string folder = dir.path().toStdString();
    EXPECT_EQ(loaders.extensions().front(), ".vpc");
    // "tiny" finds Tiny.VPC, so both the name and the extension are matched regardless of case;
    // the returned path keeps the file's own spelling.
    EXPECT_EQ(loaders.find(folder, "tiny"), dir.filePath("Tiny.VPC").toStdString());
    // A .txt file is not a character file, so "notes" is not found, and an empty name finds
    // nothing.
    EXPECT_EQ(loaders.find(folder, "notes"), "");
    EXPECT_EQ(loaders.find(folder, ""), "");

    const auto listing = loaders.list(folder);
    // notes.txt is left out; the broken file is listed with an error instead of being dropped.
    ASSERT_EQ(listing.size(), 2u);
    // By byte value "Tiny" would come first, so the listing is not in plain byte order.
    EXPECT_EQ(listing[0].name, "broken");
    EXPECT_FALSE(listing[0].error.empty());
    EXPECT_EQ(listing[1].name, "Tiny");
    EXPECT_EQ(listing[1].animationCount, 11);
    EXPECT_TRUE(listing[1].error.empty());
}

TEST(FrameRenderer, FramesComeFromKeptImages_UntilTheSizeChanges)
{
    EnsureApplication();
    auto model = std::make_shared<CharacterModel>(CharacterLoaders().load(kTiny));
    FrameRenderer renderer(model);
    const int wave = model->findAnimation("Wave");
    const QImage first = renderer.frame(wave, 0, MouthShape::Closed);
    // The count of images drawn so far; later calls for the same frames at the same size must not
    // raise it.
    const int rendered = renderer.imagesRendered();
    EXPECT_GT(rendered, 0);
    for (int i = 0; i < 50; ++i)
        for (int f = 0; f < 3; ++f)
            renderer.frame(wave, f, MouthShape::Closed);
    EXPECT_EQ(renderer.imagesRendered(), rendered + 0) << "frame 1 and 2 reuse body and arm";
    // The same cache key means the very image kept from the first call is returned.
    EXPECT_EQ(renderer.frame(wave, 0, MouthShape::Closed).cacheKey(), first.cacheKey());

    renderer.setSize(QSize(128, 128));
    const QImage big = renderer.frame(wave, 0, MouthShape::Closed);
    EXPECT_EQ(big.size(), QSize(128, 128));
    // The body square (8..56 of 64) doubles with the size.
    EXPECT_EQ(qAlpha(big.pixel(20, 20)), 255);
    EXPECT_EQ(qAlpha(big.pixel(8, 8)), 0);
    EXPECT_EQ(qAlpha(first.pixel(8, 8)), 255);
}

} // namespace
