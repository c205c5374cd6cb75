// SMAA on a renderer that offers only OpenGL 2.1 (Mesa told so by MESA_GL_VERSION_OVERRIDE, in a
// program of its own): the pass fails with its own message, a commit keeps the previous options and
// window, and start-up switches SMAA off for the run.

#include "app/menus/options_runtime.h"
#include "app/options_window.h"

#include <cstdlib>

namespace kavel {
namespace {

constexpr const char* kSmaaMessage = "SMAA requires OpenGL 3.0 or newer";

struct OptionsOnOldGl : test::OptionsWindow {
    void SetUp() override {
        ::setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
        test::OptionsWindow::SetUp();
    }
};

TEST_F(OptionsOnOldGl, SmaaFailsWithItsMessageAndACommitKeepsEverything) {
    GameOptions o;
    o.smaa = true;
    std::string error;
    EXPECT_FALSE(applyOptionsRuntime(*app, o, error, false, nullptr));
    EXPECT_EQ(error, kSmaaMessage);
    EXPECT_FALSE(app->gfx.smaaSupported());

    GameOptions changed = app->options;
    changed.smaa = true;
    changed.width = 1024;
    changed.height = 768;
    changed.gamma = 65;
    EXPECT_FALSE(commitOptions(*app, changed));
    EXPECT_EQ(app->menu.status, std::string("Setting unavailable: ") + kSmaaMessage);
    EXPECT_EQ(app->options, GameOptions{});
    EXPECT_EQ(windowSize(), std::make_pair(1280, 960)); // the resize before the failure is undone
    EXPECT_EQ(app->gfx.brightness, 50);
    EXPECT_FALSE(app->gfx.smaa.enabled);
    EXPECT_FALSE(std::filesystem::exists(app->optionsFilePath));
}

TEST_F(OptionsOnOldGl, StartupSwitchesSmaaOffForTheRunAndAppliesTheRest) {
    app->options.smaa = true;
    app->options.bloom = true;
    ::testing::internal::CaptureStderr();
    applyStartupOptions(*app);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("options apply: ") + kSmaaMessage + "\n");
    EXPECT_FALSE(app->options.smaa);
    EXPECT_TRUE(app->options.bloom); // the filters work on 2.1 and came after SMAA
    EXPECT_TRUE(app->gfx.sceneFilters.enabled);
    EXPECT_TRUE(app->gfx.sceneEffectsEnabled());
}

TEST_F(OptionsOnOldGl, StartupFallsBackToAWindowWhenTheModeFails) {
    app->options.windowMode = 1;
    app->options.width = 1280;
    app->options.height = 1024;
    ::testing::internal::CaptureStderr();
    applyStartupOptions(*app);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "options apply: Resolution unavailable in Fullscreen; choose a supported resolution first\n"
                   "using Windowed mode for this run\n");
    EXPECT_EQ(app->options.windowMode, 0);
    EXPECT_EQ(fullscreenBits(), 0u);
    EXPECT_EQ(windowSize(), std::make_pair(1280, 1024));
}

} // namespace
} // namespace kavel
