// On the generated sample world, the player's Cannon fires a Shell that flies, carried by its
// actor, and hits the Tank.

#include "fire_fixture.h"

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "sample_world/sample_level_loading.h"
#include "world/math/directions.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace kavel {
namespace {

// Fires one shell on a loaded sample level and follows it until it ends on the tank. The test
// finds the target, searches for a spot with a clear line to it, places and turns the player
// there, and only then fires. Object and actor indices are the same number, so the tank and the
// shell's carrier are looked up in both lists by one index. After that the world is stepped in
// small ticks until the projectile is no longer live.
TEST(SampleShot, TheCannonsShellFliesInItsCarrierAndHitsTheTank) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string())) << sample_levels::sampleWorldTree();
    sample_levels::LoadedLevel loaded;
    std::string error;
    ASSERT_TRUE(sample_levels::loadLevel(store, "UNDERGROUND/T1U1.3DG", loaded, error)) << error;
    const Level& level = loaded.level;
    SceneContent& content = loaded.content;
    GameWorld& w = *loaded.world;

    std::optional<size_t> tank;
    // The loop does not stop at a match, so with several tanks the last one in the object list is
    // the target.
    for (size_t i = 0; i < content.objects.size(); ++i) {
        if (content.classes[content.objects[i].classIndex].name == "Tank") {
            tank = i;
        }
    }
    ASSERT_TRUE(tank.has_value());
    const ContentPosition target = content.objects[*tank].position;

    // Stand 260 navigation units from the tank on open ground with a clear line to it, facing it.
    std::optional<int32_t> facing;
    ContentPosition from;
    // Stepping back from the tank against heading d means that facing d looks straight at it. The
    // search ends at the first heading that fits, before `from` can be overwritten by the next
    // candidate.
    for (int32_t d = 0; d < 24 && !facing; ++d) {
        const Vec2 step = unitVector(directionVector(d));
        const Vec2 back = projectToView(-step.x * 260.0f, -step.y * 260.0f);
        from = ContentPosition{target.x + back.x, target.y + back.y};
        if (level.isGroundAt(from.x, from.y) && level.isSegmentClear(from.x, from.y, target.x, target.y, 8.0f)) {
            facing = d;
        }
    }
    ASSERT_TRUE(facing.has_value());
    w.placePlayer(from.x, from.y);
    w.setPlayerDirection(*facing);
    const ActorState& hero = w.actors[w.player];
    ASSERT_EQ(hero.weapons.at(hero.currentWeapon).weaponClass, "Cannon");
    // Energy and shield are summed, so the later comparison holds whichever of the two the hit
    // drains.
    const float vitals = w.actors[*tank].energy + w.actors[*tank].shield;

    w.fireWeapon(w.player, true, false, std::nullopt, std::nullopt, 0);
    ASSERT_EQ(w.projectiles.size(), 1u);
    const Projectile& shell = w.projectiles[0];
    EXPECT_EQ(content.classes[shell.classIndex].name, "Shell");
    ASSERT_TRUE(shell.carrier.has_value());
    const size_t carrier = *shell.carrier;
    EXPECT_EQ(w.actors[carrier].kind, static_cast<int32_t>(ActorKind::Ammo));
    EXPECT_TRUE(static_cast<bool>(w.actors[carrier].bodyGraphics)); // its 24 headings are bound

    std::set<size_t> released;
    float flown = 0.0f;
    // At most 120 steps of 1/60 s, two seconds of flight; a shell still live after that fails the
    // check below the loop.
    for (int step = 0; step < 120 && w.projectiles[0].live; ++step) {
        stepProjectiles(w, 1.0f / 60.0f, released);
        if (w.projectiles[0].live) {
            // Recorded while the shell is live, so the step that ends it adds nothing to the
            // distance.
            flown = w.projectiles[0].distanceTravelled;
            EXPECT_EQ(content.objects[carrier].position.x, w.projectiles[0].x);
        }
    }
    EXPECT_FALSE(w.projectiles[0].live);
    EXPECT_GT(flown, 100.0f);
    EXPECT_LT(w.actors[*tank].energy + w.actors[*tank].shield, vitals);
    EXPECT_EQ(w.shotsWithHit, 1u);
    EXPECT_FALSE(w.actors[carrier].alive);
}

} // namespace
} // namespace kavel
