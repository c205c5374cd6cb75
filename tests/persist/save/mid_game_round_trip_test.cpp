// The project's replays and random input scripts on every sample level, captured at many ticks,
// restore in process and through a save file and tick on as if the game had never stopped.

#include "mid_game_fixture.h"

namespace kavel::mid_game_test {
namespace {

// Each run returns a mask of the situations its captures fell in, and the masks are joined in
// reached. The closing loop then demands that each listed situation was met at least once; without
// it, replays that missed them would still pass.
TEST_F(MidGameRoundTrip, TheReplaysOfTheProjectTickOnFromEveryCapture) {
    std::string error;
    uint32_t reached = 0;
    {
        SCOPED_TRACE("the milestone with the enemy AI off");
        ReplayRun run = replay::milestone::makeRun(store, error);
        ASSERT_TRUE(error.empty()) << error;
        reached |= playAndCapture(std::move(run), replay::milestone::kTicks, [](int t) { return t % 90 == 0; });
    }
    for (const auto& [path, hunter] :
         {std::pair{"UNDERGROUND/T1U1.3DG", "Tank"}, std::pair{"HITEK/T1H1.3DG", "Spider"}}) {
        SCOPED_TRACE(path);
        ReplayRun run = checkpoint_test::huntRun(store, path, hunter, 600, error);
        ASSERT_TRUE(error.empty()) << error;
        // The length is read before the run is moved into the call.
        const int ticks = static_cast<int>(run.script.size());
        reached |= playAndCapture(std::move(run), ticks, [](int t) { return t % 100 == 0; });
    }
    std::printf("captured in: %s\n", describe(reached).c_str());
    for (const uint32_t m :
         {kSpidersHunting, kEnemyTurning, kShotFlying, kSurpriseRunning, kLiftMoving, kSavePending}) {
        EXPECT_NE(reached & m, 0u) << describe(m);
    }
}

TEST_F(MidGameRoundTrip, RandomScriptsOnEverySampleLevelTickOnFromEveryCapture) {
    uint32_t reached = 0;
    // Raised before each use, so the first level plays with seed 67 and the next with 68.
    uint32_t seed = 66;
    for (const std::string& path : checkpoint_test::sampleLevelPaths()) {
        SCOPED_TRACE(path);
        ReplayRun run;
        run.store = &store;
        run.current = LoadedLevel(pristine(path));
        ASSERT_NE(run.current.world, nullptr);
        run.world().setEnemyAIEnabled(true);
        run.script = randomScript(run.current, ++seed, 240);
        // Captures at the first tick and at two neighbouring ones, 150 and 151, well inside the
        // 240.
        reached |= playAndCapture(std::move(run), 240, [](int t) { return t == 1 || t == 150 || t == 151; });
    }
    std::printf("captured in: %s\n", describe(reached).c_str());
}

} // namespace
} // namespace kavel::mid_game_test
