/*
 * Checks that the stage window's picture shows a live character where it stands on the primary
 * screen. An engine on a manual clock loads a character, shows it and is advanced by hand. The
 * character is then moved to the top-left and bottom-right 128-pixel corners. After each move, a
 * half-size picture of the stage must be covered at that corner and plain green at the other.
 */
#include "app/stagewindow.h"
#include "qtapp.h"
#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/characterwindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

const std::string kCharacters = std::string(STORVANE_TEST_DATA) + "/../../data/characters/";

/** Share of the pixels of rect that are not the stage's green. */
double covered(const QImage &image, QRect rect)
{
    // Clipping first keeps pixel() inside the image, and an empty result gives 0 rather than a
    // division by zero.
    rect &= image.rect();
    int hits = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            hits += image.pixel(x, y) != qRgb(0, 177, 64) ? 1 : 0;
    return rect.isEmpty() ? 0 : double(hits) / double(rect.width() * rect.height());
}

TEST(StageWindow, ShowsEachLiveCharacterWhereItStandsOnTheDesktop)
{
    EnsureApplication();
    AgentEngineOptions options;
    options.manualClock = true;
    AgentEngine engine(AgentDevices {}, options);
    engine.load("c", kCharacters + "bramble.vpc");
    auto character = engine.loaded("c");
    character->show(true);
    engine.advance(100);
    StageWindow stage(engine);
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // A picture of the desktop's own shape, half its size.
    const QSize size(desktop.width() / 2, desktop.height() / 2);
    const QRect corners[]
        = { QRect(0, 0, 128, 128), QRect(desktop.width() - 128, desktop.height() - 128, 128, 128) };
    for (int i = 0; i < 2; ++i) {
        character->moveTo(int16_t(corners[i].x()), int16_t(corners[i].y()), 0);
        engine.advance(100);
        // The window must have followed the move before the picture is taken, or the coverage
        // checks would look at the old place.
        ASSERT_EQ(character->window().geometry().topLeft(), corners[i].topLeft());
        const QImage picture = stage.picture(size);
        const auto half
            = [](QRect r) { return QRect(r.x() / 2, r.y() / 2, r.width() / 2, r.height() / 2); };
        EXPECT_GT(covered(picture, half(corners[i])), 0.2) << "the character at corner " << i;
        EXPECT_EQ(covered(picture, half(corners[1 - i])), 0.0) << "the stage at corner " << 1 - i;
    }
}

} // namespace
