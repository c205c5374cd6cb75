/*
 * Pins how steering rings turn: which way, how fast, and how the result reaches an actor's
 * direction. Ring positions count from 1 and directions from 0, so a target direction of 12 shows
 * up as ring position 13 on a 24-position ring. The tests fill a steering state by hand, step it
 * with fixed times in milliseconds and compare what the call left in it; the last two go through
 * an ActorState instead. Several of them count on a fresh state standing at ring position 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ai/steering.h"
#include "world/game_world.h"

namespace kavel {
namespace {

// The kind decides the ring: the jeep and the tank wrap after position 24, the cop after 48, with
// two positions to a direction.
constexpr int32_t kJeep = 27;
constexpr int32_t kCop = 22;
constexpr int32_t kSpider = 31;
constexpr int32_t kTank = 32;

NativeVehicleSpec vehicle(int32_t kind, bool canTurnOnPlace = true) {
    NativeVehicleSpec vehicleSpec;
    vehicleSpec.kind = kind;
    vehicleSpec.canTurnOnPlace = canTurnOnPlace;
    return vehicleSpec;
}

// Records the body's position after each of count steps, so a test sees the path taken and not
// just its end. No timer is involved: one call moves the body at most one notch.
std::vector<int32_t> bodySteps(int32_t kind, int32_t from, int32_t to, int count) {
    const NativeVehicleSpec vehicleSpec = vehicle(kind);
    NativeSteeringState state;
    state.bodyRing = from;
    state.bodyRingTarget = to;
    std::vector<int32_t> positions;
    for (int i = 0; i < count; ++i) {
        stepTurnTowardTarget(vehicleSpec, state, false, false);
        positions.push_back(state.bodyRing);
    }
    return positions;
}

TEST(Steering, RingsTurnTheShortWay) {
    // From 2 up to 20 is 18 notches, down through the wrap only 6, so the body goes down. The case
    // from 4 to 6 takes one step more than it needs, to show that the body rests on its target.
    EXPECT_EQ(bodySteps(kJeep, 2, 20, 4), (std::vector<int32_t>{1, 24, 23, 22}));
    EXPECT_EQ(bodySteps(kJeep, 1, 13, 2), (std::vector<int32_t>{24, 23})); // exactly half goes down
    EXPECT_EQ(bodySteps(kJeep, 20, 2, 3), (std::vector<int32_t>{21, 22, 23}));
    EXPECT_EQ(bodySteps(kJeep, 4, 6, 3), (std::vector<int32_t>{5, 6, 6}));
    EXPECT_EQ(bodySteps(kCop, 48, 3, 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(bodySteps(19, 4, 6, 1), (std::vector<int32_t>{4})); // items never turn

    // Cop: 5 * 2 + 1 = 11, and back. Jeep: 5 + 1 = 6. A spider at position 11 reports the quarter
    // 6, not the 10 that a plain minus one would give.
    EXPECT_EQ(ringPosition(kCop, 5), 11);
    EXPECT_EQ(ringDirection(kCop, 11), 5);
    EXPECT_EQ(ringPosition(kJeep, 5), 6);
    EXPECT_EQ(ringDirection(kSpider, 11), 6);
}

TEST(Steering, TurnKeys) {
    // A target of 0 lies outside the ring, and the key then depends on the kind, for the spider
    // also on where it stands (6 against 7). From 20 to 2 the expected key is 205, as for a lower
    // target, although the ring itself turns up through 24.
    const struct {
        int32_t kind;
        int32_t current;
        int32_t target;
        int32_t key;
    } cases[] = {
        {kTank, 2, 0, 205},   {kJeep, 2, 0, 203},  {kCop, 3, 0, 203},   {kSpider, 6, 0, 205},
        {kSpider, 7, 0, 203}, {kJeep, 3, 9, 203},  {kJeep, 20, 2, 205}, {kJeep, 4, 4, 0},
        {17, 3, 9, 0},        {20, 3, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(turnKeyFor(c.kind, c.current, c.target), c.key) << c.kind << " " << c.current << " " << c.target;
    }
}

TEST(Steering, TheTurretFollowsTheBodysLastNotch) {
    NativeVehicleSpec vehicleSpec = vehicle(kTank);
    vehicleSpec.twoPieces = true;
    NativeSteeringState state;
    state.bodyRing = 1;
    state.bodyRingTarget = 5;
    state.turretRing = 24;
    state.turretRingPrevious = 24;
    // The body's notch from 1 to 2 carries the turret along, 24 wrapping to 1. The turret's
    // previous position moves with it, while the body's keeps the old value.
    stepTurnTowardTarget(vehicleSpec, state, false, true);
    EXPECT_EQ(state.bodyRing, 2);
    EXPECT_EQ(state.bodyRingPrevious, 1);
    EXPECT_EQ(state.turretRing, 1);
    EXPECT_EQ(state.turretRingPrevious, 1);
}

TEST(Steering, AVehicleThatCannotTurnOnTheSpotTurnsOnlyWhileMoving) {
    NativeVehicleSpec vehicleSpec = vehicle(kJeep, false);
    vehicleSpec.turnTimeoutMs = 100;
    NativeSteeringState still;
    // Twenty calls of 10 ms cover twice the turn timeout, so it is the low speed that holds the
    // body at 1, not a timer that has yet to run out.
    for (int i = 0; i < 20; ++i) {
        steerToward(vehicleSpec, still, 12, false, 10, 0.5f, 10.0f);
    }
    EXPECT_EQ(still.bodyRing, 1);

    NativeSteeringState moving;
    std::vector<int> notchCalls;
    for (int call = 1; call <= 21; ++call) {
        const int32_t before = moving.bodyRing;
        steerToward(vehicleSpec, moving, 12, false, 10, 5.0f, 10.0f);
        if (moving.bodyRing != before) {
            notchCalls.push_back(call);
        }
    }
    // Half the maximum speed leaves half the timeout: 100 * (1 - 5 / 10) = 50.
    EXPECT_EQ(moving.bodyTurnDelayMs, 50);
    // The first call turns at once; the next notch falls on call 5, when 5 * 10 ms have passed in
    // all, not 50 ms after the first notch.
    EXPECT_EQ(notchCalls, (std::vector<int>{1, 5, 10, 15, 20})); // one notch per 50 ms
    EXPECT_EQ(moving.bodyRing, 20); // 1, 24, 23, 22, 21, 20: down, the way of exactly half
    EXPECT_EQ(moving.bodyDirection, 19);
    EXPECT_EQ(moving.keyCommand, 205);

    // Faster than the maximum, or without a usable maximum, the delay stays sane.
    NativeSteeringState odd;
    steerToward(vehicleSpec, odd, 12, false, 10, 5.0f, 0.0f);
    EXPECT_EQ(odd.bodyTurnDelayMs, 0);
    steerToward(vehicleSpec, odd, 12, false, 10, 1e30f, 1.0f);
    EXPECT_EQ(odd.bodyTurnDelayMs, -100'000'000); // as far as a saved steering state goes
}

TEST(Steering, SpidersAimAtQuarters) {
    const NativeVehicleSpec vehicleSpec = vehicle(kSpider);
    // Wanted directions go to the nearest multiple of 6, and a tie goes up: 3 becomes 6 and 15
    // becomes 18. 21 rounds to 24, which is direction 0 again. Both entry points must agree for a
    // spider.
    const struct {
        int32_t wanted;
        int32_t aimed;
    } cases[] = {{4, 6}, {21, 0}, {2, 0}, {3, 6}, {15, 18}};
    for (const auto& c : cases) {
        NativeSteeringState viaSpider;
        steerSpiderToward(vehicleSpec, viaSpider, c.wanted, 14, 0.0f, 10.0f);
        EXPECT_EQ(viaSpider.bodyRingTarget, c.aimed + 1) << c.wanted;
        NativeSteeringState viaCommon;
        steerToward(vehicleSpec, viaCommon, c.wanted, false, 14, 0.0f, 10.0f);
        EXPECT_EQ(viaCommon.bodyRingTarget, c.aimed + 1) << c.wanted;
    }
}

TEST(Steering, AHeldKeyKeepsTheBodyTurning) {
    const NativeVehicleSpec vehicleSpec = vehicle(kJeep);
    NativeSteeringState state;
    state.bodyTurnDelayMs = 50;
    state.keyCommand = kKeyLeft;
    std::vector<int32_t> directions;
    for (int i = 0; i < 4; ++i) {
        advanceBodyTurn(vehicleSpec, state, 100); // two timer periods: set the next direction, reach it
        directions.push_back(state.bodyDirection);
    }
    EXPECT_EQ(directions, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(state.bodyRing, 5);
    EXPECT_EQ(state.tableIndex, 7);

    state.keyCommand = kKeyRight;
    advanceBodyTurn(vehicleSpec, state, 100);
    EXPECT_EQ(state.bodyDirection, 3);

    // Without a positive delay a held key turns at most one notch per call instead of for ever.
    NativeSteeringState stuck;
    stuck.bodyTurnDelayMs = 0;
    stuck.keyCommand = kKeyLeft;
    for (int i = 0; i < 3; ++i) {
        advanceBodyTurn(vehicleSpec, stuck, 14);
    }
    // Three calls can give three notches at most; the lower bound shows that the key still has an
    // effect.
    EXPECT_LE(stuck.bodyDirection, 3);
    EXPECT_GE(stuck.bodyDirection, 1);

    NativeSteeringState spider;
    spider.bodyTurnDelayMs = 50;
    spider.keyCommand = kKeyRight;
    // A spider turns by quarters, so one period takes it from direction 0 down to 18, with ring
    // position 19 as its target.
    advanceSpiderBodyTurn(vehicle(kSpider), spider, 50);
    EXPECT_EQ(spider.bodyDirection, 18);
    EXPECT_EQ(spider.bodyRingTarget, 19);
}

TEST(Steering, LookAroundDrawsFromTheFirstStream) {
    GameWorld world;
    // A copy of the first stream foretells the draws, so it has to be taken before the world's own
    // stream moves on.
    NativeRandomState replay = world.nativeRandoms[0];
    const NativeRandomState second = world.nativeRandoms[1];
    const NativeVehicleSpec vehicleSpec = vehicle(kJeep);
    NativeSteeringState state;
    state.bodyTurnDelayMs = 10;
    int32_t expectedTarget = 0;
    int calls = 0;
    while (expectedTarget == 0 && calls < 5000) {
        ++calls;
        // The product's upper half scales a 32-bit draw to 0..149, and just the value 74 starts a
        // look, one draw in 150. A second draw picks the position: half the range gives 12 + 1 =
        // 13.
        if (((uint64_t{replay.draw()} * 150) >> 32) == 74) {
            expectedTarget = static_cast<int32_t>((uint64_t{replay.draw()} * 24) >> 32) + 1;
        }
    }
    ASSERT_NE(expectedTarget, 0);
    for (int i = 0; i < calls; ++i) {
        lookAroundBody(vehicleSpec, state, 10, world);
    }
    EXPECT_EQ(state.bodyRingTarget, expectedTarget);
    // Equal stream values prove that the calls made exactly as many draws as the replay; one extra
    // draw would shift whatever uses the stream next.
    EXPECT_EQ(world.nativeRandoms[0].value, replay.value);
    EXPECT_EQ(world.nativeRandoms[1].value, second.value);
    // The short way is at most 12 notches, so 24 calls are ample. Stopping on arrival keeps a
    // further call from choosing another target.
    for (int i = 0; i < 24 && state.bodyRing != state.bodyRingTarget; ++i) {
        lookAroundBody(vehicleSpec, state, 10, world);
    }
    EXPECT_EQ(state.bodyRing, expectedTarget);
}

TEST(Steering, LookAroundTurretPacesTheTurret) {
    NativeVehicleSpec vehicleSpec = vehicle(kTank);
    vehicleSpec.twoPieces = true;
    NativeSteeringState state;
    state.bodyTurnDelayMs = 20;
    state.turretRingTarget = 5;
    GameWorld world;
    std::vector<int32_t> rings;
    for (int i = 0; i < 6; ++i) {
        lookAroundTurret(vehicleSpec, state, 10, world);
        rings.push_back(state.turretRing);
    }
    // The turret moves on calls 1 and 4, so 30 ms lie between its notches at a delay of 20.
    EXPECT_EQ(rings, (std::vector<int32_t>{2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(state.keyCommand, 0);
}

TEST(Steering, OffsetToALine) {
    // The foot of the perpendicular is (50, 0), so the offset from the point is (0, -10), scaled
    // to -0.1. With the flag set the result is a hundredth of that.
    const auto offset = navSpaceOffsetToLine({50.0f, 10.0f}, {0.0f, 0.0f}, {100.0f, 0.0f}, false);
    EXPECT_DOUBLE_EQ(offset.first, 0.0);
    EXPECT_DOUBLE_EQ(offset.second, -0.1);
    const auto fine = navSpaceOffsetToLine({50.0f, 10.0f}, {0.0f, 0.0f}, {100.0f, 0.0f}, true);
    EXPECT_DOUBLE_EQ(fine.second, -0.001);
    // Behind the start the projection parameter is taken as an absolute value.
    const auto behind = navSpaceOffsetToLine({-50.0f, 10.0f}, {0.0f, 0.0f}, {100.0f, 0.0f}, false);
    // The parameter -0.5 counts as 0.5, so the foot is (50, 0) and not (-50, 0), and the offset of
    // 100 along the line scales to 1.0.
    EXPECT_DOUBLE_EQ(behind.first, 1.0);
    // A line without length and a NaN coordinate both give a zero offset, so neither puts a NaN
    // into the steering.
    EXPECT_EQ(navSpaceOffsetToLine({1.0f, 1.0f}, {3.0f, 3.0f}, {3.0f, 3.0f}, false), (std::pair<double, double>{}));
    EXPECT_EQ(navSpaceOffsetToLine({NAN, 1.0f}, {0.0f, 0.0f}, {3.0f, 3.0f}, false), (std::pair<double, double>{}));
}

TEST(Steering, EnemiesSteerAlongLegs) {
    ActorState actor;
    actor.vehicle = vehicle(kJeep);
    actor.steeringReady = true;
    steerEnemyAlongLeg(actor, 6, false, 14);
    EXPECT_EQ(actor.steering.bodyRing, 2);
    EXPECT_EQ(actor.direction, 1);
    // Directions end at 23; 24 is ignored, and the body does not even take another step toward the
    // earlier target.
    steerEnemyAlongLeg(actor, 24, false, 14);
    EXPECT_EQ(actor.steering.bodyRing, 2);

    ActorState tank;
    tank.vehicle = vehicle(kTank);
    tank.vehicle.twoPieces = true;
    tank.steeringReady = true;
    steerEnemyAlongLeg(tank, 3, true, 14);
    EXPECT_EQ(tank.steering.bodyRing, 1); // turret mode leaves the body alone
    EXPECT_EQ(tank.steering.turretRingTarget, 4);
    EXPECT_EQ(tank.steering.turretRing, 2);
    EXPECT_EQ(tank.steering.turretDirection, 1);

    ActorState unready;
    unready.vehicle = vehicle(kJeep);
    // Until steeringReady is set, a leg leaves the steering state as it was.
    steerEnemyAlongLeg(unready, 6, false, 14);
    EXPECT_EQ(unready.steering.bodyRing, 1);
}

TEST(Steering, SpidersSteerAlongLegs) {
    ActorState spider;
    spider.vehicle = vehicle(kSpider);
    NativeNavPoint start;
    NativeNavPoint end;
    end.u = 1.0f;
    steerSpiderAlongLeg(spider, start, end, 14); // no spider block yet
    EXPECT_EQ(spider.direction, 0);
    spider.spiderAI.emplace().steeringInitialised = true;
    steerSpiderAlongLeg(spider, start, end, 14);
    // A leg along u alone is direction 6, hence ring position 7; the first call already takes one
    // notch toward it.
    EXPECT_EQ(spider.spiderAI->steering.bodyRingTarget, 7);
    EXPECT_EQ(spider.spiderAI->steering.bodyRing, 2);
    EXPECT_EQ(spider.direction, 1);
    // The earlier target 7 is still ahead, so a call that went on turning would show as ring
    // position 3.
    steerSpiderAlongLeg(spider, start, start, 14); // a zero leg has no direction
    EXPECT_EQ(spider.spiderAI->steering.bodyRing, 2);
}

} // namespace
} // namespace kavel
