/*
 * Checks the 24-step direction table and the conversions into and out of it. Index 0 points along
 * grid +y and the index grows towards +x, 15 degrees a step; the result 24 means that there is no
 * direction. Some functions take a vector in the grid frame, while others take a world vector and
 * must undo the projection first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/math/directions.h"

namespace kavel {
namespace {

TEST(Directions, TableWrapsAndPointsAlongTheGridAxes) {
    // The index wraps both ways, so passing the "no direction" result 24 gives vector 0 and not an
    // empty one. Callers have to test for 24 beforehand.
    EXPECT_EQ(directionVector(-1), directionVector(23));
    EXPECT_EQ(directionVector(24), directionVector(0));
    EXPECT_EQ(directionVector(0), (Vec2{0.0f, 0.1f}));
    EXPECT_EQ(directionVector(6), (Vec2{0.1f, 0.0f}));
    EXPECT_EQ(directionVector(12), (Vec2{0.0f, -0.1f}));
    EXPECT_EQ(directionVector(18), (Vec2{-0.1f, 0.0f}));
    for (int d = 0; d < 24; ++d) {
        const Vec2 v = directionVector(d);
        EXPECT_NEAR(std::hypot(v.x, v.y), 0.1f, 1e-7f) << d;
        EXPECT_EQ(vectorDirection(v), d) << d;
    }
}

TEST(Directions, VectorDirectionOfTheAxesAndOfNothing) {
    // (1, 1) lies 45 degrees from +y, and 45 / 15 = 3. Zero, NaN and infinite input gives 24.
    const struct {
        Vec2 v;
        int32_t direction;
    } cases[] = {
        {{0.0f, 1.0f}, 0},  {{1.0f, 0.0f}, 6},         {{0.0f, -1.0f}, 12}, {{-1.0f, 0.0f}, 18},
        {{0.0f, 0.0f}, 24}, {{NAN, 1.0f}, 24},         {{1.0f, INFINITY}, 24}, {{1.0f, 1.0f}, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vectorDirection(c.v), c.direction) << c.v.x << "," << c.v.y;
    }
}

TEST(Directions, FramesAreInverses) {
    const Vec2 points[] = {{3.0f, -7.5f}, {640.0f, 480.0f}, {-0.25f, 1000.0f}};
    for (const Vec2 p : points) {
        const Vec2 grid = unprojectFromView(p.x, p.y);
        const Vec2 back = projectToView(grid.x, grid.y);
        // Rounding is relative to the larger component.
        const float tolerance = (std::fabs(p.x) + std::fabs(p.y)) * 1e-6f;
        EXPECT_NEAR(back.x, p.x, tolerance);
        EXPECT_NEAR(back.y, p.y, tolerance);
    }
}

TEST(Directions, DirectionFromAWorldVector) {
    // Grid +b is world (−x, +y)/2: down-left on screen.
    const Vec2 south = projectToView(0.0f, 1.0f);
    EXPECT_EQ(directionFromVector(south.x, south.y), 0);
    const Vec2 east = projectToView(1.0f, 0.0f);
    EXPECT_EQ(directionFromVector(east.x, east.y), 6);
    EXPECT_EQ(directionFromVector(0.0f, 0.0f), 24);
    EXPECT_EQ(directionFromVector(NAN, 0.0f), 24);
    // Both components are finite as floats, so checking the input alone would not catch this.
    EXPECT_EQ(directionFromVector(3e38f, -3e38f), 24); // the frame conversion overflows
}

TEST(Directions, NearestByAngleAndPlainDirections) {
    EXPECT_EQ(nearestDirectionByAngle(0.0f, 0.0f), 24);
    EXPECT_EQ(nearestDirectionByAngle(-1.0f, 1.0f), 0);
    // World (−1, 1) is index 0, and (1, 0) lies 135 degrees from it: 135 / 15 = 9.
    EXPECT_EQ(nearestDirectionByAngle(1.0f, 0.0f), 9);
    EXPECT_EQ(plainVectorDirection({0.0f, 1.0f}), 0);
    EXPECT_EQ(plainVectorDirection({1.0f, 0.0f}), 6);
    EXPECT_EQ(plainVectorDirection({0.0f, -1.0f}), 12);
    EXPECT_EQ(plainVectorDirection({-1.0f, 0.0f}), 18);
}

TEST(Directions, UnitVectorAndQuarterTurn) {
    EXPECT_EQ(unitVector({3.0f, 4.0f}), (Vec2{0.6f, 0.8f}));
    // A vector too short to give a reliable direction becomes the zero vector instead of being
    // scaled up.
    EXPECT_EQ(unitVector({1e-9f, 0.0f}), (Vec2{}));
    EXPECT_EQ(unitVector({NAN, 1.0f}), (Vec2{}));
    EXPECT_TRUE(withinQuarterTurn({0.0f, 1.0f}, {1.0f, 0.0f}));   // 6 steps apart
    // (1, −0.2) is about 101.3 degrees from +y, which rounds to step 7; the limit of 6 is
    // inclusive.
    EXPECT_FALSE(withinQuarterTurn({0.0f, 1.0f}, {1.0f, -0.2f})); // 7 steps
    EXPECT_TRUE(withinQuarterTurn({0.0f, 1.0f}, {-1.0f, 0.0f}));  // 18 vs 0: 6 the short way
    EXPECT_FALSE(withinQuarterTurn({0.0f, 0.0f}, {0.0f, 1.0f}));
}

} // namespace
} // namespace kavel
