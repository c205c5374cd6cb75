#pragma once

// An item some actor holds: a copy of its placed object and of its actor as picked up, so that it
// can come back to the map.

#include "content/content_model.h"
#include "world/records/actor_state.h"

#include <cstdint>
#include <string>

namespace kavel {

struct HeldItem {
    ContentObject object; // its index is the object's index in its own level
    ActorState actor;     // its pool handle and generation identify the map actor
    std::string levelPath;
    std::string className;
    uint64_t holder = 0;    // the holding actor
    bool temporary = false; // released when the current surprise ends

    // Same level path, normalised, and same object index.
    bool isSameObject(const CarriedItem& carried) const;
};

} // namespace kavel
