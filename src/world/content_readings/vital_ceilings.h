#pragma once

// How much energy and shield a body holds in play: one rule, by which the world holds a body where
// it enters a slot and by which a restore checks the bodies of a checkpoint, map actors and carried
// bodies alike.

#include "content/text_format.h"

#include <cstdint>
#include <string_view>

namespace kavel {

struct ActorState;
struct ContentObject;
struct GameWorld;
struct HeldItem;

struct VitalCeilings {
    float energy = 0.0f;
    float shield = 0.0f;
};

// The ceilings of the body at `slot`, whose object is `object`: its class's maxima (the difficulty's
// for the player where they are higher), or its starting values when the level's own placement
// of that slot starts it above them. Read from the level as loaded, never from `object`'s list: a
// save's copy of a list could lift them, and a body that came back from another level carries its
// own level's list.
VitalCeilings slotVitalCeilings(const GameWorld& world, const ContentObject& object, uint64_t slot, bool isPlayer);

// The ceilings a carried body is checked by, and held to where it enters a level: its class's in
// this world, or those its own copy of its object's list gives (the class it was picked up as and
// that placement's starting values), whichever is higher. None where this world lacks its class:
// it cannot come back to the map here.
VitalCeilings carriedVitalCeilings(const GameWorld& world, const HeldItem& item);

// The vital an object's list starts it with: its last statement of that name, an assignment
// directly or a block by its "Initial"; `fromClass` without one. What a body is built with and
// what lifts its ceilings above its class's.
float startingVital(const TextNodeList& properties, std::string_view name, float fromClass);

// Energy, shield and both maxima at most the ceilings.
bool vitalsWithin(const ActorState& actor, const VitalCeilings& ceilings);

// Lowers whatever stands above the ceilings to them.
void holdVitalsWithin(ActorState& actor, const VitalCeilings& ceilings);

} // namespace kavel
