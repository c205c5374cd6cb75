/*
 * Picks an actor's facing by priority: initialised spider steering, then the turret of a two-piece
 * vehicle with ready steering, then its own direction.
 */
#include "world/records/actor_state.h"

#include "world/math/directions.h"

namespace kavel {

uint32_t ActorState::facingDirection() const {
    if (spiderAI && spiderAI->steeringInitialised) {
        // Wrapping is needed because a bodyRing of 0 would give -1.
        return static_cast<uint32_t>(reduceDirection(spiderAI->steering.bodyRing - 1));
    }
    if (steeringReady && vehicle.twoPieces) {
        return static_cast<uint32_t>(steering.turretDirection);
    }
    return static_cast<uint32_t>(direction);
}

} // namespace kavel
