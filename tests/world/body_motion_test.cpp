/*
 * Checks one call of the body motion step for its throttle, velocity and displacement, and that
 * unusable input leaves the state alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/motion/body_motion.h"

namespace kavel {
namespace {

BodyMotionParams ammo() {
    BodyMotionParams p;
    p.maxThrust = 300.0f;
    p.accelerationStep = 20.0f;
    p.decelerationStep = 5.0f;
    p.weight = 2.0f;
    return p;
}

TEST(BodyMotion, ThrustPushesAlongTheHeading) {
    BodyMotionState state;
    // Throttle rises once per call, to 20 and not 40, although 28 ms hold two steps; the
    // displacement does count both, 2 × 1.
    const Vec2 moved = advanceBodyMotion(ammo(), state, {1.0f, 0.0f}, 28.0f, -1.0f);
    EXPECT_EQ(state.throttle, 20.0f); // min(300, 0 + 20)
    EXPECT_FLOAT_EQ(state.velocityX, 1.0f);
    EXPECT_FLOAT_EQ(state.speed, 1.0f);
    EXPECT_FLOAT_EQ(moved.x, 2.0f); // two 14 ms steps
    EXPECT_EQ(moved.y, 0.0f);
}

TEST(BodyMotion, CoastingRelaxesTheThrottleWithoutPush) {
    BodyMotionParams p = ammo();
    p.useInertia = true;
    p.coasting = true;
    BodyMotionState state{3.0f, 0.0f, 3.0f, 12.0f};
    // Coasting takes one decelerationStep off the throttle, 12 - 5 = 7. The velocity stays along x
    // although the heading points along y.
    advanceBodyMotion(p, state, {0.0f, 1.0f}, 14.0f, 100.0f);
    EXPECT_EQ(state.throttle, 7.0f);
    EXPECT_EQ(state.velocityX, 3.0f);
    EXPECT_EQ(state.velocityY, 0.0f);
}

TEST(BodyMotion, InvalidStepsChangeNothing) {
    const BodyMotionState start{1.0f, 2.0f, 3.0f, 4.0f};
    const struct {
        float elapsed;
        Vec2 heading;
        float weight;
    } cases[] = {
        {120.0f, {1.0f, 0.0f}, 2.0f}, {0.0f, {1.0f, 0.0f}, 2.0f}, {14.0f, {0.5f, 0.0f}, 2.0f},
        {14.0f, {1.0f, 0.0f}, 0.0f},  {NAN, {1.0f, 0.0f}, 2.0f},
    };
    for (const auto& c : cases) {
        BodyMotionParams p = ammo();
        p.weight = c.weight;
        BodyMotionState state = start;
        EXPECT_EQ(advanceBodyMotion(p, state, c.heading, c.elapsed, 10.0f), (Vec2{})) << c.elapsed;
        EXPECT_EQ(state.velocityX, start.velocityX);
        EXPECT_EQ(state.throttle, start.throttle);
    }
}

} // namespace
} // namespace kavel
