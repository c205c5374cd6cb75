/*
 * Checks the active set, the ordered list of entity ids the world steps, where a projectile's id
 * carries kProjectileEntityBit to keep it apart from an actor of the same number. Each entity in
 * the set also records its own slot, so the list and the records have to agree; removal therefore
 * leaves a hole instead of closing the gap, which would shift later slots. The first two tests
 * work on a bare world, one on adding and removing, the other on when an actor is at rest and may
 * leave. The fixture tests load content and compare a restore from a snapshot with a rebuild from
 * the entities' state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "world/game_world.h"
#include "world/infra_fixture.h"
#include "world/setup/actor_instantiation.h"

namespace kavel {
namespace {

constexpr uint64_t kHole = kActiveSetHole;

// The id alone is not enough for wakeProjectile to take a projectile in: the test below also wakes
// one that has just an id, and it stays out. A generation of 0 would make it count as not live.
Projectile registeredProjectile(uint64_t id) {
    Projectile projectile;
    projectile.id = id;
    projectile.generation = 7;
    projectile.navAnchor = NavAnchor{};
    return projectile;
}

TEST(ActiveSet, Operations) {
    GameWorld world;
    // Ids 0 to 3 are actors, so 4 and 9 in the checks below lie just past and far past the end.
    world.actors.resize(4);
    for (ActorState& actor : world.actors) {
        actor.generation = 1;
    }
    world.actors[2].alwaysActive = true;

    // The result is the slot: 0 on the first call, and the same 0 again for an actor that is
    // already in.
    EXPECT_EQ(world.addToActiveSet(0), 0u);
    EXPECT_EQ(world.addToActiveSet(0), 0u); // already in: nothing appended
    world.wakeActor(2);                      // always active: nothing
    world.wakeActor(1);
    world.wakeActor(9); // outside the actors
    EXPECT_EQ(world.activeSet, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(world.actors[1].activeSlot, 1u);

    world.projectiles.push_back(registeredProjectile(5));
    // The set stores the id 5, not the index 0 in projectiles; this map leads from one to the
    // other.
    world.projectileIds[5] = 0;
    Projectile unregistered;
    unregistered.id = 6;
    world.wakeProjectile(world.projectiles[0]);
    world.wakeProjectile(world.projectiles[0]);
    world.wakeProjectile(unregistered);
    EXPECT_EQ(world.activeSet, (std::vector<uint64_t>{0, 1, 5 | kProjectileEntityBit}));
    EXPECT_EQ(world.projectiles[0].activeSlot, 2u);
    EXPECT_FALSE(unregistered.inActiveSet);

    struct Live {
        uint64_t id;
        bool live;
    };
    for (const Live& c : std::vector<Live>{{0, true}, {4, false}, {5 | kProjectileEntityBit, true},
                                           {6 | kProjectileEntityBit, false}}) {
        EXPECT_EQ(world.isEntityLive(c.id), c.live) << c.id;
    }
    world.projectiles[0].generation = 0;
    EXPECT_FALSE(world.isEntityLive(5 | kProjectileEntityBit));
    world.projectiles[0].generation = 7;

    // Just the recorded slot is written, with no check against the set's length of three. It goes
    // back to 2, the entry that really holds projectile 5, before the removals.
    world.setEntitySlot(5 | kProjectileEntityBit, 9);
    EXPECT_EQ(world.projectiles[0].activeSlot, 9u);
    world.setEntitySlot(5 | kProjectileEntityBit, 2);

    world.removeFromActiveSet(1);
    world.removeProjectileFromActiveSet(world.projectiles[0]);
    // The length stays 3. A removed entity's slot returns to 0, which is also actor 0's real slot,
    // so activeSlot means something only while inActiveSet is true.
    EXPECT_EQ(world.activeSet, (std::vector<uint64_t>{0, kHole, kHole}));
    EXPECT_FALSE(world.actors[1].inActiveSet);
    EXPECT_EQ(world.actors[1].activeSlot, 0u);
    EXPECT_FALSE(world.projectiles[0].inActiveSet);

    // The stepped entity's slot is the cursor's, whatever the actor recorded.
    world.activeSet = {0, 1, 3, 2};
    world.actors[3].inActiveSet = true;
    world.actors[3].activeSlot = 0;
    // Entry 2 holds actor 3, whose recorded slot is wrong on purpose: going by that slot would
    // punch the hole over actor 0.
    world.activeCursor = 2;
    world.removeCurrentFromActiveSet(3);
    EXPECT_EQ(world.activeSet, (std::vector<uint64_t>{0, 1, kHole, 2}));
    EXPECT_FALSE(world.actors[3].inActiveSet);
    // Without a cursor only the fields change; a cursor past the end touches nothing.
    world.actors[0].inActiveSet = true;
    world.activeCursor.reset();
    world.removeCurrentFromActiveSet(0);
    world.actors[1].inActiveSet = true;
    // The set has four entries, so 4 is the first index past the end.
    world.activeCursor = 4;
    world.removeCurrentFromActiveSet(1);
    EXPECT_EQ(world.activeSet, (std::vector<uint64_t>{0, 1, kHole, 2}));
    EXPECT_FALSE(world.actors[0].inActiveSet);
    EXPECT_FALSE(world.actors[1].inActiveSet);
}

TEST(ActiveSet, RestState) {
    GameWorld world;
    world.actors.resize(3);
    world.player = 0;
    ActorState& lift = world.actors[1];
    // Both actors get the same steering with a ring target of 5, but different kinds, and only the
    // second is marked as in the set.
    lift.kind = 19;
    lift.steeringReady = true;
    lift.steering.bodyRingTarget = 5;
    ActorState& vehicle = world.actors[2];
    vehicle.kind = 27;
    vehicle.steeringReady = true;
    vehicle.steering.bodyRingTarget = 5;
    vehicle.inActiveSet = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        uint64_t actor;
        float x;
        float y;
        bool atRest;
        bool mayLeave;
    };
    // Actor 1 rests despite its ring target, while the same target keeps actor 2 from resting. A
    // NaN velocity counts as rest, and 0.5 on one axis is enough to count as moving.
    for (const Case& c : std::vector<Case>{{1, 0, 0, true, false},
                                           {2, 0, 0, false, false},
                                           {1, nan, 0, true, false},
                                           {1, 0, 0.5f, false, false},
                                           {0, 0, 0, true, false}}) {
        const ActorRestState rest = world.actorRestState(c.actor, c.x, c.y);
        EXPECT_EQ(rest.atRest, c.atRest) << c.actor << " " << c.x << " " << c.y;
        EXPECT_EQ(rest.mayLeaveSet, c.mayLeave) << c.actor;
    }
    // With this ring target the vehicle rests and may leave; alwaysActive alone then takes that
    // permission away.
    vehicle.steering.bodyRingTarget = 1;
    EXPECT_TRUE(world.actorRestState(2, 0, 0).mayLeaveSet);
    vehicle.alwaysActive = true;
    EXPECT_FALSE(world.actorRestState(2, 0, 0).mayLeaveSet);
    // The player turns on its own ring.
    world.playerTurn.targetRing = 9;
    EXPECT_FALSE(world.actorRestState(0, 0, 0).atRest);
}

// Objects 0, 2 and 4 are crates; 1 and 3 are beacons, always active through "managed". Of the
// ammunition, class 2 (Mine) is always active and class 3 (Bullet) is not.
class ActiveSetRestore : public ::testing::Test {
protected:
    InfraWorld w;

    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Crate");
        set.addClass("THING", "Beacon").statements = {textAssign("managed", {"true"})};
        set.addClass("AMMO", "Mine").statements = {textAssign("managed", {"yes"})};
        set.addClass("AMMO", "Bullet");
        set.addObject("Crate", 10, 10);
        set.addObject("Beacon", 10, 10);
        set.addObject("Crate", 10, 10);
        set.addObject("Beacon", 10, 10);
        set.addObject("Crate", 10, 10);
        ASSERT_NO_FATAL_FAILURE(w.load(set));
        // Always active or not as content makes each actor, which the restore keeps.
        for (uint64_t i = 0; i < w.world.actors.size(); ++i) {
            deriveFromContent(w.world, w.world.actors[i], w.content.objects[i], false, ContentRoad::Load);
            w.world.actors[i].generation = 1;
        }
    }

    // The map entry takes the vector's size before the push, which is the index the new projectile
    // gets. The returned reference holds only until the next projectile is added, since the vector
    // may move.
    Projectile& addProjectile(uint64_t id, uint32_t classIndex) {
        Projectile projectile = registeredProjectile(id);
        projectile.classIndex = classIndex;
        w.world.projectileIds[id] = w.world.projectiles.size();
        w.world.projectiles.push_back(projectile);
        return w.world.projectiles.back();
    }
};

TEST_F(ActiveSetRestore, CaptureAndRestoreWithHoles) {
    GameWorld& world = w.world;
    addProjectile(3, 2);
    addProjectile(4, 3);
    // The slots fill in call order: actor 4 in 0, actor 0 in 1, projectile 4 in 2, actor 2 in 3,
    // projectile 3 in 4. Removing actor 0 then leaves the hole in 1.
    world.addToActiveSet(4);
    world.addToActiveSet(0);
    world.wakeProjectile(world.projectiles[1]);
    world.addToActiveSet(2);
    world.wakeProjectile(world.projectiles[0]);
    world.removeFromActiveSet(0);
    const std::vector<uint64_t> before = world.activeSet;
    ASSERT_EQ(before, (std::vector<uint64_t>{4, kHole, 4 | kProjectileEntityBit, 2, 3 | kProjectileEntityBit}));

    const ActiveSetSnapshot snapshot = world.captureActiveSet();
    EXPECT_EQ(snapshot.projectileSlots, (std::map<uint64_t, uint64_t>{{3, 4}, {4, 2}}));
    // The rebuild replaces the set, and the next two lines change the step state, so the restore
    // has to bring back the order and clear the rest.
    world.restoreActiveSet(std::nullopt);
    world.deferFire = true;
    world.activeCursor = 1;
    world.restoreActiveSet(snapshot);
    EXPECT_EQ(world.activeSet, before);
    EXPECT_FALSE(world.activeCursor.has_value());
    EXPECT_FALSE(world.deferFire);
    // In order of actor: only 2 and 4 are in, in slots 3 and 0. The always active actors 1 and 3
    // stay out, because a snapshot decides membership, not the class.
    const std::vector<std::pair<bool, uint64_t>> slots{{false, 0}, {false, 0}, {true, 3}, {false, 0}, {true, 0}};
    for (uint64_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(world.actors[i].inActiveSet, slots[i].first) << i;
        EXPECT_EQ(world.actors[i].activeSlot, slots[i].second) << i;
    }
    EXPECT_EQ(world.projectiles[0].activeSlot, 4u);
    EXPECT_EQ(world.projectiles[1].activeSlot, 2u);
    EXPECT_TRUE(world.actors[1].alwaysActive); // as content made it
}

TEST_F(ActiveSetRestore, RebuildWithoutSnapshot) {
    GameWorld& world = w.world;
    addProjectile(8, 3); // ammunition that is not always active
    addProjectile(9, 2); // always active
    // A velocity is reason enough to be in the set. Actor 2 gets in by its timer although it is
    // dead: 0 counts as a running timer.
    world.actors[4].velocityX = 1.0f;
    world.actors[2].itemTimerMs = 0.0f;
    world.actors[2].alive = false;
    world.actors[0].hasVelocity = true;
    world.actors[0].generation = 0; // no live body
    world.actors[3].alive = false;  // always active but dead
    // The former list does not shape the result: it names the dead actor 3, which drops out, and
    // lacks actor 4, which comes in.
    world.activeSet = {1, 2, 3};
    world.restoreActiveSet(std::nullopt);
    // Actors come first by index, then projectiles, with no holes, so projectile 9 gets slot 3.
    EXPECT_EQ(world.activeSet, (std::vector<uint64_t>{1, 2, 4, 9 | kProjectileEntityBit}));
    EXPECT_EQ(world.actors[4].activeSlot, 2u);
    EXPECT_EQ(world.projectiles[1].activeSlot, 3u);
    EXPECT_FALSE(world.projectiles[0].inActiveSet);
}

} // namespace
} // namespace kavel
