#pragma once

// The step of a gate's state, a lift's use counter and the level a lift leads to.

#include "content/content_model.h"
#include "world/records/lift_gate_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

struct GateStepInput {
    float stepMs = 0.0f;
    bool animationFinished = false; // the renderer reported the end of the current animation
    bool openerFound = false;       // a body that may open the gate stands near it
    bool blocked = false;           // a body stands in the passage
};

struct GateStepResult {
    bool solid = false;        // the gate is shut after the step
    bool newAnimation = false; // a new animation starts (state.sequence)
    int32_t consumedKey = 0;   // the key to take from the opener, 0 = none
    bool keyUsed = false;
};

// One step of a gate: open for its delay, then shut until its closing animation has finished. A
// sensor gate opens only for an opener. A non-finite or negative step, or an inactive gate, changes
// nothing.
GateStepResult stepGateState(const GateProperties& properties, GateState& state, const GateStepInput& input);

// Counts one use of a lift: lowers the "Usage-Count" of the object's own lift block by one. False,
// and nothing changed, when the count is below 1 or the block has no such child.
bool consumeLiftUse(ContentObject& object);

// The level a lift leads to: "Scenery" + "/" + the "3do-file" name + ".3DG", the scenery defaulting
// to the current level's folder; a file starting with "*" is returned as it is. Empty for a missing
// file or any name that could leave the data folder.
std::optional<std::string> resolveLiftTarget(const TextNodeList& children, const std::string& levelPath);

} // namespace kavel
