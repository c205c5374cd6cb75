/*
 * Exercises the velocity calculations that follow a contact, for circles, navigating bodies,
 * spiders and plain walls. The three body resolvers take both velocities and return a response
 * whose valid flag must be checked first; applySelf and applyOther then tell which velocity is
 * meant to be used. A refused response hands back input velocities, so the tests also check values
 * after a refusal. Reflection off a wall returns a bare velocity and has to signal bad input
 * through its value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/math/collision_responses.h"

namespace kavel {
namespace {

// Computed results are compared with a tolerance. Where an input must come back untouched, the
// tests use exact equality instead.
void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

// The mover arrives with 2 along the normal and 0.5 along the surface. With equal masses the other
// body takes over the 2 and the mover is left at rest.
TEST(CircleCollision, EqualMassesSwapTheirNormalComponents) {
    const CollisionResponse r = resolveCircleCollision({2.0f, 0.5f}, {}, {1.0f, 0.0f}, 3.0f, 3.0f, 1.0f, 1.0f, true);
    ASSERT_TRUE(r.valid);
    expectNear(r.selfVelocity, {0.0f, 0.0f}); // the surface component is not carried over
    expectNear(r.otherVelocity, {2.0f, 0.0f});
}

TEST(CircleCollision, AFixedBodyReversesTheMoverScaledByItsElasticity) {
    // With elasticity 1 the speed of 2 along the normal simply turns round; the 1.5 below makes it
    // 2 × 1.5 = 3.
    const CollisionResponse plain = resolveCircleCollision({2.0f, 0.0f}, {}, {1.0f, 0.0f}, 1.0f, 1.0f, 1.0f, 1.0f, false);
    ASSERT_TRUE(plain.valid);
    expectNear(plain.selfVelocity, {-2.0f, 0.0f});
    const CollisionResponse pinball =
        resolveCircleCollision({2.0f, 0.0f}, {}, {1.0f, 0.0f}, 1.0f, 1.0f, 1.5f, 1.0f, false);
    expectNear(pinball.selfVelocity, {-3.0f, 0.0f}); // faster than before
    // A valid response does not imply applySelf, so the two flags have to be read separately.
    EXPECT_FALSE(pinball.applySelf);
}

TEST(CircleCollision, NoResponseMovingAwayOrOnBadInput) {
    // Each row breaks one condition for a response and keeps the others acceptable, so that a
    // failure points to a single check.
    const struct {
        Vec2 vA;
        float mA;
        float eA;
        bool movable;
    } cases[] = {
        {{-1.0f, 0.0f}, 1.0f, 1.0f, false}, // moving away
        {{0.0f, 1.0f}, 1.0f, 1.0f, false},  // along the surface: no closing speed
        {{1e-9f, 0.0f}, 1.0f, 1.0f, false}, // closing by at most 1e-8
        {{1.0f, 0.0f}, 0.0f, 1.0f, true},   // a movable other needs positive masses
        {{1.0f, 0.0f}, 1.0f, -1.0f, false}, // negative elasticity
        {{NAN, 0.0f}, 1.0f, 1.0f, false},
    };
    for (const auto& c : cases) {
        // The other body's velocity is deliberately not zero: only then does the comparison below
        // distinguish an input handed back from a result left empty.
        const CollisionResponse r = resolveCircleCollision(c.vA, {0.5f, 0.0f}, {1.0f, 0.0f}, c.mA, 1.0f, c.eA, 1.0f, c.movable);
        EXPECT_FALSE(r.valid) << c.vA.x << "," << c.vA.y;
        EXPECT_EQ(r.otherVelocity, (Vec2{0.5f, 0.0f}));
    }
}

// The last two arguments say whether the mover responds with friction and whether the other body
// can move. Together they decide which side gets a new velocity.
TEST(NavCollision, FixedOtherExchangeAndFrictionlessMover) {
    const Vec2 pA{0.0f, 0.0f};
    const Vec2 pB{2.0f, 0.0f};
    const Vec2 pc{1.0f, 0.0f};
    // The other body cannot move, so only the mover's velocity is to be applied, and it is fully
    // reversed.
    const CollisionResponse fixed =
        resolveNavCollision({1.0f, 0.0f}, {}, pA, pB, pc, 1.0f, 1.0f, 1.0f, 1.0f, true, false);
    ASSERT_TRUE(fixed.valid);
    EXPECT_TRUE(fixed.applySelf);
    EXPECT_FALSE(fixed.applyOther);
    expectNear(fixed.selfVelocity, {-1.0f, 0.0f});

    // Both bodies can move and weigh the same, so the mover stops and the other leaves with its
    // speed of 1.
    const CollisionResponse exchange =
        resolveNavCollision({1.0f, 0.0f}, {}, pA, pB, pc, 1.0f, 1.0f, 1.0f, 1.0f, true, true);
    ASSERT_TRUE(exchange.valid);
    EXPECT_TRUE(exchange.applySelf && exchange.applyOther);
    expectNear(exchange.selfVelocity, {0.0f, 0.0f});
    expectNear(exchange.otherVelocity, {1.0f, 0.0f});

    // A frictionless mover keeps its velocity; the moving other's normal component is reversed.
    const CollisionResponse slide =
        resolveNavCollision({1.0f, 0.0f}, {-1.0f, 0.5f}, pA, pB, pc, 1.0f, 1.0f, 1.0f, 1.0f, false, true);
    ASSERT_TRUE(slide.valid);
    EXPECT_FALSE(slide.applySelf);
    EXPECT_TRUE(slide.applyOther);
    EXPECT_EQ(slide.selfVelocity, (Vec2{1.0f, 0.0f}));
    // The other's -1 along the normal becomes 1, and its 0.5 along the surface is dropped.
    expectNear(slide.otherVelocity, {1.0f, 0.0f});

    // A contact point at the mover's own centre gives no direction to push along. The next two
    // lines cover bodies that are both at rest and a mover that is already leaving.
    EXPECT_FALSE(resolveNavCollision({1.0f, 0.0f}, {}, pA, pB, pA, 1.0f, 1.0f, 1.0f, 1.0f, true, false).valid);
    EXPECT_FALSE(resolveNavCollision({}, {}, pA, pB, pc, 1.0f, 1.0f, 1.0f, 1.0f, true, false).valid);
    EXPECT_FALSE(resolveNavCollision({-1.0f, 0.0f}, {}, pA, pB, pc, 1.0f, 1.0f, 1.0f, 1.0f, true, false).valid);
}

TEST(SpiderCollision, ReversesAgainstAFixedBodyAndExchangesWithARestingOne) {
    const Vec2 pA{0.0f, 0.0f};
    const Vec2 pB{2.0f, 0.0f};
    const Vec2 pc{1.0f, 0.0f};
    const CollisionResponse fixed =
        resolveSpiderCollision({1.0f, 1.0f}, {}, pA, pB, pc, 1.0f, 1.0f, 0.5f, 1.0f, false, false);
    ASSERT_TRUE(fixed.valid);
    // The incoming 1 along the normal is reversed and halved by the elasticity of 0.5, and the 1
    // along the surface is lost.
    expectNear(fixed.selfVelocity, {-0.5f, 0.0f});
    const CollisionResponse exchange =
        resolveSpiderCollision({1.0f, 0.0f}, {}, pA, pB, pc, 2.0f, 2.0f, 1.0f, 1.0f, false, true);
    // Equal masses of 2 behave like equal masses of 1 in the test above: the speed passes over
    // completely.
    ASSERT_TRUE(exchange.valid);
    expectNear(exchange.selfVelocity, {0.0f, 0.0f});
    expectNear(exchange.otherVelocity, {1.0f, 0.0f});
    EXPECT_FALSE(resolveSpiderCollision({-1.0f, 0.0f}, {}, pA, pB, pc, 1.0f, 1.0f, 1.0f, 1.0f, false, false).valid);
}

TEST(SpiderCollision, AResultThatOverflowsIsNotValid) {
    // The speed itself still fits a float, whose limit is about 3.4e38, but multiplied by the
    // elasticity of 10 it does not. The finite input has to come back, since an infinite velocity
    // would spoil the positions computed from it.
    const Vec2 vA{3.0e38f, 0.0f};
    const CollisionResponse response =
        resolveSpiderCollision(vA, {}, {0.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 0.0f}, 1.0f, 1.0f, 10.0f, 1.0f, false, false);
    EXPECT_FALSE(response.valid);
    EXPECT_EQ(response.selfVelocity, vA);
}

TEST(ReflectVelocity, ReflectsOnlyIntoTheWall) {
    // The velocity points into the wall because its product with the normal is positive: 1·0 +
    // (-1)·(-1) = 1. Mirroring gives (1, 1), and the elasticity of 0.5 scales both components, not
    // just the one along the normal.
    expectNear(reflectVelocity({1.0f, -1.0f}, {0.0f, -1.0f}, 0.5f), {0.5f, 0.5f});
    // Here the product is -1, so the body is already leaving and keeps its velocity.
    EXPECT_EQ(reflectVelocity({1.0f, 1.0f}, {0.0f, -1.0f}, 1.0f), (Vec2{1.0f, 1.0f}));
    EXPECT_EQ(reflectVelocity({}, {0.0f, -1.0f}, 1.0f), (Vec2{}));
    // The fallbacks differ: a missing normal leaves the velocity as it is, whereas a negative
    // elasticity or a velocity that is not a number yields zero.
    EXPECT_EQ(reflectVelocity({1.0f, -1.0f}, {}, 1.0f), (Vec2{1.0f, -1.0f}));
    EXPECT_EQ(reflectVelocity({1.0f, -1.0f}, {0.0f, -1.0f}, -1.0f), (Vec2{}));
    EXPECT_EQ(reflectVelocity({NAN, -1.0f}, {0.0f, -1.0f}, 1.0f), (Vec2{}));
}

} // namespace
} // namespace kavel
