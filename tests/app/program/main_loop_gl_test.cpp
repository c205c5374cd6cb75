// Whole frames of the loop in process on the sample world, with the shell's clock and sleeps
// replaced: the tick cap after a stall, reused paused frames, the screenshot frame and a render
// failure caught at the frame boundary.

#include "app/app_window.h"
#include "app/program/application.h"
#include "app/program/command_line.h"
#include "app/fake_shell_clock.h"
#include "app/program/main_loop.h"
#include "app/menus/menu_actions.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using test::fakeNow;
using test::sleeps;

struct LoopGl : test::AppWindow {
    MainLoopState loop;

    void start(std::vector<std::string> args) {
        openApp(640, 480, false);
        test::installFakeShellClock(1000000000);
        args.insert(args.begin(), "ostra");
        const ParsedCommandLine parsed = parseGameCommandLine(args, GameCommandLine{});
        ASSERT_EQ(parsed.action, CommandLineAction::run) << parsed.text;
        loop = startMainLoop(parsed.options);
    }
    void TearDown() override {
        test::removeFakeShellClock();
        test::AppWindow::TearDown();
    }
};

TEST_F(LoopGl, StallRunsFourTicksAndDropsTheRest) {
    start({"--profile-frames", "100", "--profile-warmup", "0", "--fps", "60"});
    ASSERT_TRUE(runFrame(*app, loop));
    EXPECT_TRUE(loop.profile.ticks.empty()); // no time has passed yet

    fakeNow += 5000000; // a stall of five seconds
    ASSERT_TRUE(runFrame(*app, loop));
    EXPECT_EQ(loop.profile.ticks.size(), 4u);
    EXPECT_EQ(loop.profile.catchupFrames, 1);
    // 0.1 s holds just under six single-precision steps: four ran, one is dropped, the remainder stays.
    EXPECT_EQ(loop.profile.droppedTicks, 1);
    EXPECT_LT(loop.accumulator, loop.step);
    EXPECT_EQ(app->previousPositions.size(), app->content.objects.size());

    // The next frame, on time, runs one tick: nothing was kept to catch up.
    const size_t before = loop.profile.ticks.size();
    ASSERT_TRUE(runFrame(*app, loop));
    EXPECT_LE(loop.profile.ticks.size() - before, 1u);
    EXPECT_EQ(loop.profile.presented, 3);
    EXPECT_EQ(loop.profile.frames.size(), 3u);
}

TEST_F(LoopGl, PausedFramesAreReusedWithTheEventWait) {
    start({"--profile-frames", "100", "--profile-warmup", "0"});
    app->paused = true;
    // The window's first events each ask for a redraw.
    for (int i = 0; i < 6; ++i) {
        fakeNow += 16000;
        ASSERT_TRUE(runFrame(*app, loop));
    }
    ASSERT_TRUE(app->pausedFrameValid);
    ASSERT_EQ(app->redrawFrames, 0);
    const int presented = loop.profile.presented;
    const int reused = loop.profile.pausedFramesReused;

    sleeps.clear();
    fakeNow += 16000;
    ASSERT_TRUE(runFrame(*app, loop));
    EXPECT_EQ(loop.profile.pausedFramesReused, reused + 1);
    EXPECT_EQ(loop.profile.presented, presented);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].first, ShellSleepKind::eventWait);
    EXPECT_EQ(sleeps[0].second, 16.0);

    // A change of the world draws again.
    ++app->world.revision;
    ASSERT_TRUE(runFrame(*app, loop));
    EXPECT_EQ(loop.profile.presented, presented + 1);
}

TEST_F(LoopGl, InputTimeIsReadOnTheShellClock) {
    start({});
    ASSERT_TRUE(runFrame(*app, loop)); // the window's own events
    // On the idle main menu the input time is kept: elsewhere the idle count is reset to 0.
    enterMainMenuAtStart(*app);
    ASSERT_FALSE(app->menu.canRestart);
    app->windowFocused = true;
    fakeNow += 20000;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    key.key.keysym.sym = SDLK_LSHIFT;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    const uint64_t pressedMs = fakeNow / 1000;
    ASSERT_TRUE(runFrame(*app, loop));
    EXPECT_EQ(app->lastInputMs, pressedMs);
}

TEST_F(LoopGl, ShotFrameRunsNoTickAndEnds) {
    const fs::path shot = fs::temp_directory_path() / ("loop-shot-" + std::to_string(::getpid()) + ".ppm");
    start({"--shot", shot.string()});
    const double clock = app->world.clockMs;
    fakeNow += 500000;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(runFrame(*app, loop));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "saved screenshot " + shot.string() + "\n");
    EXPECT_EQ(app->world.clockMs, clock);
    EXPECT_EQ(app->quitRequested, 1);
    EXPECT_FALSE(app->renderFailed);
    EXPECT_EQ(fs::file_size(shot), 15u + 640u * 480u * 3u);
    fs::remove(shot);
}

TEST_F(LoopGl, RenderFailureEndsTheSession) {
    start({"--shot", "never-written.ppm"});
    app->world.player = app->world.actors.size() + 5; // the HUD refuses it
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(runFrame(*app, loop));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("render update failed: ", 0), 0u) << err;
    EXPECT_TRUE(app->renderFailed);
    EXPECT_FALSE(fs::exists("never-written.ppm"));
}

} // namespace
} // namespace kavel
