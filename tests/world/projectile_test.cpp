/*
 * Checks how a projectile behaves as a value: its defaults, its copies and its moves. The helper
 * fills the guidance with nested lists and optional parts, so that a shallow copy or a part left
 * behind would show. Copying must duplicate the guidance, or drop the target's when the source has
 * none; moving must hand the contents on and leave the source's containers empty.
 */
#include <gtest/gtest.h>

#include <utility>

#include "world/records/projectile.h"

namespace kavel {
namespace {

MissileGuidanceState guidanceWithPending() {
    MissileGuidanceState guidance;
    guidance.route.legPoints = {NativeNavPoint{1, 2, 3}, NativeNavPoint{4, 5, 6}};
    // Has to hold a route before its reservations can be reached through the arrow; pending is
    // filled in the same order.
    guidance.route.planned = NativeRoute{};
    guidance.route.planned->reservations = {NativeNavPoint{4, 5, 6}};
    guidance.pending = PendingMissileRoute{};
    guidance.pending->path = {ContentPosition{8, 9}};
    guidance.pending->heading = 13;
    return guidance;
}

TEST(Projectile, Defaults) {
    const Projectile projectile;
    EXPECT_EQ(projectile.headingX, 1.0f);
    EXPECT_EQ(projectile.headingY, 0.0f);
    EXPECT_EQ(projectile.size, 1.0f);
    EXPECT_EQ(projectile.damageZoneRadius, 1.0f);
    EXPECT_EQ(projectile.frictionThreshold, (std::array<float, 2>{0.1f, 0.1f}));
    EXPECT_EQ(projectile.frictionFactor, (std::array<float, 2>{0.97f, 0.97f}));
    EXPECT_EQ(projectile.lifeTimeMs, -1.0f);
    EXPECT_TRUE(projectile.live);
    EXPECT_EQ(projectile.poolHandle, kNoIndex);
    EXPECT_EQ(projectile.navObstacleId, kNoIndex);
    EXPECT_EQ(projectile.heading, 1);
    EXPECT_FALSE(projectile.targetClass.has_value());
    EXPECT_FALSE(projectile.guidance.has_value());
    EXPECT_EQ(projectile.weight, 1.0f);
}

TEST(Projectile, CopyAssignmentCopiesOrResetsTheGuidance) {
    Projectile guided;
    guided.guidance = guidanceWithPending();
    guided.hitFx = "spark";
    Projectile plain;

    plain = guided;
    ASSERT_TRUE(plain.guidance.has_value());
    EXPECT_NE(&*plain.guidance, &*guided.guidance);
    // Changes to the source after the copy would show through shared storage; the copy must keep
    // its two leg points and x = 8.
    guided.guidance->route.legPoints.clear();
    guided.guidance->pending->path.front().x = -1.0f;
    EXPECT_EQ(plain.guidance->route.legPoints.size(), 2u);
    EXPECT_EQ(plain.guidance->pending->path.front().x, 8.0f);
    EXPECT_EQ(plain.guidance->pending->heading, 13);
    EXPECT_EQ(plain.hitFx, "spark");

    Projectile unguided;
    // plain still holds the guidance of the first copy, which an assignment that only copied a
    // present value would leave in place.
    plain = unguided;
    EXPECT_FALSE(plain.guidance.has_value());
}

TEST(Projectile, MoveTakesOverItsContainers) {
    Projectile source;
    source.guidance = guidanceWithPending();
    source.path = {ContentPosition{1, 1}, ContentPosition{2, 2}};
    source.createEntries.resize(3);
    source.hitFx = "a long hit effect class name, past any short-string buffer";

    Projectile moved(std::move(source));
    EXPECT_EQ(moved.path.size(), 2u);
    EXPECT_EQ(moved.createEntries.size(), 3u);
    EXPECT_EQ(moved.guidance->pending->path.size(), 1u);
    // NOLINTBEGIN(bugprone-use-after-move)
    EXPECT_TRUE(source.path.empty());
    EXPECT_TRUE(source.createEntries.empty());
    // The standard promises only a valid, unspecified state for a moved-from string, so emptiness
    // is a rule this test adds.
    EXPECT_TRUE(source.hitFx.empty());

    Projectile target;
    target = std::move(moved);
    EXPECT_EQ(target.guidance->route.legPoints.size(), 2u);
    EXPECT_TRUE(moved.path.empty());
    // NOLINTEND(bugprone-use-after-move)
}

} // namespace
} // namespace kavel
