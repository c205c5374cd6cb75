#pragma once

// The motion, rest and move of one AI tick, which the enemy, spider and behaviour drives share.

#include "content/collision.h"
#include "content/content_model.h"
#include "world/records/motion_records.h"
#include "world/records/nav_anchor.h"
#include "world/math/vec2.h"

#include <cstdint>
#include <string_view>

namespace kavel {

struct GameWorld;

struct AIMoveOutcome {
    MoveResult result;  // empty at rest
    Vec2 displacement;  // world pixels of the tick
    bool atRest = false;
};

// Advances the actor's motion state by the command, then either rests it (refreshing `restAnchor`
// with `position`, stopping it and letting it leave the active set when it may) or moves its body.
// With `stepVelocity` the velocity is stored back as its navigation step scaled up again, as the
// behaviour drive keeps it.
AIMoveOutcome moveAIVehicle(GameWorld& world, uint64_t actor, const ActorMotionCommand& command, float dt,
                            NavAnchor* restAnchor, ContentPosition position, bool stepVelocity = false);

// Whether the ammunition class the actor's current weapon fires has the behaviour word "tracker".
bool currentAmmoIsTracker(GameWorld& world, uint64_t actor);

// Both positions map to the same navigation point.
bool sameNavPoint(ContentPosition a, float bx, float by);

} // namespace kavel
