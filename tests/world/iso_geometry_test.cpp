/*
 * Pins the geometry of a view in which one unit of y counts as much as two of x. Distances come
 * back squared, a segment's entry into a circle comes back as a fraction of its length, and
 * direction numbers become vectors measured by that same stretched length. The functions are pure,
 * so the tests share nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/math/iso_geometry.h"

namespace kavel {
namespace {

// The numbers fit 0.625 · (x² + 4y²): for (8, 4) that is 0.625 · (64 + 64) = 80, and the sign of y
// drops out.
TEST(IsoGeometry, DistanceOfTheTwoToOneView) {
    EXPECT_EQ(isoDistanceSquared({0.0f, 0.0f}, {8.0f, 4.0f}), 80.0f); // 40 from the rows, 40 from the columns
    EXPECT_EQ(isoLengthSquared(8.0, -4.0), 80.0);
}

TEST(IsoGeometry, SegmentEntersACircle) {
    // With that measure, radius 25 reaches x = √(625 / 0.625) = 31.6, so entry lies 68.4 along the
    // 200, t ≈ 0.342.
    const std::optional<float> t = segmentCircleEntry({-100.0f, 0.0f}, {100.0f, 0.0f}, {0.0f, 0.0f}, 25.0f);
    ASSERT_TRUE(t);
    EXPECT_NEAR(*t, (100.0f - 31.6227766f) / 200.0f, 1e-5f); // the circle spans x = ±31.6
    EXPECT_FALSE(segmentCircleEntry({0.0f, 0.0f}, {100.0f, 0.0f}, {0.0f, 0.0f}, 25.0f)); // inside, moving out
    EXPECT_EQ(segmentCircleEntry({10.0f, 0.0f}, {-100.0f, 0.0f}, {0.0f, 0.0f}, 25.0f), 0.0f); // inside, moving in
    EXPECT_FALSE(segmentCircleEntry({-100.0f, 0.0f}, {-50.0f, 0.0f}, {0.0f, 0.0f}, 25.0f)); // falls short
    // At y = 20 the closest point has squared distance 0.625 · 4 · 400 = 1000, beyond 25² = 625.
    EXPECT_FALSE(segmentCircleEntry({-100.0f, 20.0f}, {100.0f, 20.0f}, {0.0f, 0.0f}, 25.0f)); // passes by
    EXPECT_FALSE(segmentCircleEntry({-100.0f, 0.0f}, {100.0f, 0.0f}, {0.0f, 0.0f}, 0.0f));
    EXPECT_FALSE(segmentCircleEntry({5.0f, 5.0f}, {5.0f, 5.0f}, {0.0f, 0.0f}, 25.0f));
}

TEST(IsoGeometry, Oscillation) {
    // The results match 30 · sin(1) = 25.2 and 30 · sin(4) = -22.7 with the fraction dropped
    // towards zero; the altitude is the offset without its sign.
    EXPECT_EQ(oscillationAltitude(3.0f, 100.0f, 100.0f), 25.0f);
    EXPECT_EQ(oscillationOffset(3.0f, 400.0f, 100.0f), -22.0f);
    EXPECT_EQ(oscillationAltitude(3.0f, 400.0f, 100.0f), 22.0f);
    EXPECT_EQ(oscillationOffset(3.0f, 100.0f, 0.0f), 25.0f); // pulsation 0: time × 0.01
    EXPECT_EQ(oscillationOffset(-3.0f, 100.0f, 100.0f), 0.0f);
    EXPECT_EQ(oscillationOffset(3.0f, INFINITY, 100.0f), 0.0f);
}

TEST(IsoGeometry, DirectionVelocityAndStep) {
    const Vec2 v = directionVelocity(0, 1.0f);
    EXPECT_FLOAT_EQ(v.x, 0.8944271802902222f);
    EXPECT_FLOAT_EQ(v.y, 0.4472135901451111f);
    // 24 is the first number past the directions, and it gives a zero vector, as do a negative
    // number and a NaN speed.
    EXPECT_EQ(directionVelocity(24, 1.0f), (Vec2{}));
    EXPECT_EQ(directionVelocity(-1, 1.0f), (Vec2{}));
    EXPECT_EQ(directionVelocity(3, NAN), (Vec2{}));

    // A step has a tenth of the given speed as its view length: direction 9 at speed 2 gives
    // √(0.625 · 0.253²) = 0.2.
    EXPECT_NEAR(isoDirectionStep(0, 1.0f).x, -0.08944f, 1e-5f);
    EXPECT_NEAR(isoDirectionStep(0, 1.0f).y, 0.04472f, 1e-5f);
    EXPECT_EQ(isoDirectionStep(9, 2.0f), (Vec2{0.2529822f, 0.0f}));
    EXPECT_EQ(isoDirectionStep(15, 1.0f), (Vec2{0.0f, -0.0632456f}));
    EXPECT_EQ(isoDirectionStep(24, 1.0f), (Vec2{}));
}

} // namespace
} // namespace kavel
