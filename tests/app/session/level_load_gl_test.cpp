// The level loader with a window: the loading screen and its bar, and the tile atlas texture.

#include "app/session/level_load.h"

#include "app/app_window.h"

namespace kavel {
namespace {

using LevelLoadOnScreen = test::AppWindow;

TEST_F(LevelLoadOnScreen, ShowsTheLoadingScreenAndMakesTheAtlas) {
    openApp(800, 600);
    EXPECT_TRUE(app->loading.shown);
    EXPECT_FALSE(app->loadingActive);
    EXPECT_EQ(app->loadingProgress, 1.0f);
    EXPECT_EQ(app->loadingDrawnStep, 325);
    EXPECT_NE(app->foregroundTexture, 0u);
    EXPECT_EQ(app->foregroundWidth, 2112);
    EXPECT_EQ(app->foregroundHeight, 34);

    // A second load replaces the atlas texture and moves the screen to its next picture.
    const size_t phase = app->loading.phase;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(loadLevelData(*app, "CAVE/T1C1.3DG", nullptr, false, false, false, -1, nullptr, false));
    ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("loading screen: "), std::string::npos) << errors;
    EXPECT_NE(app->loading.phase, phase);
    EXPECT_NE(app->foregroundTexture, 0u);
}

TEST_F(LevelLoadOnScreen, ProgressNeverGoesBackAndRedrawsOnlyOnAVisibleStep) {
    openApp(640, 480);
    app->loadingActive = true;
    app->loadingProgress = 0.0f;
    app->loadingDrawnStep = -1;

    // The bar is drawn over a frame cleared to blue; a frame still blue afterwards was not redrawn.
    const auto redrawn = [&](const std::function<void()>& step) {
        app->gfx.begin2D(640, 480);
        app->gfx.clear(0.0f, 0.0f, 1.0f);
        step();
        glFinish();
        const test::Frame frame = test::readFrame(app->gfx.drawableWidth, app->gfx.drawableHeight);
        return !(frame.at(5, 5, 2) == 255 && frame.at(5, 5, 0) == 0 && frame.at(320, 240, 2) == 255);
    };

    EXPECT_TRUE(redrawn([&] { setLoadingProgress(*app, 0.2f, 0.3f); }));
    EXPECT_EQ(app->loadingDrawnStep, 65);
    // A counting read moves the bar by 1/2000: not a new step of 1/325.
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(redrawn([&] { EXPECT_TRUE(readResourceWithProgress(*app, "UNDERGROUND/T1U1.3DG", bytes)); }));
    EXPECT_FLOAT_EQ(app->loadingProgress, 0.2005f);
    EXPECT_FALSE(redrawn([&] { EXPECT_FALSE(readResourceWithProgress(*app, "UNDERGROUND/NOPE.3DG", bytes)); }));
    EXPECT_FLOAT_EQ(app->loadingProgress, 0.2005f);
    EXPECT_TRUE(redrawn([&] { setLoadingProgress(*app, 0.21f, 0.3f); }));
    // Back to an earlier mark: the bar stays.
    setLoadingProgress(*app, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(app->loadingProgress, 0.21f);
    EXPECT_EQ(app->loadingStepEnd, 0.3f);
    // Reads stop at the step's end.
    app->loadingStepEnd = 0.2101f;
    for (int i = 0; i < 3; ++i) {
        readResourceWithProgress(*app, "UNDERGROUND/T1U1.3DG", bytes);
    }
    EXPECT_FLOAT_EQ(app->loadingProgress, 0.2101f);

    app->loadingActive = false;
    setLoadingProgress(*app, 0.9f, 1.0f);
    EXPECT_FLOAT_EQ(app->loadingProgress, 0.2101f);
}

} // namespace
} // namespace kavel
