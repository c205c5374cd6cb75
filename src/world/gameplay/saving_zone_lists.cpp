/*
 * Keeps two ascending lists of actor indices, those whose object is a saving zone and those whose
 * object is a saving plot, so that no search has to go through all objects. A single change is
 * noted in place; a change that does not fit the known count only marks the lists invalid, and the
 * next refresh rebuilds them.
 */
#include "world/records/saving_zone.h"

#include "content/property_readers.h"

#include <algorithm>

namespace kavel {

namespace {

// The binary search relies on ascending order, which inserting at the found place preserves;
// noting an actor twice adds no duplicate.
void setListed(std::vector<uint64_t>& list, uint64_t actor, bool listed) {
    const auto at = std::lower_bound(list.begin(), list.end(), actor);
    const bool present = at != list.end() && *at == actor;
    if (listed && !present) {
        list.insert(at, actor);
    } else if (!listed && present) {
        list.erase(at);
    }
}

} // namespace

void SavingZoneLists::noteActor(uint64_t actor, const ContentObject& object, uint64_t count) {
    if (!valid) {
        return;
    }
    const bool sameCount = count == actorCount;
    // With 10 actors known, actor 10 at count 11 is an append; actor 3 at count 11 invalidates the
    // lists.
    const bool appended = count == actorCount + 1 && actor == actorCount;
    if (actor >= count || !(sameCount || appended)) {
        valid = false;
        return;
    }
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    setListed(zoneActors, actor, readPropertyBool(properties, "Saving-zone", false));
    setListed(plotActors, actor, readPropertyBool(properties, "Saving-plot", false));
    actorCount = count;
}

void SavingZoneLists::refresh(const SceneContent& content, uint64_t count) {
    // Changed properties at an equal count go unnoticed here, so they must be reported through
    // noteActor.
    if (valid && actorCount == count) {
        return;
    }
    zoneActors.clear();
    plotActors.clear();
    const uint64_t objects = std::min<uint64_t>(count, content.objects.size());
    for (uint64_t i = 0; i < objects; ++i) {
        const TextNodeList& properties = textNodesOrEmpty(content.objects[i].properties);
        if (readPropertyBool(properties, "Saving-zone", false)) {
            zoneActors.push_back(i);
        }
        if (readPropertyBool(properties, "Saving-plot", false)) {
            plotActors.push_back(i);
        }
    }
    // Stores the full count even if fewer objects were scanned, otherwise each call would rebuild.
    actorCount = count;
    valid = true;
}

} // namespace kavel
