#pragma once

// The authored properties of lifts and gates and the state each starts in.

#include "content/content_model.h"
#include "world/records/actor_state.h"
#include "world/records/lift_gate_state.h"

#include <optional>

namespace kavel {

// From the object's first "type" "lift" block; empty without one.
std::optional<LiftProperties> readLiftProperties(const ContentObject& object);
// From the object's first "type" "gate" block; empty without one.
std::optional<GateProperties> readGateProperties(const ContentObject& object);

// The flags, the delay as the timer, the id as the key; a gate that starts closed shows the
// sequence after its opening one.
GateState initialGateState(const GateProperties& properties);
// The same as a gate, and passable when the lift starts up ("Present").
LiftState initialLiftState(const LiftProperties& properties);

// Whether a lift body's solid flag (`visible`) is the lift's own, !passable, as its set-up and its
// step write it. Every other road writes the flag its own way and may leave it so: off the map
// (destroyed, carried, retired), an effect or a shot's carrier spawned hidden, the player hidden by
// a surprise, and the set-up and step of a gate or a generator on the same body.
bool liftOwnsSolid(const ActorState& body, bool isPlayer, bool isShotCarrier);

} // namespace kavel
