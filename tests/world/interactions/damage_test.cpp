// Damage to actors and projectiles, damage zones and the hits of projectiles.

#include "world/math/directions.h"
#include "world/interactions/damage_walk.h"

#include "world_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavel {
namespace {

constexpr float kNavScale = 35.7770881652832f;

NativeNavPoint navOf(float x, float y) {
    return NativeNavPoint{(y / 32.0f + x / 64.0f) * kNavScale, (y / 32.0f - x / 64.0f) * kNavScale, kNavNoObject};
}

// The player at (300, 300) and crates at the given places, each with 1000 energy and no shield.
struct DamageFixture : WorldFixture {
    explicit DamageFixture(std::vector<ContentPosition> crates = {{100, 100}}) {
        set.addClass("THING", "Crate");
        set.addClass("AMMO", "Bullet").statements = {textBlock("type", {"ammo"}, {})};
        addPlayer();
        for (const ContentPosition& at : crates) {
            set.addObject("Crate", at.x, at.y);
        }
        loadOrFail();
        for (ActorState& actor : world->actors) {
            actor.energy = 1000.0f;
            actor.shield = 0.0f;
            actor.shieldMin = 0.0f;
            actor.alive = true;
        }
    }

    GameWorld& w() { return *world; }

    // A shot of the owner, with a generation that makes the owner link live.
    Projectile shotOf(uint64_t owner) {
        Projectile shot;
        shot.ownerActor = owner;
        shot.ownerGeneration = owner < world->actors.size() ? world->actors[owner].generation : 0;
        shot.generation = 1;
        return shot;
    }
};

TEST(Damage, ShieldTakesTheHitFirst) {
    struct Case {
        float shield, energy, amount, expectShield, expectEnergy;
    };
    const Case cases[] = {
        {30, 100, 50, 5, 80},  // the shield breaks and takes its reset value (5)
        {30, 100, 30, 0, 100}, // exactly the shield: the energy is untouched
        {30, 100, 31, 5, 99},
        {0, 100, 50, 0, 50},
    };
    for (const Case& c : cases) {
        DamageFixture f;
        ActorState& crate = f.w().actors[1];
        crate.shield = c.shield;
        crate.energy = c.energy;
        crate.shieldMin = 5.0f;
        Projectile shot = f.shotOf(kNoIndex);
        f.w().applyDamage(1, c.amount, shot, true, false, true);
        EXPECT_EQ(crate.shield, c.expectShield) << c.amount;
        EXPECT_EQ(crate.energy, c.expectEnergy) << c.amount;
        EXPECT_FALSE(crate.killPending);
    }
}

TEST(Damage, NothingForInvalidTargetsOrAmounts) {
    DamageFixture f;
    Projectile shot = f.shotOf(kNoIndex);
    f.w().applyDamage(1, std::numeric_limits<float>::quiet_NaN(), shot, true, false, true);
    f.w().applyDamage(99, 50, shot, true, false, true);
    f.w().actors[1].alive = false; // dead and not waiting to appear
    f.w().applyDamage(1, 50, shot, true, false, true);
    EXPECT_EQ(f.w().actors[1].energy, 1000.0f);
    f.w().actors[1].itemTimerMs = 0.0f; // waiting to appear: hurt
    f.w().applyDamage(1, 50, shot, true, false, true);
    EXPECT_EQ(f.w().actors[1].energy, 950.0f);
    // Indestructible: nothing changes.
    f.w().actors[1].indestructible = true;
    f.w().applyDamage(1, 50, shot, true, false, true);
    EXPECT_EQ(f.w().actors[1].energy, 950.0f);
}

// The expected shake offset of a hit of `amount` drawn from a copy of the damage stream.
std::array<float, 2> expectedShake(NativeRandomState stream, int64_t amplitude) {
    const auto n = static_cast<uint64_t>(2 * amplitude + 1);
    const auto a = static_cast<int64_t>((uint64_t{stream.draw()} * n) >> 32) - amplitude;
    const auto b = static_cast<int64_t>((uint64_t{stream.draw()} * n) >> 32) - amplitude;
    return {static_cast<float>(a), static_cast<float>(b)};
}

TEST(Damage, HeavyHitsShakeThePlayerThroughZonesAndExplosions) {
    struct Case {
        float amount;
        int64_t amplitude; // 0: no shake
    };
    const Case cases[] = {{199, 0}, {200, 10}, {2399, 31}, {2400, 32}, {90000, 32}};
    for (const Case& c : cases) {
        for (const bool zone : {true, false}) {
            DamageFixture f;
            GameWorld& w = f.w();
            w.actors[w.player].energy = 1.0e6f;
            w.nativeRandoms[0] = NativeRandomState{0x12345678u, 77};
            const NativeRandomState before = w.nativeRandoms[0];
            w.surprise.shakeOffset = {0.5f, 0.5f};
            Projectile shot = f.shotOf(1);
            if (zone) {
                shot.x = 300;
                shot.y = 300;
                shot.damage = c.amount;
                shot.damageZoneRadius = 10;
                w.applyDamageZone(shot, navOf(300, 300), 14);
            } else {
                w.applyDamage(w.player, c.amount, shot, true, false, false);
            }
            EXPECT_EQ(w.actors[w.player].energy, 1.0e6f - c.amount) << c.amount;
            EXPECT_TRUE(w.actors[w.player].hitFlash);
            if (c.amplitude == 0) {
                EXPECT_EQ(w.surprise.shakeOffset, (std::array<float, 2>{0.5f, 0.5f})) << c.amount;
                EXPECT_EQ(w.nativeRandoms[0].counter, before.counter);
            } else {
                EXPECT_EQ(w.surprise.shakeOffset, expectedShake(before, c.amplitude)) << c.amount << " zone " << zone;
                EXPECT_EQ(w.nativeRandoms[0].counter, before.counter + 2);
            }
            EXPECT_EQ(w.surprise.shakeLevel, 0.0f);
        }
    }
}

TEST(Damage, KillsAreCountedOnceAndTheTwoPieceBaseNotAtAll) {
    DamageFixture f({{100, 100}, {300, 100}});
    GameWorld& w = f.w();
    w.actors[1].energy = 10.0f;
    w.actors[1].isEnemy = true;
    Projectile shot = f.shotOf(w.player);
    shot.x = 100;
    shot.y = 100;
    shot.damage = 50;
    shot.damageZoneRadius = 5;
    w.clockMs = 8.0; // no taunt at this time
    w.applyDamageZone(shot, navOf(100, 100), 14);
    EXPECT_TRUE(w.actors[1].killPending);
    EXPECT_TRUE(w.actors[1].killed);
    EXPECT_EQ(w.killCount, 1u);
    EXPECT_EQ(w.actors[w.player].killCount, 1u);
    // The fast-kill window opens for a direct, player-owned kill of an enemy.
    EXPECT_EQ(w.fastKillCount, 1u);
    EXPECT_EQ(w.fastKillWindowMs, 500.0);
    // Already at 0 energy: the zone passes it by; hit directly, it is not counted again.
    w.applyDamageZone(shot, navOf(100, 100), 14);
    w.applyDamage(1, 50, shot, true, true, true);
    EXPECT_EQ(w.killCount, 1u);

    // The second piece of a two-piece actor is not counted.
    unshareTextNodes(f.content.classes[f.classIndex("Crate")].properties).push_back(textAssign("Two-pieces", {"true"}));
    w.actors[2].baseOnly = true;
    w.actors[2].energy = 10.0f;
    w.applyDamage(2, 50, shot, true, true, true);
    EXPECT_TRUE(w.actors[2].killPending);
    EXPECT_FALSE(w.actors[2].killed);
    EXPECT_EQ(w.killCount, 1u);
}

TEST(Damage, KillTauntFollowsTheClock) {
    for (const auto& [clock, voice] : std::vector<std::pair<double, std::string>>{
             {16.0, "V-YEAH.WAV"}, {22.9, "V-LAUGH-1.WAV"}, {23.0, ""}, {9223372036854775808.0 + 4096.0 * 3, "V-YEAH.WAV"}}) {
        DamageFixture f;
        GameWorld& w = f.w();
        w.actors[1].energy = 10.0f;
        w.clockMs = clock;
        w.events.clear();
        Projectile shot = f.shotOf(w.player);
        w.applyDamage(1, 50, shot, true, true, true);
        std::string played;
        for (const WorldEvent& event : w.events) {
            if (event.kind == kWorldEventVoice) {
                played = event.text;
            }
        }
        EXPECT_EQ(played, voice) << clock;
    }
}

TEST(Damage, PlayerDirectFireOnlyNeedsThePlayerAlongTheOwnerChain) {
    // Crates: 1 the target, 2 an enemy, 3 a mine laid by the player.
    DamageFixture f({{100, 100}, {400, 400}, {500, 500}});
    GameWorld& w = f.w();
    w.actors[1].playerDirectFireOnly = true;
    w.setActorOwner(3, w.player);
    struct Case {
        uint64_t owner;
        float expectEnergy;
    };
    const Case cases[] = {{2, 1000}, {w.player, 950}, {3, 900}};
    for (const Case& c : cases) {
        Projectile shot = f.shotOf(c.owner);
        shot.x = 100;
        shot.y = 100;
        shot.damage = 50;
        shot.damageZoneRadius = 5;
        w.applyDamageZone(shot, navOf(100, 100), 14);
        EXPECT_EQ(w.actors[1].energy, c.expectEnergy) << c.owner;
    }
    // With `direct` off the admission is recomputed from the source, whatever the caller says.
    Projectile enemyShot = f.shotOf(2);
    w.applyDamage(1, 50, enemyShot, false, true, true);
    EXPECT_EQ(w.actors[1].energy, 900.0f);
    Projectile mineShot = f.shotOf(3);
    w.applyDamage(1, 50, mineShot, false, false, true);
    EXPECT_EQ(w.actors[1].energy, 850.0f);
}

TEST(Damage, LastAttackerIsTheFirstMobileLiveOwner) {
    // Crates: 1 a mine (not mobile) owned by 2, a mobile enemy; 3 a mine owned by the player.
    DamageFixture f({{100, 100}, {400, 400}, {500, 500}});
    GameWorld& w = f.w();
    w.setActorOwner(1, 2);
    w.actors[2].hasBehaviour = true;
    w.setActorOwner(3, w.player);
    Projectile shot = f.shotOf(1);
    w.applyDamage(w.player, 10, shot, true, false, true);
    EXPECT_EQ(w.lastAttacker, 2u);
    EXPECT_EQ(w.lastAttackerGeneration, w.actors[2].generation);

    // Not announced, or no loss: nothing recorded.
    w.lastAttacker = kNoIndex;
    w.applyDamage(w.player, 10, shot, true, false, false);
    w.applyDamage(w.player, 0, shot, true, false, true);
    EXPECT_EQ(w.lastAttacker, kNoIndex);
    // A chain that reaches the player records nobody.
    Projectile own = f.shotOf(3);
    w.applyDamage(w.player, 10, own, true, false, true);
    EXPECT_EQ(w.lastAttacker, kNoIndex);
    // A dead mobile owner is passed over; the walk then stops at a missing link.
    w.actors[2].alive = false;
    w.applyDamage(w.player, 10, shot, true, false, true);
    EXPECT_EQ(w.lastAttacker, kNoIndex);
}

TEST(Damage, AFinalObjectStartsTheLevelEnd) {
    DamageFixture f({{100, 100}, {200, 200}});
    GameWorld& w = f.w();
    // The class says "Final-object"; of its objects only the one the level marks ends it.
    unshareTextNodes(f.content.classes[f.classIndex("Crate")].properties)
        .push_back(textAssign("Final-object", {"true"}));
    w.actors[1].finalObject = true;
    w.actors[1].energy = 10.0f;
    Projectile shot = f.shotOf(w.player);
    w.applyDamage(1, 20, shot, true, true, true);
    ASSERT_TRUE(w.levelEnd.has_value());
    EXPECT_EQ(*w.levelEnd, 1u);
    EXPECT_EQ(w.levelEndCountdownMs, 4500.0);
    EXPECT_FALSE(w.actors[2].alive); // every other destructible actor goes at once
    EXPECT_TRUE(w.actors[w.player].alive);
}

TEST(Damage, AZoneThatEndsTheLevelSkipsWhatTheLevelEndDestroyed) {
    // The final object, listed last, is the newest in its cell: the zone reaches it first.
    DamageFixture f({{100, 100}, {101, 101}});
    GameWorld& w = f.w();
    unshareTextNodes(f.content.classes[f.classIndex("Crate")].properties)
        .push_back(textAssign("Final-object", {"true"}));
    w.actors[2].finalObject = true;
    w.actors[2].energy = 10.0f;
    ASSERT_EQ(w.cells.cellOf[1], w.cells.cellOf[2]);
    Projectile shot = f.shotOf(w.player);
    shot.x = 100;
    shot.y = 100;
    shot.damage = 50;
    shot.damageZoneRadius = 30;
    w.applyDamageZone(shot, navOf(100, 100), 14);
    EXPECT_TRUE(w.levelEnd.has_value());
    EXPECT_FALSE(w.actors[1].alive);
    EXPECT_EQ(w.actors[1].energy, 0.0f); // destroyed by the level end, then passed over
}

TEST(Damage, QueuedDamageMarksTheKillAndSparesAHiddenPlayer) {
    DamageFixture f;
    GameWorld& w = f.w();
    w.actors[1].energy = 40.0f;
    w.applyQueuedDamage(1, 50);
    EXPECT_EQ(w.actors[1].energy, -10.0f);
    EXPECT_TRUE(w.actors[1].killPending);
    EXPECT_TRUE(w.actors[1].alive); // destroyed later, by the step's kill processing
    f.content.objects[w.player].flags.invisible = true;
    w.applyQueuedDamage(w.player, 50);
    EXPECT_EQ(w.actors[w.player].energy, 1000.0f);
}

TEST(Damage, ProjectilesTakeDamageAndCreditTheirKill) {
    DamageFixture f;
    GameWorld& w = f.w();
    Projectile target;
    target.x = 100;
    target.y = 100;
    target.classIndex = f.classIndex("Crate");
    w.initProjectile(target);
    target.energy = 30.0f;
    w.projectiles.push_back(target);
    w.rebuildProjectileMaps();
    const uint64_t id = target.id;
    Projectile shot = f.shotOf(w.player);
    w.clockMs = 8.0;
    w.applyProjectileDamage(id, 10, shot, true, true);
    EXPECT_EQ(w.projectiles[0].energy, 20.0f);
    EXPECT_TRUE(w.projectiles[0].wasHit);
    EXPECT_FALSE(w.projectiles[0].killed);
    w.applyProjectileDamage(id, 25, shot, true, true);
    EXPECT_TRUE(w.projectiles[0].energyDepleted);
    EXPECT_TRUE(w.projectiles[0].killed);
    EXPECT_EQ(w.killCount, 1u);
    w.applyProjectileDamage(id, 25, shot, true, true);
    EXPECT_EQ(w.killCount, 1u);
    w.applyProjectileDamage(id + 100, 25, shot, true, true); // unknown id: nothing
}

TEST(Damage, ZoneFalloffAndTheSourceItself) {
    // Crates at the centre and 10.5 navigation units from it along u: half the damage of radius 20.
    DamageFixture f({{640, 320}, {640 + 10.5f * 32.0f / kNavScale, 320 + 10.5f * 16.0f / kNavScale}});
    GameWorld& w = f.w();
    Projectile shot = f.shotOf(kNoIndex);
    shot.x = 640;
    shot.y = 320;
    shot.damage = 100;
    shot.damageZoneRadius = 20;
    shot.carrier = 1; // the carrier of the source is spared
    w.applyDamageZone(shot, navOf(640, 320), 14);
    EXPECT_EQ(w.actors[1].energy, 1000.0f);
    EXPECT_NEAR(w.actors[2].energy, 950.0f, 0.01f);
    shot.carrier.reset();
    w.applyDamageZone(shot, navOf(640, 320), 14);
    EXPECT_EQ(w.actors[1].energy, 900.0f);
    // Radii outside 1..46340, or no damage: nothing.
    for (const float radius : {0.5f, 46341.0f, std::numeric_limits<float>::infinity()}) {
        shot.damageZoneRadius = radius;
        w.applyDamageZone(shot, navOf(640, 320), 14);
    }
    shot.damageZoneRadius = 20;
    shot.damage = 0;
    w.applyDamageZone(shot, navOf(640, 320), 14);
    EXPECT_EQ(w.actors[1].energy, 900.0f);
}

TEST(Damage, ZoneWindowIsCountedInPixelCells) {
    // With radius 120 the window spans two columns either side of the source's cell (column 9 for
    // x 639): a target at x 789 lies inside the circle (0.79 × 150 ≈ 118.6) but in column 12.
    DamageFixture f({{760, 320}, {789, 320}});
    GameWorld& w = f.w();
    Projectile shot = f.shotOf(kNoIndex);
    shot.x = 639;
    shot.y = 320;
    shot.damage = 100;
    shot.damageZoneRadius = 120;
    w.applyDamageZone(shot, navOf(639, 320), 14);
    EXPECT_LT(w.actors[1].energy, 1000.0f);
    EXPECT_EQ(w.actors[2].energy, 1000.0f);
}

TEST(Damage, ZoneSparesAmmunitionFiredWithinOneStep) {
    DamageFixture f({{100, 100}});
    GameWorld& w = f.w();
    w.actors[1].kind = static_cast<int32_t>(ActorKind::Ammo);
    Projectile shot = f.shotOf(kNoIndex);
    shot.x = 100;
    shot.y = 100;
    shot.damage = 10;
    shot.damageZoneRadius = 5;
    shot.ageMs = 100;
    w.actors[1].ageMs = 110;
    w.applyDamageZone(shot, navOf(100, 100), 14); // 10 ms apart: spared
    EXPECT_EQ(w.actors[1].energy, 1000.0f);
    w.actors[1].ageMs = 115;
    w.applyDamageZone(shot, navOf(100, 100), 14);
    EXPECT_EQ(w.actors[1].energy, 990.0f);
}

TEST(Damage, ZoneSparesItemsOnlyForThePlayer) {
    for (const auto& [value, hurt] : std::vector<std::pair<std::string, bool>>{{"yes;", false}, {"maybe", true}}) {
        DamageFixture f;
        GameWorld& w = f.w();
        w.actors[1].kind = static_cast<int32_t>(ActorKind::Item);
        unshareTextNodes(f.content.objects[1].properties)
            .push_back(textBlock("type", {"item"}, {textAssign("Only-for-player", {value})}));
        Projectile shot = f.shotOf(kNoIndex);
        shot.x = 100;
        shot.y = 100;
        shot.damage = 10;
        shot.damageZoneRadius = 5;
        w.applyDamageZone(shot, navOf(100, 100), 14);
        EXPECT_EQ(w.actors[1].energy < 1000.0f, hurt) << value;
    }
}

TEST(Damage, CellWalkMergesByStamp) {
    DamageFixture f({{100, 100}});
    GameWorld& w = f.w();
    const uint64_t cell = w.cells.cellOf[1];
    ASSERT_NE(cell, kNoIndex);
    w.cells.stampOf[1] = 7;
    w.ammoCells.cellHeads.assign(w.cells.cellHeads.size(), kNoIndex);
    w.ammoCells.cellHeads[cell] = 5;
    for (const auto& [projectileStamp, projectileFirst] : std::vector<std::pair<uint64_t, bool>>{{9, true}, {7, false}}) {
        w.ammoCells.links[5] = AmmoCellLink{kNoIndex, projectileStamp, cell};
        std::vector<uint64_t> walk;
        appendCellEntries(w, cell, walk);
        ASSERT_EQ(walk.size(), 2u);
        EXPECT_EQ(walk[0], projectileFirst ? (5 | kProjectileEntityBit) : 1u) << projectileStamp;
    }
    // A projectile id without a bucket entry ends its list.
    w.ammoCells.links.erase(5);
    std::vector<uint64_t> walk;
    appendCellEntries(w, cell, walk);
    EXPECT_EQ(walk, std::vector<uint64_t>{1u});
}

TEST(Damage, DirectProjectileHitPushesAbsorbsAndDamagesWithoutFlashOrShake) {
    DamageFixture f({{100, 100}});
    GameWorld& w = f.w();
    const uint32_t bulletClass = f.classIndex("Bullet");
    unshareTextNodes(f.content.objects[1].properties)
        .push_back(textBlock("type", {"absorption"}, {textAssign("Class-name", {"BULLET"}), textAssign("Coeff", {"0.5"})}));
    w.actors[1].movable = true;
    w.actors[1].weight = 2.0f;
    w.actors[w.player].shotsInFlight = 1;
    Projectile shot = f.shotOf(w.player);
    shot.classIndex = bulletClass;
    shot.damage = 300;
    shot.altitude = 5.0f; // in the air: no ground impact, the hit goes on
    shot.headingX = 0.0f;
    shot.headingY = 1.0f;
    w.projectileHitActor(shot, 1, false);
    EXPECT_EQ(w.actors[1].energy, 850.0f);
    EXPECT_FALSE(w.actors[1].hitFlash);
    const Vec2 push = directionVector(0);
    EXPECT_FLOAT_EQ(w.actors[1].velocityX, push.x * 20.0f);
    EXPECT_FLOAT_EQ(w.actors[1].velocityY, push.y * 20.0f);
    EXPECT_EQ(w.actors[w.player].hitCount, 1u);
    EXPECT_EQ(w.actors[w.player].shotsInFlight, 0);

    // On the player: no shake, no hit flag.
    Projectile enemyShot = f.shotOf(1);
    enemyShot.classIndex = bulletClass;
    enemyShot.damage = 3000;
    enemyShot.altitude = 5.0f;
    w.surprise.shakeOffset = {0, 0};
    w.projectileHitActor(enemyShot, w.player, false);
    EXPECT_EQ(w.actors[w.player].energy, -2000.0f);
    EXPECT_FALSE(w.actors[w.player].hitFlash);
    EXPECT_EQ(w.surprise.shakeOffset, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(w.actors[1].missCount, 0u);
    w.projectileHitActor(enemyShot, std::nullopt, false);
    EXPECT_EQ(w.actors[1].missCount, 1u);
}

TEST(Damage, NotedHitsFlashAndCountThePlayersShots) {
    DamageFixture f({{100, 100}, {200, 200}});
    GameWorld& w = f.w();
    w.actors[1].isEnemy = true;
    w.actors[1].indestructible = true; // the enemy flag is tested first
    Projectile shot = f.shotOf(w.player);
    w.noteProjectileHit(shot, 1, false);
    EXPECT_FALSE(w.actors[1].hitFlash);
    w.noteProjectileHit(shot, 1, true);
    EXPECT_TRUE(w.actors[1].hitFlash);
    EXPECT_EQ(w.shotsWithHit, 1u);
    // An item counts as on target; a plain thing, or no target, does not.
    unshareTextNodes(f.content.objects[2].properties).push_back(textAssign("Sub-type", {"item"}));
    w.noteProjectileHit(shot, 2, true);
    EXPECT_EQ(w.shotsWithHit, 2u);
    w.noteProjectileHit(shot, std::nullopt, true);
    w.actors[2].indestructible = true;
    w.noteProjectileHit(shot, 2, true);
    EXPECT_EQ(w.shotsWithoutHit, 2u);
    // Somebody else's shots are not counted.
    Projectile other = f.shotOf(1);
    w.noteProjectileHit(other, 2, true);
    EXPECT_EQ(w.shotsWithHit + w.shotsWithoutHit, 4u);
}

} // namespace
} // namespace kavel
