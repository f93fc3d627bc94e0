/*
 * Checks that each character shipped with the program loads, holds the animations and states the
 * engine expects, draws at several sizes, shows distinct mouths, finishes every animation and
 * shows in its window. A parameterised fixture loads one character per name in kBuiltIn;
 * FrameRenderer tests call frame directly, while the engine tests run the character through
 * AgentEngine on a manual clock. measure reduces a picture to its count of opaque pixels and the
 * share of clear border pixels, and dump optionally saves each picture for viewing.
 */
#include "qtapp.h"

#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/characterfiles.h"
#include "stage/characterwindow.h"
#include "stage/framerenderer.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

// The names the suite runs over; they also become the test-name suffixes and must match files
// found under STORVANE_CHARACTERS.
const char *const kBuiltIn[] = { "bramble", "tinker" };

struct Coverage
{
    int opaque = 0; // pixels that are not transparent
    double clearEdge = 0; // share of the border pixels that are fully transparent
};

Coverage measure(const QImage &image)
{
    Coverage c;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                ++c.opaque;
    // The top and bottom rows and then the left and right columns are sampled, so corners count
    // twice; a 10 by 10 image gives 40 border samples.
    int edge = 0, clear = 0;
    for (int x = 0; x < argb.width(); ++x)
        for (int y : { 0, argb.height() - 1 }) {
            ++edge;
            clear += qAlpha(argb.pixel(x, y)) == 0;
        }
    for (int y = 0; y < argb.height(); ++y)
        for (int x : { 0, argb.width() - 1 }) {
            ++edge;
            clear += qAlpha(argb.pixel(x, y)) == 0;
        }
    c.clearEdge = double(clear) / edge;
    return c;
}

/** With STORVANE_DUMP_DIR set, the pictures are written there to be looked at. */
void dump(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("STORVANE_DUMP_DIR");
    // Nothing is written when the variable is unset or empty.
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + ".png"));
}

class BuiltInCharacter : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        // An empty path means no character of that name was found; the assertion ends the test
        // before load runs.
        const std::string path = CharacterLoaders().find(STORVANE_CHARACTERS, GetParam());
        ASSERT_FALSE(path.empty()) << GetParam();
        // Held by shared pointer because FrameRenderer is constructed from it.
        model = std::make_shared<CharacterModel>(CharacterLoaders().load(path));
    }
    std::shared_ptr<CharacterModel> model;
};

TEST_P(BuiltInCharacter, HasTheStandardAnimationsAndStates)
{
    for (const char *name : { "Acknowledge", "Alert", "Announce", "Blink", "Confused",
             "Congratulate", "Decline", "DontRecognize", "Explain", "GestureDown", "GestureLeft",
             "GestureRight", "GestureUp", "GetAttention", "Greet", "Hearing", "Hide", "Idle1_1",
             "Idle2_1", "Idle3_1", "LookDown", "LookDownBlink", "LookLeft", "LookLeftBlink",
             "LookRight", "LookUp", "Pleased", "Processing", "Read", "RestPose", "Sad", "Search",
             "Show", "Surprised", "Suggest", "Think", "Uncertain", "Wave", "Write", "MoveLeft",
             "MoveRight", "MoveUp", "MoveDown", "DoMagic1" })
        EXPECT_GE(model->findAnimation(name), 0) << name;
    for (const char *state : { "Showing", "Hiding", "Speaking", "RestPose", "MovingLeft",
             "MovingRight", "MovingUp", "MovingDown", "GesturingLeft", "GesturingRight",
             "GesturingUp", "GesturingDown", "IdlingLevel1", "IdlingLevel2", "IdlingLevel3" })
        EXPECT_FALSE(model->stateAnimations(state).empty()) << state;
    // Speaking needs a pose whose mouth moves.
    const auto speaking = model->stateAnimations("Speaking");
    ASSERT_FALSE(speaking.empty());
    // The last frame of the first Speaking animation must allow talking.
    EXPECT_TRUE(model->animations[size_t(speaking[0])].frames.back().canTalk());
}

TEST_P(BuiltInCharacter, DrawsAtEverySize_WithContentOnATransparentBackground)
{
    FrameRenderer renderer(model);
    struct Shot
    {
        const char *animation;
        int frame;
    };
    const Shot shots[] = { { "RestPose", 0 }, { "Wave", 2 }, { "Show", 3 }, { "Congratulate", 3 },
        { "Read", 2 }, { "Idle3_1", 4 }, { "Think", 4 }, { "MoveLeft", 0 }, { "Suggest", 1 } };
    // Sizes are rounded from the model's own size, so at 0.1 a 100 by 100 model draws at 10 by 10.
    for (const double scale : { 0.1, 0.5, 1.0, 2.0 }) {
        const QSize size(qRound(model->width * scale), qRound(model->height * scale));
        renderer.setSize(size);
        int restPixels = 0;
        for (const Shot &shot : shots) {
            const int index = model->findAnimation(shot.animation);
            ASSERT_GE(index, 0) << shot.animation;
            const QImage image = renderer.frame(index, shot.frame, MouthShape::Closed);
            // Saved as, for example, "bramble-Wave-0.5".
            dump(image, QString("%1-%2-%3").arg(GetParam(), shot.animation).arg(scale));
            ASSERT_EQ(image.size(), size) << shot.animation << " at " << scale;
            const Coverage c = measure(image);
            const int area = size.width() * size.height();
            // Each shot must cover more than a tenth and less than nine tenths of its box.
            EXPECT_GT(c.opaque, area / 10)
                << shot.animation << " at " << scale << " is nearly blank";
            EXPECT_LT(c.opaque, area * 9 / 10)
                << shot.animation << " at " << scale << " fills its box";
            // The background shows through around the character (props may touch an edge).
            EXPECT_GT(c.clearEdge, 0.75) << shot.animation << " at " << scale;
            if (std::string(shot.animation) == "RestPose")
                restPixels = c.opaque;
        }
        // The drawing scales with the size: covered area grows with its square.
        const double expected = 0.45 * model->width * model->height * scale * scale;
        EXPECT_NEAR(restPixels, expected, expected * 0.5 + 4) << "at " << scale;
    }
}

TEST_P(BuiltInCharacter, MouthShapesLookDifferent)
{
    FrameRenderer renderer(model);
    renderer.setSize(QSize(256, 256));
    const int rest = model->findAnimation("RestPose");
    std::vector<QImage> mouths;
    // Seven shapes on the first RestPose frame at 256 by 256 are compared pairwise, 21
    // comparisons; QImage equality compares pixel content.
    for (MouthShape shape : { MouthShape::Closed, MouthShape::Wide1, MouthShape::Wide2,
             MouthShape::Wide3, MouthShape::Wide4, MouthShape::Medium, MouthShape::Narrow }) {
        mouths.push_back(renderer.frame(rest, 0, shape));
        dump(mouths.back(), QString("%1-mouth%2").arg(GetParam()).arg(int(shape)));
    }
    for (size_t i = 0; i < mouths.size(); ++i)
        for (size_t j = i + 1; j < mouths.size(); ++j)
            EXPECT_NE(mouths[i], mouths[j]) << i << " and " << j;
}

TEST_P(BuiltInCharacter, EveryAnimationEnds_WhenAskedTo)
{
    // Driven through the engine: each animation followed by another request must finish.
    AgentEngineOptions options;
    options.manualClock = true;
    // A bound above 50 yields 0 and any smaller bound yields bound - 1, so for 100 the engine gets
    // 0 and for 10 it gets 9.
    options.random = [](int bound) { return bound > 50 ? 0 : bound - 1; }; // always branch back
    AgentEngine engine(AgentDevices {}, options);
    engine.load("c", std::string(STORVANE_CHARACTERS) + "/" + GetParam() + ".vpc");
    auto character = engine.loaded("c");
    character->show(true);
    for (const std::string &name : character->animationNames()) {
        RequestPtr played = character->play(name);
        // Queuing a move after the animation means the engine has to bring the animation to an end
        // before the move can run.
        RequestPtr after = character->moveTo(0, 0, 0);
        // Sixty seconds of manual clock for each animation; both requests must be complete when it
        // is over.
        engine.advance(60000);
        EXPECT_EQ(played->status(), RequestStatus::Complete) << name;
        EXPECT_EQ(after->status(), RequestStatus::Complete) << name;
    }
}

TEST_P(BuiltInCharacter, WindowShowsTheCharacter)
{
    AgentEngineOptions options;
    options.manualClock = true;
    AgentEngine engine(AgentDevices {}, options);
    engine.load("c", std::string(STORVANE_CHARACTERS) + "/" + GetParam() + ".vpc");
    auto character = engine.loaded("c");
    character->setWidth(192);
    character->setHeight(192);
    character->show(false);
    // Time passes before the greeting so that the show request can run first on the manual clock.
    engine.advance(250);
    character->play("Greet");
    engine.advance(700);
    const QImage shot = character->window().grab().toImage();
    dump(shot, QString("%1-window").arg(GetParam()));
    EXPECT_EQ(shot.size(), QSize(192, 192));
    // More than a tenth of the 192 by 192 picture, 3686 pixels, must be opaque.
    EXPECT_GT(measure(character->window().picture()).opaque, 192 * 192 / 10);
}

INSTANTIATE_TEST_SUITE_P(Characters, BuiltInCharacter, ::testing::ValuesIn(kBuiltIn),
    [](const auto &info) { return std::string(info.param); });

TEST(BuiltInCharacters, AreListedWithTheirAnimationCounts)
{
    EnsureApplication();
    const auto listing = CharacterLoaders().list(STORVANE_CHARACTERS);
    // Exactly the two built-in characters are listed, in this order, each without an error and
    // with at least 50 animations.
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, "bramble");
    EXPECT_EQ(listing[1].name, "tinker");
    for (const auto &entry : listing) {
        EXPECT_TRUE(entry.error.empty()) << entry.error;
        EXPECT_GE(entry.animationCount, 50);
    }
}

} // namespace
