// The loop's arithmetic without a window: frame pacing on a replaced clock whose sleeps advance
// it, the window title and the profile's statistics.

#include "app/app.h"
#include "app/program/application.h"
#include "app/program/command_line.h"
#include "app/fake_shell_clock.h"
#include "app/program/main_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using test::fakeNow;
using test::sleeps;

struct Pacing : ::testing::Test {
    std::unique_ptr<App> app = std::make_unique<App>();
    MainLoopState loop;

    void SetUp() override {
        test::installFakeShellClock(5000000);
        GameCommandLine options;
        loop = startMainLoop(options);
    }
    void TearDown() override {
        test::removeFakeShellClock();
    }
    // A frame that took workUs before pacing; the time from its start to after the pacing.
    uint64_t frame(uint64_t workUs, bool reusable = false) {
        const uint64_t start = fakeNow;
        fakeNow += workUs;
        paceFrame(*app, loop, start, reusable);
        return fakeNow - start;
    }
};

TEST_F(Pacing, CommandLineRateWinsAndSleepsAllButTheLastMillisecondCoarsely) {
    app->options.frameCap = 30;
    loop.fps = 90;
    loop.fpsGiven = true;
    for (int i = 0; i < 5; ++i) {
        sleeps.clear();
        const uint64_t took = frame(2000);
        EXPECT_GE(took, 11111u);
        EXPECT_LE(took, 11112u);
        ASSERT_FALSE(sleeps.empty());
        // 9.1 ms left: a delay of 8 whole milliseconds, then fine sleeps for the rest.
        EXPECT_EQ(sleeps[0].first, ShellSleepKind::delay);
        EXPECT_EQ(sleeps[0].second, 8.0);
        for (size_t s = 1; s < sleeps.size(); ++s) {
            EXPECT_EQ(sleeps[s].first, ShellSleepKind::fineSleep);
            EXPECT_LT(sleeps[s].second, 2.0);
        }
    }
}

TEST_F(Pacing, OptionsCapWithoutFpsAndNoCapNeverWaits) {
    app->options.frameCap = 50;
    EXPECT_EQ(frame(1000), 20000u);
    app->options.frameCap = 0;
    sleeps.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frame(1000), 1000u);
    }
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(loop.deadline, static_cast<double>(fakeNow));
}

TEST_F(Pacing, LateFrameIsNotCaughtUp) {
    app->options.frameCap = 60;
    frame(1000);
    // 50 ms late: the next deadline starts from now, so the following frames still last 1/60 s.
    EXPECT_EQ(frame(50000), 50000u);
    EXPECT_NEAR(static_cast<double>(frame(1000)), 16667.0, 1.0);
    EXPECT_NEAR(static_cast<double>(frame(1000)), 16667.0, 1.0);
}

TEST_F(Pacing, ReusedPausedFrameWaitsForAnEventAndQuittingNeverWaits) {
    app->options.frameCap = 60;
    frame(1000, true);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].first, ShellSleepKind::eventWait);
    EXPECT_EQ(sleeps[0].second, 16.0);

    sleeps.clear();
    app->quitRequested = 1;
    frame(1000, true);
    frame(1000, false);
    EXPECT_TRUE(sleeps.empty());
}

TEST(ProfileStats, IndicesAndLine) {
    const struct {
        size_t n;
        double fraction;
        size_t index;
    } cases[] = {{1, 0.5, 0}, {1, 0.99, 0}, {2, 0.5, 1}, {10, 0.95, 9}, {100, 0.95, 95}, {100, 0.99, 99},
                 {101, 0.5, 50}, {20, 0.99, 19}};
    for (const auto& c : cases) {
        EXPECT_EQ(profileStatIndex(c.n, c.fraction), c.index) << c.n << " " << c.fraction;
    }
    EXPECT_EQ(profileStatsLine("render/present", {}), "");
    EXPECT_EQ(profileStatsLine("render/present", {4.0, 1.0, 3.0, 2.0}),
              "profile render/present ms: p50=3.000 p95=4.000 p99=4.000 max=4.000 samples=4\n");
}

TEST(WindowTitle, WeaponAndStock) {
    auto app = std::make_unique<App>();
    EXPECT_EQ(windowTitleText(*app), "Ostra | Player | Energy 0 Shield 0 | No weapon 0 | ");

    ActorState player;
    player.energy = 99.6f;
    player.shield = 50.0f;
    player.ammoStocks = {{"shells", 7, 10}, {"bullets", 120, 200}, {"bullets", 5, 200}};
    WeaponSlot cannon;
    cannon.weaponClass = "Cannon";
    cannon.ammoName = "bullets";
    player.weapons.push_back(cannon);
    app->world.actors.push_back(player);
    app->world.statusText = "Ready";
    app->options.playerName = "Ann";
    // No cached slot: the first stock of that name.
    EXPECT_EQ(windowTitleText(*app), "Ostra | Ann | Energy 100 Shield 50 | Cannon 120 | Ready");
    app->world.actors[0].weapons[0].ammoIndex = 2;
    EXPECT_EQ(windowTitleText(*app), "Ostra | Ann | Energy 100 Shield 50 | Cannon 5 | Ready");
    // A cache pointing at a stock of another name is not used.
    app->world.actors[0].weapons[0].ammoIndex = 0;
    EXPECT_EQ(windowTitleText(*app), "Ostra | Ann | Energy 100 Shield 50 | Cannon 120 | Ready");
    app->world.actors[0].ammoStocks.clear();
    EXPECT_EQ(windowTitleText(*app), "Ostra | Ann | Energy 100 Shield 50 | Cannon 0 | Ready");
    app->world.actors[0].currentWeapon = 3;
    EXPECT_EQ(windowTitleText(*app), "Ostra | Ann | Energy 100 Shield 50 | No weapon 0 | Ready");

    app->world.statusText = std::string(600, 'x');
    EXPECT_EQ(windowTitleText(*app).size(), kMaxWindowTitle);
}

} // namespace
} // namespace kavel
