/*
 * Checks the pool that gives each live body a slot index and a generation, so that a stored handle
 * can be told from a later body in the same slot. The first tests use the pool alone: allocation,
 * release, and the checks on a saved copy. The Pool fixture ties it to a world, where actors,
 * projectiles, held items and animated tiles own bodies, and one body may be known to two records.
 * The Replacement fixture covers a change of world: the old world yields a context with its pool
 * and a cleanup order, and the freshly loaded world rebuilds its own pool from that, with every
 * handle renewed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "world/infra_fixture.h"

namespace kavel {
namespace {

// The index is reused but the generation is not: after 1, 2 and 3, slot 1 comes back with
// generation 4. A handle that still says slot 1, generation 2 therefore no longer matches.
TEST(ActorPool, ReuseAndRelease) {
    ActorPoolState pool;
    const PoolHandle a = pool.allocateHandle();
    const PoolHandle b = pool.allocateHandle();
    const PoolHandle c = pool.allocateHandle();
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(c.generation, 3u);
    EXPECT_TRUE(pool.releaseHandle(b.index));
    EXPECT_FALSE(pool.releaseHandle(b.index)); // twice: nothing changes
    // An index outside the pool is refused in the same way as a slot that is already free.
    EXPECT_FALSE(pool.releaseHandle(7));
    EXPECT_EQ(pool.liveCount, 2u);
    // Generation 0 marks a free slot.
    EXPECT_EQ(pool.generations[1], 0u);
    const PoolHandle again = pool.allocateHandle();
    EXPECT_EQ(again.index, 1u);
    EXPECT_EQ(again.generation, 4u);
    // The copy runs along with the counter: four allocations leave the next generation at 5.
    EXPECT_EQ(pool.poolGenerationCopy, 5u);

    uint64_t stored = a.index;
    // Releases the slot and also overwrites the caller's index, so it can't be used a second time.
    pool.releaseHandleRef(stored);
    EXPECT_EQ(stored, kNoIndex);
    EXPECT_FALSE(pool.isLive(a.index));

    // The counter skips 0 when it wraps.
    pool.nextGeneration = 0xFFFFFFFFu;
    EXPECT_EQ(pool.allocateHandle().generation, 0xFFFFFFFFu);
    EXPECT_EQ(pool.allocateHandle().generation, 1u);
}

TEST(ActorPool, SnapshotValidation) {
    NativeActorPool good;
    good.nextGeneration = 9;
    good.liveCount = 2;
    // The first liveCount entries of dense are the live slots, here 2 and 0, and the rest are
    // free. Slot 1 is free and so has generation 0.
    good.dense = {2, 0, 1};
    good.generations = {5, 0, 8};
    ActorPoolState pool;
    ASSERT_TRUE(buildActorPoolFromSnapshot(pool, good));
    // The inverse of dense: slot 0 stands at position 1, slot 1 at position 2 and slot 2 at
    // position 0.
    EXPECT_EQ(pool.sparse, (std::vector<uint64_t>{1, 2, 0}));
    EXPECT_EQ(pool.nextGeneration, 9u);

    struct Case {
        const char* what;
        NativeActorPool snapshot;
    };
    std::vector<Case> cases;
    // Each case is the valid snapshot with one change, so a refusal can come only from the rule
    // named.
    const auto variant = [&](const char* what, auto change) {
        NativeActorPool s = good;
        change(s);
        cases.push_back({what, s});
    };
    variant("dense shorter than liveCount", [](NativeActorPool& s) { s.liveCount = 4; });
    variant("generations of another length", [](NativeActorPool& s) { s.generations.push_back(0); });
    variant("repeated index", [](NativeActorPool& s) { s.dense = {2, 2, 1}; });
    variant("index outside", [](NativeActorPool& s) { s.dense = {2, 0, 3}; });
    // With one live slot, only slot 2 is live, and slot 0 then counts as free while it still has
    // generation 5.
    variant("free slot with a generation", [](NativeActorPool& s) { s.generations = {5, 0, 8}, s.liveCount = 1; });
    variant("next generation 0", [](NativeActorPool& s) { s.nextGeneration = 0; });
    // The highest generation in use is 8. Handing out 8 again would give two bodies the same
    // generation, so the counter has to be at least 9.
    variant("next generation not above", [](NativeActorPool& s) { s.nextGeneration = 8; });
    for (const Case& c : cases) {
        ActorPoolState untouched;
        // A value the snapshots don't contain, to show that a refused snapshot leaves the target
        // unchanged.
        untouched.liveCount = 77;
        EXPECT_FALSE(buildActorPoolFromSnapshot(untouched, c.snapshot)) << c.what;
        EXPECT_EQ(untouched.liveCount, 77u) << c.what;
    }
}

// Only ASCII letters and backslashes change. Double slashes, "." and ".." stay, and so does a byte
// above 127, so two paths match only when they differ in case or kind of slash.
TEST(ActorPool, NormalizeResourcePath) {
    EXPECT_EQ(normalizeResourcePath("CAVE\\Level1.3DG"), "cave/level1.3dg");
    EXPECT_EQ(normalizeResourcePath("a//./B\\..\\\xC9"), "a//./b/../\xC9");
    EXPECT_EQ(normalizeResourcePath("cave/t1.3dg"), "cave/t1.3dg");
    EXPECT_EQ(normalizeResourcePath(""), "");
}

class Pool : public ::testing::Test {
protected:
    InfraWorld w;

    void SetUp() override {
        ContentSetBuilder set;
        // Written in capitals so that the held items below, which spell the path differently,
        // match only after normalizing.
        set.levelPath = "CAVE/L1.3DG";
        set.addClass("THING", "Crate");
        for (int i = 0; i < 4; ++i) {
            set.addObject("Crate", 10.0f + 64.0f * static_cast<float>(i % 2), 10);
        }
        ASSERT_NO_FATAL_FAILURE(w.load(set));
    }
};

TEST_F(Pool, RestoreFromSavedPool) {
    GameWorld& world = w.world;
    world.allocateActorHandle(0);
    world.allocateActorHandle(1);
    // Set by hand to false so that the round trip shows the flag is saved with the pool.
    world.actorPool.poolCanonical = false;
    const NativeActorPool saved = world.captureActorPool();
    world.resetActorPool();
    std::string error;
    ASSERT_TRUE(world.restoreActorPool(saved, error)) << error;
    EXPECT_EQ(world.actorPool.liveCount, 2u);
    // Two allocations used generations 1 and 2. The restore brings the counter back as well,
    // otherwise generations would repeat.
    EXPECT_EQ(world.actorPool.nextGeneration, 3u);
    EXPECT_FALSE(world.actorPool.poolCanonical);

    NativeActorPool broken = saved;
    // A repeated slot makes the snapshot invalid. The pool restored before has to survive the
    // refusal.
    broken.dense = {0, 0};
    EXPECT_FALSE(world.restoreActorPool(broken, error));
    EXPECT_EQ(error, "invalid native actor pool");
    EXPECT_EQ(world.actorPool.dense, saved.dense);
}

// Without a saved pool, handles are dealt out from the records in a fixed order: actors,
// projectiles, then held items. Each body keeps the generation in its record, and the counter is
// set above them.
TEST_F(Pool, RebuiltFromRecords) {
    GameWorld& world = w.world;
    world.actorPool.poolGenerationCopy = 20;
    std::vector<ActorState>& actors = world.actors;
    actors[0].generation = 4;
    actors[1].alive = false; // no generation, not alive, no timer: skipped
    actors[2].alive = false;
    actors[2].itemTimerMs = 0.0f; // its timer runs: kept although its generation is 0
    actors[3].generation = 25;    // from a longer history than the counter
    Projectile shot;
    shot.generation = 6;
    Projectile carried;
    // A projectile with a carrier gets no body of its own.
    carried.carrier = 0;
    Projectile spent;
    spent.live = false;
    world.projectiles = {shot, carried, spent};
    HeldItem same;
    // Normalizes to the same path as this level. Together with the object index 0 and generation 4
    // it names the body of actor 0.
    same.levelPath = "cave\\l1.3dg";
    same.object.index = 0;
    same.actor.generation = 4;
    HeldItem elsewhere;
    elsewhere.levelPath = "HITEK/L2.3DG";
    elsewhere.object.index = 0;
    elsewhere.actor.generation = 4;
    world.heldItems = {same, elsewhere};

    std::string error;
    ASSERT_TRUE(world.restoreActorPool(std::nullopt, error)) << error;
    EXPECT_EQ(actors[0].poolHandle, 0u);
    EXPECT_EQ(actors[1].poolHandle, kNoIndex);
    EXPECT_EQ(actors[2].poolHandle, 1u);
    EXPECT_EQ(actors[3].poolHandle, 2u);
    EXPECT_EQ(world.projectiles[0].poolHandle, 3u);
    EXPECT_EQ(world.projectiles[1].poolHandle, kNoIndex);
    EXPECT_EQ(world.projectiles[2].poolHandle, kNoIndex);
    EXPECT_EQ(world.heldItems[0].actor.poolHandle, 0u); // the same body as actor 0
    EXPECT_EQ(world.heldItems[1].actor.poolHandle, 4u); // another level: a handle of its own
    // By slot: actor 0, actor 2, actor 3, the shot and the item from the other level. Generation 4
    // appears twice because that item keeps its own number.
    EXPECT_EQ(world.actorPool.generations, (std::vector<uint32_t>{4, 0, 25, 6, 4}));
    EXPECT_EQ(world.actorPool.liveCount, 5u);
    // One above the highest generation, 25, since the counter's 20 was already passed.
    EXPECT_EQ(world.actorPool.nextGeneration, 26u);
    EXPECT_FALSE(world.actorPool.poolCanonical);
}

// The placed actor and the held item describe one body. Releasing it through the item has to clear
// both records and take the actor out of the active set, or the other one would keep a handle to a
// freed slot.
TEST_F(Pool, ReleaseHeldItemBody) {
    GameWorld& world = w.world;
    world.allocateActorHandle(1);
    world.addToActiveSet(1);
    HeldItem item;
    item.levelPath = "Cave/L1.3dg";
    item.object.index = 1;
    item.actor.poolHandle = world.actors[1].poolHandle;
    item.actor.generation = world.actors[1].generation;
    world.releaseHeldItemBody(item);
    EXPECT_EQ(world.actors[1].generation, 0u);
    EXPECT_EQ(world.actors[1].poolHandle, kNoIndex);
    EXPECT_FALSE(world.actors[1].inActiveSet);
    EXPECT_EQ(item.actor.poolHandle, kNoIndex);
    EXPECT_EQ(world.actorPool.liveCount, 0u);
}

TEST_F(Pool, NativeTileBodies) {
    NativeTileSections tiles;
    tiles.width = 2;
    tiles.height = 2;
    tiles.sources.resize(4);
    tiles.sources[1].sourceKind = kNativeSourceAnim;
    tiles.sources[1].flags = kNativeFlagAnimated;
    tiles.sources[2].sourceKind = kNativeSourceAnim; // not animated: no body
    tiles.sources[3].sourceKind = kNativeSourceBitmap;
    tiles.sources[3].flags = kNativeFlagAnimated;
    // Every grid point: a body in slots 0 and 3, none in slot 1 (not animated) nor 2 (a bitmap).
    tiles.cells.assign(4, 0);
    for (uint64_t& cell : tiles.cells) {
        // A cell packs four 16-bit tile numbers, the lowest bits being slot 0. Here they are 1, 2,
        // 3 and 1, each an index into sources.
        cell = uint64_t{1} | (uint64_t{2} << 16) | (uint64_t{3} << 32) | (uint64_t{1} << 48);
    }
    GameWorld& world = w.world;
    world.nativeTiles = std::move(tiles);
    world.registerNativeTileBodiesIfNeeded();
    // Four cells with two animated tiles each.
    ASSERT_EQ(world.actorPool.poolBodies.size(), 8u);
    // The second body of the first cell, from slot 3.
    const NativeBodyRecord& second = world.actorPool.poolBodies[1];
    EXPECT_EQ(second.layer, 3u);
    EXPECT_EQ(second.tile, 1u);
    EXPECT_EQ(second.bodyId, 2u);
    // The cells run down a column before moving to the next: bodies 2 and 3 belong to row 1 of
    // column 0, and body 4 starts column 1.
    EXPECT_EQ(world.actorPool.poolBodies[2].row, 1u);
    EXPECT_EQ(world.actorPool.poolBodies[4].column, 1u);
    world.registerNativeTileBodiesIfNeeded(); // already there
    EXPECT_EQ(world.actorPool.liveCount, 8u);
    world.nativeTiles->cells.pop_back(); // a table of the wrong size registers nothing
    // Emptied first, so that anything found afterwards would have to come from the call.
    world.actorPool.poolBodies.clear();
    world.registerNativeTileBodies();
    EXPECT_TRUE(world.actorPool.poolBodies.empty());
}

// Two worlds of the same content: the one being left and the freshly loaded one. Actor 0 stands in
// cell 1 (column 0, row 1), actor 1 in cell 8 (column 1, row 0), actor 2 in cell 0.
class Replacement : public ::testing::Test {
protected:
    ContentSetBuilder set;
    InfraWorld oldWorld;

    // Leaves the old pool with slots 0 to 3 live. The last two calls give actor 1 its slot back
    // with generation 5, so the generations do not follow the slots.
    void SetUp() override {
        set.levelPath = "CAVE/L1.3DG";
        set.addClass("THING", "Crate");
        set.addObject("Crate", 10, 40);
        set.addObject("Crate", 70, 10);
        set.addObject("Crate", 10, 10);
        ASSERT_NO_FATAL_FAILURE(oldWorld.load(set));
        GameWorld& left = oldWorld.world;
        for (uint64_t a = 0; a < 3; ++a) {
            left.allocateActorHandle(a);
        }
        // It takes slot 3, and no record points to it, so cleanup has to find it through the pool
        // itself.
        left.actorPool.allocateHandle(); // a body no record owns
        left.removeActor(1);
        left.allocateActorHandle(1);
    }

    // The new world starts with generations 1 to 3, which overlap those of the old world. The
    // owner link is made before the replacement to show that it is carried over. Callers wrap the
    // call, since a failed ASSERT in here returns only from this function.
    void loadNew(InfraWorld& fresh) {
        ASSERT_NO_FATAL_FAILURE(fresh.load(set));
        for (uint64_t a = 0; a < 3; ++a) {
            fresh.world.allocateActorHandle(a);
        }
        fresh.world.setActorOwner(2, 0);
    }
};

TEST_F(Replacement, Invariants) {
    const GameWorld& left = oldWorld.world;
    const NativePoolReplacementContext context = left.nativePoolReplacementContext();
    // Owned bodies by cell, then the body nobody owns.
    EXPECT_EQ(context.cleanupOrder, (std::vector<uint64_t>{2, 0, 1, 3}));
    EXPECT_TRUE(left.actorPool.isLive(1)); // the old world is left as it was
    // The value is 5, from the second body of actor 1.
    const uint32_t oldMax = *std::max_element(left.actorPool.generations.begin(), left.actorPool.generations.end());

    struct Case {
        bool ordered;
        std::vector<uint64_t> byGeneration; // actors from the lowest new generation up
    };
    // The last argument decides the order in which new generations are dealt: by rising actor
    // index when false, and here by falling index when true.
    for (const Case& c : std::vector<Case>{{false, {0, 1, 2}}, {true, {2, 1, 0}}}) {
        SCOPED_TRACE(c.ordered);
        InfraWorld fresh;
        ASSERT_NO_FATAL_FAILURE(loadNew(fresh));
        GameWorld& target = fresh.world;
        ASSERT_EQ(target.actors[2].ownerGeneration, target.actors[0].generation);
        // A message from an earlier call has to be cleared on success.
        std::string error = "stale";
        ASSERT_TRUE(target.reconstructNativePoolForReplacement(context, error, c.ordered));
        EXPECT_TRUE(error.empty());
        // This covers all four old slots, so together with the checks below the new bodies must
        // lie in slots from 4 up: they are given out while the old ones are still taken.
        for (const uint64_t slot : context.cleanupOrder) {
            EXPECT_FALSE(target.actorPool.isLive(slot));
        }
        for (const ActorState& actor : target.actors) {
            // Above every old generation, so a handle kept from the old world can't match a new
            // body.
            EXPECT_GT(actor.generation, oldMax);
            EXPECT_TRUE(target.actorPool.isLive(actor.poolHandle));
            EXPECT_EQ(target.actorPool.generations[actor.poolHandle], actor.generation);
        }
        EXPECT_LT(target.actors[c.byGeneration[0]].generation, target.actors[c.byGeneration[1]].generation);
        EXPECT_LT(target.actors[c.byGeneration[1]].generation, target.actors[c.byGeneration[2]].generation);
        // The owner link made before the change is still valid.
        EXPECT_EQ(target.actors[2].ownerGeneration, target.actors[0].generation);
        EXPECT_EQ(target.actorPool.liveCount, 3u);
        EXPECT_EQ(target.actorPool.poolGenerationCopy, target.actorPool.nextGeneration);
        // True here, whereas a pool rebuilt from records alone ends with false.
        EXPECT_TRUE(target.actorPool.poolCanonical);
    }
}

// A holder without a handle (a dead player) still carries live bodies: the one that is still its
// placed object's shares that object's new handle, one of another level takes its own.
TEST_F(Replacement, HeldBodiesOfADeadHolder) {
    const NativePoolReplacementContext context = oldWorld.world.nativePoolReplacementContext();
    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered);
        InfraWorld fresh;
        ASSERT_NO_FATAL_FAILURE(loadNew(fresh));
        GameWorld& target = fresh.world;
        // This frees the holder's body and clears its handle; the two held items still name it as
        // holder.
        target.removeActor(1);
        target.actors[1].alive = false;
        HeldItem placed;
        placed.levelPath = "cave/l1.3dg";
        placed.object.index = 2;
        placed.holder = 1;
        placed.actor.poolHandle = target.actors[2].poolHandle;
        placed.actor.generation = target.actors[2].generation;
        // Holder and object index stay the same as in the first item. The level path and the body
        // are what set the two apart.
        HeldItem elsewhere = placed;
        elsewhere.levelPath = "HITEK/L2.3DG";
        const PoolHandle own = target.actorPool.allocateHandle();
        elsewhere.actor.poolHandle = own.index;
        elsewhere.actor.generation = own.generation;
        target.heldItems = {placed, elsewhere};

        std::string error;
        ASSERT_TRUE(target.reconstructNativePoolForReplacement(context, error, ordered)) << error;
        EXPECT_EQ(target.actors[1].poolHandle, kNoIndex);
        const ActorState& shared = target.heldItems[0].actor;
        // The item follows actor 2 to its new slot and generation, so both records go on naming
        // one body.
        EXPECT_EQ(shared.poolHandle, target.actors[2].poolHandle);
        EXPECT_EQ(shared.generation, target.actors[2].generation);
        const ActorState& apart = target.heldItems[1].actor;
        ASSERT_TRUE(target.actorPool.isLive(apart.poolHandle));
        EXPECT_EQ(target.actorPool.generations[apart.poolHandle], apart.generation);
        EXPECT_NE(apart.poolHandle, target.actors[0].poolHandle);
        EXPECT_NE(apart.poolHandle, target.actors[2].poolHandle);
        // Actors 0 and 2 and the item from the other level. The shared item adds none, and the
        // dead holder has none.
        EXPECT_EQ(target.actorPool.liveCount, 3u);
    }
}

// Each case spoils one part of a valid context, and the message tells which check refused it. A
// refusal must leave the target's pool and actors as they were, also because all cases run on the
// same world.
TEST_F(Replacement, Rejections) {
    const NativePoolReplacementContext good = oldWorld.world.nativePoolReplacementContext();
    struct Case {
        NativePoolReplacementContext context;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({good, "invalid replacement actor pool"});
    // Now one slot appears twice in the pool.
    cases.back().context.pool.dense[0] = cases.back().context.pool.dense[1];
    cases.push_back({good, "invalid replacement cleanup order"});
    cases.back().context.cleanupOrder.push_back(good.cleanupOrder[0]);
    cases.push_back({good, "replacement pool still contains owned live bodies"});
    // The order ends with slot 3, so that old body would still be live after the cleanup.
    cases.back().context.cleanupOrder.pop_back();

    InfraWorld fresh;
    ASSERT_NO_FATAL_FAILURE(loadNew(fresh));
    GameWorld& target = fresh.world;
    const std::vector<uint64_t> dense = target.actorPool.dense;
    const uint32_t generation = target.actors[1].generation;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(target.reconstructNativePoolForReplacement(c.context, error, true));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(target.actorPool.dense, dense);
        EXPECT_EQ(target.actors[1].generation, generation);
    }
}

} // namespace
} // namespace kavel
