/*
 * Checks the classic character loader end to end: each test writes a character with the test
 * writer into a temporary folder, or takes the kept sample, and loads it into a CharacterModel.
 * The tests cover finding a file by name, listing a folder that holds a broken file, and the error
 * for a missing one. They also cover how frames are composed from images and mouth overlays, drawn
 * through FrameRenderer and checked pixel by pixel, the balloon taking the character's font, and
 * the kept sample decoding to the plan's pixels and sound.
 */
#include "acs/acswriter.h"
#include "qtapp.h"

#include "seams/agentcontrol.h"
#include "stage/balloonwindow.h"
#include "stage/classiccharacterloader.h"
#include "stage/framerenderer.h"
#include "stagemodel/acsreader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Converting to ARGB32 first lets pixel() give alpha and colour in one form, whatever format the
// renderer produced.
QRgb at(const QImage &image, int x, int y)
{
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

// Sets the alpha byte to full: opaque(0x123456) is 0xFF123456.
constexpr QRgb opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

} // namespace

TEST(ClassicCharacterLoader, CharactersFolder_FindsListsAndLoadsAcsFiles)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    WriteBytes(folder + "/Wizard.ACS", WriteAcs(FullCharacterPlan()));
    // Seven bytes are far too short for a character file; the listing must still show it, with an
    // error, instead of failing as a whole.
    WriteBytes(folder + "/broken.acs", { 0xC3, 0xAB, 0xCD, 0xAB, 1, 2, 3 });

    CharacterLoaders loaders;
    AddClassicCharacterLoader(loaders);
    EXPECT_EQ(loaders.extensions(), (std::vector<std::string> { ".vpc", ".acs" }));
    // The name is asked for in lower case and without an extension, yet the file found is
    // Wizard.ACS.
    const std::string path = loaders.find(folder, "wizard");
    EXPECT_EQ(path, folder + "/Wizard.ACS");
    const CharacterModel model = loaders.load(path);
    EXPECT_EQ(model.animations.size(), 4u);

    const auto listing = loaders.list(folder);
    // The test expects the broken file first; its entry carries the error text while the good one
    // reports its four animations and an empty error.
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, "broken");
    EXPECT_NE(listing[0].error.find("broken.acs cannot be used"), std::string::npos)
        << listing[0].error;
    EXPECT_EQ(listing[1].animationCount, 4);
    EXPECT_EQ(listing[1].error, "");

    // Loading a path that is not there must throw AgentError; no exception at all counts as a
    // failure.
    try {
        loaders.load(folder + "/missing.acs");
        ADD_FAILURE() << "a missing file loaded";
    } catch (const AgentError &e) {
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos);
    }
}

// The first image of a frame is on top; a mouth that replaces the top image hides it,
// one that does not is drawn over it; the transparent index shows nothing.
TEST(ClassicCharacterLoader, Frames_ComposeImagesAndMouthsAsTheFileSays)
{
    EnsureApplication();
    QTemporaryDir dir;
    const AcsCharacterPlan plan = FullCharacterPlan();
    const std::string path = dir.path().toStdString() + "/wizard.acs";
    WriteBytes(path, WriteAcs(plan));
    auto model
        = std::make_shared<const CharacterModel>(ClassicCharacterLoader(kAcsEnglish).load(path));
    FrameRenderer renderer(model);
    const int wave = model->findAnimation("Wave");
    const int speak = model->findAnimation("Speak");

    const QImage still = renderer.frame(wave, 0, MouthShape::Closed);
    ASSERT_EQ(still.size(), QSize(40, 30));
    EXPECT_EQ(qAlpha(at(still, 0, 0)), 0) << "transparent corner of the body";
    // The head image is first in the frame and so on top, covering the body at (5, 2).
    EXPECT_EQ(at(still, 5, 2), opaque(0x123456)) << "head drawn over the body";
    EXPECT_EQ(at(still, 15, 8), opaque(0x0000FF)) << "body";
    EXPECT_EQ(qAlpha(at(still, 30, 20)), 0) << "outside every image";

    const QImage wide = renderer.frame(speak, 0, MouthShape::Wide1);
    EXPECT_EQ(at(wide, 5, 2), opaque(0x123456)) << "head kept under an added mouth";
    // 11 * 0x010101 is 0x0B0B0B, a grey with equal channels; the head still shows at (5, 2)
    // because this mouth does not replace the top image.
    EXPECT_EQ(at(wide, 7, 4), opaque(11 * 0x010101u)) << "Wide1 mouth";

    const QImage medium = renderer.frame(speak, 0, MouthShape::Medium);
    // The Medium mouth replaces the top image, so the pixel at (5, 2) now comes from the image
    // below it.
    EXPECT_EQ(at(medium, 5, 2), opaque(0x00FF00)) << "head replaced, body shows";
    EXPECT_EQ(at(medium, 11, 4), opaque(15 * 0x010101u)) << "Medium mouth";
}

TEST(ClassicCharacterLoader, BalloonLook_TakesTheCharactersFont)
{
    EnsureApplication();
    BalloonLook look;
    look.fontFamily = "DejaVu Sans";
    look.fontPixels = 13;
    look.bold = true;
    look.italic = true;
    BalloonWindow balloon;
    balloon.setLook(look);
    EXPECT_EQ(balloon.picture().font().family(), "DejaVu Sans");
    EXPECT_EQ(balloon.picture().font().pixelSize(), 13);
    EXPECT_TRUE(balloon.picture().font().bold());
    EXPECT_TRUE(balloon.picture().font().italic());
}

// The sample kept with the tests was written once by the test writer; it must keep loading
// the same way whatever later happens to the writer.
TEST(ClassicCharacterLoader, KeptSample_LoadsAsWritten)
{
    // Loaded with language 0x07, the test expects the model's name to be "Zauberer".
    const CharacterModel model
        = ClassicCharacterLoader(0x07).load(STORVANE_TEST_DATA "/acs/full.acs");
    EXPECT_EQ(model.name, "Zauberer");
    EXPECT_EQ(model.animations.size(), 4u);
    const AcsCharacterPlan plan = FullCharacterPlan();
    ASSERT_EQ(model.images.size(), plan.images.size());
    for (size_t i = 0; i < plan.images.size(); ++i) {
        std::vector<uint32_t> pixels;
        // Each decoded pixel must be 0 where the plan's index is 0 and the plan's palette colour,
        // made opaque, for every other index.
        ASSERT_TRUE(model.images[i].decodePixels(pixels)) << i;
        for (size_t p = 0; p < pixels.size(); ++p) {
            const uint8_t index = plan.images[i].indices[p];
            ASSERT_EQ(pixels[p], index == 0 ? 0u : opaque(plan.palette[index])) << i << " " << p;
        }
    }
    // at(1) throws if the model has fewer than two sounds; the sample rate must come through as
    // 11025.
    const auto sound = model.sounds.at(1).decodeClip();
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sampleRate, 11025);
}
