// Spawning during play and the debug and scripted-start operations.

#include "../interactions/world_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace kavel {
namespace {

// Exercises spawning into a running world together with the direct operations on the player and
// the enemy AI. The fixture loads one placed player and a Crate class with no instance, so the
// player is object and actor 0 and the first spawned crate gets index 1. Objects and actors grow
// in step, and a retired slot is taken again through a free list kept per class.
struct SpawnFixture : WorldFixture {
    SpawnFixture() {
        set.addClass("THING", "Crate");
        addPlayer();
        loadOrFail();
    }
};

TEST(Spawning, NewObjectsAppendAndReuseARetiredSlotWithTheNextLife) {
    SpawnFixture f;
    GameWorld& w = *f.world;
    const uint32_t crate = f.classIndex("Crate");
    const size_t first = w.spawnObject(crate, {100, 120});
    ASSERT_EQ(first, 1u);
    EXPECT_EQ(f.content.objects.size(), 2u);
    EXPECT_EQ(f.content.objects[first].classIndex, crate);
    EXPECT_EQ(f.content.objects[first].properties, f.content.classes[crate].properties); // shared, not copied
    EXPECT_FALSE(w.actors[first].spawnFlag);
    EXPECT_NE(w.actors[first].poolHandle, kNoIndex);
    ASSERT_FALSE(w.events.empty());
    EXPECT_EQ(w.events.back().kind, 5);
    EXPECT_EQ(w.events.back().text, "Crate");

    // The slot is retired by hand: the actor must be dead and its index must be on the free list
    // of its own class, or the next spawn appends instead.
    const uint64_t serial = w.actors[first].lifeSerial;
    w.actors[first].alive = false;
    w.recyclableSlots[static_cast<int32_t>(crate)].push_back(first);
    const size_t again = w.spawnObject(crate, {200, 220});
    EXPECT_EQ(again, first);
    EXPECT_TRUE(w.actors[again].spawnFlag);
    EXPECT_TRUE(w.actors[again].alive);
    // The serial has two halves: the low 32 bits go up by one with each life of the slot, and the
    // high 32 bits hold the world's spawn counter.
    EXPECT_EQ(static_cast<uint32_t>(w.actors[again].lifeSerial), static_cast<uint32_t>(serial) + 1);
    EXPECT_EQ(w.actors[again].lifeSerial >> 32, w.spawnCounter);
    EXPECT_EQ(f.content.objects[again].position.x, 200.0f);

    // A free slot whose actor lives again is dropped instead of reused.
    w.recyclableSlots[static_cast<int32_t>(crate)].push_back(again);
    // Slot 1 is still alive, so its entry is taken off the list unused and the crate is appended
    // at index 2.
    EXPECT_EQ(w.spawnObject(crate, {10, 10}), 2u);
    EXPECT_TRUE(w.recyclableSlots[static_cast<int32_t>(crate)].empty());
}

TEST(Spawning, RefusesUnknownClasses) {
    SpawnFixture f;
    // The class count is the first index past the valid ones.
    EXPECT_EQ(f.world->spawnObject(static_cast<uint32_t>(f.content.classes.size()), {1, 1}), kNoIndex);
    EXPECT_EQ(f.content.objects.size(), 1u);
}

TEST(Spawning, PlayerDirectionWrapsAndReturnsTheRingPosition) {
    SpawnFixture f;
    struct Case {
        int32_t asked;
        int32_t direction;
        int32_t ring;
    };
    // Directions wrap into 0 to 23 and the ring position is twice the direction plus one: -1
    // becomes 23 and ring 47. The smallest int32 leaves a remainder of -8, which wraps to 16 and
    // ring 33, so the wrap must not negate its input.
    for (const Case c :
         {Case{-1, 23, 47}, Case{25, 1, 3}, Case{0, 0, 1}, Case{std::numeric_limits<int32_t>::min(), 16, 33}}) {
        EXPECT_EQ(f.world->setPlayerDirection(c.asked), c.ring) << c.asked;
        EXPECT_EQ(f.world->playerMotion.direction, c.direction);
        EXPECT_EQ(f.world->actors[0].direction, c.direction);
        EXPECT_EQ(f.world->playerTurn.turnTimeoutMs, 18);
    }
    // A speed override with a zero turn time-out still gives a turn that ends.
    f.world->playerSpeedOverride = PlayerSpeedOverride{};
    f.world->setPlayerDirection(4);
    EXPECT_EQ(f.world->playerTurn.turnTimeoutMs, 1);
}

TEST(Spawning, PlacePlayerStopsTheVehicleThere) {
    SpawnFixture f;
    GameWorld& w = *f.world;
    w.playerMotion.speed = 12.0f;
    w.playerMotion.velocityX = 3.0f;
    w.placePlayer(640.0f, 320.0f);
    EXPECT_EQ(f.content.objects[0].position.x, 640.0f);
    EXPECT_EQ(w.playerMotion.speed, 0.0f);
    EXPECT_EQ(w.playerMotion.velocityX, 0.0f);
    EXPECT_EQ(w.playerPreviousPosition.y, 320.0f);
    // Cells are 64 wide and 32 high in rows of 20, so row 320 / 32 = 10 and column 640 / 64 = 10
    // give cell 210.
    EXPECT_EQ(w.cells.cellOf[0], uint64_t{20} * 10 + 10);
}

TEST(Spawning, AddMillionMoneyStopsBeforeOverflow) {
    SpawnFixture f;
    ActorState& player = f.world->actors[0];
    player.money = 9223372036853775807; // the largest value minus a million
    EXPECT_TRUE(f.world->addMillionMoney());
    EXPECT_EQ(player.money, std::numeric_limits<int64_t>::max());
    // One more than the last amount that fits: the sum would pass the int64 limit by one, so the
    // call refuses and leaves the money as it was.
    player.money = 9223372036853775808;
    EXPECT_FALSE(f.world->addMillionMoney());
    EXPECT_EQ(player.money, 9223372036853775808);
}

TEST(Spawning, SwitchingTheEnemyAIOffStopsEveryDriver) {
    SpawnFixture f;
    GameWorld& w = *f.world;
    // The player is the one actor here, so it is given a behaviour and a running command to play
    // the driver.
    w.actors[0].hasBehaviour = true;
    w.actors[0].driveCommand = 200;
    w.actors[0].weapons.emplace_back().state.alternateToggle = true;
    // Clears what setup left behind, so that the single event counted below comes from the switch.
    w.events.clear();
    w.setEnemyAIEnabled(false);
    EXPECT_FALSE(w.enemyAIEnabled);
    EXPECT_EQ(w.actors[0].driveCommand, 0);
    EXPECT_FALSE(w.actors[0].weapons[0].state.alternateToggle);
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].kind, 1);
    EXPECT_EQ(w.events[0].spacingMs, 1000);
}

} // namespace
} // namespace kavel
