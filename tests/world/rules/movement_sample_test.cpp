// The player driving about the first sample level: walls, water and obstacles stop it, and it never
// leaves the map or takes a position that is not finite.

#include "sample_world/sample_level_loading.h"
#include "world/math/directions.h"
#include "world/game_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kavel {
namespace {

using sample_levels::LoadedLevel;
using sample_levels::loadLevel;
using sample_levels::sampleWorldTree;

// From the same start, the player is driven 400 steps along every third direction index, and its
// position is checked after each step. The final count shows that the run really met obstacles.
TEST(MoveBodySample, ThePlayerDrivesIntoWallsAndStaysOnTheMap) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sampleWorldTree().string())) << sampleWorldTree();
    LoadedLevel loaded;
    std::string error;
    ASSERT_TRUE(loadLevel(store, "UNDERGROUND/T1U1.3DG", loaded, error)) << error;
    GameWorld& w = *loaded.world;
    ASSERT_TRUE(loaded.level.hasTerrainMetadata);
    ASSERT_FALSE(loaded.level.terrainBoxes.empty());
    const ContentPosition home = loaded.content.objects[w.player].position;
    // A level column is 64 units wide and a row 32 high, and the player must end at least one unit
    // inside. A level 40 columns wide gives 2559.
    const float right = 64.0f * static_cast<float>(loaded.level.width) - 1.0f;
    const float bottom = 32.0f * static_cast<float>(loaded.level.height) - 1.0f;
    size_t obstructed = 0;
    for (int32_t d = 0; d < kDirectionCount; d += 3) {
        SCOPED_TRACE(d);
        loaded.content.objects[w.player].position = home;
        // The anchor still belongs to the place where the last direction ended, so it is dropped
        // whenever the position is set by hand.
        w.actors[w.player].navAnchor.reset();
        w.playerPreviousPosition = home;
        w.playerMotion = VehicleMotion{};
        const Vec2 unit = directionVector(d);
        // moveBody gets the 40 unit step in projected form, while the velocity set below stays
        // unprojected.
        const Vec2 step = projectToView(unit.x * 40.0f, unit.y * 40.0f);
        for (int i = 0; i < 400; ++i) {
            w.clockMs += 14.0;
            w.playerPreviousPosition = loaded.content.objects[w.player].position;
            // A contact can change the player's velocity, so the motion is set again before every
            // step.
            w.playerMotion.velocityX = unit.x * 40.0f;
            w.playerMotion.velocityY = unit.y * 40.0f;
            w.playerMotion.speed = 4.0f;
            // Nothing consumes the damage events here, so they would pile up over the steps.
            w.stepDamage.clear();
            const MoveResult r = w.moveBody(w.player, step.x, step.y, true, nullptr);
            obstructed += r.obstructed ? 1 : 0;
            const ContentPosition at = loaded.content.objects[w.player].position;
            ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
            ASSERT_GE(at.x, 1.0f);
            ASSERT_LE(at.x, right);
            ASSERT_GE(at.y, 1.0f);
            ASSERT_LE(at.y, bottom);
        }
    }
    EXPECT_GT(obstructed, 0u) << "no wall of the level ever stopped the player";
}

} // namespace
} // namespace kavel
