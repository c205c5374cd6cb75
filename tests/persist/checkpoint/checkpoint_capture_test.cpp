// The capture of every sample level and of every tick of the replays with the enemy AI on: it
// copies the world, passes both validators and changes nothing.

#include "checkpoint_fixture.h"

#include "content/level_path.h"
#include "persist/checkpoint/random_state.h"
#include "world/tick/far_positions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace kavel::checkpoint_test {
namespace {

// The sample world's enemies, as its classes make them: the tank, burner, turret and spider
// placements, whose seeker blocks aim at the player's class. The scout seeks too, but its type word
// keeps it out of the vehicles; drones wander, and generators bring drones.
size_t enemyPlacements(const SceneContent& content) {
    static const std::set<std::string, std::less<>> kHunters = {"Tank", "Burner", "Turret", "Spider"};
    return static_cast<size_t>(std::count_if(content.objects.begin(), content.objects.end(), [&](const ContentObject& o) {
        return o.classIndex < content.classes.size() && kHunters.contains(content.classes[o.classIndex].name);
    }));
}

class CheckpointCapture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())) << replay::sampleWorld(); }
    ResourceStore store;
};

TEST_F(CheckpointCapture, EverySampleLevelRightAfterLoadPassesEveryValidator) {
    const std::vector<std::string> paths = sampleLevelPaths();
    ASSERT_EQ(paths.size(), 25u);
    size_t withTileBodies = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        LoadedLevel level;
        std::string error;
        ASSERT_TRUE(replay::loadLevel(store, path, level, error)) << error;
        const GameWorld& w = *level.world;
        const WorldCheckpoint c = w.captureCheckpoint();
        EXPECT_TRUE(validateNavigationCheckpoint(c));
        EXPECT_TRUE(validateMissileNavigation(c));
        EXPECT_TRUE(isValidSavedLevelPath(level.content->levelPath)) << level.content->levelPath;
        for (const ActorState& actor : c.actors) {
            EXPECT_TRUE(validateCreateState(actor, level.content->classes.size(), true));
            EXPECT_TRUE(validateSquareBounds(actor));
        }

        // The members the capture copies, and those it engages.
        EXPECT_EQ(c.contentFingerprint, w.levelContentFingerprint());
        EXPECT_EQ(c.objects.size(), level.content->objects.size());
        EXPECT_EQ(c.actors.size(), c.objects.size());
        EXPECT_EQ(c.playerIndex, w.player);
        EXPECT_EQ(c.difficultyLevel, w.difficulty.level);
        const size_t enemies = enemyPlacements(*level.content);
        ASSERT_GT(enemies, 0u); // every sample level places a tank
        EXPECT_EQ(c.enemiesRemaining, std::optional<int64_t>(static_cast<int64_t>(enemies)));
        EXPECT_EQ(c.navGraph.has_value(), w.navGraph.has_value());
        EXPECT_FALSE(c.pendingTransition);
        EXPECT_FALSE(c.speedMode);
        ASSERT_TRUE(c.cellGrid && c.actorPool && c.activeSet && c.playerTurn);
        EXPECT_EQ(c.cellGrid->width, level.level->width);
        EXPECT_EQ(c.cellGrid->height, level.level->height);
        EXPECT_EQ(c.actorPool->dense, w.actorPool.dense);
        EXPECT_EQ(c.actorPool->bodies.size(), w.actorPool.poolBodies.size());
        EXPECT_TRUE(c.cellStateRecorded);
        EXPECT_TRUE(c.heldItemsRecorded);
        EXPECT_TRUE(c.timedProtectionRecorded);
        EXPECT_EQ(c.nextActorGeneration, w.actorPool.poolGenerationCopy);
        EXPECT_EQ(c.nextCellStamp, w.cellStamp);
        EXPECT_EQ(c.randomState, writeRandomState(w.random));
        withTileBodies += c.actorPool->bodies.empty() ? 0 : 1;
    }
    std::printf("sample levels with tile bodies in the pool: %zu\n", withTileBodies);
}

// Actors far outside the map (finite) leave no number that is not finite in what the capture
// copies: the AI's routes and reservations among them.
TEST_F(CheckpointCapture, AWorldWithActorsFarOutsideTheMapCaptures) {
    for (const char* path : {"UNDERGROUND/T1U1.3DG", "HITEK/T1H1.3DG"}) {
        for (const float far : {1e9f, -1e9f, 1e28f, -1e28f}) {
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(far));
            LoadedLevel level;
            std::string error;
            ASSERT_TRUE(replay::loadLevel(store, path, level, error)) << error;
            ASSERT_TRUE(far_positions::placeFar(level, 1, far, -far, true, error)) << error;
            far_positions::tickWithInput(*level.world, 150);
            const WorldCheckpoint c = level.world->captureCheckpoint();
            EXPECT_TRUE(validates(c));
            EXPECT_EQ(far_positions::firstNonFiniteAI(c.actors), c.actors.size());
        }
    }
}

TEST_F(CheckpointCapture, CapturingChangesNothing) {
    std::string error;
    ReplayRun run = huntRun(store, "UNDERGROUND/T1U1.3DG", "Tank", 300, error);
    ASSERT_TRUE(error.empty()) << error;
    for (int t = 0; t < 1300; ++t) {
        run.step();
    }
    const uint64_t before = replay::worldHash(run.world());
    std::mt19937 untouched = run.world().random;
    const WorldCheckpoint c = run.world().captureCheckpoint();
    EXPECT_EQ(replay::worldHash(run.world()), before);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(run.world().random(), untouched()) << i;
    }
    EXPECT_TRUE(validates(c));
}

// Every state the world produces is accepted, capture after capture.
TEST_F(CheckpointCapture, EveryTickOfTheReplaysWithTheAIOnValidates) {
    struct Hunt {
        const char* path;
        const char* hunter;
    };
    uint64_t ticks = 0;
    for (const Hunt& hunt : {Hunt{"UNDERGROUND/T1U1.3DG", "Tank"}, Hunt{"HITEK/T1H1.3DG", "Spider"}}) {
        SCOPED_TRACE(hunt.path);
        std::string error;
        ReplayRun run = huntRun(store, hunt.path, hunt.hunter, 1800, error);
        ASSERT_TRUE(error.empty()) << error;
        uint64_t reserved = 0;
        for (size_t t = 0; t < run.script.size(); ++t) {
            run.step();
            const WorldCheckpoint c = run.world().captureCheckpoint();
            ASSERT_TRUE(validateNavigationCheckpoint(c)) << "tick " << t;
            ASSERT_TRUE(validateMissileNavigation(c)) << "tick " << t;
            reserved += reservedPoints(c);
            ++ticks;
        }
        std::printf("%s: %llu reserved route points checked\n", hunt.path, static_cast<unsigned long long>(reserved));
    }
    std::printf("validated captures: %llu ticks\n", static_cast<unsigned long long>(ticks));
}

} // namespace
} // namespace kavel::checkpoint_test
