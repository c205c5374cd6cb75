// One actor's step: weapon cycling from the input, life-time expiry, pending kills, item revival,
// a held body left alone and the passive drift of bodies.

#include "world/interactions/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;

TextNode prop(std::string name, std::string value) {
    return textAssign(std::move(name), {std::move(value)});
}

// The player with three weapons whose stocks hold 10, 0 and 5, a crate that lives 100 ms and a
// pushable barrel.
struct AdvanceFixture : WorldFixture {
    AdvanceFixture() {
        // Floor everywhere: bodies drift freely.
        level.layers.assign(6, std::vector<uint32_t>(static_cast<size_t>(level.width * level.height), 0));
        level.layers[0].assign(static_cast<size_t>(level.width * level.height), 1);
        set.commonClassFiles["THING"].classes.front().statements = {
            prop("managed", "yes"),
            textBlock("add", {"weapon"}, {prop("Name", "Cannon")}),
            textBlock("add", {"weapon"}, {prop("Name", "Laser")}),
            textBlock("add", {"weapon"}, {prop("Name", "Mortar")}),
            textBlock("add", {"ammo"}, {prop("Name", "Shell"), prop("Count", "10"), prop("Max", "20")}),
            textBlock("add", {"ammo"}, {prop("Name", "Bolt"), prop("Count", "0"), prop("Max", "20")}),
            textBlock("add", {"ammo"}, {prop("Name", "Bomb"), prop("Count", "5"), prop("Max", "20")})};
        set.addClass("WEAPON", "Cannon").statements = {textBlock("type", {"weapon"}, {prop("Ammo", "Shell")})};
        set.addClass("WEAPON", "Laser").statements = {textBlock("type", {"weapon"}, {prop("Ammo", "Bolt")})};
        set.addClass("WEAPON", "Mortar").statements = {textBlock("type", {"weapon"}, {prop("Ammo", "Bomb")})};
        set.addClass("AMMO", "Shell");
        set.addClass("AMMO", "Bolt");
        set.addClass("AMMO", "Bomb");
        set.addClass("THING", "Crate").statements = {prop("Life-time", "100"), prop("Bounding-box-size", "10")};
        set.addClass("THING", "Barrel").statements = {prop("Bounding-box-size", "10")};
        addPlayer(300, 300);
        set.addObject("Crate", 500, 300);
        set.addObject("Barrel", 700, 500);
        loadOrFail();
        world->setEnemyAIEnabled(false);
    }
    GameWorld& w() { return *world; }
    ActorState& hero() { return world->actors[world->player]; }
    // One step of actor a as the tick runs it, the clock already advanced.
    bool advance(uint64_t a, const WorldInput& input = {}) {
        world->clockMs += static_cast<double>(kStep * 1000.0f);
        bool lock = false;
        world->advanceActor(a, kStep, input, lock);
        return lock;
    }
    size_t events(int32_t kind) const {
        return static_cast<size_t>(std::count_if(world->events.begin(), world->events.end(),
                                                 [kind](const WorldEvent& e) { return e.kind == kind; }));
    }
};

// The cycle steps past empty stocks; with every stock empty it visits all slots and stays where the
// last step left it.
TEST(ActorAdvance, WeaponCyclingFromTheInputSkipsEmptyStocks) {
    struct Case {
        uint64_t from;
        int32_t cycle;
        bool emptyAll;
        uint64_t to;
    };
    const Case cases[] = {
        {0, 1, false, 2},                   // the laser's stock is empty
        {2, 1, false, 0},                   // wraps round
        {2, -3, false, 0},                  // any negative value steps back once
        {0, -1, false, 2}, {1, 1, true, 1}, // all empty: three steps come back to the start
    };
    for (const Case& c : cases) {
        AdvanceFixture f;
        ASSERT_EQ(f.hero().weapons.size(), 3u);
        if (c.emptyAll) {
            for (AmmoStock& stock : f.hero().ammoStocks) {
                stock.count = 0;
            }
        }
        f.hero().currentWeapon = c.from;
        f.hero().shotsInFlight = 3;
        f.w().events.clear();
        WorldInput input;
        input.weaponCycle = c.cycle;
        f.advance(f.w().player, input);
        EXPECT_EQ(f.hero().currentWeapon, c.to) << c.from << " " << c.cycle;
        EXPECT_EQ(f.hero().shotsInFlight, 0);
        EXPECT_EQ(f.events(1), 1u);
        EXPECT_EQ(f.events(4), 1u);
    }
    // No cycle: nothing is selected and nothing announced.
    AdvanceFixture f;
    f.w().events.clear();
    f.advance(f.w().player);
    EXPECT_EQ(f.hero().currentWeapon, 0u);
    EXPECT_EQ(f.events(4), 0u);
}

// A life-time ends the actor in the step it is reached, before it moves; a pending kill ends it on
// its next step; a dormant item counts its timer down and comes back when it runs out.
TEST(ActorAdvance, LifeTimePendingKillAndRevival) {
    {
        AdvanceFixture f;
        for (int i = 0; i < 5; ++i) {
            f.advance(1);
            ASSERT_TRUE(f.w().actors[1].alive) << i; // 83 ms of 100
        }
        f.w().events.clear();
        f.advance(1);
        EXPECT_FALSE(f.w().actors[1].alive);
        EXPECT_EQ(f.events(6), 1u);
    }
    {
        AdvanceFixture f;
        f.w().actors[2].killPending = true;
        f.w().actors[2].velocityX = 30.0f;
        const ContentPosition before = f.content.objects[2].position;
        f.advance(2);
        EXPECT_FALSE(f.w().actors[2].alive);
        EXPECT_FALSE(f.w().actors[2].killPending);
        EXPECT_EQ(f.content.objects[2].position.x, before.x);
    }
    {
        AdvanceFixture f;
        ActorState& barrel = f.w().actors[2];
        barrel.alive = false;
        barrel.itemTimerMs = 30.0f;
        f.advance(2);
        EXPECT_FALSE(f.w().actors[2].alive);
        EXPECT_NEAR(f.w().actors[2].itemTimerMs, 30.0f - kStep * 1000.0f, 1e-3f);
        f.advance(2);
        EXPECT_TRUE(f.w().actors[2].alive);
        EXPECT_EQ(f.w().actors[2].itemTimerMs, -1.0f);
        // Dead without a timer: the step does nothing.
        f.w().actors[2].alive = false;
        const double age = f.w().actors[2].ageMs;
        f.advance(2);
        EXPECT_EQ(f.w().actors[2].ageMs, age);
    }
}

// A held item's body does nothing on the map: a set that still lists it (an older save's) lets it
// go at its step, and neither the body nor its holder's copy changes.
TEST(ActorAdvance, AHeldBodyIsNotStepped) {
    AdvanceFixture f;
    ActorState& barrel = f.w().actors[2];
    barrel.alive = false;
    barrel.isHeld = true;
    barrel.velocityX = 30.0f;
    HeldItem held;
    held.object = f.content.objects[2];
    held.holdBody(barrel);
    f.w().heldItems = {held};
    f.w().addToActiveSet(2);
    const ActorState before = f.w().actors[2];
    f.w().activeCursor = f.w().actors[2].activeSlot;
    f.advance(2);
    f.w().activeCursor.reset();
    ActorState after = f.w().actors[2];
    EXPECT_FALSE(after.inActiveSet);
    after.inActiveSet = before.inActiveSet;
    after.activeSlot = before.activeSlot;
    EXPECT_TRUE(after == before);
    EXPECT_EQ(f.w().heldItems[0], held);
    EXPECT_EQ(f.content.objects[2].position.x, held.object.position.x);
}

// A pushed body drifts, its speed eaten by friction, until it falls under the threshold and stops.
TEST(ActorAdvance, PassiveBodiesDriftAndStop) {
    AdvanceFixture f;
    ActorState& barrel = f.w().actors[2];
    ASSERT_TRUE(barrel.movable);
    barrel.visible = true;
    barrel.velocityX = 4.0f;
    barrel.velocityY = 0.0f;
    barrel.hasVelocity = true;
    const ContentPosition start = f.content.objects[2].position;
    EXPECT_TRUE(f.w().advancePassiveBody(2, kStep));
    EXPECT_NE(f.content.objects[2].position.x, start.x);
    EXPECT_LT(f.w().actors[2].velocityX, 4.0f);
    int steps = 0;
    while (f.w().advancePassiveBody(2, kStep) && steps < 1000) {
        ++steps;
    }
    EXPECT_LT(steps, 1000);
    EXPECT_EQ(f.w().actors[2].velocityX, 0.0f);
    EXPECT_FALSE(f.w().actors[2].hasVelocity);
    // What is not movable never drifts.
    f.w().actors[1].velocityX = 4.0f;
    f.w().actors[1].movable = false;
    EXPECT_FALSE(f.w().advancePassiveBody(1, kStep));
}

} // namespace
} // namespace kavel
