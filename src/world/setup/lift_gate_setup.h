#pragma once

// The authored properties of lifts and gates and the state each starts in.

#include "content/content_model.h"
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

} // namespace kavel
