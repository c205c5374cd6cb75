// Keys and code parts: the code-part match, the carried item of a key and the recovery of code
// entries that older saves kept without their source object.

#include "world/gameplay/code_items.h"

#include "content/property_readers.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/content_readings/property_lookups.h"

#include <algorithm>
#include <set>

namespace kavel {
namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

int32_t readInt(const TextNodeList& list, std::string_view name, float fallback) {
    return truncateToInt32(readPropertyFloat(list, name, fallback));
}

// The "Timeout" of a list's "type" "item" block; 0 without one.
float itemTimeoutOf(const TextNodeList& list) {
    const TextNode* item = findTypeNode(list, "item");
    return item == nullptr ? 0.0f : readPropertyFloat(item->children, "Timeout", 0.0f);
}

} // namespace

// Compares the object's own "key" block with the entry: the id, part number, part count and code
// string must all agree. A block without "Is-code" fails whatever its id, so a plain key never
// stands in for a code part.
bool HeldClassEntry::matchesCodeObject(const ContentObject& object) const {
    const TextNode* key = findTypeNode(textNodesOrEmpty(object.properties), "key");
    if (key == nullptr) {
        return false;
    }
    const TextNodeList& block = key->children;
    // A missing part number or count reads as 1: a block with "Is-code" set and "Id" 7 but no part
    // fields matches an entry of id 7 that is part 1 of 1, if the code strings agree too.
    return readPropertyBool(block, "Is-code", false) && readInt(block, "Id", 0.0f) == id &&
           readInt(block, "Code-part-id", 1.0f) == codePartId &&
           readInt(block, "Code-part-count", 1.0f) == codePartCount &&
           propertyValueOr(block, "Code-String", std::string()) == codeString;
}

bool weaponFiresAmmo(const ContentClass& ammunition, const TextNode& statement) {
    if (statement.words.empty() || lowerAscii(statement.name) != "type" ||
        lowerAscii(statement.words.front()) != "weapon") {
        return false;
    }
    return lowerAscii(propertyValueOr(statement.children, "Ammo", std::string())) == lowerAscii(ammunition.name);
}

// Copies what is needed to recognise and rebuild the object away from its level: the object, the
// level path and the class by name. Without content, or for an index out of range, the result is a
// default item.
CarriedItem GameWorld::makeCarriedItem(size_t actor) {
    CarriedItem carried;
    if (content == nullptr || actor >= content->objects.size()) {
        return carried;
    }
    const ContentObject& object = content->objects[actor];
    carried.object = object;
    carried.levelPath = content->levelPath;
    const ContentClass* cls = object.classIndex < content->classes.size() ? &content->classes[object.classIndex] : nullptr;
    if (cls != nullptr) {
        carried.className = cls->name;
        carried.authoredTimeoutMs = itemTimeoutOf(textNodesOrEmpty(cls->properties));
    }
    // A timeout already set on the actor wins over the object's list, so an actor with 12000 left
    // gives 12000 however much was authored.
    if (actor < actors.size() && actors[actor].itemTimeoutMs) {
        carried.remainingTimeoutMs = *actors[actor].itemTimeoutMs;
    } else {
        carried.remainingTimeoutMs = itemTimeoutOf(textNodesOrEmpty(object.properties));
    }
    return carried;
}

// Works in two passes. The first gives a code entry without a source the one dead object here that
// matches it; the second takes the objects of held codes off this level's map. An entry left
// without a source stays in the inventory, and advanceItemTimers does not count down a code whose
// part 1 has none.
void GameWorld::recoverLegacyHeldCodes() {
    if (content == nullptr || player >= actors.size()) {
        return;
    }
    const auto isHere = [this](const CarriedItem& source) {
        return normalizeResourcePath(source.levelPath) == normalizeResourcePath(content->levelPath);
    };
    // Objects already spoken for, so that two equal entries cannot both be given the same one.
    std::set<size_t> claimed;
    for (const HeldClassEntry& entry : actors[player].heldClasses) {
        if (entry.source && isHere(*entry.source)) {
            claimed.insert(entry.source->object.index);
        }
    }
    const size_t count = std::min(actors.size(), content->objects.size());
    // The scan may make a carried item, which reads the actors: work on the entries by index.
    for (size_t e = 0; e < actors[player].heldClasses.size(); ++e) {
        const HeldClassEntry& entry = actors[player].heldClasses[e];
        if (!entry.isCode || entry.source) {
            continue;
        }
        size_t hits = 0;
        size_t found = 0;
        // Two hits already prove the match ambiguous, so the scan stops there: with dead matches
        // at 4 and 9, neither is taken.
        for (size_t i = 0; i < count && hits < 2; ++i) {
            if (!actors[i].alive && !claimed.contains(i) && entry.matchesCodeObject(content->objects[i])) {
                found = i;
                ++hits;
            }
        }
        if (hits != 1) {
            addDiagnostic("Legacy held code has no unique source identity; preserved untimed inventory entry");
            continue;
        }
        CarriedItem source = makeCarriedItem(found);
        actors[player].heldClasses[e].source = std::move(source);
        claimed.insert(found);
        actors[found].itemTimerMs = -1.0f;
        takeOffMap(found);
        addDiagnostic(
            "Legacy held code recovered from unique dead item; elapsed timeout unavailable, restarted authored timer");
    }
    for (const HeldClassEntry& entry : actors[player].heldClasses) {
        // The same index means another object in another level, so sources from elsewhere are left
        // alone.
        if (!entry.source || !isHere(*entry.source)) {
            continue;
        }
        const size_t index = entry.source->object.index;
        if (index >= count || !entry.matchesCodeObject(content->objects[index])) {
            continue;
        }
        // Off the map while its code is held, with all it held there.
        actors[index].alive = false;
        actors[index].itemTimerMs = -1.0f;
        takeOffMap(index);
        updateActorCell(index, true);
    }
}

} // namespace kavel
