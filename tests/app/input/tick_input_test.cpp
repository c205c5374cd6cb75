// The shell's small player operations without a window: the start object, the scripted walk and a
// player index outside the actors, which ends the session instead of the program.

#include "app/app.h"
#include "app/program/application.h"
#include "app/session/level_load.h"
#include "app/input/tick_input.h"
#include "sample_world/sample_world_dir.h"
#include "world/records/world_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Loads one level of the sample world into an App that never went through a full session start,
// then moves its player by direct calls. The level data gives the start point, the test copies it
// to the world and the App, and each step reports through its return value whether the player
// moved. A bad player index shows up as a line on standard error and a set renderFailed flag.
struct PlayerSteps : ::testing::Test {
    std::unique_ptr<App> app = std::make_unique<App>();

    void SetUp() override {
        const fs::path tree = sample_levels::sampleWorldTree();
        ASSERT_TRUE(app->resources.open(tree.string())) << app->resources.error;
        ::testing::internal::CaptureStdout();
        const bool loaded = loadLevelData(*app, "UNDERGROUND/T1U1.3DG", nullptr, false, false, false, -1, nullptr,
                                          false);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << app->loadError;
    }
};

TEST_F(PlayerSteps, StartObjectAndWalk) {
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(levelPlayerStart(*app, x, y));
    EXPECT_EQ(x, app->content.objects[*app->content.playerObject].position.x);
    EXPECT_EQ(y, app->content.objects[*app->content.playerObject].position.y);

    // The position is held twice, in the world and in the App, so both are set before the first
    // step.
    app->world.placePlayer(x, y);
    app->playerPosition = Vec2{x, y};
    EXPECT_FALSE(walkPlayerStep(*app, 0.0f, 0.0f, 3.0f));
    // The vector (3, 4) has length 5, the same as the last argument, so the player ends 3 and 4
    // further along the axes.
    EXPECT_TRUE(walkPlayerStep(*app, 3.0f, 4.0f, 5.0f));
    EXPECT_NEAR(app->playerPosition.x, x + 3.0f, 1e-3);
    EXPECT_NEAR(app->playerPosition.y, y + 4.0f, 1e-3);

    // Done last, because the checks above dereference this optional.
    app->content.playerObject.reset();
    EXPECT_FALSE(levelPlayerStart(*app, x, y));
}

TEST_F(PlayerSteps, PlayerOutsideTheActorsEndsTheSession) {
    app->world.player = app->world.actors.size() + 3;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(walkPlayerStep(*app, 1.0f, 0.0f, 3.0f));
    runWorldStep(*app, WorldInput{});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("gameplay failed: ", 0), 0u) << printed;
    EXPECT_TRUE(app->renderFailed);

    // The scripted options stop at the failure with the same line.
    app->renderFailed = false;
    SessionSetup setup;
    setup.options.walk = 2;
    setup.options.given.insert("--walk");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    runScriptedOptions(*app, setup);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("gameplay failed: "), std::string::npos);
    // The flag was cleared before the call, so it shows the second failure and not the first.
    EXPECT_TRUE(app->renderFailed);
}

} // namespace
} // namespace kavel
