#pragma once

// Readings of an object's class that the world's infrastructure needs before an actor is built:
// its kind code, whether it never leaves the active set, and its square in navigation space.

#include "content/content_model.h"
#include "world/records/actor_state.h"
#include "world/content_readings/classification.h"

namespace kavel {

// The kind code of an object: its type word among the seventeen words (codes 16..32), else 24 for
// "player" or the player, else 0 for another word; an empty word falls back to the first "type"
// statement naming "ammo", "fx", "item", "lift" or "gate". A type word wins over isPlayer.
ActorKind classCategory(const ContentObject& object, bool isPlayer);

// "managed" statements set the answer to their own "Managed" value; each non-zero "timeout" child
// of a "type" "item" block sets it to true; the last setting wins.
bool isAlwaysActiveClass(const TextNodeList& list);

// The navigation point (u, v) of a world position and the square of half size size × √½ around
// it: u, v, uMin, vMin, uMax, vMax, each computed in double and rounded to float.
NavBox navSpaceBox(float x, float y, float size);

} // namespace kavel
