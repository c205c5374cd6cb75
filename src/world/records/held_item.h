#pragma once

// An item some actor holds: a copy of its placed object and of its actor as picked up, so that it
// can come back to the map.

#include "content/content_model.h"
#include "world/records/actor_state.h"

#include <compare>
#include <cstdint>
#include <string>

namespace kavel {

// Which placed object an item was taken from, as the game tells objects apart: its level's path,
// normalised, and its index in that level. Objects of one index in two levels are two objects.
struct PlacedObjectIdentity {
    std::string levelPath; // normalised
    uint64_t index = 0;

    auto operator<=>(const PlacedObjectIdentity&) const = default;
};

PlacedObjectIdentity placedObjectIdentity(const std::string& levelPath, uint64_t index);

struct HeldItem {
    ContentObject object; // its index is the object's index in its own level
    ActorState actor;     // its pool handle and generation identify the map actor
    std::string levelPath;
    std::string className;
    uint64_t holder = 0;    // the holding actor
    bool temporary = false; // released when the current surprise ends

    // Takes a copy of the map actor as held: out of the active set, as a held body is on every
    // road (a body back on the map takes its slot's membership).
    void holdBody(const ActorState& onMap);
    PlacedObjectIdentity identity() const;
    // The carried item's object is this item's: the same identity.
    bool isSameObject(const CarriedItem& carried) const;
    bool operator==(const HeldItem&) const = default;
};

} // namespace kavel
