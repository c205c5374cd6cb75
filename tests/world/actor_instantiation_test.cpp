/*
 * Checks how an actor is built from its class, its placed object and the world's difficulty. Each
 * test writes classes and objects into the fixture's set, loads them once, and then builds actors
 * by object index. The build reads world.player and the difficulty anew each time, so a test can
 * change them between builds and get a different actor from the same content. A build also writes
 * to the world: it adds diagnostics for weapons it can't resolve and enters blinking actors in a
 * list.
 */
#include "world/setup/actor_instantiation.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

TextNode subType(std::string word) {
    return textAssign("Sub-type", {std::move(word)});
}

// Follows energy and shield through their sources: built-in values for a class without blocks, the
// class's blocks, the object's own statement, and the difficulty's maxima for the player.
TEST(ActorInstantiation, VitalsFromClassObjectAndDifficulty) {
    ActorFixture f;
    f.set.addClass("THING", "Box").statements = {subType("thing")};
    f.set.addClass("THING", "Hero").statements = {
        subType("kavel"), textBlock("Energy", {}, {textAssign("Initial", {"80"}), textAssign("Max", {"100"})}),
        textBlock("Shield", {}, {textAssign("Initial", {"30"}), textAssign("Min", {"5"})})};
    f.set.addObject("Box", 10, 10);
    f.set.addObject("Hero", 20, 20);
    // The same key in two forms: a plain assignment here, a block with "Initial" on the next
    // object. The two are treated differently below.
    f.set.addObject("Hero", 30, 30).statements = {textAssign("Energy", {"80"})};
    f.set.addObject("Hero", 40, 40).statements = {textBlock("Energy", {}, {textAssign("Initial", {"60"})})};
    f.load(1);
    f.world.difficulty.playerNrjMax = 50.0f;
    f.world.difficulty.playerShieldMax = 20.0f;

    // The Box class has neither block, so it gets an energy of 1 in the range 0 to 1 and no shield
    // at all.
    const ActorState box = f.build(0);
    EXPECT_EQ(box.energy, 1.0f);
    EXPECT_EQ(box.energyMin, 0.0f);
    EXPECT_EQ(box.energyMax, 1.0f);
    EXPECT_EQ(box.shield, 0.0f);
    EXPECT_EQ(box.shieldMin, 0.0f);
    EXPECT_EQ(box.shieldMax, 0.0f);

    // The difficulty's maxima bind the player.
    const ActorState player = f.build(1);
    EXPECT_EQ(player.energy, 50.0f);
    EXPECT_EQ(player.energyMax, 50.0f);
    EXPECT_EQ(player.shield, 20.0f);
    EXPECT_EQ(player.shieldMax, 20.0f);
    EXPECT_EQ(player.shieldMin, 5.0f);

    // An "Energy" assignment of the object's own is kept above the maximum.
    f.world.player = 2;
    const ActorState assigned = f.build(2);
    EXPECT_EQ(assigned.energy, 80.0f);
    EXPECT_EQ(assigned.energyMax, 50.0f);

    // A block of the object's own sets the energy from its "Initial"; the maximum stays the class's.
    f.world.player = 0;
    // Object 3 is not the player here, so the class's maximum of 100 stands and the 60 is not cut
    // to the difficulty's 50.
    const ActorState overridden = f.build(3);
    EXPECT_EQ(overridden.energy, 60.0f);
    EXPECT_EQ(overridden.energyMax, 100.0f);
}

TEST(ActorInstantiation, KindsAndNavigationBoxes) {
    ActorFixture f;
    f.set.addClass("THING", "Named-Player").statements = {subType("player")};
    f.set.addClass("THING", "Blank").statements = {};
    f.set.addClass("THING", "Tank").statements = {subType("tank")};
    f.set.addClass("THING", "Door").statements = {textAssign("Bounding-box-size", {"2"}),
                                                  textBlock("type", {"gate"}, {textAssign("Delay", {"100"})})};
    f.set.addClass("THING", "Crate").statements = {textBlock("type", {"item"}, {}), textBlock("TYPE", {"Ammo"}, {})};
    f.set.addClass("THING", "Boss").statements = {subType("boss")};
    f.set.addObject("Named-Player", 0, 0);
    f.set.addObject("Blank", 0, 0);
    f.set.addObject("Tank", 0, 0);
    f.set.addObject("Door", 64, 32);
    f.set.addObject("Crate", 0, 0);
    f.set.addObject("Boss", 0, 0);
    f.set.addObject("Blank", 0, 0);
    // There are seven objects, so 99 makes none of them the player.
    f.load(99);

    struct Case {
        size_t object;
        uint64_t player;
        int32_t kind;
    };
    // Each row is object, player and expected kind. Objects 1 and 6 share the class Blank: the one
    // that is the player gets 24, the other 0. The boss also gets 24 only as the player, while the
    // tank's own word keeps it at 32 even then.
    const Case cases[] = {{0, 99, 24}, {1, 1, 24}, {2, 2, 32}, {3, 99, 20},
                          {4, 99, 16}, {5, 99, 0}, {5, 5, 24}, {6, 99, 0}};
    for (const Case& c : cases) {
        f.world.player = c.player;
        EXPECT_EQ(f.build(c.object).kind, c.kind) << "object " << c.object;
    }

    f.world.player = 99;
    const ActorState door = f.build(3);
    ASSERT_TRUE(door.navBox.has_value());
    const NavBox& box = *door.navBox;
    // The class's size of 2 divided by the root of 2.
    const float half = 1.4142135381698608f;
    // The centre is compared exactly and the corners only to float precision. The door at (64, 32)
    // maps to the root of 5120 on the first axis and 0 on the second.
    EXPECT_EQ(box[0], 71.5541763305664f);
    EXPECT_EQ(box[1], 0.0f);
    EXPECT_FLOAT_EQ(box[2], 71.5541763305664f - half);
    EXPECT_FLOAT_EQ(box[3], -half);
    EXPECT_FLOAT_EQ(box[4], 71.5541763305664f + half);
    EXPECT_FLOAT_EQ(box[5], half);
    // The Tank class gives no "Bounding-box-size", and its actor has no box.
    EXPECT_FALSE(f.build(2).navBox.has_value());
}

// One tank whose weapons cover the ways a name can resolve or fail, and one object whose
// ammunition counts cover the number reading. Names are written in mixed case on purpose, as the
// lookup has to ignore it.
class Armament : public ::testing::Test {
protected:
    ActorFixture f;

    void SetUp() override {
        f.set.addClass("AMMO", "Shell").statements = {textBlock("type", {"ammo"}, {})};
        f.set.addClass("AMMO", "Bolt").statements = {textBlock("type", {"ammo"}, {})};
        f.set.addClass("WEAPON", "Cannon").statements = {
            textBlock("type", {"weapon"},
                      {textAssign("Ammo", {"Shell"}), textAssign("Delay", {"900"}), textAssign("Fire-Range", {"600"}),
                       textAssign("Left-side", {"yes"}), textAssign("Initial-slope", {"90"})})};
        // The block is found by its first word whatever its case.
        f.set.addClass("WEAPON", "Laser").statements = {
            textBlock("type", {"WEAPON"}, {textAssign("Ammo", {"BOLT"}), textAssign("Delay", {"600000"})})};
        // The class exists but has no weapon block, so adding it fails just as a name without a
        // class does.
        f.set.addClass("WEAPON", "Plain").statements = {};
        auto weapon = [](const char* name) { return textBlock("add", {"weapon"}, {textAssign("Name", {name})}); };
        // Each stock gets a maximum of 50, whatever its count.
        auto ammo = [](const char* name, const char* count) {
            return textBlock("add", {"AMMO"},
                             {textAssign("Name", {name}), textAssign("Count", {count}), textAssign("Max", {"50"})});
        };
        // The two names that fail stand between the two that work, so the slots show that a failed
        // weapon takes up no index.
        f.set.addClass("THING", "Tank").statements = {subType("tank"),  weapon("cannon"), weapon("Nothing"),
                                                      weapon("Plain"),  weapon("Laser"),  ammo("Shell", "0"),
                                                      ammo("Bolt", "5")};
        f.set.addClass("THING", "Counts").statements = {ammo("a", "12;"), ammo("b", "12a"), ammo("c", "2000000"),
                                                        ammo("d", "-3")};
        f.set.addObject("Tank", 0, 0);
        f.set.addObject("Counts", 0, 0);
        f.load(99);
    }
};

TEST_F(Armament, WeaponsStocksAndTheCurrentWeapon) {
    // Enemy fire delays are multiplied by this. It is set before the build, which stores the
    // scaled delay in the slot.
    f.world.difficulty.nmyFireDelayRatio = 2.0f;
    const ActorState tank = f.build(0);
    // One message for each failed name, in the order of the "add" blocks. A second build before
    // this check could add to the list.
    EXPECT_EQ(f.world.diagnostics,
              (std::vector<std::string>{"unresolved weapon: Nothing", "unresolved weapon: Plain"}));
    ASSERT_EQ(tank.weapons.size(), 2u);
    ASSERT_EQ(tank.ammoStocks.size(), 2u);
    EXPECT_EQ(tank.ammoStocks[0].name, "shell");
    EXPECT_EQ(tank.ammoStocks[1].count, 5);

    const WeaponSlot& cannon = tank.weapons[0];
    EXPECT_EQ(cannon.weaponClass, "cannon");
    EXPECT_EQ(cannon.ammoName, "shell");
    // An index into ammoStocks, found by the lowercase name. The stocks come after the weapons in
    // the class, so the link can't depend on the stock being read first.
    EXPECT_EQ(cannon.ammoIndex, std::optional<size_t>(0));
    EXPECT_EQ(cannon.params.delayMs, 1800u); // 900 times the enemy ratio
    EXPECT_EQ(cannon.fireRange, 600.0f);
    EXPECT_TRUE(cannon.params.leftSide);
    // Content gives the slope in degrees and the slot holds radians: 90 becomes about 1.571.
    EXPECT_FLOAT_EQ(cannon.params.initialSlope, 90.0f * 0.017453292f);

    const WeaponSlot& laser = tank.weapons[1];
    EXPECT_EQ(laser.ammoName, "bolt");
    EXPECT_EQ(laser.ammoIndex, std::optional<size_t>(1));
    // The ratio is applied before the limit: 600000 times 2 is cut to 1000000.
    EXPECT_EQ(laser.params.delayMs, 1000000u); // 1,200,000 clamped

    // The cannon's stock is empty: the laser is the current weapon.
    EXPECT_EQ(tank.currentWeapon, 1u);

    // The player's delays are not scaled.
    f.world.player = 0;
    EXPECT_EQ(f.build(0).weapons[0].params.delayMs, 900u);
}

TEST_F(Armament, StockCountsAreReadStrictlyAndClamped) {
    const ActorState actor = f.build(1);
    ASSERT_EQ(actor.ammoStocks.size(), 4u);
    // A semicolon after the digits is accepted and gives 12, but a letter makes the whole text
    // invalid and gives 0. The count of 2000000 is cut to a million and not to the stock's own
    // maximum of 50; a negative one becomes 0.
    EXPECT_EQ(actor.ammoStocks[0].count, 12);
    EXPECT_EQ(actor.ammoStocks[1].count, 0);
    EXPECT_EQ(actor.ammoStocks[2].count, 1000000);
    EXPECT_EQ(actor.ammoStocks[3].count, 0);
    EXPECT_EQ(actor.ammoStocks[3].max, 50);
}

// The seven classes differ in what hides an actor. The later checks use the same actors for values
// that are out of range or have a fraction.
TEST(ActorInstantiation, Visibility) {
    ActorFixture f;
    const TextNode size = textAssign("Bounding-box-size", {"10"});
    f.set.addClass("THING", "Lift-Up").statements = {
        size, textBlock("type", {"lift"}, {textAssign("Present", {"yes"}), textAssign("Delay", {"-4"})})};
    f.set.addClass("THING", "Lift-Down").statements = {size, textBlock("type", {"lift"}, {textAssign("Id", {"7.9"})})};
    f.set.addClass("THING", "Zone").statements = {size, textAssign("Saving-zone", {"yes"})};
    f.set.addClass("THING", "Plot").statements = {
        size, textAssign("Saving-plot", {"yes"}),
        textBlock("type", {"item"}, {textAssign("Only-for-player", {"yes"})})};
    f.set.addClass("THING", "Pickup").statements = {
        size, textBlock("type", {"item"}, {textAssign("Only-for-player", {"yes"}), textAssign("Add-Money", {"1e30"})})};
    f.set.addClass("THING", "Rock").statements = {size};
    f.set.addClass("THING", "Dot").statements = {};
    for (const char* name : {"Lift-Up", "Lift-Down", "Zone", "Plot", "Pickup", "Rock", "Dot"}) {
        f.set.addObject(name, 0, 0);
    }
    f.load(99);

    // In the order the objects were added. A present lift, a saving zone and a pickup only for the
    // player are hidden, as is Dot, which has no size. A saving plot is shown even though its item
    // block has the same player flag as the pickup.
    const bool expected[] = {false, true, false, true, false, true, false};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(f.build(i).visible, expected[i]) << f.content.classes[f.object(i).classIndex].name;
    }

    const ActorState up = f.build(0);
    ASSERT_TRUE(up.lift.has_value());
    EXPECT_EQ(up.lift->flags, kLiftPresent);
    // The delay of -4 in content is raised to 0.
    EXPECT_EQ(up.lift->delay, 0.0f);
    EXPECT_TRUE(up.liftState.passable);
    EXPECT_EQ(up.animationSerial, 1u);
    // The id "7.9" loses its fraction instead of being rounded to 8.
    EXPECT_EQ(f.build(1).lift->id, 7);
    EXPECT_FALSE(f.build(1).liftState.passable);
    // A plot's pickup flag is cleared; an out-of-range amount of money gives none.
    EXPECT_FALSE(f.build(3).onlyForPlayer);
    EXPECT_TRUE(f.build(4).onlyForPlayer);
    // The amount of 1e30 is dropped, not cut to a limit.
    EXPECT_EQ(f.build(4).addMoney, 0);
}

// Covers the effect that makes an actor blink, the two readings of "Life-Time", and the behaviour
// of a mobile enemy against that of a fixed turret.
TEST(ActorInstantiation, BlinkBehaviourAndLife) {
    ActorFixture f;
    f.set.addClass("FX", "Invulnerable-Fx").statements = {
        textBlock("type", {"fx"},
                  {textAssign("check-event", {"Bonus-Invulnerability"}), textAssign("on-timeout", {"100"}),
                   textAssign("off-timeout", {"50"})})};
    f.set.addClass("FX", "Other-Fx").statements = {textBlock("type", {"fx"}, {textAssign("on-timeout", {"10"})})};
    // Other-Fx comes first but has no check-event, so the blink times have to come from the second
    // effect, whose name matches in another case.
    f.set.addClass("THING", "Guard").statements = {
        subType("jeep"), textAssign("Life-Time", {"-3"}), textBlock("add", {"fx"}, {textAssign("Name", {"Other-Fx"})}),
        textBlock("add", {"fx"}, {textAssign("Name", {"invulnerable-fx"})}),
        textBlock("type", {"seeker"}, {textAssign("Sensor-Range", {"100"}), textAssign("Scan-Delay", {"300"})})};
    f.set.addClass("THING", "Gun").statements = {subType("turret"), textAssign("Only-base", {"yes"})};
    f.set.addObject("Guard", 0, 0, "Patrol Seeker").statements = {textAssign("Life-Time", {"40"})};
    f.set.addObject("Gun", 0, 0, "Patrol Seeker");
    f.load(99);
    f.world.difficulty.nmyScanDelayRatio = 2.0f;
    f.world.difficulty.nmyScanRangeRatio = 1.5f;

    const ActorState guard = f.build(0);
    // The times are those of Invulnerable-Fx; taking the first effect would give an on time of 10.
    EXPECT_EQ(guard.fxOnTimeMs, 100.0f);
    EXPECT_EQ(guard.fxOffTimerMs, 50.0f);
    EXPECT_EQ(f.world.blinkingActors, std::vector<uint64_t>{0});
    // A second build of the same object must not enter it in the list twice.
    f.build(0);
    EXPECT_EQ(f.world.blinkingActors, std::vector<uint64_t>{0});
    // The class's "Life-Time" is the limit, where -3 is read as -1. The object's own "Life-Time"
    // of 40 is the age already reached.
    EXPECT_EQ(guard.lifeTimeMs, -1.0f);
    EXPECT_EQ(guard.ageMs, 40.0);
    EXPECT_TRUE(guard.hasBehaviour);
    // Both ratios scale the class's values: 300 times 2 for the delay, 100 times 1.5 for the
    // range.
    EXPECT_EQ(guard.behaviour.scanDelay, 600.0f);
    EXPECT_EQ(guard.behaviour.sensorRange, 150.0f);
    EXPECT_EQ(guard.vehicle.kind, 27);
    EXPECT_TRUE(guard.enemySettings.enabled);
    EXPECT_TRUE(guard.enemyAI);

    // "Only-base" keeps a turret in place and takes it out of the hunt.
    const ActorState gun = f.build(1);
    EXPECT_TRUE(gun.baseOnly);
    EXPECT_EQ(gun.behaviour.mode, kMovementFixed);
    EXPECT_FALSE(gun.behaviour.seeker);
    EXPECT_FALSE(gun.enemySettings.enabled);
}

// The fraction is cut off, not rounded. 2.5e9 does not fit an int32_t, and NaN has no integer
// value, so both have to be dealt with before the conversion: C++ leaves such a cast undefined.
TEST(ActorInstantiation, ClampToMillion) {
    EXPECT_EQ(clampToMillion(-1.0f), 0);
    EXPECT_EQ(clampToMillion(999999.9f), 999999);
    EXPECT_EQ(clampToMillion(2.5e9f), 1000000);
    EXPECT_EQ(clampToMillion(std::numeric_limits<float>::quiet_NaN()), 0);
}

} // namespace
} // namespace kavel
