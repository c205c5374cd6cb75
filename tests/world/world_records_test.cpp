/*
 * Checks the plain state records of the world: their default values, deep copies, ordering and
 * moves. The copy tests share one pattern: fill a heap-allocated source, copy it, change and free
 * the source, then read the copy. routeThrough supplies recognisable routes for them, so a value
 * found in a copy can be traced to the slot it came from. The remaining tests compare sequence
 * references, drop positions and cell links with fixed expectations.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/records/body_graphics_state.h"
#include "world/infrastructure/cell_grids.h"
#include "world/records/damage_records.h"
#include "world/records/enemy_ai_state.h"
#include "world/records/explosion_state.h"
#include "world/records/missile_guidance_state.h"
#include "world/records/spider_ai_state.h"
#include "world/records/surprise_state.h"

namespace kavel {
namespace {

NativeNavPoint navPoint(float u, float v, uint64_t object) { return NativeNavPoint{u, v, object}; }

// Every point of the leg and both reservations carry the given u, so that number identifies the
// route later. The leg ends up with v values 0, 50 and 25 in that order, because the third point
// is appended after the leg is built.
NativeRoute routeThrough(float u) {
    NativeRoute route;
    route.legs.push_back(NativeRouteLeg{{navPoint(u, 0, 1), navPoint(u, 50, 2)}, 0});
    route.legs.front().points.push_back(navPoint(u, 25, 3));
    route.reservations = {navPoint(u, 50, 2), navPoint(u, 0, 1)};
    route.clearance = navPoint(4, 4, kNavNoObject);
    return route;
}

TEST(WorldRecords, FreshStates) {
    const SurpriseState surprise;
    EXPECT_EQ(surprise.nextOrbitSpawnMs, 100.0f);
    EXPECT_EQ(surprise.type, 0);
    EXPECT_FALSE(surprise.started);
    EXPECT_EQ(surprise.shakeLevel, 0.0f);
    EXPECT_TRUE(surprise.savedAmmo.empty());

    const NativeEnemyRouteState route;
    EXPECT_EQ(route.legStart.object, kNavNoObject);
    EXPECT_EQ(route.legEnd.object, kNavNoObject);
    EXPECT_EQ(route.legDirection, 24);
    EXPECT_FALSE(route.plannedRoute.has_value());
    EXPECT_FALSE(route.target.has_value());
    EXPECT_EQ(route.scanTimer, 0);
    EXPECT_EQ(route.cursor, 0u);

    const NativeBodyGraphicsState graphics;
    EXPECT_EQ(graphics.binding, NativeBodyGraphicsBinding::None);
    EXPECT_EQ(static_cast<int32_t>(graphics.kind), 16);
    EXPECT_EQ(graphics.baseSequence, 0u);
    // Every direction is checked, not just the first, so an element left without its defaults
    // cannot hide in the array.
    for (const BodyGraphicsDirection& direction : graphics.directions) {
        EXPECT_EQ(direction.sequence, 0u);
        EXPECT_EQ(direction.cursor.number, 0u);
        EXPECT_EQ(direction.cursor.flags, 8u);
        EXPECT_EQ(direction.cursor.timeLeft, 0.0);
        EXPECT_EQ(direction.audioIdentity, 0u);
        EXPECT_FALSE(direction.sounding);
    }

    const ExplosionState explosion;
    EXPECT_EQ(explosion.cursor.flags, 8u);
    EXPECT_FALSE(explosion.exploding);
    EXPECT_FALSE(explosion.owner.has_value());

    const SpiderAI spider;
    EXPECT_EQ(spider.patrolIndex, -1);
    EXPECT_EQ(spider.seek.current.legStart.object, kNavNoObject);
    EXPECT_FALSE(spider.patrol.alternate.has_value());
}

// Activity needs both the started flag and a matching type: type 13 alone is inactive, and a
// started 13 is still inactive when asked about 2.
TEST(WorldRecords, SurpriseIsActiveOnlyOnceStarted) {
    SurpriseState surprise;
    surprise.type = 13;
    EXPECT_FALSE(surprise.isActive(13));
    surprise.started = true;
    EXPECT_TRUE(surprise.isActive(13));
    EXPECT_FALSE(surprise.isActive(2));
}

// Copies live on after their source is gone and share nothing with it; AddressSanitizer
// reports any block still shared.
TEST(WorldRecords, EnemyAICopiesItsSavedRoutes) {
    // Heap ownership lets the test free the source with reset() while the copy lives on.
    auto source = std::make_unique<NativeEnemyAI>();
    source->pursuit.plannedRoute = routeThrough(10);
    source->pursuit.points = {navPoint(1, 2, 5), navPoint(3, 4, 6)};
    // The snapshot is taken while the pursuit's own saved list is still empty, so the nesting
    // stays one level deep.
    NativeEnemyRouteState saved = source->pursuit;
    saved.reservations = {navPoint(9, 9, 9)};
    source->pursuit.saved.push_back(saved);
    // The first push copies the snapshot and the second moves it, so the list holds two entries
    // with equal contents but separate storage.
    source->pursuit.saved.push_back(std::move(saved));
    source->wander.target = 42;
    source->patrol.cachedPoint = ContentPosition{64, 32};

    NativeEnemyAI copy = *source;
    // Writes through the source after the copy was made. If the two shared the leg's points, the
    // copy would read -1 below instead of 10.
    source->pursuit.saved.front().plannedRoute->legs.front().points.front().u = -1;
    source.reset();

    ASSERT_EQ(copy.pursuit.saved.size(), 2u);
    const NativeEnemyRouteState& first = copy.pursuit.saved.front();
    ASSERT_TRUE(first.plannedRoute.has_value());
    EXPECT_EQ(first.plannedRoute->legs.front().points.front().u, 10.0f);
    // The last point is the one routeThrough appended, with v = 25, which shows that the order of
    // points survives the copy.
    EXPECT_EQ(first.plannedRoute->legs.front().points.back().v, 25.0f);
    EXPECT_EQ(first.reservations.size(), 1u);
    EXPECT_EQ(copy.pursuit.points.back().object, 6u);
    // Comparing with an engaged optional makes an empty target fail the check without reading
    // through it.
    EXPECT_EQ(copy.wander.target, std::optional<uint64_t>(42));
    EXPECT_EQ(copy.patrol.cachedPoint->x, 64.0f);
}

TEST(WorldRecords, SpiderAICopiesItsAlternateSlot) {
    auto source = std::make_unique<SpiderAI>();
    // The current route uses u = 1 and the alternate u = 2, so a copy that mixed up the two slots
    // would be noticed.
    source->seek.current.plannedRoute = routeThrough(1);
    source->seek.alternate = SpiderRouteState{};
    source->seek.alternate->plannedRoute = routeThrough(2);
    source->seek.alternate->points = {navPoint(7, 8, 9)};
    source->anchor = NavAnchor{navPoint(1, 1, 3), 10.0f, 20.0f};

    SpiderAI copy = *source;
    // Empties the source's list before freeing it; a shared list would leave the copy with no
    // points.
    source->seek.alternate->points.clear();
    source.reset();

    ASSERT_TRUE(copy.seek.alternate.has_value());
    EXPECT_EQ(copy.seek.alternate->plannedRoute->legs.front().points.front().u, 2.0f);
    ASSERT_EQ(copy.seek.alternate->points.size(), 1u);
    EXPECT_EQ(copy.seek.alternate->points.front().object, 9u);
    EXPECT_FALSE(copy.patrol.alternate.has_value());
    EXPECT_EQ(copy.anchor->worldY, 20.0f);
}

TEST(WorldRecords, GuidanceCopiesItsPendingRoute) {
    auto source = std::make_unique<MissileGuidanceState>();
    source->route.planned = routeThrough(3);
    source->route.legPoints = {navPoint(0, 0, kNavNoObject)};
    source->pending = PendingMissileRoute{};
    // The pending route gets u = 4 against 3 for the active one, so the check below proves which
    // of them was copied.
    source->pending->route.planned = routeThrough(4);
    source->pending->path = {ContentPosition{1, 2}, ContentPosition{3, 4}};
    source->pending->targetActor = 8;
    source->pending->mode = MissileGuidanceMode::Following;

    MissileGuidanceState copy = *source;
    source->pending->path.front().x = -5;
    source.reset();

    ASSERT_TRUE(copy.pending.has_value());
    EXPECT_EQ(copy.pending->route.planned->legs.front().points.front().u, 4.0f);
    ASSERT_EQ(copy.pending->path.size(), 2u);
    EXPECT_EQ(copy.pending->path.front().x, 1.0f);
    EXPECT_EQ(copy.pending->mode, MissileGuidanceMode::Following);
    EXPECT_EQ(copy.route.legPoints.size(), 1u);

    MissileGuidanceState empty;
    // Assigning an empty state over a filled one must also clear the optional, not just overwrite
    // members that are present in the source.
    copy = empty;
    EXPECT_FALSE(copy.pending.has_value());
}

// The order of the caches keyed by a sequence reference: path bytes unsigned, a proper prefix
// first whatever the sequence numbers, then the sequence number.
TEST(WorldRecords, SequenceReferenceOrder) {
    struct OrderCase {
        GafSequenceRef lower;
        GafSequenceRef higher;
    };
    // Each pair is listed in ascending order. The path decides before the number, so {"fx/boom",
    // 99} precedes {"fx/boom.gaf", 1}. The byte 0x7f precedes 0x80 only in an unsigned comparison;
    // as signed chars, 0x80 would be -128 and come first.
    const std::vector<OrderCase> cases = {
        {{"fx/boom.gaf", 2}, {"fx/boom.gaf", 10}},
        {{"fx/boom", 99}, {"fx/boom.gaf", 1}},
        {{"", 5}, {"a", 0}},
        {{"fx/a.gaf", 50}, {"fx/b.gaf", 1}},
        {{"fx/Z.gaf", 1}, {"fx/a.gaf", 1}},
        {{"fx/\x7f", 1}, {"fx/\x80", 1}},
        {{"fx/a", 1}, {"fx/\xe9", 0}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.lower.path + " / " + c.higher.path);
        EXPECT_TRUE(c.lower < c.higher);
        // The reverse must be false as well, since ordered containers need a strict ordering.
        EXPECT_FALSE(c.higher < c.lower);
    }
    std::map<GafSequenceRef, int> cache;
    cache[{"fx/boom.gaf", 10}] = 1;
    cache[{"fx/boom.gaf", 2}] = 2;
    cache[{"fx/boom", 3}] = 3;
    std::vector<int> order;
    for (const auto& entry : cache) {
        order.push_back(entry.second);
    }
    // Values were numbered in insertion order and come back as 3, 2, 1: the shorter path first,
    // then sequence 2 before 10. A textual comparison of the numbers would put 10 first.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE((GafSequenceRef{"x", 1} < GafSequenceRef{"x", 1}));
}

TEST(WorldRecords, DropSpiralWidensEveryThreeDrops) {
    // The side offset grows by 10 per row, 32, 42, 52, 62, while y runs through 0, -10, 10 and
    // starts again. The tenth drop is (-62, 0), because the middle spot (0, 0) is not visited a
    // second time.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0},   {-32, 0},  {32, 0},  {0, -10},
                                                               {-42, -10}, {42, -10}, {0, 10},  {-52, 10},
                                                               {52, 10}, {-62, 0},  {62, 0},  {0, -10}};
    DropSpiral spiral;
    for (const auto& [x, y] : expected) {
        spiral.advance();
        EXPECT_EQ(spiral.x, x);
        EXPECT_EQ(spiral.y, y);
    }
}

TEST(WorldRecords, AmmoCellsMoveSwapsTheLinks) {
    BareAmmoCells source;
    source.width = 3;
    source.height = 2;
    source.cellHeads.assign(6, kNoIndex);
    source.links[5] = AmmoCellLink{kNoIndex, 1, 4};
    BareAmmoCells target;
    // The entry under key 9 marks the target's old contents, which tells a swap apart from a move
    // that discards them.
    target.links[9] = AmmoCellLink{};
    // Eight buckets at a load factor of 1 let eight links go in before the table has to rehash.
    EXPECT_GE(target.links.bucket_count(), 8u);
    EXPECT_EQ(target.links.max_load_factor(), 1.0f);

    target = std::move(source);
    EXPECT_EQ(target.width, 3);
    EXPECT_EQ(target.cellHeads.size(), 6u);
    ASSERT_EQ(target.links.count(5), 1u);
    EXPECT_EQ(target.links.at(5).cell, 4u);
    EXPECT_EQ(target.links.count(9), 0u);
    EXPECT_EQ(source.links.count(9), 1u); // NOLINT(bugprone-use-after-move): the swap is the contract
}

} // namespace
} // namespace kavel
