#include "world/records/motion_records.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(PlayerTurnTest, AHeldKeyTurnsOneDirectionPerTwoSteps) {
    PlayerTurnState turn;
    turn.reset(0, 18);
    std::vector<int32_t> rings;
    std::vector<int32_t> directions;
    // Steps of 18 ms: one ring step each.
    for (int i = 0; i < 6; ++i) {
        turn.step(203, 18);
        rings.push_back(turn.ringPosition);
        directions.push_back(turn.direction);
    }
    EXPECT_EQ(rings, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(directions, (std::vector<int32_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(turn.targetRing, 7);
    EXPECT_EQ(turn.tableIndex, 6);

    // Released: the ring finishes its way to the target and stops there.
    turn.step(0, 18);
    EXPECT_EQ(turn.ringPosition, 7);
    turn.step(0, 18);
    EXPECT_EQ(turn.ringPosition, 7);
    EXPECT_EQ(turn.direction, 3);
}

TEST(PlayerTurnTest, ShortWayRoundAndWrap) {
    PlayerTurnState down;
    down.reset(0, 18);
    down.step(205, 18);
    EXPECT_EQ(down.direction, 23);
    EXPECT_EQ(down.targetRing, 47);
    down.step(0, 18);
    EXPECT_EQ(down.ringPosition, 48); // down from 1 wraps to 48
    EXPECT_EQ(down.previousRing, 1);
    down.step(0, 18);
    EXPECT_EQ(down.ringPosition, 47);

    PlayerTurnState twice;
    twice.reset(23, 18);
    twice.doubleStep = true;
    twice.targetRing = 1; // up from 47 by two gives 1
    twice.step(0, 18);
    EXPECT_EQ(twice.ringPosition, 1);
}

TEST(PlayerTurnTest, TimerAndTimeout) {
    PlayerTurnState turn;
    turn.reset(0, 18);
    turn.turnTimerMs = 20;
    turn.step(203, 16); // 4 ms left: nothing yet
    EXPECT_EQ(turn.direction, 0);
    EXPECT_EQ(turn.turnTimerMs, 4);
    // A long step catches up three turn steps at once: a new target, then two ring steps.
    turn.step(203, 4 + 18 * 3);
    EXPECT_EQ(turn.ringPosition, 3);
    EXPECT_EQ(turn.direction, 2);
    EXPECT_EQ(turn.turnTimerMs, 0);
    // A time-out of 0 still advances, one step per millisecond.
    PlayerTurnState fast;
    fast.reset(0, 0);
    fast.step(203, 3);
    EXPECT_EQ(fast.ringPosition, 3);
}

} // namespace
} // namespace kavel
