// What content makes of a body or a shot is what the save keeps: a launched part turned by its
// CREATE, a CREATE spot far off the level, a guided shot's turn timer and a body killed in the step
// the player takes it. Each row plays its content in a small world and judges the capture with the
// restore's own checks, as the game's writer does before it saves.

#include "world/rules/fire_fixture.h"

#include "persist/checkpoint/world_checkpoint.h"
#include "world/records/state_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kStep = 0.014f;
constexpr int32_t kEast = 9; // straight along +x in the view

// Judged as the game's writer judges a capture, then restored into `fresh`, a world of the same
// content, whose own capture is judged again.
void expectSaves(GameWorld& w, GameWorld& fresh, const std::string& what) {
    const WorldCheckpoint capture = w.captureCheckpoint();
    std::string error;
    EXPECT_TRUE(w.judgeCheckpoint(capture, error)) << what << ": " << error;
    ASSERT_TRUE(fresh.restoreCheckpoint(capture, error)) << what << ": " << error;
    EXPECT_TRUE(fresh.judgeCheckpoint(fresh.captureCheckpoint(), error)) << what << ", restored: " << error;
}

// Launched parts the enemy AI drives, created facing 6, 23 (written -1) and a drawn direction.
struct SparkLevel : WorldFixture {
    SparkLevel() {
        set.addClass("FX", "Red-Spark").statements = {
            kv("Sub-type", "cop"),
            textAssign("behaviour", {"Straight", "Seeker"}),
            textBlock("type", {"seeker"}, {kv("Target", "Hero"), kv("Sensor-Range", "600")}),
            kv("Launched", "yes"),
            kv("Use-inertia", "yes"),
            kv("Life-Time", "6000"),
            textBlock("type", {"fx"}, {})};
        const auto create = [](std::vector<TextNode> direction) {
            std::vector<TextNode> statement = {kv("Name", "Red-Spark"), kv("Set-speed", "yes"), kv("Speed", "30")};
            statement.insert(statement.end(), direction.begin(), direction.end());
            return textBlock("create", {}, statement);
        };
        set.addClass("THING", "Drone").statements = {create({kv("Dir", "6")}), create({kv("Dir", "-1")}),
                                                     create({kv("Random-dir", "yes")})};
        addPlayer(300.0f, 300.0f);
        set.addObject("Drone", 600.0f, 300.0f);
        loadOrFail();
    }
};

// The part's steering is set up when it spawns, facing 0; the CREATE then turns it, and the
// steering turns with it, as the restore derives one from the other.
TEST(SavedStateRows, ALaunchedPartTurnedByItsCreateSteersFromItsNewFacing) {
    SparkLevel level;
    GameWorld& w = *level.world;
    ASSERT_EQ(level.content.objects.size(), 5u) << "the three parts were not created";
    NativeRandomState stream;
    const auto drawn = static_cast<int32_t>((uint64_t{stream.draw()} * 24u) >> 32);
    ASSERT_NE(drawn, 0) << "a drawn facing of 0 would not show the turn";
    const int32_t facings[] = {6, 23, drawn};
    for (size_t i = 0; i < 3; ++i) {
        const ActorState& part = w.actors[2 + i];
        SCOPED_TRACE(facings[i]);
        EXPECT_TRUE(part.enemyAI) << "the part has no enemy AI";
        ASSERT_TRUE(part.steeringReady);
        EXPECT_EQ(part.direction, facings[i]);
        EXPECT_EQ(part.steering.bodyDirection, facings[i]);
        EXPECT_EQ(part.steering.tableIndex, (facings[i] + 3) % 24);
        EXPECT_NE(part.velocityX, 0.0f);
    }
    SparkLevel fresh;
    expectSaves(w, *fresh.world, "created");
    w.setEnemyAIEnabled(true);
    for (int t = 0; t < 30; ++t) {
        w.tick(kStep, WorldInput{});
    }
    SparkLevel later;
    expectSaves(w, *later.world, "30 ticks later");
}

// A shot class whose CREATE puts its effect at (1e30, 0) from the shot, and a pooled effect.
struct FarCreateLevel : WorldFixture {
    FarCreateLevel() {
        set.addClass("FX", "Shock-Wave").statements = {textAssign("behaviour", {"fixed"}),
                                                       textBlock("type", {"fx"}, {}), kv("Life-Time", "450")};
        set.addClass("AMMO", "Shell").statements = {
            textBlock("type", {"ammo"}, {}),
            textBlock("create", {},
                      {kv("Name", "Shock-Wave"), kv("Repeat-timeout", "60"), textAssign("Offset", {"1e30", "0"})})};
        addPlayer(300.0f, 300.0f);
        loadOrFail();
    }
};

// The shot's CREATE skips a spot off the level, as the ordinary CREATE does, and keeps the
// entry due; a pooled slot taken again is placed within the world's range, as a new one is.
TEST(SavedStateRows, AShotsCreateFarOffTheLevelMakesNothingAndAPooledSlotStaysInRange) {
    FarCreateLevel level;
    GameWorld& w = *level.world;
    Projectile shot;
    shot.classIndex = level.classIndex("Shell");
    shot.x = 300.0f;
    shot.y = 300.0f;
    w.configureProjectileCreate(shot, false);
    ASSERT_EQ(shot.createEntries.size(), 1u);
    ASSERT_EQ(shot.createEntries[0].offsetX, 1e30f);
    const size_t objects = level.content.objects.size();
    for (float age : {0.0f, 60.0f, 120.0f}) {
        shot.ageMs = age;
        w.runProjectileCreates(shot, {300.0f, 300.0f});
    }
    EXPECT_EQ(level.content.objects.size(), objects);
    EXPECT_FALSE(shot.createEntries[0].done);
    EXPECT_EQ(shot.createEntries[0].dueMs, 0.0f);

    const uint32_t wave = level.classIndex("Shock-Wave");
    const size_t first = w.spawnPooledObject(wave, {300.0f, 300.0f});
    ASSERT_LT(first, w.actors.size());
    w.actors[first].effectBody = true;
    w.retireActor(first);
    ASSERT_EQ(w.retiredSlots[static_cast<int32_t>(wave)].count(first), 1u);
    for (const ContentPosition far : {ContentPosition{1e30f, 0.0f}, ContentPosition{-3e38f, 3e38f}}) {
        const size_t again = w.spawnPooledObject(wave, far);
        ASSERT_EQ(again, first) << "the pooled slot was not taken again";
        const ContentPosition at = level.content.objects[again].position;
        EXPECT_EQ(at.x, state_ranges::clampPosition(far.x));
        EXPECT_EQ(at.y, state_ranges::clampPosition(far.y));
        FarCreateLevel fresh;
        expectSaves(w, *fresh.world, "a pooled slot taken again");
        w.actors[again].effectBody = true;
        w.retireActor(again);
    }
}

// A guided shot whose class turns it a step every so many ms at rest, fired at an enemy ahead.
struct TrackerLevel : FireFixture {
    explicit TrackerLevel(const char* turnTimeout)
        : FireFixture(std::vector<Gun>{{"Gun", "Homing", {}}}, 5, {kv("behaviour", "player")}) {
        banks["OBJECT/AMMO/HOMING.GAF"] = loopingBank(24);
        ammo("Homing", {kv("Damage", "1")},
             {kv("gaf-name", "OBJECT/AMMO/HOMING.GAF"), kv("gaf-index", "1"),
              textAssign("behaviour", {"Fixed", "Tracker"}),
              textBlock("type", {"tracker"}, {kv("Scan-Delay", "20"), kv("Sensor-Range", "600")}),
              kv("Turn-timeout", turnTimeout), textBlock("Thrust", {}, {kv("Initial", "20")})});
        set.addClass("THING", "Drone").statements = {
            kv("Sub-type", "tank"), kv("Bounding-box-size", "10"), textAssign("behaviour", {"Fixed", "Seeker"}),
            textBlock("type", {"seeker"}, {kv("Target", "Hero")}),
            textBlock("Energy", {}, {kv("Initial", "100000"), kv("Max", "100000")})};
        set.addObject("Drone", 900.0f, 300.0f);
        ready();
        hero().direction = kEast;
        w().playerMotion.direction = kEast;
    }
};

// The guidance holds the turn timer to the range the restore reads, whatever timeout the
// class gives, and the shot's capture saves while it turns.
TEST(SavedStateRows, AGuidedShotsTurnTimerStaysWithinTheRangeTheRestoreReads) {
    TrackerLevel level("500000000");
    GameWorld& w = level.w();
    level.fire();
    ASSERT_FALSE(w.projectiles.empty());
    ASSERT_TRUE(w.projectiles[0].guidance.has_value()) << "the shot is not guided";
    int64_t longest = 0;
    for (int t = 0; t < 40 && w.projectiles[0].live; ++t) {
        level.flyStep(kStep);
        const Projectile& shot = w.projectiles[0];
        longest = std::max<int64_t>(longest, std::llabs(shot.turnTimer));
        EXPECT_TRUE(state_ranges::missileTurnTimerInRange(shot.turnTimer)) << t << ": " << shot.turnTimer;
        if (shot.guidance && shot.guidance->pending) {
            EXPECT_TRUE(state_ranges::missileTurnTimerInRange(shot.guidance->pending->turnTimer)) << t;
        }
    }
    EXPECT_GT(longest, int64_t{1'000'000}) << "the turn timer was never refilled from the class's timeout";
    TrackerLevel fresh("500000000");
    expectSaves(w, fresh.w(), "in flight");
}

// A carryable tank beside the player, as a level author makes one, and a barrel beside it.
struct CarryLevel : WorldFixture {
    CarryLevel() {
        sturdyPlayerClass();
        set.addClass("THING", "Tank").statements = {
            kv("Sub-type", "tank"), kv("Carry", "yes"), textBlock("type", {"item"}, {kv("Only-for-player", "yes")}),
            kv("Bounding-box-size", "10"), textBlock("Energy", {}, {kv("Initial", "5"), kv("Max", "5")})};
        set.addClass("THING", "Barrel").statements = {kv("Bounding-box-size", "6")};
        addPlayer(300.0f, 300.0f);
        set.addObject("Tank", 310.0f, 300.0f);   // 1
        set.addObject("Barrel", 330.0f, 300.0f); // 2
        loadOrFail();
    }
};

// Area damage kills the tank in the step the player reaches it. A body killed in a step is
// not taken in it: its own step destroys it, as every kill is resolved, and every save from then
// on is kept. Carried, its kill could never resolve and every save would be refused.
TEST(SavedStateRows, ABodyKilledInTheStepThePlayerTakesItIsDestroyedNotCarried) {
    CarryLevel level;
    GameWorld& w = *level.world;
    constexpr size_t kTank = 1;
    constexpr size_t kBarrel = 2;
    // The barrel's blast lands, then the player's step takes what it touches, as a tick orders them.
    w.applyExplosionDamage(kBarrel, 100.0f, 60.0f);
    ASSERT_TRUE(w.actors[kTank].killPending) << "the blast did not kill the tank";
    ASSERT_TRUE(w.actors[kTank].alive);
    w.collectPickups();
    EXPECT_TRUE(w.heldItems.empty());
    EXPECT_FALSE(w.actors[kTank].isHeld);
    EXPECT_TRUE(w.actors[kTank].alive);
    for (int t = 0; t < 3; ++t) {
        w.tick(kStep, WorldInput{});
    }
    EXPECT_FALSE(w.actors[kTank].alive) << "the tank's kill never resolved";
    EXPECT_FALSE(w.actors[kTank].killPending);
    EXPECT_TRUE(w.heldItems.empty());
    CarryLevel fresh;
    expectSaves(w, *fresh.world, "after the blast");
}

} // namespace
} // namespace kavel
