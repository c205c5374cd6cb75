#pragma once

// The readers that turn class settings into body physics, vehicle turning and shield regeneration
// (GameWorld members), and the small predicates they share with effects.

#include "content/content_model.h"

#include <cstdint>
#include <string_view>

namespace kavel {

// Positions per direction on a vehicle kind's turning ring: 1 for the 24-position ring of kinds 25
// and 27 to 32, 2 for the 48-position ring of every other kind.
int32_t vehicleRingStep(int32_t kind);

// The vehicle kind of a lower-case type word ("cop" 22, "walker" 25, "burner" 26, "jeep" 27,
// "roller" 28, "heli" 29, "turret" 30, "tank" 32); 0 for any other word.
int32_t vehicleKindOfTypeWord(std::string_view typeWord);

struct ActorState;

// The steering of a vehicle whose kind and turn timeouts are read, at rest facing its direction
// (the turret facing it too, or direction 0), and marked ready: what the restore derives from a
// direction.
void startSteering(ActorState& actor, bool turretFollowsBody);

// One of the named debris and spark classes, of zero size, launched with inertia in a straight line.
bool isLaunchedExplosionPart(const ContentClass& cls);

} // namespace kavel
