/*
 * Drives chooseMovementStep through patrol, player tracking, guardian, fixed and straight
 * behaviour, and checks the cells that pickRandomFreeCell draws. Small builders supply a config
 * and a context; the tests change context fields between calls and read the returned step. The
 * MovementStepState passed in keeps path index, direction and tracking from call to call, so the
 * order of calls inside a test matters and a fresh state starts a new case. The random source is a
 * function argument, which lets the cell tests replace chance with fixed answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ai/movement_step.h"

namespace kavel {
namespace {

// Points lie 100 apart on the x axis, so a target's x names its index: 200 means index 2.
const std::vector<ContentPosition> kPath{{0.0f, 0.0f}, {100.0f, 0.0f}, {200.0f, 0.0f}};

BehaviourConfig patrol(bool closed) {
    BehaviourConfig b;
    b.mode = kMovementPatrol;
    b.closed = closed;
    return b;
}

TEST(MovementStep, PatrolStartsAtTheNearestPointAndTurnsAtTheEnds) {
    BehaviourConfig open = patrol(false);
    MovementStepState state;
    MovementStepContext c;
    c.path = kPath;
    c.own = {150.0f, 0.0f}; // as near to 1 as to 2: the higher index wins
    MovementStep step = chooseMovementStep(open, state, c);
    EXPECT_EQ(state.pathIndex, 2);
    ASSERT_TRUE(step.moveTarget && step.lookTarget);
    EXPECT_EQ(step.moveTarget->x, 200.0f);
    EXPECT_TRUE(step.patrolPoint);
    EXPECT_FALSE(step.idle);

    // The flag stays set for the next three calls, so each one moves a single point on: 2 to 1, 1
    // to 0, then 0 back to 1.
    c.reachedPoint = true;
    chooseMovementStep(open, state, c);
    EXPECT_EQ(state.pathIndex, 1); // an open path turns back
    EXPECT_TRUE(state.pathReverse);
    chooseMovementStep(open, state, c);
    EXPECT_EQ(state.pathIndex, 0);
    chooseMovementStep(open, state, c);
    EXPECT_EQ(state.pathIndex, 1);

    // A fresh state starts at index 2 again because own is still at 150; reaching that last point
    // then leads to 0 instead of 1.
    MovementStepState loop;
    const BehaviourConfig closed = patrol(true);
    c.reachedPoint = false;
    chooseMovementStep(closed, loop, c);
    c.reachedPoint = true;
    chooseMovementStep(closed, loop, c);
    EXPECT_EQ(loop.pathIndex, 0); // a closed path wraps

    MovementStepState empty;
    c.path = {};
    EXPECT_TRUE(chooseMovementStep(closed, empty, c).idle);
}

BehaviourConfig seeker() {
    BehaviourConfig b;
    b.mode = kMovementRandom;
    b.seeker = true;
    b.target = 5;
    b.sensorRange = 200.0f;
    b.minDistance = 20.0f;
    b.visionAngle = 90.0f; // 3 steps each way
    return b;
}

// The player stands 100 away, above the seeker's minimum of 20 and below both its sensor range of
// 200 and the fire range of 150, and the class matches target 5. Tests start from this baseline
// and spoil parts of it.
MovementStepContext seen() {
    MovementStepContext c;
    c.own = {0.0f, 0.0f};
    c.player = {100.0f, 0.0f};
    c.playerClass = 5;
    c.playerAlive = true;
    c.playerVisible = true;
    c.lineOfSight = true;
    c.fireRange = 150.0f;
    return c;
}

TEST(MovementStep, TrackingThePlayer) {
    MovementStepContext c = seen();
    const int32_t toPlayer = 9; // world +x
    c.facing = toPlayer;
    MovementStepState state;
    MovementStep step = chooseMovementStep(seeker(), state, c);
    EXPECT_TRUE(state.tracking);
    EXPECT_EQ(state.scanTimer, 250.0f);
    ASSERT_TRUE(step.moveTarget && step.lookTarget);
    EXPECT_EQ(step.moveTarget->x, 100.0f);
    EXPECT_TRUE(step.fire);
    EXPECT_FALSE(step.idle);

    c.facing = 10; // not aimed: no fire, still tracking until the next scan
    step = chooseMovementStep(seeker(), state, c);
    EXPECT_FALSE(step.fire);
    EXPECT_TRUE(state.tracking);

    c.lineOfSight = false;
    step = chooseMovementStep(seeker(), state, c);
    EXPECT_TRUE(step.idle);
    EXPECT_FALSE(step.moveTarget);

    c.lineOfSight = true;
    c.playerVisible = false; // an invisible player is dropped at once
    step = chooseMovementStep(seeker(), state, c);
    EXPECT_FALSE(state.tracking);
    EXPECT_TRUE(step.idle); // Random without a route
}

TEST(MovementStep, VisionRangeAndSpiders) {
    MovementStepContext c = seen();
    c.facing = 21; // the player lies 12 steps away
    MovementStepState behind;
    chooseMovementStep(seeker(), behind, c);
    EXPECT_FALSE(behind.tracking);

    c.facing = 9;
    c.player = {400.0f, 0.0f}; // out of the sensor range
    MovementStepState far;
    chooseMovementStep(seeker(), far, c);
    EXPECT_FALSE(far.tracking);

    c.player = {10.0f, 0.0f};
    MovementStepState close;
    MovementStep step = chooseMovementStep(seeker(), close, c);
    EXPECT_TRUE(close.tracking);
    EXPECT_FALSE(step.moveTarget); // within the minimum distance

    c.player = {100.0f, 0.0f};
    // At 100 away the tracking test got a move target and a shot from facing 9. With these two
    // flags both are withheld; 9 leaves a remainder of 3 when divided by 6.
    c.noPursuitWalk = true;
    c.sixStepFacing = true;
    MovementStepState spider;
    step = chooseMovementStep(seeker(), spider, c);
    EXPECT_FALSE(step.moveTarget);
    EXPECT_FALSE(step.fire); // facing 9 is not a multiple of 6
}

TEST(MovementStep, GuardiansFixedAndStraight) {
    BehaviourConfig guard;
    guard.mode = kMovementFixed;
    guard.guardian = true;
    guard.location = {50.0f, 50.0f};
    MovementStepState state;
    MovementStepContext c;
    MovementStep step = chooseMovementStep(guard, state, c);
    ASSERT_TRUE(step.moveTarget);
    EXPECT_EQ(step.moveTarget->x, 50.0f);

    guard.location = {};
    step = chooseMovementStep(guard, state, c);
    EXPECT_FALSE(step.moveTarget || step.idle); // Fixed: an empty step

    BehaviourConfig straight;
    straight.mode = kMovementStraight;
    EXPECT_TRUE(chooseMovementStep(straight, state, c).idle);
}

TEST(RandomFreeCell, DrawsWithinTheRangeAndChecksTheBlock) {
    std::vector<std::pair<int32_t, int32_t>> bounds;
    // Records the bounds it is asked for and returns the lower one, so both the requested range
    // and the resulting cell are known beforehand.
    const auto lowest = [&](int32_t low, int32_t high) {
        bounds.emplace_back(low, high);
        return low;
    };
    const auto everywhere = [](int32_t, int32_t) { return true; };

    EXPECT_EQ(pickRandomFreeCell({100.0f, 100.0f}, 0.0f, 10, 8, lowest, everywhere)->x, 32.0f);
    EXPECT_EQ(bounds, (std::vector<std::pair<int32_t, int32_t>>{{0, 9}, {0, 7}})); // radius 0: the whole grid

    bounds.clear();
    // Ten columns of 64 and ten rows of 32 end at 640 and 320, so the point is clamped to cell 9,
    // 9. A radius of 64 reaches one column and two rows, giving 8 to 9 and 7 to 9.
    const std::optional<ContentPosition> clamped = pickRandomFreeCell({1000.0f, 1000.0f}, 64.0f, 10, 10, lowest, everywhere);
    EXPECT_EQ(bounds, (std::vector<std::pair<int32_t, int32_t>>{{8, 9}, {7, 9}}));
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->x, 8 * 64 + 32.0f);
    EXPECT_EQ(clamped->y, 7 * 32 + 16.0f);

    const std::optional<ContentPosition> single = pickRandomFreeCell({0.0f, 0.0f}, 10.0f, 1, 1, lowest, everywhere);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->x, 32.0f);
    EXPECT_EQ(single->y, 16.0f);

    // A blocked cell two columns away spoils the block of every draw here.
    int draws = 0;
    const auto counting = [&](int32_t low, int32_t) {
        ++draws;
        return low;
    };
    EXPECT_FALSE(pickRandomFreeCell({0.0f, 0.0f}, 0.0f, 5, 5, counting,
                                    [](int32_t column, int32_t row) { return !(column == 2 && row == 0); }));
    EXPECT_EQ(draws, 20); // 10 tries, two draws each

    // Answers with index 5 on a grid of 5, so the draw is refused by its range even though the
    // predicate accepts every cell.
    const auto outside = [](int32_t, int32_t high) { return high + 1; };
    EXPECT_FALSE(pickRandomFreeCell({0.0f, 0.0f}, 0.0f, 5, 5, outside, everywhere));
    // A negative radius, a coordinate that is not a number, a grid without columns and a null draw
    // function each give an empty result.
    EXPECT_FALSE(pickRandomFreeCell({0.0f, 0.0f}, -1.0f, 5, 5, lowest, everywhere));
    EXPECT_FALSE(pickRandomFreeCell({NAN, 0.0f}, 0.0f, 5, 5, lowest, everywhere));
    EXPECT_FALSE(pickRandomFreeCell({0.0f, 0.0f}, 0.0f, 0, 5, lowest, everywhere));
    EXPECT_FALSE(pickRandomFreeCell({0.0f, 0.0f}, 0.0f, 5, 5, nullptr, everywhere));
}

} // namespace
} // namespace kavel
