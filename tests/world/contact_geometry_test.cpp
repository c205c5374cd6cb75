/*
 * Checks the geometry used to find contact points between circles, boxes, lines and segments, and
 * the bounce that follows a contact. Most functions return an optional point, empty when nothing
 * touches, so the tests pair a hit with a near miss. Inputs are chosen so that the expected points
 * can be worked out by hand, and several lie exactly on a limit to fix which side of it counts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/math/contact_geometry.h"
#include "world/math/directions.h"

namespace kavel {
namespace {

// The circle has radius 2 and the box spans 0 to 10 on both axes. Each path stops with its centre
// less than 2 from the edge it meets.
TEST(ContactGeometry, CircleTouchesABoxOnEveryEdge) {
    const Vec2 lo{0.0f, 0.0f};
    const Vec2 hi{10.0f, 10.0f};
    const struct {
        Vec2 from;
        Vec2 to;
        Vec2 contact;
    } cases[] = {
        {{5.0f, -20.0f}, {5.0f, -1.0f}, {5.0f, 0.0f}},   // bottom edge, touching at the destination
        {{30.0f, 5.0f}, {11.0f, 5.0f}, {10.0f, 5.0f}},   // right edge
        {{5.0f, 30.0f}, {5.0f, 11.5f}, {5.0f, 10.0f}},   // top edge
        {{-20.0f, 5.0f}, {-1.5f, 5.0f}, {0.0f, 5.0f}},   // left edge
        {{-20.0f, 11.0f}, {-1.0f, 11.0f}, {0.0f, 10.0f}}, // a corner: both edges touch at (0, 10)
    };
    for (const auto& c : cases) {
        const std::optional<Vec2> contact = sweptCircleBoxContact(c.from, c.to, 2.0f, lo, hi);
        ASSERT_TRUE(contact) << c.to.x << "," << c.to.y;
        EXPECT_EQ(*contact, c.contact) << c.to.x << "," << c.to.y;
    }
    // Passing through, the contact nearest the destination wins: the far edge.
    EXPECT_EQ(sweptCircleBoxContact({5.0f, -20.0f}, {5.0f, 20.0f}, 2.0f, lo, hi), (Vec2{5.0f, 10.0f}));
    // The circle reaches only y = -10 + 2 = -8 and never gets to the lower edge at 0.
    EXPECT_FALSE(sweptCircleBoxContact({20.0f, -20.0f}, {20.0f, -10.0f}, 2.0f, lo, hi));
    // The crossings take the edges' lines, not their extents: the broad phase has already found the
    // boxes overlapping.
    EXPECT_EQ(sweptCircleBoxContact({20.0f, -20.0f}, {20.0f, 20.0f}, 2.0f, lo, hi), (Vec2{20.0f, 10.0f}));
}

// Asks whether the second offset is farther than the first. Signs are ignored, and the lengths
// decide only when one component is larger and the other smaller.
TEST(ContactGeometry, FartherContactComparesComponentsThenLengths) {
    EXPECT_FALSE(isFartherContact({3.0f, 4.0f}, {4.0f, 3.0f})); // equal lengths: not farther
    EXPECT_FALSE(isFartherContact({-3.0f, 4.0f}, {3.0f, -4.0f}));
    // One component grows and the other is equal, which is enough without comparing lengths.
    EXPECT_TRUE(isFartherContact({3.0f, 4.0f}, {4.0f, 4.0f}));
    EXPECT_TRUE(isFartherContact({1.0f, 0.0f}, {2.0f, 0.0f}));
    EXPECT_FALSE(isFartherContact({1.0f, 1.0f}, {-0.5f, 0.5f}));
    EXPECT_TRUE(isFartherContact({0.0f, 5.0f}, {4.0f, 4.0f})); // mixed: 32 > 25
}

TEST(ContactGeometry, AxisSegmentsAndLines) {
    // The centre is 3 away from the segment's line, more than the radius of 2.
    EXPECT_EQ(circleAxisSegmentContact({3.0f, 12.0f}, 2.0f, {0.0f, 0.0f}, {0.0f, 10.0f}), std::nullopt);
    // The nearest point is clamped to the segment's end at (0, 10), about 1.41 from the centre.
    // The ends are given in falling order here, so neither order may be assumed.
    EXPECT_EQ(circleAxisSegmentContact({1.0f, 11.0f}, 2.0f, {0.0f, 10.0f}, {0.0f, 0.0f}), (Vec2{0.0f, 10.0f}));
    EXPECT_EQ(circleAxisSegmentContact({4.0f, 1.5f}, 2.0f, {0.0f, 0.0f}, {10.0f, 0.0f}), (Vec2{4.0f, 0.0f}));
    // The segment rises by 1 over its length and so is not parallel to an axis; such segments give
    // no contact at all.
    EXPECT_EQ(circleAxisSegmentContact({4.0f, 1.5f}, 2.0f, {0.0f, 0.0f}, {10.0f, 1.0f}), std::nullopt);

    // The circle touches the line y = 10 when its centre is at y = 8, which is 0.4 of the way, so
    // x = 4 × 0.4 = 1.6.
    EXPECT_EQ(circleLineCrossing({0.0f, 0.0f}, {4.0f, 20.0f}, 2.0f, {-5.0f, 10.0f}, {5.0f, 10.0f}),
              (Vec2{1.6f, 10.0f}));
    // Coming from the other side has to work the same way.
    EXPECT_EQ(circleLineCrossing({0.0f, 20.0f}, {0.0f, 0.0f}, 2.0f, {-5.0f, 10.0f}, {5.0f, 10.0f}),
              (Vec2{0.0f, 10.0f}));
    // The centre ends at 11, only 1 beyond the line and thus less than the radius of 2, and this
    // is not reported as a crossing.
    EXPECT_FALSE(circleLineCrossing({0.0f, 0.0f}, {0.0f, 11.0f}, 2.0f, {-5.0f, 10.0f}, {5.0f, 10.0f}));

    EXPECT_EQ(segmentAxisSegmentCrossing({0.0f, 0.0f}, {10.0f, 10.0f}, {5.0f, 0.0f}, {5.0f, 10.0f}),
              (Vec2{5.0f, 5.0f}));
    EXPECT_EQ(segmentAxisSegmentCrossing({0.0f, 0.0f}, {10.0f, 10.0f}, {5.0f, 0.0f}, {5.0f, 5.0f}),
              (Vec2{5.0f, 5.0f})); // ends included
    // The paths would meet at (5, 5), but this segment starts at y = 6. In the next line it is the
    // moving path that ends too early, at x = 4.
    EXPECT_FALSE(segmentAxisSegmentCrossing({0.0f, 0.0f}, {10.0f, 10.0f}, {5.0f, 6.0f}, {5.0f, 10.0f}));
    EXPECT_FALSE(segmentAxisSegmentCrossing({0.0f, 0.0f}, {4.0f, 4.0f}, {5.0f, 0.0f}, {5.0f, 10.0f}));
}

TEST(ContactGeometry, CirclesAndSegmentEntry) {
    // The centres are 10 apart while the radii add up to 7.
    EXPECT_FALSE(circleCircleContact({0.0f, 0.0f}, 3.0f, {10.0f, 0.0f}, 4.0f));
    const std::optional<Vec2> touch = circleCircleContact({0.0f, 0.0f}, 3.0f, {8.0f, 0.0f}, 4.0f);
    ASSERT_TRUE(touch);
    EXPECT_FLOAT_EQ(touch->x, 8.0f / 3.0f);
    EXPECT_EQ(circleCircleContact({1.0f, 1.0f}, 3.0f, {2.0f, 1.0f}, 4.0f), (Vec2{1.0f, 1.0f})); // d ≤ 0

    // The line cuts the circle at -5 and 5, and the point on the side of the start is returned.
    EXPECT_EQ(segmentCircleEntryPoint({-10.0f, 0.0f}, {10.0f, 0.0f}, {0.0f, 0.0f}, 5.0f, true), (Vec2{-5.0f, 0.0f}));
    // The path passes 6 from the centre, outside the radius of 5.
    EXPECT_FALSE(segmentCircleEntryPoint({-10.0f, 6.0f}, {10.0f, 6.0f}, {0.0f, 0.0f}, 5.0f, true));
    // A path without length has no direction to project on, so it is treated as a point: it is
    // returned when inside the circle and yields nothing when outside, as (9, 1) is.
    EXPECT_EQ(segmentCircleEntryPoint({1.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, 5.0f, true), (Vec2{1.0f, 1.0f}));
    EXPECT_FALSE(segmentCircleEntryPoint({9.0f, 1.0f}, {9.0f, 1.0f}, {0.0f, 0.0f}, 5.0f, true));
    // The projection falls on the start point, inside the circle.
    EXPECT_EQ(segmentCircleEntryPoint({0.0f, 0.0f}, {5.0f, 0.0f}, {0.0f, 3.0f}, 4.0f, true), (Vec2{0.0f, 0.0f}));
    EXPECT_FALSE(segmentCircleEntryPoint({NAN, 0.0f}, {5.0f, 0.0f}, {0.0f, 0.0f}, 4.0f, true));
}

TEST(ContactGeometry, QuarterTurnAndBoxSurface) {
    EXPECT_TRUE(isWithinQuarterTurn({}, {0.0f, -1.0f})); // no direction counts as within
    // Exactly a quarter turn still counts as within.
    EXPECT_TRUE(isWithinQuarterTurn({0.0f, 1.0f}, {1.0f, 0.0f}));
    EXPECT_FALSE(isWithinQuarterTurn({0.0f, 1.0f}, {0.0f, -1.0f}));

    // The fallback is unlike every other expected result, so it shows clearly when it was used.
    const Vec2 fallback{7.0f, 7.0f};
    // The box is given relative to the origin. If it lies to one side on both axes, the nearest
    // corner is returned as it is, without being scaled to the given length.
    EXPECT_EQ(boxSurfaceDirection({2.0f, 3.0f}, {5.0f, 6.0f}, fallback, 1.5f), (Vec2{2.0f, 3.0f}));
    EXPECT_EQ(boxSurfaceDirection({-5.0f, -6.0f}, {-2.0f, -3.0f}, fallback, 1.5f), (Vec2{-2.0f, -3.0f}));
    // The box spans y = 0 and lies to the right, so the result is the x axis at the given length
    // of 1.5, not at the box's distance of 2.
    EXPECT_EQ(boxSurfaceDirection({2.0f, -1.0f}, {5.0f, 1.0f}, fallback, 1.5f), (Vec2{1.5f, 0.0f}));
    EXPECT_EQ(boxSurfaceDirection({-1.0f, -6.0f}, {1.0f, -3.0f}, fallback, 1.5f), (Vec2{0.0f, -1.5f}));
    // With the origin inside the box no side is nearer in a useful way, and the fallback is
    // returned.
    EXPECT_EQ(boxSurfaceDirection({-1.0f, -1.0f}, {1.0f, 1.0f}, fallback, 1.5f), fallback);
}

TEST(ContactGeometry, BounceVelocity) {
    // From rest the body starts against the surface, then bounces.
    EXPECT_FALSE(bounceVelocity({}, {1.0f, 0.0f}, 10.0f, 1.0f, false));
    const std::optional<Bounce> fromRest = bounceVelocity({}, {1.0f, 0.0f}, 10.0f, 1.0f, true);
    ASSERT_TRUE(fromRest);
    EXPECT_TRUE(fromRest->fromRest);
    EXPECT_NEAR(fromRest->velocity.x, -3.0f, 1e-5f);
    EXPECT_NEAR(fromRest->velocity.y, 0.0f, 1e-5f);

    // The component towards the surface is turned round and both are halved by the elasticity: (2,
    // 1) becomes (-1, 0.5).
    const std::optional<Bounce> bounce = bounceVelocity({2.0f, 1.0f}, {1.0f, 0.0f}, 0.0f, 0.5f, false);
    ASSERT_TRUE(bounce);
    EXPECT_FALSE(bounce->fromRest);
    EXPECT_NEAR(bounce->velocity.x, -1.0f, 1e-5f);
    EXPECT_NEAR(bounce->velocity.y, 0.5f, 1e-5f);

    // Started from rest at no speed: a push of 0.2 away from the surface.
    const std::optional<Bounce> push = bounceVelocity({}, {1.0f, 0.0f}, 0.0f, 1.0f, true);
    ASSERT_TRUE(push);
    // The expected push is built from the same direction table, so the exact comparison holds; the
    // literal below then fixes the size, 0.1 × -2 = -0.2.
    const Vec2 into = directionVector(vectorDirection({1.0f, 0.0f}));
    EXPECT_EQ(push->velocity, (Vec2{into.x * -2.0f, into.y * -2.0f}));
    EXPECT_EQ(push->velocity, (Vec2{-0.2f, 0.0f}));
    // Without a surface direction, or with a speed that is not a number, there is no bounce even
    // when a start from rest is allowed.
    EXPECT_FALSE(bounceVelocity({1.0f, 0.0f}, {}, 1.0f, 1.0f, true));
    EXPECT_FALSE(bounceVelocity({1.0f, 0.0f}, {1.0f, 0.0f}, NAN, 1.0f, true));
}

} // namespace
} // namespace kavel
