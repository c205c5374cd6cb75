// The roads of a body off the map and back. Off: destroyed, carried away, held when its level
// starts, out of the level or into the water. Back: a held item returned, a code coming back when
// its time is up, a carried item's copy reappearing. A body off the map holds nothing there; a body
// back is set up as a load sets it up, so that a restore finds what the live game has. Beside them,
// what a spawn does to a body it has just set up: its behaviour switched off, or the body turned.

#include "world/content_readings/vital_ceilings.h"
#include "world/game_world.h"
#include "world/math/directions.h"
#include "world/motion/velocity_range.h"
#include "world/setup/actor_instantiation.h"
#include "world/setup/behaviour_configuration.h"
#include "world/setup/class_physics.h"

namespace kavel {

void GameWorld::releaseMapAI(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    releaseEnemyAI(actor);
    if (actors[actor].spiderAI) {
        releaseSpiderAI(actor);
        // The spider drove the shape its AI gave it; without the AI it has its content's shape, as
        // every road that derives a body without one gives it.
        if (content != nullptr && actor < content->objects.size()) {
            configureNativeVehicle(actors[actor], content->objects[actor], false);
        }
    }
}

void GameWorld::takeOffMap(uint64_t actor, MapExit exit) {
    if (actor >= actors.size()) {
        return;
    }
    releaseMapAI(actor);
    if (exit == MapExit::Gone) {
        removeFromActiveSet(actor);
    } else {
        // Only its step counts the wait down.
        addToActiveSet(actor);
    }
    if (navGraph && actor < actorGraphObject.size() && actorGraphObject[actor] != kNoIndex) {
        navGraph->remove(actorGraphObject[actor]);
        actorGraphObject[actor] = kNoIndex;
    }
}

void GameWorld::switchBehaviourOff(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    ActorState& state = actors[actor];
    state.hasBehaviour = false;
    if (content != nullptr && actor < content->objects.size()) {
        deriveEnemySettings(state, content->objects[actor], difficulty);
    }
    releaseMapAI(actor);
}

void GameWorld::turnSpawnedBody(uint64_t actor, int32_t direction) {
    if (actor >= actors.size()) {
        return;
    }
    ActorState& state = actors[actor];
    state.direction = reduceDirection(direction);
    // Its steering was set up facing the way it spawned: it starts again from the new facing, as a
    // body placed facing it starts and as the restore derives it.
    if (state.steeringReady) {
        startSteering(state, false);
    }
}

void GameWorld::putBackOnMap(uint64_t slot) {
    if (content == nullptr || slot >= actors.size() || slot >= content->objects.size()) {
        return;
    }
    ActorState& actor = actors[slot];
    actor.alive = true;
    actor.itemTimerMs = -1.0f;
    actor.isHeld = false;
    // Blocks a held body kept (an older save's, or another level's) name a graph that is not this
    // one's: dropped, never released here.
    actor.enemyAI.reset();
    actor.spiderAI.reset();
    const ContentObject& object = content->objects[slot];
    // The body may come from another level, whose classes differ.
    deriveFromContent(*this, actor, object, slot == player, ContentRoad::Return);
    placeEnemyAIBlock(navGraph, actor, false);
    // Its motion, speed included: it may come from a level whose bound is wider than this one's, or
    // from a save written before carried bodies were held.
    holdMotionInRange(actor, velocityBound);
    // Its vitals to this slot's ceilings: a body from another level, or from beyond the loaded
    // objects, keeps no placement here that raised them.
    holdVitalsWithin(actor, slotVitalCeilings(*this, object, slot, slot == player));
    indexActor(slot);
    // In the set as a load puts it there: an always-active body at once, any other once something
    // wakes it.
    if (actor.alwaysActive) {
        addToActiveSet(slot);
    }
    updateActorCell(slot, true);
}

} // namespace kavel
