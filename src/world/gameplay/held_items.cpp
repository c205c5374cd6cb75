// Held items: what an actor carries off the map, and how it comes back.

#include "content/property_readers.h"
#include "world/content_readings/actor_class_rules.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/vital_ceilings.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/setup/actor_instantiation.h"
#include "world/setup/behaviour_configuration.h"

#include <cmath>

namespace kavel {
namespace {

constexpr size_t kMaxContentObjects = 100000;

} // namespace

// An index repeats from level to level, so it identifies an object only together with its level
// path, which is normalised before it is compared.
PlacedObjectIdentity placedObjectIdentity(const std::string& levelPath, uint64_t index) {
    return PlacedObjectIdentity{normalizeResourcePath(levelPath), index};
}

// Tests whether the object an item was taken from is still the one at that index in this level.
// The class name is compared because the slot may hold another object by now; whether its actor is
// alive is left to isHeldBodyOfLevel.
bool isHeldItemPlacement(const std::string& takenFrom, uint64_t index, std::string_view className,
                         const std::string& levelPath, const std::vector<ContentObject>& objects,
                         const std::vector<ActorState>& actors, const std::vector<ContentClass>& classes) {
    if (index >= actors.size() || index >= objects.size() || !sameLevelPath(takenFrom, levelPath)) {
        return false;
    }
    const uint32_t classIndex = objects[index].classIndex;
    return classIndex < classes.size() && namesEqualIgnoringCase(classes[classIndex].name, className);
}

bool isHeldBodyOfLevel(const std::string& takenFrom, uint64_t index, std::string_view className,
                       const std::string& levelPath, const std::vector<ContentObject>& objects,
                       const std::vector<ActorState>& actors, const std::vector<ContentClass>& classes) {
    return isHeldItemPlacement(takenFrom, index, className, levelPath, objects, actors, classes) &&
           !actors[index].alive;
}

bool isCarriedOnPickup(const ContentObject& object) {
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    return readPropertyBool(properties, "Carry", false) && findTypeNode(properties, "item") != nullptr;
}

PlacedObjectIdentity HeldItem::identity() const { return placedObjectIdentity(levelPath, object.index); }

// Keeps the body as it stood on the map, pool handle and generation included, since
// refreshHeldFlags and expireCode later recognise the body by those two. Membership of the active
// set belongs to the map slot, so the copy is marked as outside it.
void HeldItem::holdBody(const ActorState& onMap) {
    actor = onMap;
    actor.inActiveSet = false;
    actor.activeSlot = 0;
    // The map released its AI when it left; its return sets one up afresh.
    actor.enemyAI.reset();
    actor.spiderAI.reset();
}

bool HeldItem::isSameObject(const CarriedItem& carried) const {
    return identity() == placedObjectIdentity(carried.levelPath, carried.object.index);
}

// Copies the object and its actor into the held list. The slot stays where it is, marked held and
// dirty, so other indices do not shift; nothing here takes it off the map.
void GameWorld::addHeldItem(size_t actor, bool temporary) {
    if (content == nullptr || actor >= actors.size() || actor >= content->objects.size()) {
        return;
    }
    actors[actor].isHeld = true;
    markActorDirty(actor);
    HeldItem item;
    item.object = content->objects[actor];
    item.holdBody(actors[actor]);
    item.levelPath = content->levelPath;
    // The class is kept by name because its index may differ in the level where the item is
    // returned.
    const uint32_t classIndex = content->objects[actor].classIndex;
    if (classIndex < content->classes.size()) {
        item.className = content->classes[classIndex].name;
    }
    // The pick-up step records the player as holder of everything it takes.
    item.holder = player;
    item.temporary = temporary;
    heldItems.push_back(std::move(item));
}

// Puts a held item back on the map and returns its slot. It gives nothing when there is no
// content, no class of that name here or no room to append. The item itself is not changed, so on
// failure the caller still has its body to deal with, as expireCode does by releasing it.
std::optional<size_t> GameWorld::returnHeldItemToMap(const HeldItem& item, ContentPosition position) {
    if (content == nullptr) {
        return std::nullopt;
    }
    const ContentClass* cls = findClass(*content, item.className);
    if (cls == nullptr) {
        addDiagnostic("Cannot release held class in this map: " + item.className);
        return std::nullopt;
    }
    const auto classIndex = static_cast<uint32_t>(cls - content->classes.data());
    const bool same = sameLevelPath(item.levelPath, content->levelPath);

    size_t slot = item.object.index;
    // The old slot is taken back if it is in this level, dead and of the same class. Otherwise the
    // item is appended: with 300 objects and slot 12 alive again, it goes to slot 300.
    const bool oldSlot = same && slot < actors.size() && slot < content->objects.size() && !actors[slot].alive &&
                         content->objects[slot].classIndex == classIndex;
    if (!oldSlot) {
        // One slot number indexes both lists, so they must be equally long before either grows.
        if (content->objects.size() >= kMaxContentObjects || actors.size() != content->objects.size()) {
            return std::nullopt;
        }
        slot = content->objects.size();
        content->objects.emplace_back();
        actors.emplace_back();
    }

    ContentObject& object = content->objects[slot];
    object = item.object;
    object.index = static_cast<uint32_t>(slot);
    object.classIndex = classIndex;
    object.position = position;
    if (!same) {
        // The owner was an index of another level.
        object.owner.reset();
    }

    // A slot taken back holds nothing on the map; were anything left, its reservations would stay
    // in the graph.
    takeOffMap(slot);
    ActorState& actor = actors[slot];
    const std::vector<CreateEntry> formerCreates = item.actor.createEntries;
    // Membership is the slot's own: the held copy is out of the set.
    const bool inActiveSet = actor.inActiveSet;
    const uint64_t activeSlot = actor.activeSlot;
    actor = item.actor;
    actor.inActiveSet = inActiveSet;
    actor.activeSlot = activeSlot;
    // The reuse count is the low half of the spawn stamp.
    const auto reuse = static_cast<uint32_t>(actor.lifeSerial) + 1u;
    // Just the low half counts up, and a wrap does not carry: 0x00000005FFFFFFFF becomes
    // 0x0000000500000000.
    actor.lifeSerial = (actor.lifeSerial & 0xFFFFFFFF00000000ull) | reuse;
    putBackOnMap(slot);

    if (!same) {
        // Class indices differ between levels; the timing carries over when the list still fits.
        configureOrdinaryCreate(actor, object, true);
        if (actor.createEntries.size() == formerCreates.size()) {
            for (size_t i = 0; i < formerCreates.size(); ++i) {
                // Saved first, since the copy of the old entry brings the class index of the level
                // it came from.
                const uint32_t created = actor.createEntries[i].classIndex;
                actor.createEntries[i] = formerCreates[i];
                actor.createEntries[i].classIndex = created;
            }
        }
    }
    return slot;
}

// Moves the actor's items out of the held list before returning them, then sets them down around
// the actor, starting from the end of the list. The actor's keys and codes are cleared as well.
void GameWorld::dropHeldItems(size_t actor, DropSpiral& spiral) {
    if (content == nullptr || actor >= actors.size() || actor >= content->objects.size()) {
        return;
    }
    std::vector<HeldItem> dropped;
    // Going backwards, an erase shifts only items already looked at.
    for (size_t i = heldItems.size(); i-- > 0;) {
        if (heldItems[i].holder == actor) {
            dropped.push_back(std::move(heldItems[i]));
            heldItems.erase(heldItems.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    actors[actor].heldClasses.clear();
    actors[actor].heldClassIds.clear();
    spiral.left = -spiral.reach;
    for (const HeldItem& item : dropped) {
        // Read again each time: a return may append to the object list.
        const ContentPosition at = content->objects[actor].position;
        // The start is a property of the spiral, not of this loop: if the caller passes one
        // already started, even the first item here is offset. An actor at 100.7, 50.2 with a
        // spiral offset of 16, 0 sets the item down at 116, 50.
        const bool first = !spiral.started;
        spiral.advance();
        ContentPosition place = at;
        if (!first) {
            place = {std::trunc(at.x) + static_cast<float>(spiral.x), std::trunc(at.y) + static_cast<float>(spiral.y)};
        }
        returnHeldItemToMap(item, place);
    }
}

// First rebuilds held items for keys whose source was carried but is not in the held list, then
// takes the placements of held items off the map of this level.
void GameWorld::restoreHeldItems(HeldItemsArrival arrival) {
    if (content == nullptr) {
        return;
    }
    const std::string& here = content->levelPath;
    const auto bodyOfLevel = [this, &here](const std::string& takenFrom, uint64_t index, const std::string& name) {
        return isHeldBodyOfLevel(takenFrom, index, name, here, content->objects, actors, content->classes);
    };
    if (player < actors.size()) {
        for (const HeldClassEntry& entry : actors[player].heldClasses) {
            if (!entry.source) {
                continue;
            }
            const CarriedItem& source = *entry.source;
            bool listed = false;
            for (const HeldItem& item : heldItems) {
                listed = listed || item.isSameObject(source);
            }
            const size_t index = source.object.index;
            // A key used up on pickup keeps its source for its timer, but was never held.
            if (listed || !isCarriedOnPickup(source.object) ||
                !bodyOfLevel(source.levelPath, index, source.className)) {
                continue;
            }
            // The body is copied from the dead slot in this level, so it has to be marked alive
            // again for its return.
            HeldItem item;
            item.object = source.object;
            item.holdBody(actors[index]);
            item.actor.alive = true;
            item.levelPath = source.levelPath;
            item.className = source.className;
            item.holder = player;
            heldItems.push_back(std::move(item));
        }
    }
    for (const HeldItem& item : heldItems) {
        const size_t index = item.object.index;
        // Entering, the placement is taken off the map; a restore finds it dead already, and a body
        // of this visit that is alive at that index is another body.
        const bool ofThisLevel = arrival == HeldItemsArrival::LevelChange
                                     ? isHeldItemPlacement(item.levelPath, index, item.className, here,
                                                           content->objects, actors, content->classes)
                                     : bodyOfLevel(item.levelPath, index, item.className);
        if (!ofThisLevel) {
            continue;
        }
        ActorState& actor = actors[index];
        actor.alive = false;
        actor.itemTimerMs = -1.0f;
        actor.isHeld = true;
        takeOffMap(index);
        updateActorCell(index, true);
    }
}

// Rebuilds the flags from the held list alone, so a flag left by an item no longer held is
// cleared.
void GameWorld::refreshHeldFlags() {
    markAllActorsDirty();
    for (ActorState& actor : actors) {
        actor.isHeld = false;
    }
    if (content == nullptr) {
        return;
    }
    for (const HeldItem& item : heldItems) {
        const size_t index = item.object.index;
        if (!sameLevelPath(item.levelPath, content->levelPath) || index >= actors.size()) {
            continue;
        }
        ActorState& actor = actors[index];
        // An equal index is not enough, as the slot may have been given another body; a pool
        // handle can be reused too, so the generation must agree as well.
        if (actor.poolHandle != kNoIndex && actor.poolHandle == item.actor.poolHandle &&
            actor.generation == item.actor.generation) {
            actor.isHeld = true;
        }
    }
}

} // namespace kavel
