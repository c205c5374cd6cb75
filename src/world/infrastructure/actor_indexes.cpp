/*
 * Maintains lists of actor indexes in ascending order without repeats: pickups, transient actors
 * and actors that may hold links. rebuildActorIndexes refills them from the actors' flags, while
 * indexActor enters a single actor and is more generous about it. allocateActorHandle gives an
 * actor's body a pool slot and a new generation, and lists it in the active set if it is always
 * active.
 */
#include "world/game_world.h"

#include <algorithm>

namespace kavel {

namespace {

// The binary search relies on the list being sorted already. Into {2, 5, 9}, 5 changes nothing and
// 6 gives {2, 5, 6, 9}.
void insertSortedUnique(std::vector<uint64_t>& list, uint64_t value) {
    const auto at = std::lower_bound(list.begin(), list.end(), value);
    if (at == list.end() || *at != value) {
        list.insert(at, value);
    }
}

bool isTransient(const ActorState& actor) { return actor.effectBody || actor.isAmmoBody || actor.launchedPart; }

// The object may be null, and then the actor's own fields decide.
bool mayHoldLinks(const ActorState& actor, const ContentObject* object) {
    return actor.hasBehaviour || actor.vehicleType || actor.enemySettings.enabled || actor.enemyAI ||
           actor.spiderAI || isTransient(actor) || (object != nullptr && object->owner.has_value()) ||
           actor.bornOf.has_value() || actor.explosion.exploding;
}

} // namespace

void GameWorld::rebuildActorIndexes() {
    pathSearchRequested = false;
    // Rebuilt on the next birth place test, from the actors and the grid as they are then.
    birthCandidates.valid = false;
    pickupActors.clear();
    transientActors.clear();
    linkedActors.clear();
    for (uint64_t i = 0; i < actors.size(); ++i) {
        const ActorState& actor = actors[i];
        if (actor.onlyForPlayer) {
            insertSortedUnique(pickupActors, i);
        }
        if (actor.search) {
            pathSearchRequested = true;
        }
        // Plain appends keep the order here because i rises; insertSortedUnique depends on that
        // order later.
        if (isTransient(actor)) {
            transientActors.push_back(i);
        }
        const ContentObject* object =
            content != nullptr && i < content->objects.size() ? &content->objects[i] : nullptr;
        if (mayHoldLinks(actor, object)) {
            linkedActors.push_back(i);
        }
    }
}

void GameWorld::indexActor(uint64_t actor) {
    if (content != nullptr && actor < content->objects.size()) {
        savingZoneLists.noteActor(actor, content->objects[actor], actors.size());
    } else {
        // Without its object the lists cannot follow; the next refresh rebuilds them.
        savingZoneLists.valid = false;
    }
    if (actor < actors.size()) {
        if (actors[actor].onlyForPlayer) {
            insertSortedUnique(pickupActors, actor);
        }
        if (actors[actor].search) {
            pathSearchRequested = true;
        }
    }
    // Whatever its flags: a spawned actor may gain links and retire later.
    insertSortedUnique(linkedActors, actor);
    insertSortedUnique(transientActors, actor);
}

void GameWorld::addLinkedActor(uint64_t actor) { insertSortedUnique(linkedActors, actor); }

// Starts a new body on the record, so the counts of the previous one are cleared. The old handle
// is overwritten, not released: a caller replacing a live body must release it first, or its slot
// stays taken.
void GameWorld::allocateActorHandle(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    const PoolHandle handle = actorPool.allocateHandle();
    ActorState& state = actors[actor];
    state.poolHandle = handle.index;
    state.generation = handle.generation;
    state.ownerGeneration = 0;
    state.missCount = 0;
    state.hitCount = 0;
    state.killCount = 0;
    state.shotsInFlight = 0;
    if (state.alwaysActive) {
        addToActiveSet(actor);
    }
}

} // namespace kavel
