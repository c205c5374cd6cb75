// What the player takes to the next level, and the world's side of a level change.

#include "../interactions/world_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TextNode prop(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }

struct CarryFixture : WorldFixture {
    // Each weapon has its own ammunition, so the indices line up: weapon 0 is the Cannon with 10
    // shells and weapon 1 the Laser with 5 bolts. The spark class is placed only by the test that
    // retires an actor.
    CarryFixture() {
        set.commonClassFiles["THING"].classes.front().statements = {
            prop("managed", "yes"), textBlock("add", {"weapon"}, {prop("Name", "Cannon")}),
            textBlock("add", {"weapon"}, {prop("Name", "Laser")}),
            textBlock("add", {"ammo"}, {prop("Name", "Shell"), prop("Count", "10"), prop("Max", "20")}),
            textBlock("add", {"ammo"}, {prop("Name", "Bolt"), prop("Count", "5"), prop("Max", "20")})};
        set.addClass("WEAPON", "Cannon").statements = {textBlock("type", {"weapon"}, {prop("Ammo", "Shell")})};
        set.addClass("WEAPON", "Laser").statements = {textBlock("type", {"weapon"}, {prop("Ammo", "Bolt")})};
        set.addClass("AMMO", "Shell");
        set.addClass("AMMO", "Bolt");
        set.addClass("FX", "Spark").statements = {prop("Bounding-box-size", "0")};
        addPlayer();
    }
    GameWorld& w() { return *world; }
    ActorState& hero() { return world->actors[world->player]; }
};

TEST(PlayerCarry, CapturesVitalsCountersAndTheSurprisesSavedStocks) {
    CarryFixture f;
    f.loadOrFail();
    f.hero().money = 1234;
    f.hero().energy = 42.0f;
    f.hero().currentWeapon = 1;
    f.w().killCount = 7;
    f.w().clockMs = 5000.0;
    f.w().surprise.type = 17;
    f.w().surprise.started = true;
    // The saved list names shells twice and bolts not at all. The live counts are 10 and 5, so a
    // carried 4 can only come from the saved list.
    f.w().surprise.savedAmmo = {AmmoStock{"shell", 3, 20}, AmmoStock{"shell", 4, 20}};
    // The speed of 60 is marked as scaled by a surprise. The carry takes the plain 30 with the
    // mark cleared, so that a surprise's doubling does not follow the player to the next level.
    f.w().playerSpeedOverride = PlayerSpeedOverride{60.0f, 27, 30.0f, true};
    const PlayerCarry carry = f.w().capturePlayerCarry();
    EXPECT_EQ(carry.money, 1234);
    EXPECT_EQ(carry.energy, 42.0f);
    EXPECT_EQ(carry.kills, 7u);
    EXPECT_EQ(carry.clockMs, 5000.0);
    ASSERT_EQ(carry.ammoStocks.size(), 2u);
    EXPECT_EQ(carry.ammoStocks[0].count, 4); // the last saved entry of the name
    EXPECT_EQ(carry.ammoStocks[1].count, 5); // no saved entry: the current count
    // The weapon is carried by name, because its index may differ on the next level.
    EXPECT_EQ(carry.currentWeaponName, "Laser");
    ASSERT_TRUE(carry.speedOverride);
    EXPECT_EQ(carry.speedOverride->speed, 30.0f);
    EXPECT_FALSE(carry.speedOverride->surpriseScaled);

    // A player index outside the actors throws instead of giving an empty carry.
    f.w().player = 99;
    EXPECT_THROW(f.w().capturePlayerCarry(), std::out_of_range);
}

TEST(PlayerCarry, AppliesOntoANewLevel) {
    CarryFixture f;
    // The player's class here holds the vitals the carry brings.
    f.set.commonClassFiles["THING"].classes.front().statements.push_back(
        textBlock("Energy", {}, {prop("Initial", "50"), prop("Max", "200")}));
    f.loadOrFail();
    PlayerCarry carry;
    carry.money = 900;
    carry.energy = 12.0f;
    carry.energyMax = 200.0f;
    carry.kills = 3;
    carry.clockMs = 777.0;
    carry.shotsWithHit = 2;
    carry.ammoStocks = {AmmoStock{"shell", 11, 20}, AmmoStock{"bolt", 1, 20}};
    // The name is matched without regard to case and finds the level's Laser at index 1.
    carry.currentWeaponName = "LASER";
    carry.currentWeaponAmmo = 1;
    carry.speedOverride = PlayerSpeedOverride{30.0f, 27, 30.0f, false};
    f.w().surprise.type = 6;
    f.w().surprise.started = true;
    const uint64_t revision = f.w().revision;
    f.w().applyPlayerCarry(carry);
    // Applying the carry must raise the revision.
    EXPECT_GT(f.w().revision, revision);
    EXPECT_EQ(f.hero().money, 900);
    EXPECT_EQ(f.hero().energy, 12.0f);
    EXPECT_EQ(f.hero().energyMax, 200.0f);
    EXPECT_EQ(f.w().killCount, 3u);
    EXPECT_EQ(f.w().clockMs, 777.0);
    EXPECT_EQ(f.w().shotsWithHit, 2u);
    EXPECT_EQ(f.hero().currentWeapon, 1u);
    // The weapon is linked to the second carried stock, the bolts.
    EXPECT_EQ(f.hero().weapons[1].ammoIndex, std::optional<size_t>(1));
    ASSERT_TRUE(f.w().playerSpeedOverride);
    EXPECT_EQ(f.w().playerSpeedOverride->speed, 60.0f); // XTC runs here: doubled again
    EXPECT_TRUE(f.w().playerSpeedOverride->surpriseScaled);
    // The turn delay of 27 comes from the override, and unlike the speed it is not doubled.
    EXPECT_EQ(f.w().playerTurn.turnTimeoutMs, 27);

    // An unknown weapon name keeps the level's weapon; dropping the override restores the turn delay.
    CarryFixture g;
    g.loadOrFail();
    // The world has an override and the carry has none. Applying the carry must remove the one
    // that is here.
    g.w().playerSpeedOverride = PlayerSpeedOverride{10.0f, 99, 10.0f, false};
    PlayerCarry plain;
    plain.currentWeaponName = "Flamer";
    g.w().applyPlayerCarry(plain);
    EXPECT_EQ(g.hero().currentWeapon, 0u);
    // The motion parameters' 0.018 s, truncated to whole milliseconds as the level set it up.
    EXPECT_EQ(g.w().playerTurn.turnTimeoutMs, 17);
}

// A temporary item comes along only if surprise 13 is running on the new level. The permanent one
// is kept either way.
TEST(PlayerCarry, HeldItemsOfASurpriseEndWithIt) {
    for (bool surpriseHere : {false, true}) {
        CarryFixture f;
        f.loadOrFail();
        if (surpriseHere) {
            f.w().surprise.type = 13;
            f.w().surprise.started = true;
        }
        PlayerCarry carry;
        HeldItem granted;
        granted.temporary = true;
        granted.levelPath = "OTHER/LEVEL.3DG";
        granted.className = "Flag";
        // The two items differ only in the flag and the class name, so the flag alone decides
        // which one is dropped.
        HeldItem kept = granted;
        kept.temporary = false;
        kept.className = "Banner";
        carry.heldItems = {granted, kept};
        f.w().applyPlayerCarry(carry);
        ASSERT_EQ(f.w().heldItems.size(), surpriseHere ? 2u : 1u);
        // The items keep their order, so the banner is last whether or not the flag came along.
        const HeldItem& last = f.w().heldItems.back();
        EXPECT_EQ(last.className, "Banner");
        // The holder is set to the player of this world, whatever the carry said.
        EXPECT_EQ(last.holder, f.w().player);
        // An item of another level gets a fresh body of this world's pool.
        EXPECT_TRUE(f.w().actorPool.isLive(last.actor.poolHandle));
        EXPECT_NE(last.actor.generation, 0u);
        EXPECT_FALSE(last.actor.isHeld);
    }
}

TEST(PlayerCarry, CommitAndRetire) {
    CarryFixture f;
    f.set.addObject("Spark", 50.0f, 50.0f);
    f.loadOrFail();
    f.hero().money = 100;
    f.w().pendingTransition = LevelTransition{0, "UNDERGROUND/T2U1.3DG", 500};
    // A transition with a level path is left pending and the money is not touched.
    f.w().commitLevelTransition();
    EXPECT_TRUE(f.w().pendingTransition); // a level path is the application's to load
    // A target of "*" is completed by the world itself. It charges the cost of 500, which may take
    // the money below zero: 100 - 500 = -400. The level end and its countdown are cleared as well.
    f.w().pendingTransition = LevelTransition{0, "*", 500};
    f.w().levelEnd = 0;
    f.w().levelEndCountdownMs = 10.0;
    f.w().commitLevelTransition();
    EXPECT_EQ(f.hero().money, -400);
    EXPECT_FALSE(f.w().pendingTransition);
    EXPECT_FALSE(f.w().levelEnd);
    EXPECT_EQ(f.w().levelEndCountdownMs, 0.0);

    f.w().failLevelChange("gone");
    EXPECT_EQ(f.w().statusText, "Cannot change level: gone");
    // No exit was in use when the change failed, so none is recorded as failed.
    EXPECT_TRUE(f.w().failedExits.empty());

    ActorState& spark = f.w().actors[1];
    spark.effectBody = true;
    // An effect body that is still exploding may not be retired yet, so the first call leaves it
    // alive.
    spark.explosion.exploding = true;
    f.w().retireActor(1);
    EXPECT_TRUE(f.w().actors[1].alive);
    f.w().actors[1].explosion.exploding = false;
    // Once the explosion is over and the body is recyclable, retiring it hides it, sets its
    // generation to 0 and files its slot once under its class index.
    f.w().actors[1].recyclable = true;
    f.w().retireActor(1);
    EXPECT_FALSE(f.w().actors[1].alive);
    EXPECT_FALSE(f.w().actors[1].visible);
    EXPECT_EQ(f.w().actors[1].generation, 0u);
    EXPECT_EQ(f.w().retiredSlots[static_cast<int32_t>(f.content.objects[1].classIndex)].count(1), 1u);
    f.w().retireActor(0); // not an effect body
    EXPECT_TRUE(f.hero().alive);
}

} // namespace
} // namespace kavel
