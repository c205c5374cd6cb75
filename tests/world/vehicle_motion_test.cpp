/*
 * Checks how vehicles move and turn, using results small enough to work out by hand. VehicleMotion
 * takes a WorldInput and keeps direction, turn timer, thrust and velocity between calls, while
 * advanceActorMotion does the same job for an ActorMotionState driven by an ActorMotionCommand.
 * Both return the displacement, and a zero vector with untouched state is how they refuse bad
 * input. Many tests call the same object several times, so each expected value builds on the state
 * the previous call left behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/math/directions.h"
#include "world/motion/vehicle_motion.h"

namespace kavel {
namespace {

WorldInput thrustInput(float thrust) {
    WorldInput input;
    input.thrust = thrust;
    return input;
}

// The grid vector is projected before it is stored because aimX and aimY are in view coordinates.
// Tests can then name an aim by its direction number, 0 to 23.
WorldInput aimAt(int32_t direction) {
    WorldInput input;
    input.aimPresent = true;
    const Vec2 grid = directionVector(direction);
    const Vec2 world = projectToView(grid.x, grid.y);
    input.aimX = world.x;
    input.aimY = world.y;
    return input;
}

// The comparison is exact on purpose: a refused call must do no arithmetic on these fields, so
// even a rounding difference counts as a change.
bool sameMotion(const VehicleMotion& a, const VehicleMotion& b) {
    return a.direction == b.direction && a.turnTimer == b.turnTimer && a.velocityX == b.velocityX &&
           a.velocityY == b.velocityY && a.speed == b.speed && a.thrust == b.thrust;
}

TEST(VehicleMotion, DtLimitAndInvalidNumbersChangeNothing) {
    VehicleMotionParams params;
    params.frictionThreshold = {0.0f, 0.0f};
    VehicleMotion motion;
    // A step of exactly 0.1 s still moves the vehicle, so the limit is inclusive. It also leaves
    // nonzero motion behind, which makes an unwanted reset visible in the comparisons below.
    EXPECT_NE(motion.advance(thrustInput(1.0f), 0.1f, params), (Vec2{}));

    const VehicleMotion before = motion;
    EXPECT_EQ(motion.advance(thrustInput(1.0f), 0.1001f, params), (Vec2{}));
    EXPECT_TRUE(sameMotion(motion, before));

    VehicleMotionParams bad = params;
    bad.weight = 0.0f;
    EXPECT_EQ(motion.step(thrustInput(1.0f), 0.016f, bad), (Vec2{}));
    // Starting again from the good parameters gives each refusal a single cause; otherwise the
    // zero weight would hide the check on thrustMin.
    bad = params;
    bad.thrustMin = 1.0f; // must not be above 0
    EXPECT_EQ(motion.step(thrustInput(1.0f), 0.016f, bad), (Vec2{}));
    EXPECT_EQ(motion.step(thrustInput(NAN), 0.016f, params), (Vec2{}));
    EXPECT_EQ(motion.step(thrustInput(1.0f), 0.0f, params), (Vec2{}));
    // One comparison covers all the refused calls, since none of them may have altered the motion
    // saved in before.
    EXPECT_TRUE(sameMotion(motion, before));
}

TEST(VehicleMotion, SteeringTurnsTowardTheAimOneStepPerTwoTimeouts) {
    VehicleMotionParams params;
    params.turnTimeoutS = 0.01f; // one step per 0.02 s
    VehicleMotion motion;
    motion.direction = 0;
    motion.step(aimAt(12), 0.02f, params); // exactly opposite: a half turn goes up
    EXPECT_EQ(motion.direction, 1);
    // 0.05 s pays for two steps of 0.02 s, from 1 to 3, and the unused 0.01 s stays in the timer.
    motion.step(aimAt(12), 0.05f, params);
    EXPECT_EQ(motion.direction, 3);
    EXPECT_NEAR(motion.turnTimer, 0.01f, 1e-6f);
    motion.step(aimAt(3), 0.016f, params);
    EXPECT_EQ(motion.turnTimer, 0.0f); // facing the aim resets the timer

    params.reverseSteering = true;
    VehicleMotion reversed;
    reversed.direction = 0;
    reversed.step(aimAt(12), 0.1f, params);
    EXPECT_EQ(reversed.direction, 0); // already facing away
    // The reversed target for aim 2 is 14, which is 10 steps down from 0 but 14 up. 0.08 s gives
    // four steps, 0 to 20 on the ring of 24. The 0.1 s of the call before must not be saved up, or
    // the turn would go further.
    reversed.step(aimAt(2), 0.08f, params);
    EXPECT_EQ(reversed.direction, 20); // turns away, down from 0
}

TEST(VehicleMotion, HalfThrustHalvesThePushAndTheTopSpeed) {
    VehicleMotionParams params;
    params.frictionFactor = {1.0f, 1.0f};
    params.frictionThreshold = {0.0f, 0.0f};
    VehicleMotion full;
    VehicleMotion half;
    full.step(thrustInput(1.0f), 0.014f, params);
    half.step(thrustInput(0.5f), 0.014f, params);
    EXPECT_FLOAT_EQ(half.velocityY, full.velocityY * 0.5f);

    // The push acts only below a tenth of the top speed, which half thrust halves to 2.25.
    VehicleMotion fast;
    // Speed 3 lies between the two limits, 4.5 at full thrust and 2.25 at half, so the same speed
    // gets a push in one case and none in the other.
    fast.speed = 3.0f;
    fast.advance(thrustInput(1.0f), 0.014f, params);
    EXPECT_GT(fast.velocityY, 0.0f);
    VehicleMotion capped;
    capped.speed = 3.0f;
    capped.advance(thrustInput(0.5f), 0.014f, params);
    EXPECT_EQ(capped.velocityY, 0.0f);
}

TEST(VehicleMotion, ThrustRampsAndRelaxes) {
    const VehicleMotionParams params;
    VehicleMotion motion;
    // Without input, thrust relaxes toward 0 by 0.5 per step. 0.3 is less than one step, so it
    // must stop at 0 and not cross to the other sign; 2.0 below becomes 1.5.
    motion.thrust = 0.3f;
    motion.step(thrustInput(0.0f), 0.016f, params);
    EXPECT_EQ(motion.thrust, 0.0f);
    motion.thrust = 2.0f;
    motion.step(thrustInput(0.0f), 0.016f, params);
    EXPECT_EQ(motion.thrust, 1.5f);
    motion.step(thrustInput(-1.0f), 0.016f, params);
    EXPECT_EQ(motion.thrust, 0.0f); // three deceleration steps while reversing
    motion.thrust = 44.5f;
    motion.step(thrustInput(1.0f), 0.016f, params);
    EXPECT_EQ(motion.thrust, 45.0f);
}

TEST(VehicleMotion, TurnInputPushesSideways) {
    VehicleMotionParams params;
    params.frictionFactor = {1.0f, 1.0f};
    params.frictionThreshold = {0.0f, 0.0f};
    VehicleMotion motion;
    WorldInput input;
    input.turn = 3.0f; // clamped to 1, doubled
    motion.step(input, 0.014f, params);
    EXPECT_FLOAT_EQ(motion.velocityX, -0.2f); // toward direction 0 − 6 = 18
    EXPECT_NEAR(motion.velocityY, 0.0f, 1e-7f);
}

// The two thrust steps differ, 2 up and 1 down, so a test can tell from the thrust alone which one
// was applied.
ActorMotionParams aiParams() {
    ActorMotionParams p;
    p.thrustMin = -5.0f;
    p.thrustMax = 10.0f;
    p.accelerationStep = 2.0f;
    p.decelerationStep = 1.0f;
    p.speedMax = 100.0f;
    p.weight = 2.0f;
    return p;
}

TEST(ActorMotion, DrivesAndDividesByWeightUnlessLegged) {
    ActorMotionState state;
    ActorMotionCommand command;
    command.direction = 0;
    command.drive = 1;
    // Thrust rises from 0 by one acceleration step to 2. A tenth of that, divided by the weight of
    // 2, is the velocity of 0.1.
    const Vec2 moved = advanceActorMotion(state, command, 0.014f, aiParams());
    EXPECT_EQ(state.thrust, 2.0f);
    EXPECT_FLOAT_EQ(state.velocityY, 0.1f);
    EXPECT_NE(moved, (Vec2{}));

    ActorMotionParams weightless = aiParams();
    // Weight is a divisor here, so 0 makes the call refuse before it touches thrust or velocity.
    weightless.weight = 0.0f;
    ActorMotionState still;
    still.thrust = 1.0f;
    EXPECT_EQ(advanceActorMotion(still, command, 0.014f, weightless), (Vec2{}));
    EXPECT_EQ(still.thrust, 1.0f);
    EXPECT_EQ(still.velocityY, 0.0f);

    // A legged body skips the division, so the same weight of 0 is accepted. Thrust goes from the
    // preserved 1 to 3, and a tenth of it is 0.3.
    weightless.legged = true;
    EXPECT_NE(advanceActorMotion(still, command, 0.014f, weightless), (Vec2{}));
    EXPECT_FLOAT_EQ(still.velocityY, 0.3f);
}

TEST(ActorMotion, DriftingBodyGetsNoPushAndStopsDriftingBelowSpeedOne) {
    ActorMotionState state;
    state.hasVelocity = true;
    state.velocityX = 1.2f;
    state.speed = 1.2f;
    state.thrust = 3.0f;
    ActorMotionCommand command;
    command.drive = 1;
    ActorMotionParams params = aiParams();
    params.frictionFactor = {0.9f, 0.9f};
    // While hasVelocity is set, the drive command has no effect: thrust falls by the deceleration
    // step, 3 to 2, and only friction acts on the velocity, 1.2 × 0.9 = 1.08. That is not below 1,
    // so the flag survives this step.
    advanceActorMotion(state, command, 0.014f, params);
    EXPECT_EQ(state.thrust, 2.0f);
    EXPECT_FLOAT_EQ(state.velocityX, 1.08f);
    EXPECT_TRUE(state.hasVelocity);
    advanceActorMotion(state, command, 0.014f, params);
    EXPECT_FALSE(state.hasVelocity); // 0.972 < 1
}

TEST(ActorMotion, SideOffsetAndInvalidCommands) {
    ActorMotionParams params = aiParams();
    ActorMotionState state;
    ActorMotionCommand command;
    command.direction = 6;
    command.side = 50.0f; // limited to thrustMax
    command.offsetX = 0.5;
    command.offsetMode = 2;
    advanceActorMotion(state, command, 0.014f, params);
    // The X offset arrives unchanged as velocity. The side push below is a tenth of the limited 10
    // and is not divided by the weight of 2.
    EXPECT_FLOAT_EQ(state.velocityX, 0.5f);
    EXPECT_FLOAT_EQ(state.velocityY, 1.0f); // direction 0 × 10

    const ActorMotionState before = state;
    // Directions run from 0 to 23, so 24 is the first invalid one. It is put back to 0 before the
    // next call so that the infinite offset is the only reason for that refusal.
    command.direction = 24;
    EXPECT_EQ(advanceActorMotion(state, command, 0.014f, params), (Vec2{}));
    command.direction = 0;
    command.offsetY = INFINITY;
    EXPECT_EQ(advanceActorMotion(state, command, 0.014f, params), (Vec2{}));
    EXPECT_EQ(state.velocityX, before.velocityX);
    EXPECT_EQ(state.velocityY, before.velocityY);
}

TEST(PlayerTurnState, ResetFacesTheDirection) {
    PlayerTurnState turn;
    // The timer and the double step are set first so that the reset has something to clear.
    turn.turnTimerMs = 7;
    turn.doubleStep = true;
    turn.reset(-1, 30);
    // Direction -1 wraps to 23. The ring position is 2 × 23 + 1 = 47, and the target equals it, so
    // there is nothing left to turn.
    EXPECT_EQ(turn.direction, 23);
    EXPECT_EQ(turn.ringPosition, 47);
    EXPECT_EQ(turn.targetRing, 47);
    EXPECT_EQ(turn.previousRing, 47);
    EXPECT_EQ(turn.tableIndex, 2);
    EXPECT_EQ(turn.turnTimerMs, 0);
    EXPECT_FALSE(turn.doubleStep);
    EXPECT_EQ(turn.turnTimeoutMs, 30);
}

} // namespace
} // namespace kavel
