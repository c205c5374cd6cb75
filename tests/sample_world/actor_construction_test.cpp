// Every actor of the sample world's levels built the way world load builds them: the content's
// weapons all resolve, every binding points at a stock, the player is the player's vehicle.

#include "content/content_loading.h"
#include "content/resource_store.h"
#include "sample_world/sample_world_dir.h"
#include "world/content_readings/difficulty.h"
#include "world/game_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kavel {
namespace {

// One level is loaded from each of the four sceneries, and a fresh GameWorld is filled by hand for
// it, so a failure belongs to the level named in the trace.
TEST(SampleWorldActors, EveryActorOfTheLevelsBuilds) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string()));
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& out) {
        return store.read(path, out);
    };
    size_t driven = 0;
    for (const char* levelPath : {"UNDERGROUND/T1U1.3DG", "CAVE/T2C1.3DG", "HITEK/T3H1.3DG", "CPU/T3P2.3DG"}) {
        SCOPED_TRACE(levelPath);
        SceneContent content;
        std::string error;
        ASSERT_TRUE(loadSceneContent(reader, levelPath, content, error)) << error;
        ASSERT_TRUE(content.playerObject.has_value());

        GameWorld world;
        world.content = &content;
        world.player = *content.playerObject;
        ASSERT_TRUE(parseDifficultyTable(content, 2, world.difficulty, error)) << error;
        // Actors are pushed in the order of the content's objects, one for each, so the player
        // value taken from the content also fits the actor list.
        world.actors.reserve(content.objects.size());
        for (const ContentObject& object : content.objects) {
            ActorState actor;
            world.instantiateActor(actor, object);
            world.actors.push_back(std::move(actor));
        }
        // Comparing with an empty list, rather than testing for emptiness, prints the diagnostics
        // themselves when the check fails.
        EXPECT_EQ(world.diagnostics, std::vector<std::string>{});

        const ActorState& player = world.playerActor();
        EXPECT_EQ(player.kind, 24);
        EXPECT_FALSE(player.enemySettings.enabled);
        EXPECT_TRUE(player.shieldRegenOn);
        for (const ActorState& actor : world.actors) {
            for (const WeaponSlot& slot : actor.weapons) {
                // A slot without a stock index is skipped. ASSERT_LT stops the test before an
                // index past the end could be used on the next line.
                if (slot.ammoIndex) {
                    ASSERT_LT(*slot.ammoIndex, actor.ammoStocks.size());
                    EXPECT_EQ(actor.ammoStocks[*slot.ammoIndex].name, slot.ammoName);
                }
            }
            // An actor without weapons must have slot 0. The separate case also avoids size() - 1
            // on an empty vector, which would wrap to the largest size_t and let every value pass.
            EXPECT_LE(actor.currentWeapon, actor.weapons.empty() ? 0u : actor.weapons.size() - 1);
            EXPECT_EQ(static_cast<bool>(actor.enemyAI), actor.enemySettings.enabled);
            driven += actor.enemySettings.enabled ? 1 : 0;
        }
        world.readPlayerMotionParams();
        EXPECT_GE(world.playerTurnTimeoutMs, 1);
    }
    // Without this count the loop above would also pass if no actor in these levels had an enemy
    // AI.
    EXPECT_GT(driven, 0u);
}

} // namespace
} // namespace kavel
