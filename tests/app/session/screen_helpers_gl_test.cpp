// The screen helpers: the HUD rectangle, the two view records of the animation step, and the
// level-end flash read back from a real window.

#include "app/session/screen_helpers.h"

#include "app/app_window.h"

#include <cmath>
#include <numbers>

namespace kavel {
namespace {

// Index 0, -1, 12 and, on a square window, index 1 give the whole window at scale 1. The other two
// rows give a rectangle 480 units high plus a scale, with x and y as the margins in window pixels.
TEST(HudViewport, AspectChoices) {
    struct Case {
        float w;
        float h;
        int index;
        HudViewport expected;
    };
    // For 1920 by 1080 and index 2 the scale is 1080 / 480 = 2.25, so 640 units cover 1440 pixels
    // and leave (1920 - 1440) / 2 = 240 on each side. For index 11 the width is the limit: 1280 /
    // 1706.67 = 0.75, the height covers 360 pixels and (1024 - 360) / 2 = 332.
    const Case cases[] = {
        {1920.0f, 1080.0f, 2, {240.0f, 0.0f, 640.0f, 480.0f, 2.25f}},
        {1920.0f, 1080.0f, 0, {0.0f, 0.0f, 1920.0f, 1080.0f, 1.0f}},
        {1920.0f, 1080.0f, 12, {0.0f, 0.0f, 1920.0f, 1080.0f, 1.0f}},
        {1920.0f, 1080.0f, -1, {0.0f, 0.0f, 1920.0f, 1080.0f, 1.0f}},
        {1280.0f, 1024.0f, 11, {0.0f, 332.0f, 480.0f * 32.0f / 9.0f, 480.0f, 0.75f}},
        {640.0f, 640.0f, 1, {0.0f, 0.0f, 640.0f, 640.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const HudViewport v = hudViewport(c.w, c.h, c.index);
        EXPECT_NEAR(v.x, c.expected.x, 1e-3) << c.index;
        EXPECT_NEAR(v.y, c.expected.y, 1e-3) << c.index;
        EXPECT_NEAR(v.width, c.expected.width, 1e-3) << c.index;
        EXPECT_NEAR(v.height, c.expected.height, 1e-3) << c.index;
        EXPECT_NEAR(v.scale, c.expected.scale, 1e-6) << c.index;
    }
}

using ScreenHelpers = test::AppWindow;

TEST_F(ScreenHelpers, BodyGraphicsWindowAdvancesOnlyThePlayerBehindScreens) {
    openApp(800, 600, false);
    struct Case {
        int kind;
        bool focusLost;
        bool paused;
        bool inGame;
        bool restricted;
    };
    // The step is unrestricted in a running game with no screen, and also behind the death screen
    // while the window has focus. Lost focus there, the briefing, a pause or being out of the game
    // restricts it.
    const Case cases[] = {
        {kScreenNone, false, false, true, false}, {kScreenDeath, false, false, true, false},
        {kScreenDeath, true, false, true, true},  {kScreenBriefing, false, false, true, true},
        {kScreenNone, false, true, true, true},   {kScreenNone, false, false, false, true},
    };
    for (const Case& c : cases) {
        app->screen.kind = c.kind;
        app->screen.focusLost = c.focusLost;
        app->paused = c.paused;
        app->inGame = c.inGame;
        // The origin is the negated camera cut toward zero: 100.7 gives -100 and -20.2 gives 20,
        // where rounding down would give -101.
        const BodyGraphicsWindow window = makeBodyGraphicsWindow(*app, 100.7f, -20.2f, c.kind == kScreenDeath);
        EXPECT_EQ(window.restricted, c.restricted) << c.kind << c.focusLost << c.paused << c.inGame;
        EXPECT_EQ(window.skip, c.kind == kScreenDeath);
        EXPECT_EQ(window.originX, -100);
        EXPECT_EQ(window.originY, 20);
        EXPECT_EQ(window.width, 640);
        EXPECT_EQ(window.height, 480);
    }

    // The state of the last case is still set here, so the view is built with inGame false and
    // nothing paused.
    app->world.savingZone.currentZone = 3;
    const EnemyAnimationView view = makeEnemyAnimationView(*app, 10.0f, 20.0f);
    EXPECT_EQ(view.x, -10);
    EXPECT_EQ(view.y, -20);
    EXPECT_EQ(view.columns, app->level.width);
    EXPECT_EQ(view.rows, app->level.height);
    // Comparing addresses shows that the view refers to the world's own cells and not to a copy.
    EXPECT_EQ(view.cells, &app->world.cells);
    EXPECT_EQ(view.sceneShown, 1);
    EXPECT_EQ(view.freeze, 0);
    EXPECT_EQ(view.allActors, 0);
    EXPECT_EQ(view.savingZone, std::optional<uint64_t>(3));
}

TEST_F(ScreenHelpers, LevelEndFlashesThenFades) {
    openApp(640, 480);
    AudioStats stats;
    const auto requests = [&] { return app->audio.engine.statistics(stats).requests; };
    // One frame: black, then the flash; the centre pixel's red tells what was drawn.
    const auto frame = [&](double t) {
        app->gfx.begin2D(640, 480);
        // The half blue background tells the three results apart: white has high red, an undrawn
        // flash leaves blue alone, and black has neither.
        app->gfx.clear(0.0f, 0.0f, 0.5f);
        drawLevelEndFlash(*app, t);
        glFinish();
        return test::readFrame(app->gfx.drawableWidth, app->gfx.drawableHeight);
    };

    int flashes = 0;
    int sounds = 0;
    // The time counts down over 2000 ms in about 120 frames. Eight white frames in total mean that
    // a flash is not held white from one frame to the next.
    for (double t = 4500.0; t > 2500.0; t -= 1000.0 / 60.0) {
        const uint64_t before = requests();
        const test::Frame shown = frame(t);
        const bool white = shown.at(320, 240, 0) > 250;
        flashes += white ? 1 : 0;
        sounds += requests() > before ? 1 : 0;
    }
    EXPECT_EQ(flashes, 8);
    EXPECT_EQ(sounds, 8);

    // The fade: white at 2500, clear where the logarithm is 0.5, black at 0.
    EXPECT_GT(frame(2500.0).at(320, 240, 0), 250);
    // This solves log(1 + (e - 1) * t / 2500) = 0.5 for t, which is about 944. The same logarithm
    // is 1 at 2500 and 0 at 0, the white and black ends.
    const double clearAt = (std::exp(0.5) - 1.0) / (std::numbers::e - 1.0) * 2500.0;
    const test::Frame clear = frame(clearAt);
    EXPECT_EQ(clear.at(320, 240, 0), 0);
    EXPECT_GT(clear.at(320, 240, 2), 120);
    const test::Frame black = frame(0.0);
    EXPECT_EQ(black.at(320, 240, 0), 0);
    EXPECT_LE(black.at(320, 240, 2), 1);
}

} // namespace
} // namespace kavel
