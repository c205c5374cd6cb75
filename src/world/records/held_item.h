#pragma once

// An item some actor holds: a copy of its placed object and of its actor as picked up, so that it
// can come back to the map.

#include "content/content_model.h"
#include "world/records/actor_state.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

// Which placed object an item was taken from, as the game tells objects apart: its level's path,
// normalised, and its index in that level. Objects of one index in two levels are two objects.
struct PlacedObjectIdentity {
    std::string levelPath; // normalised
    uint64_t index = 0;

    auto operator<=>(const PlacedObjectIdentity&) const = default;
};

PlacedObjectIdentity placedObjectIdentity(const std::string& levelPath, uint64_t index);

// The object of the level loaded now (`levelPath`, its objects, actors and classes) that an item
// taken from `takenFrom` at `index`, of class `className`, was taken from: of this level by its
// path, within its lists and of that class. Entering the level takes it off the map.
bool isHeldItemPlacement(const std::string& takenFrom, uint64_t index, std::string_view className,
                         const std::string& levelPath, const std::vector<ContentObject>& objects,
                         const std::vector<ActorState>& actors, const std::vector<ContentClass>& classes);

// The held item is a body of the level loaded now: its placement here, and dead, as a level change
// leaves what the player carries back into its level. Any other is foreign to this level, even of
// this level's path: a copy made on an earlier visit has an index this visit does not have, or has
// given to another body. Held by the level change, the restore and the writer's judge alike.
bool isHeldBodyOfLevel(const std::string& takenFrom, uint64_t index, std::string_view className,
                       const std::string& levelPath, const std::vector<ContentObject>& objects,
                       const std::vector<ActorState>& actors, const std::vector<ContentClass>& classes);

// Whether a pickup carries the object off the map rather than using it up: its "Carry", read as
// every flag is read (an unknown word is no), and its "type" "item" block. Only such an object is
// ever held: the pickup, the held item made again from a key's source and the writer's judge all
// read it here.
bool isCarriedOnPickup(const ContentObject& object);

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
