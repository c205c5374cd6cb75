/*
 * Checks the links between owners and what they own, and the counts that must balance when an
 * actor or projectile goes away. An owner link is an index plus the owner's generation, so it
 * holds only while that same occupant of the slot lives. A flying projectile has its own handle,
 * id and cell, while a carried one goes by the generation of its carrier actor. The last tests
 * read state flags, traits, kinds and the player's hit flash.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/infra_fixture.h"

namespace kavel {
namespace {

class Ownership : public ::testing::Test {
protected:
    InfraWorld w;

    // 0 the player, 1 a generator, 2 its product, 3 a bullet body, 4 a spare actor.
    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Kavel").statements = {textAssign("Sub-type", {"player"})};
        set.addClass("THING", "Generator").statements = {textAssign("Sub-type", {"staticgen"}),
                                                         textAssign("Final-object", {"true"}),
                                                         textAssign("Two-pieces", {"yes"})};
        set.addClass("AMMO", "Rocket").statements = {textAssign("Sub-type", {"ammo"}),
                                                      textBlock("Energy", {}, {textAssign("Initial", {"30"})}),
                                                      textBlock("Shield", {}, {textAssign("Initial", {"4"})}),
                                                      textAssign("managed", {"true"})};
        set.addClass("AMMO", "Pellet");
        // Damage traits are the class's: this placement-only "Final-object" gives the player none.
        set.addObject("Kavel", 10, 10).statements = {textAssign("Final-object", {"true"})};
        set.addObject("Generator", 10, 10);
        set.addObject("Generator", 10, 10);
        set.addObject("Rocket", 10, 10);
        set.addObject("Generator", 10, 10);
        ASSERT_NO_FATAL_FAILURE(w.load(set));
        GameWorld& world = w.world;
        world.player = 0;
        for (uint64_t a = 0; a < world.actors.size(); ++a) {
            // Takes five handles, one per actor, which is why the first projectile made in
            // InitProjectile has generation 6.
            world.allocateActorHandle(a);
        }
        // RemovalKeepsTheCounts needs an ammunition body in this slot, whose removal gives a shot
        // back to its owner.
        world.actors[3].kind = static_cast<int32_t>(ActorKind::Ammo);
    }

    // The name must be that of a class added in SetUp: the result of the lookup is used unchecked.
    uint32_t classIndex(const char* name) { return findClass(w.content, name)->index; }
};

// The shot belongs to actor 2, that one to actor 1 and that one to the player, so the answer takes
// a walk over three links.
TEST_F(Ownership, PlayerOwnedThroughAGeneratorChain) {
    GameWorld& world = w.world;
    world.setActorOwner(1, 0);
    world.setActorOwner(2, 1);
    Projectile shot;
    shot.ownerActor = 2;
    shot.classIndex = classIndex("Pellet");
    world.initProjectile(shot);
    EXPECT_TRUE(world.isPlayerOwned(shot));
    EXPECT_TRUE(world.ownerChainReachesPlayer(2));

    // The generator dies and its slot is reused: the product's link is stale.
    world.removeActor(1);
    world.allocateActorHandle(1);
    // The new occupant of slot 1 is the player's too, so only the changed generation can break the
    // link from actor 2.
    world.setActorOwner(1, 0);
    EXPECT_FALSE(world.isPlayerOwned(shot));
    EXPECT_FALSE(w.content.objects[2].owner.has_value());
    EXPECT_EQ(shot.ownerActor, 2u); // the projectile's own owner is still alive

    // A dead owner of the projectile itself: the link is dropped.
    world.removeActor(2);
    EXPECT_FALSE(world.isPlayerOwned(shot));
    EXPECT_EQ(shot.ownerActor, kNoIndex);
    EXPECT_FALSE(world.ownerChainReachesPlayer(std::nullopt));
}

TEST_F(Ownership, SetActorOwner) {
    GameWorld& world = w.world;
    world.setActorOwner(4, 1);
    // Both halves of the link are written: the index on the content object, the generation on the
    // actor state.
    EXPECT_EQ(w.content.objects[4].owner, 1u);
    EXPECT_EQ(world.actors[4].ownerGeneration, world.actors[1].generation);
    EXPECT_EQ(world.linkedActors, (std::vector<uint64_t>{4}));
    world.setActorOwner(4, world.actors.size()); // an index equal to the count clears the link
    EXPECT_FALSE(w.content.objects[4].owner.has_value());
    EXPECT_EQ(world.actors[4].ownerGeneration, 0u);
}

TEST_F(Ownership, InitProjectile) {
    GameWorld& world = w.world;
    Projectile rocket;
    rocket.classIndex = classIndex("Rocket");
    rocket.ownerActor = 0;
    rocket.x = 64.0f;
    rocket.y = 32.0f;
    // Set beforehand to show that a leftover flag does not keep the projectile off the list: if it
    // did, the check of activeSet.back() would fail.
    rocket.inActiveSet = true;
    world.initProjectile(rocket);
    EXPECT_EQ(rocket.id, 1u);
    EXPECT_EQ(world.nextProjectileId, 2u);
    EXPECT_EQ(rocket.generation, 6u);
    EXPECT_EQ(rocket.ownerGeneration, world.actors[0].generation);
    EXPECT_EQ(rocket.energy, 30.0f);
    EXPECT_EQ(rocket.shield, 4.0f);
    ASSERT_TRUE(rocket.navAnchor.has_value());
    // The map point (64, 32) lands at v = 0, and u is its distance from the origin: the square
    // root of 64 * 64 + 32 * 32 = 5120, about 71.554.
    EXPECT_FLOAT_EQ(rocket.navAnchor->point.u, 71.5541763f);
    EXPECT_FLOAT_EQ(rocket.navAnchor->point.v, 0.0f);
    EXPECT_TRUE(rocket.inActiveSet); // the class is always active: woken at once
    EXPECT_EQ(world.activeSet.back(), 1u | kProjectileEntityBit);

    Projectile pellet;
    pellet.classIndex = classIndex("Pellet");
    // Past the end of the five actors, so no generation is recorded for the owner.
    pellet.ownerActor = 77;
    world.initProjectile(pellet);
    EXPECT_EQ(pellet.energy, 1.0f);
    EXPECT_EQ(pellet.shield, 0.0f);
    EXPECT_EQ(pellet.ownerGeneration, 0u);
    EXPECT_FALSE(pellet.inActiveSet);

    // A carried projectile lives in its carrier's body.
    Projectile carried;
    // The generation comes from actor 3 while handle and id stay unset, and the owner is recorded
    // on the carrier's content object.
    carried.carrier = 3;
    carried.ownerActor = 1;
    world.initProjectile(carried);
    EXPECT_EQ(carried.generation, world.actors[3].generation);
    EXPECT_EQ(carried.poolHandle, kNoIndex);
    EXPECT_EQ(carried.id, 0u);
    EXPECT_EQ(w.content.objects[3].owner, 1u);
}

TEST_F(Ownership, RemovalKeepsTheCounts) {
    GameWorld& world = w.world;
    // An ammunition body whose owner is live gives its shot back.
    world.setActorOwner(3, 1);
    world.actors[1].shotsInFlight = 1;
    world.addToActiveSet(3);
    Projectile carried;
    carried.carrier = 3;
    world.projectiles.push_back(carried);
    world.carriedProjectiles[3] = 0;
    const uint64_t liveBefore = world.actorPool.liveCount;
    world.removeActor(3);
    EXPECT_EQ(world.actors[1].shotsInFlight, 0);
    EXPECT_EQ(world.actors[3].generation, 0u);
    EXPECT_EQ(world.actors[3].poolHandle, kNoIndex);
    EXPECT_FALSE(world.actors[3].inActiveSet);
    EXPECT_FALSE(world.projectiles[0].live);
    EXPECT_EQ(world.actorPool.liveCount, liveBefore - 1);
    // A repeat must change nothing: a second decrement would take the shot count below 0 and the
    // live count one too low.
    world.removeActor(3); // nothing left to release
    EXPECT_EQ(world.actorPool.liveCount, liveBefore - 1);
    EXPECT_EQ(world.actors[1].shotsInFlight, 0);

    // A flying projectile: its owner's count, its handle, its cell and its id.
    Projectile shot;
    shot.ownerActor = 1;
    shot.classIndex = classIndex("Pellet");
    shot.x = 10.0f;
    shot.y = 10.0f;
    world.initProjectile(shot);
    world.projectileIds[shot.id] = 1;
    world.updateProjectileCell(shot);
    world.wakeProjectile(shot);
    world.actors[1].shotsInFlight = 2;
    world.releaseProjectile(shot);
    EXPECT_EQ(world.actors[1].shotsInFlight, 1);
    EXPECT_EQ(shot.generation, 0u);
    EXPECT_EQ(shot.poolHandle, kNoIndex);
    EXPECT_EQ(world.projectileIds.count(shot.id), 0u);
    EXPECT_EQ(world.ammoCells.links.count(shot.id), 0u);
    EXPECT_EQ(world.ammoCells.cellHeads[0], kNoIndex);
    EXPECT_FALSE(shot.inActiveSet);
    EXPECT_EQ(world.actorPool.liveCount, liveBefore - 1);

    // Releasing a carried projectile leaves its carrier's handle and the shot count alone.
    Projectile riding;
    riding.carrier = 4;
    riding.ownerActor = 1;
    world.initProjectile(riding);
    // The riding projectile never had a handle of its own, so there is none to free here; freeing
    // the carrier's would leave actor 4 on the map with a dead handle.
    world.releaseProjectile(riding);
    EXPECT_TRUE(world.actorPool.isLive(world.actors[4].poolHandle));
    EXPECT_EQ(world.actors[1].shotsInFlight, 1);
}

TEST_F(Ownership, StateFlagsTraitsAndKind) {
    GameWorld& world = w.world;
    ActorState& plain = world.actors[4];
    plain.baseOnly = true;
    plain.killed = true;
    plain.hitFlash = true;
    plain.indestructible = true;
    plain.fxShown = true;
    // Five fields and membership of the active set make up the six bits expected.
    world.addToActiveSet(4);
    EXPECT_EQ(world.actorStateFlags(4), 0x20u | 0x40u | 0x200u | 0x200000u | 0x800000u | 0x8000000u);
    w.content.objects[1].flags.invisible = true;
    EXPECT_EQ(world.actorStateFlags(1), 0x8u);
    w.content.objects[1].flags.invisible = false; // given, but false
    EXPECT_EQ(world.actorStateFlags(1), 0u);
    world.actors[2].carriedHidden = true;
    EXPECT_EQ(world.actorStateFlags(2), 0x8u);

    world.godMode = true;
    EXPECT_EQ(world.actorStateFlags(0), 0x800000u);
    EXPECT_EQ(world.actorStateFlags(2) & 0x800000u, 0u); // god mode is the player's
    world.godMode = false;
    world.surprise.type = 12;
    world.surprise.started = true;
    EXPECT_EQ(world.actorStateFlags(0), 0x400000u);
    // The type picks the bit: 12 gave 0x400000, while 18 gives 0x800000, the same one as god mode,
    // which is off by now.
    world.surprise.type = 18;
    EXPECT_EQ(world.actorStateFlags(0), 0x800000u);
    EXPECT_EQ(world.actorStateFlags(99), 0u);

    EXPECT_EQ(world.actorDestructionTraits(1), 34u);
    // Adds 64 to the 34 that the class gives, making 98: the actor's own state counts besides its
    // class.
    world.actors[4].playerDirectFireOnly = true;
    EXPECT_EQ(world.actorDestructionTraits(4), 98u);
    EXPECT_EQ(world.actorDestructionTraits(0), 0u);

    world.actors[1].kind = 7;
    EXPECT_EQ(world.actorKind(1), static_cast<ActorKind>(7));
    // From here the answers match the Sub-type words of the classes: player, staticgen and ammo.
    world.loading = true; // the stored kinds are not set yet
    EXPECT_EQ(world.actorKind(0), ActorKind::PlayerVehicle);
    EXPECT_EQ(world.actorKind(1), ActorKind::StaticGen);
    EXPECT_EQ(world.actorKind(3), ActorKind::Ammo);
}

TEST_F(Ownership, ConsumePlayerHitFlash) {
    GameWorld& world = w.world;
    ActorState& player = world.actors[0];
    player.hitFlash = true;
    // The flag is raised once for three calls, which answer true, true and false; the timer reads
    // 0 after the second and 500 after the third.
    EXPECT_TRUE(world.consumePlayerHitFlash(true, 0));
    EXPECT_TRUE(world.consumePlayerHitFlash(false, 2));
    EXPECT_EQ(player.hitTimerMs, 0.0f);
    EXPECT_FALSE(world.consumePlayerHitFlash(false, 1));
    EXPECT_EQ(player.hitTimerMs, 500.0f);
    player.hitFlash = true;
    player.alive = false;
    // A dead player's flash is neither reported nor taken, so the flag is still up afterwards.
    EXPECT_FALSE(world.consumePlayerHitFlash(false, 0));
    EXPECT_TRUE(player.hitFlash);
}

} // namespace
} // namespace kavel
