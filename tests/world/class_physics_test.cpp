/*
 * Turns small text definitions of classes and placed objects into actors and checks the body
 * physics, type flags, steering, player motion and shield values read from them. Each test first
 * fills the fixture's set, then calls load, which produces the content that build and the world's
 * readers work on, so additions made after load need another load. The number given to load
 * selects the player's object, and 99 matches none of the objects placed here. Several tests call
 * a reader twice on one actor, because some values are taken only once and must survive a later
 * call.
 */
#include "world/setup/class_physics.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kavel {
namespace {

TextNode subType(std::string word) {
    return textAssign("Sub-type", {std::move(word)});
}

// Checks the defaults and the odd inputs of the physics readers. A single friction value fills
// both slots, two values fill one each, and a class that writes neither gets 0.97 for the factor
// and 0.01 for the threshold.
TEST(ClassPhysics, BodyPhysicsAndFrictionPairs) {
    ActorFixture f;
    f.set.addClass("THING", "Plain").statements = {};
    f.set.addClass("THING", "One-Value").statements = {textAssign("Friction-factor", {"0.9"}),
                                                       textAssign("Friction-threshold", {"0.2"})};
    // The number is read up to the first character that does not fit, so "0.3x" counts as 0.3
    // instead of falling back to the default.
    f.set.addClass("THING", "Two-Values").statements = {textAssign("Friction-factor", {"0.9", "0.5"}),
                                                        textAssign("Friction-threshold", {"0.2", "0.3x"})};
    // This class and the two after it each have a different reason to be immovable: an initial
    // weight of zero, a negative grip, and a type block of "fx". Their friction still comes out at
    // the defaults.
    f.set.addClass("THING", "Weightless").statements = {textBlock("Weight", {}, {textAssign("Initial", {"0"})})};
    f.set.addClass("THING", "Slippery").statements = {textAssign("Grip", {"-1"})};
    f.set.addClass("THING", "Spark").statements = {textBlock("type", {"fx"}, {})};
    for (const char* name : {"Plain", "One-Value", "Two-Values", "Weightless", "Slippery", "Spark"}) {
        f.set.addObject(name, 0, 0);
    }
    f.load(99);

    struct Case {
        size_t object;
        std::array<float, 2> factor;
        std::array<float, 2> threshold;
        bool movable;
    };
    // The object numbers follow the order of the name list above, so a class inserted there shifts
    // the rows here.
    const Case cases[] = {{0, {0.97f, 0.97f}, {0.01f, 0.01f}, true},  {1, {0.9f, 0.9f}, {0.2f, 0.2f}, true},
                          {2, {0.9f, 0.5f}, {0.2f, 0.3f}, true},      {3, {0.97f, 0.97f}, {0.01f, 0.01f}, false},
                          {4, {0.97f, 0.97f}, {0.01f, 0.01f}, false}, {5, {0.97f, 0.97f}, {0.01f, 0.01f}, false}};
    for (const Case& c : cases) {
        const ActorState actor = f.build(c.object);
        EXPECT_EQ(actor.frictionFactor, c.factor) << c.object;
        EXPECT_EQ(actor.frictionThreshold, c.threshold) << c.object;
        EXPECT_EQ(actor.movable, c.movable) << c.object;
        // The motion state carries its own copy of the friction factor, which has to agree with
        // the actor's.
        EXPECT_EQ(actor.motion.frictionFactor, c.factor) << c.object;
    }
    // A class without statements is still a complete body: weight, elasticity and grip are 1 and
    // inertia is on.
    const ActorState plain = f.build(0);
    EXPECT_EQ(plain.weight, 1.0f);
    EXPECT_EQ(plain.elasticity, 1.0f);
    EXPECT_EQ(plain.grip, 1.0f);
    EXPECT_TRUE(plain.useInertia);
}

// Thrust is live state after the first reading, so reading the class again must not reset a moving
// actor. The thrustRead flag decides whether the initial value is taken.
TEST(ClassPhysics, ThrustIsReadOnceAndTypeWordsSetFlags) {
    ActorFixture f;
    f.set.addClass("THING", "Walker").statements = {
        subType("walker"), textBlock("Thrust", {}, {textAssign("Initial", {"7"}), textAssign("Max", {"9"})})};
    f.set.addClass("THING", "Player").statements = {subType("kavel")};
    f.set.addClass("THING", "Crate").statements = {textBlock("type", {"item"}, {})};
    f.set.addClass("THING", "Gen").statements = {subType("staticgen")};
    f.set.addObject("Walker", 0, 0);
    f.set.addObject("Player", 0, 0);
    f.set.addObject("Crate", 0, 0);
    f.set.addObject("Gen", 0, 0);
    f.load(99);

    // Building the actor already performs the first reading: "Initial" becomes the current thrust
    // of 7, while "Max" goes to the motion state as 9.
    ActorState walker = f.build(0);
    EXPECT_EQ(walker.thrust, 7.0f);
    EXPECT_EQ(walker.motion.thrustMax, 9.0f);
    EXPECT_TRUE(walker.motion.legged);
    EXPECT_TRUE(walker.vehicleType);
    EXPECT_TRUE(walker.searchOnlyInView);
    // These values differ from anything the class would give, which shows whether the second
    // reading overwrites them.
    walker.thrust = 2.0f;
    walker.velocityX = 3.0f;
    walker.velocityY = 4.0f;
    walker.currentSpeed = 1.0f;
    f.world.readBodyPhysics(walker, f.object(0));
    EXPECT_EQ(walker.thrust, 2.0f);
    EXPECT_EQ(walker.currentSpeed, 1.0f);
    // Clearing the flag makes the next call start over: thrust returns to 7, and the current speed
    // is derived from the velocity as the length of (3, 4), which is 5.
    walker.thrustRead = false;
    f.world.readBodyPhysics(walker, f.object(0));
    EXPECT_EQ(walker.thrust, 7.0f);
    EXPECT_EQ(walker.currentSpeed, 5.0f);

    // The player's word is no navigating vehicle; blocks stand in for a missing type word.
    EXPECT_FALSE(f.build(1).vehicleType);
    EXPECT_TRUE(f.build(1).searchOnlyInView);
    // The crate has no "Sub-type", so its "item" block alone marks it as an item and leaves the
    // search unrestricted.
    EXPECT_FALSE(f.build(2).searchOnlyInView);
    EXPECT_TRUE(f.build(2).isItem);
    // A static generator counts as a vehicle type yet is not limited to the view, so the two flags
    // cannot be derived from each other.
    EXPECT_FALSE(f.build(3).searchOnlyInView);
    EXPECT_TRUE(f.build(3).vehicleType);
}

// Being a launched explosion part is decided on the class and then narrowed by the placed object,
// so both levels are checked.
TEST(ClassPhysics, LaunchedExplosionParts) {
    ActorFixture f;
    const std::vector<TextNode> part = {textAssign("Launched", {"yes"}), textAssign("Use-inertia", {"yes"}),
                                        textAssign("behaviour", {"Straight"})};
    f.set.addClass("FX", "red-spark").statements = part;
    // Same statements as "red-spark", yet the class is turned down below: the statements alone do
    // not make a launched part.
    f.set.addClass("FX", "Green-Spark").statements = part;
    f.set.addClass("FX", "Big-Fire").statements = {textAssign("Launched", {"yes"}),
                                                   textAssign("behaviour", {"Straight"})};
    f.set.addObject("red-spark", 0, 0);
    // One statement of its own takes this placement out of the special case, although its class
    // qualifies.
    f.set.addObject("red-spark", 0, 0).statements = {textAssign("Bounding-box-size", {"3"})};
    f.load(99);
    EXPECT_TRUE(isLaunchedExplosionPart(f.content.classes[f.object(0).classIndex]));
    for (const ContentClass& cls : f.content.classes) {
        if (cls.name == "Green-Spark" || cls.name == "Big-Fire") {
            EXPECT_FALSE(isLaunchedExplosionPart(cls)) << cls.name;
        }
    }
    EXPECT_TRUE(f.build(0).launchedPart);
    EXPECT_FALSE(f.build(1).launchedPart);
}

// Steering is built from the class's type word and the actor's direction, and is kept once it
// exists. Ring numbers depend on the vehicle: direction 5 gives ring 6 for the jeep and ring 11
// for the cop.
TEST(ClassPhysics, VehicleRingsAndTurretDirection) {
    ActorFixture f;
    const TextNode turning = textAssign("Turn-timeout", {"30"});
    f.set.addClass("THING", "Jeep").statements = {subType("jeep"), turning, textAssign("Two-pieces", {"yes"})};
    f.set.addClass("THING", "Cop").statements = {subType("cop"), turning};
    f.set.addClass("THING", "Spider").statements = {subType("spider")};
    f.set.addObject("Jeep", 0, 0);
    f.set.addObject("Cop", 0, 0);
    f.set.addObject("Spider", 0, 0);
    f.set.addObject("Jeep", 0, 0);
    // Object 3 has the same class as object 0, so its role as the player's object is what denies
    // it a vehicle at the end of this test.
    f.load(3);

    struct Case {
        size_t object;
        bool turretFollowsBody;
        int32_t kind;
        int32_t bodyRing;
        int32_t turretRing;
    };
    // A turret that does not follow the body starts on ring 1; one that follows starts on the
    // body's ring, 6 or 11.
    const Case cases[] = {{0, false, 27, 6, 1}, {0, true, 27, 6, 6}, {1, false, 22, 11, 1}, {1, true, 22, 11, 11}};
    for (const Case& c : cases) {
        // A new actor for each row is needed, because steering left from an earlier row would be
        // kept instead of rebuilt.
        ActorState actor;
        actor.direction = 5;
        f.world.configureNativeVehicle(actor, f.object(c.object), c.turretFollowsBody);
        EXPECT_EQ(actor.vehicle.kind, c.kind);
        EXPECT_EQ(actor.steering.bodyRing, c.bodyRing);
        EXPECT_EQ(actor.steering.bodyRingTarget, c.bodyRing);
        EXPECT_EQ(actor.steering.turretRingPrevious, c.turretRing);
        EXPECT_EQ(actor.steering.tableIndex, 8);
        // The class's "Turn-timeout" is already in milliseconds, so 30 arrives unscaled.
        EXPECT_EQ(actor.steering.bodyTurnDelayMs, 30);
        EXPECT_TRUE(actor.steeringReady);
    }

    // A kept steering state is not rebuilt; a turret direction that was dropped comes back from the ring.
    ActorState jeep;
    jeep.direction = 5;
    f.world.configureNativeVehicle(jeep, f.object(0), false);
    EXPECT_TRUE(jeep.vehicle.twoPieces);
    EXPECT_FALSE(jeep.vehicle.canTurnOnPlace);
    // With direction 9 a rebuilt state would get another ring, so the body ring still being 6
    // after the second call proves that the state was kept.
    jeep.direction = 9;
    // Ring 13 with the direction marked as missing must yield direction 12, one less than the
    // ring. The pending command 205 is cleared by the same call even though the rest of the
    // steering is kept.
    jeep.steering.turretRing = 13;
    jeep.steering.turretDirectionSet = false;
    jeep.steering.lastCommand = 205;
    f.world.configureNativeVehicle(jeep, f.object(0), true);
    EXPECT_EQ(jeep.steering.bodyRing, 6);
    EXPECT_EQ(jeep.steering.turretDirection, 12);
    EXPECT_EQ(jeep.steering.lastCommand, 0);
    EXPECT_TRUE(jeep.steering.turretDirectionSet);

    // No vehicle for a spider or for the player's object.
    for (size_t object : {size_t{2}, size_t{3}}) {
        ActorState actor;
        f.world.configureNativeVehicle(actor, f.object(object), false);
        EXPECT_EQ(actor.vehicle.kind, 0);
        EXPECT_TRUE(actor.vehicle.canTurnOnPlace);
        EXPECT_FALSE(actor.steeringReady);
    }
}

// The player has two sets of values: the timeout and top speed held directly by the world, and the
// parameter block used for motion. The first half checks the defaults, the second how an object's
// own statements enter.
TEST(ClassPhysics, PlayerMotionParameters) {
    ActorFixture f;
    f.set.addClass("THING", "Hero").statements = {subType("kavel"), textAssign("Speed-max", {"60"})};
    f.set.addObject("Hero", 0, 0);
    f.set.addObject("Hero", 0, 0).statements = {
        textAssign("Turn-timeout", {"0.5"}), textAssign("Friction-factor", {"0.8"}),
        textBlock("Thrust", {}, {textAssign("Max", {"50"})}), textBlock("Weight", {}, {textAssign("Initial", {"20"})})};
    f.load(0);

    f.world.readPlayerMotionParams();
    // Neither the class nor this object writes a timeout, so it is 18 ms, which appears as 0.018 s
    // in the parameter block.
    EXPECT_EQ(f.world.playerTurnTimeoutMs, 18);
    EXPECT_EQ(f.world.playerSpeedMax, 60.0f);
    EXPECT_FLOAT_EQ(f.world.playerMotionParams.turnTimeoutS, 0.018f);
    EXPECT_EQ(f.world.playerMotionParams.speedMax, 60.0f);
    EXPECT_EQ(f.world.playerMotionParams.thrustMin, -10.0f);
    // The player's default friction is 0.972, not the 0.97 that other bodies get in the first
    // test.
    EXPECT_EQ(f.world.playerMotionParams.frictionFactor, (std::array<float, 2>{0.972f, 0.972f}));

    // The class's "Turn-timeout" is raised to 1 ms; the object's is taken in seconds as it is.
    f.set.addClass("THING", "Quick").statements = {subType("kavel"), textAssign("Turn-timeout", {"0.5"})};
    // The second object changes class but keeps its own statements, so class and object now both
    // write a timeout of 0.5.
    f.set.objects[1].className = "Quick";
    // Emptying the content first keeps classes and objects of the earlier load out of the new one.
    f.content = {};
    f.load(1);
    f.world.readPlayerMotionParams();
    // The two timeouts part here: the class's 0.5 is lifted to 1 ms, while the parameter block
    // holds 0.5 / 1000 = 0.0005 s.
    EXPECT_EQ(f.world.playerTurnTimeoutMs, 1);
    EXPECT_FLOAT_EQ(f.world.playerMotionParams.turnTimeoutS, 0.0005f);
    EXPECT_EQ(f.world.playerMotionParams.thrustMax, 50.0f);
    EXPECT_EQ(f.world.playerMotionParams.weight, 20.0f);
    EXPECT_EQ(f.world.playerMotionParams.frictionFactor, (std::array<float, 2>{0.8f, 0.8f}));
}

// The regeneration step is the class's "Shield-up-step" times a difficulty ratio chosen by side.
// Of the two flags at the end of the call, the first marks the player and the second asks for the
// check made on restore.
TEST(ClassPhysics, ShieldRegeneration) {
    ActorFixture f;
    const TextNode step = textAssign("Shield-up-step", {"2"});
    f.set.addClass("THING", "Tank").statements = {subType("tank"), step};
    f.set.addClass("THING", "Gen").statements = {subType("staticgen"), step};
    f.set.addClass("THING", "Box").statements = {step};
    f.set.addObject("Tank", 0, 0);
    f.set.addObject("Gen", 0, 0);
    f.set.addObject("Box", 0, 0);
    f.load(2);
    DifficultySettings settings;
    settings.nmyShieldUpStepRatio = 1.5f;
    settings.playerShieldUpStepRatio = 0.5f;

    ActorState tank;
    tank.isEnemy = true;
    // An enemy's step is scaled by the enemy ratio: 2 × 1.5 = 3.
    f.world.readShieldRegeneration(tank, f.object(0), settings, false, false);
    EXPECT_TRUE(tank.shieldRegenOn);
    EXPECT_EQ(tank.shieldRegenStep, 3.0f);
    // A changed ratio has no effect on an actor whose step was already read; applying it again
    // would multiply the step at each call.
    settings.nmyShieldUpStepRatio = 4.0f;
    f.world.readShieldRegeneration(tank, f.object(0), settings, false, false);
    EXPECT_EQ(tank.shieldRegenStep, 3.0f);

    ActorState gen;
    f.world.readShieldRegeneration(gen, f.object(1), settings, false, false);
    EXPECT_FALSE(gen.shieldRegenOn);
    // This actor is not marked as an enemy, so its step stays at the unscaled 2, and regeneration
    // remains off.
    EXPECT_EQ(gen.shieldRegenStep, 2.0f);

    ActorState player;
    // The enemy mark is set on purpose: the player flag takes precedence, giving 2 × 0.5 = 1
    // instead of 3.
    player.isEnemy = true;
    f.world.readShieldRegeneration(player, f.object(2), settings, true, false);
    EXPECT_TRUE(player.shieldRegenOn);
    EXPECT_EQ(player.shieldRegenStep, 1.0f);

    // An "Only-base" that neither the class nor the placement wrote stops the regeneration on restore.
    ContentObject split = f.object(0);
    // Properties may be shared with other objects, so the copy needs a list of its own before the
    // statement is added; otherwise object 0 would change too.
    unshareTextNodes(split.properties).push_back(textAssign("Only-base", {"yes"}));
    for (const bool check : {false, true}) {
        ActorState base;
        base.baseOnly = true;
        f.world.readShieldRegeneration(base, split, DifficultySettings{}, false, check);
        // Without the check the step is read normally as 2. With it, the step drops to 0, because
        // "Only-base" appears in the merged properties but in neither source.
        EXPECT_EQ(base.shieldRegenStep, check ? 0.0f : 2.0f);
    }
    ContentObject placed = split;
    // Writing the same statement into the placement's own source explains it, so the check now
    // leaves the step at 2.
    placed.source.children.push_back(textAssign("Only-base", {"yes"}));
    ActorState base;
    base.baseOnly = true;
    f.world.readShieldRegeneration(base, placed, DifficultySettings{}, false, true);
    EXPECT_EQ(base.shieldRegenStep, 2.0f);
}

} // namespace
} // namespace kavel
