// The scene beside a ticking world: the sample world's first level runs 600 ticks with its enemy
// AI on, in the order the game runs them, and the scene follows it.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "render/scene/scene_renderer.h"
#include "sample_world/sample_level_loading.h"
#include "world/content_readings/classification.h"
#include "world/game_world.h"
#include "world/records/world_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Ticks a loaded level 600 times at 60 ticks a second and steps the scene after each tick,
// checking that water moves only inside the camera's window and that a tank's body shows the
// sequence of its facing. TickedLevel owns the store, reader, content, world and scene together,
// and load must succeed before the rest is used. In a tick the world moves first, then the scene
// advances and syncs and the Tick phase runs. Exhausted actors and finished animations then go
// back to the world, before the Frame phase and the emptying of the sound cues.
struct TickedLevel {
    ResourceStore store;
    ContentFileReader reader;
    Level level;
    SceneContent content;
    GameWorld world;
    SceneRenderer scene;

    void load(const std::string& levelPath) {
        // A failed ASSERT returns from load alone, so the caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string())) << store.error;
        reader = sample_levels::storeReader(store);
        std::string error;
        ASSERT_TRUE(sample_levels::loadLevelInto(reader, levelPath, level, content, world, error)) << error;
        ASSERT_TRUE(scene.load(content, reader, error)) << error;
        ASSERT_TRUE(scene.loadTerrain(*world.nativeTiles, error, world.nativeRandoms[1])) << error;
        scene.loadEffectBanks(content);
    }

    // The camera centred on a point, as the game frames the player.
    EnemyAnimationView viewAround(ContentPosition centre) const {
        EnemyAnimationView view;
        // The view stores the negated top left corner. For the centre (1472, 240) used below, x is
        // -1152 and y is 0, so the window covers 1152 to 1792 across and 0 to 480 down.
        view.x = -static_cast<int32_t>(centre.x - 320.0f);
        view.y = -static_cast<int32_t>(centre.y - 240.0f);
        view.width = 640;
        view.height = 480;
        view.columns = world.cells.width;
        view.rows = world.cells.height;
        view.cells = &world.cells;
        view.sceneShown = 1;
        return view;
    }
};

TEST(SceneWorldTick, TheSceneFollowsTheFirstLevelForTenSeconds) {
    auto level = std::make_unique<TickedLevel>();
    ASSERT_NO_FATAL_FAILURE(level->load("UNDERGROUND/T1U1.3DG"));
    GameWorld& world = level->world;
    SceneRenderer& scene = level->scene;
    ASSERT_TRUE(world.enemyAIEnabled);

    uint64_t tank = kNoIndex;
    for (const ContentObject& object : level->content.objects) {
        if (objectSubType(object) == "tank") {
            tank = object.index;
            break;
        }
    }
    ASSERT_NE(tank, kNoIndex);
    ASSERT_FALSE(scene.terrainChannels.empty());

    // The cursors are recorded before the first tick, so that a move in that tick is noticed too.
    std::vector<AnimationCursorState> lastCursor;
    for (const SceneRenderer::TerrainChannel& channel : scene.terrainChannels) {
        lastCursor.push_back(channel.cursor);
    }
    // Ticks each water channel spent in view after its delay, and whether it moved meanwhile.
    std::vector<int> ticksInView(scene.terrainChannels.size(), 0);
    std::vector<bool> moved(scene.terrainChannels.size(), false);
    int tankChecks = 0;
    std::set<int32_t> facings;

    std::string error;
    for (int tick = 0; tick < 600; ++tick) {
        // The scene is stepped by what the world clock really gained, not by the nominal sixtieth
        // of a second.
        const double before = world.clockMs;
        WorldInput input;
        if (tick == 0) {
            // The player drops in beside the tank, which turns on it.
            input.placeDirect = true;
            input.placeX = level->content.objects[tank].position.x - 250.0f;
            input.placeY = level->content.objects[tank].position.y + 60.0f;
            input.placeDirection = 6;
        }
        world.tick(1.0f / 60.0f, input);
        const double ms = world.clockMs - before;
        ASSERT_GT(ms, 0.0);
        scene.advance(ms, &world.actors, world.clockMs, &world.surprise, world.revision);
        ASSERT_TRUE(scene.sync(level->content, error)) << error;
        // The difference of the floors, not the floor of the difference, so no fraction is lost
        // over many ticks: a clock going from 16.7 to 33.3 gives 33 - 16 = 17, where flooring 16.6
        // would give 16.
        const double wholeMs = std::floor(world.clockMs) - std::floor(before);
        // A camera over the tank's patrol and the west of the pond.
        const EnemyAnimationView view = level->viewAround({1472.0f, 240.0f});
        scene.advancePhase(wholeMs, &world.actors, view, EnemyAnimationPhase::Tick);
        // The scene only reports these actors; retiring them is done by the world, before the
        // Frame phase is given the actors.
        for (const uint64_t actor : scene.collectExhaustedActors(world.actors)) {
            world.retireActor(actor);
        }
        for (const auto& [actor, token] : scene.collectFinishedAnimations(world.actors)) {
            world.noteAnimationFinished(actor, token);
        }
        scene.advancePhase(wholeMs, &world.actors, view, EnemyAnimationPhase::Frame);
        // The cues are not examined, but taking them empties the list that would otherwise keep
        // growing.
        scene.takeSoundCues();

        const CellWindow window = viewCellWindow(view, static_cast<int32_t>(scene.terrainColumns),
                                                 static_cast<int32_t>(scene.terrainRows));
        for (size_t i = 0; i < scene.terrainChannels.size(); ++i) {
            const SceneRenderer::TerrainChannel& channel = scene.terrainChannels[i];
            const bool inView = static_cast<int32_t>(channel.column) >= window.firstColumn &&
                                static_cast<int32_t>(channel.column) < window.endColumn &&
                                static_cast<int32_t>(channel.row) >= window.firstRow &&
                                static_cast<int32_t>(channel.row) < window.endRow;
            if (channel.cursor != lastCursor[i]) {
                EXPECT_TRUE(inView) << "terrain out of view moved: " << channel.column << ", " << channel.row;
                moved[i] = true;
            }
            // Ticks before the start delay has passed do not count, since a delayed channel stands
            // still even in view.
            if (inView && scene.terrainClock > channel.startDelay) {
                ++ticksInView[i];
            }
            lastCursor[i] = channel.cursor;
        }

        const ActorState& tankActor = world.actors[tank];
        const ContentPosition tankAt = level->content.objects[tank].position;
        // Cells are 64 wide and 32 high, so a position of (1472, 240) falls in column 23, row 7.
        const int32_t tankColumn = static_cast<int32_t>(tankAt.x / 64.0f);
        const int32_t tankRow = static_cast<int32_t>(tankAt.y / 32.0f);
        // The enemy pass poses the tank while it stands in the window.
        if (tankActor.alive && tankActor.visible && tankColumn >= window.firstColumn &&
            tankColumn < window.endColumn && tankRow >= window.firstRow && tankRow < window.endRow) {
            facings.insert(actorFacing(tankActor));
            for (const uint64_t c : scene.actorChannels[tank]) {
                const SceneRenderer::Channel& channel = scene.channels[c];
                // Detached channels, such as shadows, are not held to the facing.
                if (channel.detached == 0) {
                    EXPECT_EQ(channel.sequence, channel.baseSequence + static_cast<uint32_t>(actorFacing(tankActor)))
                        << "tick " << tick;
                    ++tankChecks;
                }
            }
        }
    }
    // Ten seconds pass every start delay; a second in view is many steps of water.
    int checked = 0;
    for (size_t i = 0; i < scene.terrainChannels.size(); ++i) {
        // Sixty ticks are about a second; a channel seen for less is not required to have moved.
        if (ticksInView[i] >= 60) {
            EXPECT_TRUE(moved[i]) << scene.terrainChannels[i].column << ", " << scene.terrainChannels[i].row;
            ++checked;
        }
    }
    std::printf("water channels checked: %d of %zu; tank poses checked: %d, facings seen: %zu\n", checked,
                scene.terrainChannels.size(), tankChecks, facings.size());
    // Without these last checks the test would also pass on a run where no water and no tank came
    // into view.
    EXPECT_GT(checked, 0);
    EXPECT_GT(tankChecks, 0);
    EXPECT_GT(facings.size(), 1u); // it turned
}

} // namespace
} // namespace kavel
