/*
 * Checks what a new ActorState holds and what copying, assigning and moving one does to the state
 * it owns. richActor supplies a filled actor, and the copy and move tests compare raw block
 * addresses taken with get(): a different address proves a new block, the same address proves a
 * handed-over one. Contents are then compared to show that nothing got lost on the way. A field
 * that owns memory belongs in richActor as well as in the copy and move tests, or its handling
 * goes unchecked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/records/actor_state.h"

namespace kavel {
namespace {

// An actor holding every kind of owned state: the three blocks, containers, a set and a search.
ActorState richActor() {
    // The values set below are the ones the copy and move tests look for later, so a change here
    // has to be matched there.
    ActorState actor;
    actor.kind = 31;
    actor.bodyGraphics.emplace();
    actor.bodyGraphics->binding = NativeBodyGraphicsBinding::Bound;
    actor.bodyGraphics->directions[5].audioIdentity = kFirstAudioIdentity + 5;
    actor.enemyAI.emplace();
    // The point's members are u first and object last: {1, 2, 3} has u 1, and the {4, 5, 6} given
    // to the spider route below has object 6.
    actor.enemyAI->pursuit.points = {NativeNavPoint{1, 2, 3}};
    // The snapshot is taken after points is filled, so the saved entry carries the point {1, 2, 3}
    // too. The deep copy test reads it through saved, two levels inside the block.
    actor.enemyAI->pursuit.saved.push_back(actor.enemyAI->pursuit);
    actor.enemyAI->wander.target = 7;
    actor.spiderAI.emplace();
    actor.spiderAI->seek.alternate = SpiderRouteState{};
    actor.spiderAI->seek.alternate->points = {NativeNavPoint{4, 5, 6}};
    actor.spiderAI->anchor = NavAnchor{NativeNavPoint{1, 1, 9}, 64.0f, 32.0f};
    actor.weapons.push_back(WeaponSlot{});
    actor.weapons.back().weaponClass = "Gun";
    actor.ammoStocks.push_back(AmmoStock{"bullet", 10, 99});
    actor.heldClassIds = {3, -4};
    actor.heldClasses.push_back(HeldClassEntry{});
    actor.heldClasses.back().id = 3;
    // source is empty until an item is assigned, so this has to come before levelPath is written
    // through it.
    actor.heldClasses.back().source = CarriedItem{};
    actor.heldClasses.back().source->levelPath = "cave/t1c1.3dg";
    actor.createEntries.push_back(CreateEntry{});
    actor.generatorEntries.push_back(GeneratorEntry{});
    actor.searchPath = {ContentPosition{10, 20}};
    actor.search.emplace();
    actor.lift = LiftProperties{kLiftActive, 100.0f, 2, 4};
    return actor;
}

// Timers that are not running start at -1 rather than 0, while the item timeout uses an empty
// optional. The three owned blocks and the search start out absent, so code has to test for them
// before use.
TEST(ActorState, Defaults) {
    const ActorState actor;
    EXPECT_TRUE(actor.alive);
    EXPECT_EQ(actor.poolHandle, kNoIndex);
    EXPECT_EQ(actor.generation, 0u);
    EXPECT_EQ(actor.lifeTimeMs, -1.0f);
    EXPECT_EQ(actor.itemTimerMs, -1.0f);
    EXPECT_FALSE(actor.itemTimeoutMs.has_value());
    EXPECT_EQ(actor.lastContactClockMs, -1.0);
    EXPECT_EQ(actor.enemySettings.visionAngle, 360);
    EXPECT_EQ(actor.enemySettings.stopDistance, 5);
    // Both drives must start with the same settings, and looping over pointers checks the members
    // themselves instead of copies.
    for (const NativeEnemyDrive* drive : {&actor.enemySettings.pursuit, &actor.enemySettings.wander}) {
        EXPECT_EQ(drive->routeType, 1);
        EXPECT_EQ(drive->scanDelay, 0);
        EXPECT_EQ(drive->kind, 25);
        EXPECT_FALSE(drive->straight);
        EXPECT_FALSE(drive->moveDuringPathSearch);
    }
    EXPECT_EQ(actor.enemySettings.guardianCentre.object, kNavNoObject);
    EXPECT_TRUE(actor.vehicle.canTurnOnPlace);
    EXPECT_EQ(actor.weight, 1.0f);
    EXPECT_EQ(actor.elasticity, 1.0f);
    EXPECT_EQ(actor.grip, 1.0f);
    // The extra parentheses keep the comma in std::array<float, 2> from splitting the macro's
    // arguments.
    EXPECT_EQ(actor.frictionFactor, (std::array<float, 2>{0.97f, 0.97f}));
    EXPECT_EQ(actor.frictionThreshold, (std::array<float, 2>{0.01f, 0.01f}));
    EXPECT_TRUE(actor.useInertia);
    // motion has its own friction pair with other defaults: factor 1 and threshold 0, against 0.97
    // and 0.01 on the actor itself.
    EXPECT_EQ(actor.motion.frictionFactor, (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_EQ(actor.motion.frictionThreshold, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(actor.behaviour.mode, kMovementNone);
    EXPECT_EQ(actor.behaviour.scanDelay, 250.0f);
    EXPECT_EQ(actor.behaviour.visionAngle, 360.0f);
    EXPECT_EQ(actor.behaviour.pathId, -1);
    EXPECT_EQ(actor.movementStep.pathIndex, -1);
    EXPECT_EQ(actor.animationSerial, 0u);
    EXPECT_TRUE(actor.heldClassIds.empty());
    EXPECT_FALSE(actor.bodyGraphics);
    EXPECT_FALSE(actor.enemyAI);
    EXPECT_FALSE(actor.spiderAI);
    EXPECT_FALSE(actor.search.has_value());
    EXPECT_FALSE(actor.explosion.exploding);
    EXPECT_FALSE(actor.generatorConfigured);
}

// A copy's blocks are new objects with the same contents and outlive the source; AddressSanitizer
// reports any block the two still share.
TEST(ActorState, CopyDeepCopiesEveryOwnedBlock) {
    // The source lives on the heap so that it can be destroyed before the copy's contents are
    // read.
    auto source = std::make_unique<ActorState>(richActor());
    ActorState copy(*source);

    EXPECT_NE(copy.bodyGraphics.get(), source->bodyGraphics.get());
    EXPECT_NE(copy.enemyAI.get(), source->enemyAI.get());
    EXPECT_NE(copy.spiderAI.get(), source->spiderAI.get());
    ASSERT_TRUE(copy.search.has_value());
    // A search can exist without an impl, and two null pointers would compare equal, so the
    // addresses are compared only when the source has one.
    if (source->search->impl) {
        EXPECT_NE(copy.search->impl.get(), source->search->impl.get());
    }
    // These two writes reach into nested containers of the source. Had the copy shared them, it
    // would show -1 and "changed" below instead of 1 and the cave path.
    source->enemyAI->pursuit.saved.front().points.front().u = -1.0f;
    source->heldClasses.front().source->levelPath = "changed";
    source.reset();

    EXPECT_EQ(copy.bodyGraphics->binding, NativeBodyGraphicsBinding::Bound);
    EXPECT_EQ(copy.bodyGraphics->directions[5].audioIdentity, kFirstAudioIdentity + 5);
    ASSERT_EQ(copy.enemyAI->pursuit.saved.size(), 1u);
    EXPECT_EQ(copy.enemyAI->pursuit.saved.front().points.front().u, 1.0f);
    // Comparing with an optional makes an empty target a plain mismatch instead of a read of a
    // missing value.
    EXPECT_EQ(copy.enemyAI->wander.target, std::optional<uint64_t>(7));
    ASSERT_TRUE(copy.spiderAI->seek.alternate.has_value());
    EXPECT_EQ(copy.spiderAI->seek.alternate->points.front().object, 6u);
    EXPECT_EQ(copy.spiderAI->anchor->worldX, 64.0f);
    EXPECT_EQ(copy.heldClasses.front().source->levelPath, "cave/t1c1.3dg");
    // A set compares by content, so the order 3, -4 used in richActor does not matter here.
    EXPECT_EQ(copy.heldClassIds, (std::set<int32_t>{-4, 3}));
    EXPECT_EQ(copy.weapons.front().weaponClass, "Gun");
    EXPECT_EQ(copy.lift->delay, 100.0f);
}

// Runs assignment in three situations: a plain actor over a filled one, a filled one over a plain
// one, and an actor over itself.
TEST(ActorState, CopyAssignmentReplacesBlocksAndIgnoresItself) {
    ActorState target = richActor();
    target.enemyAI->randomRetries = 9;
    ActorState plain;
    plain.kind = 18;
    // The source has no blocks, so the assignment must drop the target's own and not merely skip
    // the absent ones.
    target = plain;
    EXPECT_EQ(target.kind, 18);
    EXPECT_FALSE(target.enemyAI);
    EXPECT_FALSE(target.spiderAI);
    EXPECT_FALSE(target.bodyGraphics);
    EXPECT_FALSE(target.search.has_value());
    EXPECT_TRUE(target.heldClassIds.empty());

    ActorState rich = richActor();
    target = rich;
    ASSERT_TRUE(target.enemyAI);
    EXPECT_NE(target.enemyAI.get(), rich.enemyAI.get());
    EXPECT_EQ(target.enemyAI->wander.target, std::optional<uint64_t>(7));

    // The address is kept because equal contents alone would not show whether self-assignment had
    // rebuilt the block.
    const NativeEnemyAI* block = target.enemyAI.get();
    // Going through a reference still assigns the object to itself, but without the literal target
    // = target that compilers can warn about.
    ActorState& alias = target;
    target = alias;
    EXPECT_EQ(target.enemyAI.get(), block);
    EXPECT_EQ(target.enemyAI->wander.target, std::optional<uint64_t>(7));
    EXPECT_EQ(target.weapons.size(), 1u);
}

// The addresses are noted before the move, since the source gives its blocks up. A move must
// neither allocate new blocks nor leave the old ones reachable from the source.
TEST(ActorState, MoveTakesOverBlocksAndContainers) {
    ActorState source = richActor();
    const NativeEnemyAI* enemy = source.enemyAI.get();
    const SpiderAI* spider = source.spiderAI.get();
    const NativeBodyGraphicsState* graphics = source.bodyGraphics.get();

    ActorState moved(std::move(source));
    EXPECT_EQ(moved.enemyAI.get(), enemy);
    EXPECT_EQ(moved.spiderAI.get(), spider);
    EXPECT_EQ(moved.bodyGraphics.get(), graphics);
    EXPECT_EQ(moved.weapons.size(), 1u);
    EXPECT_EQ(moved.heldClassIds.size(), 2u);
    // NOLINTBEGIN(bugprone-use-after-move): the moved-from state is part of the contract
    EXPECT_FALSE(source.enemyAI);
    EXPECT_FALSE(source.spiderAI);
    EXPECT_FALSE(source.bodyGraphics);
    EXPECT_TRUE(source.weapons.empty());
    EXPECT_TRUE(source.ammoStocks.empty());
    EXPECT_TRUE(source.heldClasses.empty());
    EXPECT_TRUE(source.heldClassIds.empty());
    EXPECT_TRUE(source.createEntries.empty());
    EXPECT_TRUE(source.generatorEntries.empty());
    EXPECT_TRUE(source.searchPath.empty());

    // This target already owns blocks of its own, so move assignment has to replace them. The
    // enemy address then still matches after two moves, from source to moved to target.
    ActorState target = richActor();
    target = std::move(moved);
    EXPECT_EQ(target.enemyAI.get(), enemy);
    EXPECT_FALSE(moved.enemyAI);
    EXPECT_TRUE(moved.weapons.empty());
    // NOLINTEND(bugprone-use-after-move)
}

} // namespace
} // namespace kavel
