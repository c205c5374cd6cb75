/*
 * Follows gates and lifts from their properties to their first runtime state. For gates, written
 * class statements are loaded, read back as properties, and turned into actor state by initGates,
 * which works on actors already in the world. Lifts skip the content and start from properties
 * filled in by hand.
 */
#include "world/setup/lift_gate_setup.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(LiftGateSetup, GatesAndTheirFirstState) {
    ActorFixture f;
    // Three spellings of true, a negative delay and a fractional id check the reading: the delay
    // becomes 0 and 12.8 becomes 12. Block and type words differ in letter case between the two
    // doors, and both count as gates.
    f.set.addClass("THING", "Door").statements = {
        textBlock("TYPE", {"Gate"},
                  {textAssign("Active", {"yes"}), textAssign("Sensor", {"1"}), textAssign("Needs-Code", {"true"}),
                   textAssign("Delay", {"-20"}), textAssign("Id", {"12.8"})})};
    f.set.addClass("THING", "Open-Door").statements = {
        textBlock("type", {"gate"}, {textAssign("Opened", {"yes"}), textAssign("Delay", {"900"})})};
    f.set.addClass("THING", "Wall").statements = {};
    f.set.addObject("Door", 0, 0);
    f.set.addObject("Open-Door", 0, 0);
    f.set.addObject("Wall", 0, 0);
    f.load(99);
    // The gate takes its opening sequence from the body, so this must be set before the properties
    // are read or the actors built.
    f.content.objects[0].body.sequence = 4;
    f.content.objects[1].body.sequence = 4;

    const std::optional<GateProperties> door = readGateProperties(f.object(0));
    ASSERT_TRUE(door.has_value());
    EXPECT_EQ(door->flags, kGateActive | kGateSensor | kGateNeedsCode);
    EXPECT_EQ(door->delay, 0.0f);
    EXPECT_EQ(door->id, 12);
    EXPECT_EQ(door->sequence, 4u);
    EXPECT_FALSE(readGateProperties(f.object(2)).has_value());

    // Actors are pushed in object order, so actor i belongs to object i. The behaviour flag is
    // raised so that its clearing on gates can be seen.
    for (size_t i = 0; i < 3; ++i) {
        f.world.actors.push_back(f.build(i));
        f.world.actors.back().hasBehaviour = true;
    }
    f.world.initGates();
    const ActorState& shut = f.world.actors[0];
    EXPECT_EQ(shut.gateState.sequence, 5u); // closed: the sequence after the opening one
    EXPECT_EQ(shut.gateState.keyId, 12);
    EXPECT_TRUE(shut.visible);
    EXPECT_FALSE(shut.hasBehaviour);
    EXPECT_EQ(shut.animationSerial, 1u);
    // An open gate starts on the opening sequence itself, hidden, with its delay of 900 already on
    // the timer.
    const ActorState& open = f.world.actors[1];
    EXPECT_EQ(open.gateState.sequence, 4u);
    EXPECT_EQ(open.gateState.timerMs, 900.0f);
    EXPECT_FALSE(open.visible);
    // The wall has no gate block, so initGates must leave its behaviour alone.
    EXPECT_FALSE(f.world.actors[2].gate.has_value());
    EXPECT_TRUE(f.world.actors[2].hasBehaviour);
}

TEST(LiftGateSetup, LiftStartsInItsPhase) {
    LiftProperties lift;
    lift.flags = kLiftActive;
    lift.delay = 300.0f;
    lift.id = 3;
    lift.sequence = 8;
    const LiftState down = initialLiftState(lift);
    EXPECT_EQ(down.flags, kLiftActive);
    EXPECT_EQ(down.timerMs, 300.0f);
    EXPECT_EQ(down.keyId, 3);
    // A lift that starts down shows the sequence after its own, 8 + 1 = 9, and cannot be passed
    // until it is present.
    EXPECT_EQ(down.sequence, 9u);
    EXPECT_FALSE(down.passable);
    lift.flags |= kLiftPresent;
    const LiftState up = initialLiftState(lift);
    EXPECT_EQ(up.sequence, 8u);
    EXPECT_TRUE(up.passable);
}

} // namespace
} // namespace kavel
