/*
 * Keeps the world's active set, a vector of entity ids in which an actor stands as its index and a
 * projectile as its id with kProjectileEntityBit added. A member also stores its own slot and a
 * flag, so joining is an append and leaving overwrites one slot with kActiveSetHole. Nothing here
 * compacts the vector, so other members' slots stay right. actorRestState answers whether an actor
 * may leave. Capture and restore carry vector and slots together, and without a snapshot the set
 * is derived from the records.
 */
#include "world/content_readings/actor_class_rules.h"
#include "world/game_world.h"

#include <cmath>

namespace kavel {

namespace {

bool isRegistered(const Projectile& projectile) { return projectile.navAnchor.has_value(); }

// A NaN counts as no motion.
bool isMoving(float component) { return component != 0.0f && !std::isnan(component); }

} // namespace

// The tag bit picks the table. With it set, the remaining bits are looked up in projectileIds, and
// the position found is still checked against projectiles in case the map is older than the
// vector. Without it the id is an actor index.
bool GameWorld::isEntityLive(uint64_t id) const {
    if ((id & kProjectileEntityBit) != 0) {
        const auto found = projectileIds.find(id & ~kProjectileEntityBit);
        return found != projectileIds.end() && found->second < projectiles.size() &&
               projectiles[found->second].generation != 0;
    }
    return id < actors.size() && actors[id].generation != 0;
}

// Changes the stored slot but neither the flag nor activeSet, so whoever moves an entry must keep
// the two in step. An id that resolves to nothing is ignored.
void GameWorld::setEntitySlot(uint64_t id, uint64_t slot) {
    if ((id & kProjectileEntityBit) != 0) {
        const auto found = projectileIds.find(id & ~kProjectileEntityBit);
        if (found != projectileIds.end() && found->second < projectiles.size()) {
            projectiles[found->second].activeSlot = slot;
        }
        return;
    }
    if (id < actors.size()) {
        actors[id].activeSlot = slot;
    }
}

// Adding a member again returns the slot it already has. An index out of range returns 0, which is
// also a valid slot, so the result alone does not prove membership.
uint64_t GameWorld::addToActiveSet(uint64_t actor) {
    if (actor >= actors.size()) {
        return 0;
    }
    ActorState& state = actors[actor];
    if (state.inActiveSet) {
        return state.activeSlot;
    }
    activeSet.push_back(actor);
    state.inActiveSet = true;
    state.activeSlot = activeSet.size() - 1;
    return state.activeSlot;
}

// Always active actors are passed over because allocateActorHandle and the derived road of
// restoreActiveSet list them.
void GameWorld::wakeActor(uint64_t actor) {
    if (actor >= actors.size() || actors[actor].alwaysActive || actors[actor].inActiveSet) {
        return;
    }
    addToActiveSet(actor);
}

void GameWorld::wakeProjectile(Projectile& projectile) {
    if (!isRegistered(projectile) || projectile.id == 0 || projectile.inActiveSet) {
        return;
    }
    // The tag keeps projectile 7 apart from actor 7, and isEntityLive strips it again before its
    // lookup.
    activeSet.push_back(projectile.id | kProjectileEntityBit);
    projectile.inActiveSet = true;
    projectile.activeSlot = activeSet.size() - 1;
}

// Leaves a hole instead of erasing, since an erase would shift later entries away from their
// stored slots. Removing 7 from {4, 7, 9} gives {4, hole, 9}, and 9 still has slot 2.
void GameWorld::removeFromActiveSet(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    ActorState& state = actors[actor];
    if (!state.inActiveSet) {
        return;
    }
    if (state.activeSlot < activeSet.size()) {
        activeSet[state.activeSlot] = kActiveSetHole;
    }
    // Slot 0 is just the resting value here; a slot means something only while inActiveSet is
    // true.
    state.inActiveSet = false;
    state.activeSlot = 0;
}

// Works on the record itself, so it needs no entry in projectileIds.
void GameWorld::removeProjectileFromActiveSet(Projectile& projectile) {
    if (!isRegistered(projectile) || !projectile.inActiveSet) {
        return;
    }
    if (projectile.activeSlot < activeSet.size()) {
        activeSet[projectile.activeSlot] = kActiveSetHole;
    }
    projectile.inActiveSet = false;
    projectile.activeSlot = 0;
}

// Marks the entry under activeCursor, not the actor's stored slot. The caller must be stepping
// this very actor, or another member's entry would be blanked.
void GameWorld::removeCurrentFromActiveSet(uint64_t actor) {
    if (actor >= actors.size() || !actors[actor].inActiveSet) {
        return;
    }
    // The cursor may hold a slot past the end (the frozen tick's player step): nothing to mark.
    if (activeCursor && *activeCursor < activeSet.size()) {
        activeSet[*activeCursor] = kActiveSetHole;
    }
    actors[actor].inActiveSet = false;
    actors[actor].activeSlot = 0;
}

ActorRestState GameWorld::actorRestState(uint64_t actor, float motionX, float motionY) const {
    if (actor >= actors.size()) {
        return {};
    }
    const ActorState& state = actors[actor];
    const int32_t kind = static_cast<int32_t>(actorKind(actor));
    bool turning = false;
    // Actors of these four kinds are never counted as turning, so motion alone decides their rest.
    if (kind != 17 && kind != 18 && kind != 19 && kind != 20) {
        // One source decides: the player's turn first, then initialised spider steering, then
        // plain steering. An actor with none of them counts as not turning.
        if (actor == player) {
            turning = playerTurn.ringPosition != playerTurn.targetRing;
        } else if (state.spiderAI && state.spiderAI->steeringInitialised) {
            turning = state.spiderAI->steering.bodyRing != state.spiderAI->steering.bodyRingTarget;
        } else if (state.steeringReady) {
            turning = state.steering.bodyRing != state.steering.bodyRingTarget;
        }
    }
    ActorRestState rest;
    rest.atRest = !isMoving(motionX) && !isMoving(motionY) && !turning;
    rest.mayLeaveSet = rest.atRest && state.inActiveSet && !state.alwaysActive;
    return rest;
}

// Holes are copied too, because the saved slots are positions in this exact vector. Actors are
// saved by position and projectiles by id. A non-member gets a default entry, so a leftover slot
// cannot make two snapshots differ.
ActiveSetSnapshot GameWorld::captureActiveSet() const {
    ActiveSetSnapshot snapshot;
    snapshot.active = activeSet;
    snapshot.actorSlots.reserve(actors.size());
    for (const ActorState& actor : actors) {
        snapshot.actorSlots.push_back(actor.inActiveSet ? ActiveSlotEntry{actor.activeSlot, true} : ActiveSlotEntry{});
    }
    for (const Projectile& projectile : projectiles) {
        if (isRegistered(projectile) && projectile.inActiveSet) {
            snapshot.projectileSlots.emplace(projectile.id, projectile.activeSlot);
        }
    }
    return snapshot;
}

void GameWorld::restoreActiveSet(const std::optional<ActiveSetSnapshot>& snapshot) {
    // Vector and flags are cleared together: an actor still flagged would be turned away by
    // addToActiveSet and stay out of the new list. The cursor goes as well, since it points into
    // the old vector.
    activeSet.clear();
    activeCursor.reset();
    deferFire = false;
    deferredFire.reset();
    // Whether an actor is always active is its content's, derived on the road that built it.
    for (ActorState& actor : actors) {
        actor.inActiveSet = false;
        actor.activeSlot = 0;
    }
    for (Projectile& projectile : projectiles) {
        if (isRegistered(projectile)) {
            projectile.inActiveSet = false;
            projectile.activeSlot = 0;
        }
    }

    if (snapshot) {
        activeSet = snapshot->active;
        // A snapshot shorter than the actors leaves the missing ones out of the set.
        for (uint64_t i = 0; i < actors.size() && i < snapshot->actorSlots.size(); ++i) {
            if (snapshot->actorSlots[i].present) {
                actors[i].inActiveSet = true;
                actors[i].activeSlot = snapshot->actorSlots[i].slot;
            }
        }
        for (Projectile& projectile : projectiles) {
            if (!isRegistered(projectile)) {
                continue;
            }
            const auto found = snapshot->projectileSlots.find(projectile.id);
            if (found != snapshot->projectileSlots.end()) {
                projectile.inActiveSet = true;
                projectile.activeSlot = found->second;
            }
        }
        return;
    }

    for (uint64_t i = 0; i < actors.size(); ++i) {
        const ActorState& actor = actors[i];
        // A negative itemTimerMs means no timer is running. An actor with a generation, alive, but
        // without timer, velocity or alwaysActive is left out until something wakes it.
        const bool present = actor.generation != 0 && (actor.alive || actor.itemTimerMs >= 0.0f);
        const bool stirring = actor.alwaysActive || actor.itemTimerMs >= 0.0f || actor.hasVelocity ||
                              actor.velocityX != 0.0f || actor.velocityY != 0.0f;
        if (present && stirring) {
            addToActiveSet(i);
        }
    }
    // Without content no projectile's class can be read, so projectiles stay out.
    if (content == nullptr) {
        return;
    }
    for (const Projectile& record : projectiles) {
        if (!record.live || !isRegistered(record) || record.classIndex >= content->classes.size() ||
            !isAlwaysActiveClass(textNodesOrEmpty(content->classes[record.classIndex].properties))) {
            continue;
        }
        // Resolving through the map means projectileIds must already match projectiles. If two
        // records share an id, both lead to the same one, and the inActiveSet test below stops a
        // second listing.
        const auto found = projectileIds.find(record.id);
        if (found == projectileIds.end() || found->second >= projectiles.size()) {
            continue;
        }
        Projectile& projectile = projectiles[found->second];
        if (isRegistered(projectile) && projectile.id != 0 && !projectile.inActiveSet) {
            activeSet.push_back(projectile.id | kProjectileEntityBit);
            projectile.inActiveSet = true;
            projectile.activeSlot = activeSet.size() - 1;
        }
    }
}

} // namespace kavel
