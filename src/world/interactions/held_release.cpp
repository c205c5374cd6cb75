// A key used at a gate or lift goes back to where it was picked up and is destroyed there.

#include "content/property_readers.h"
#include "world/game_world.h"
#include "world/gameplay/held_codes.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kavel {

namespace {

// The "Id" of a key block: the whole text read as a decimal number (one trailing ";" allowed),
// truncated; 0 when it is not one.
int32_t keyBlockId(const TextNode& block) {
    const TextNode* id = findLastNode(block.children, "Id");
    if (id == nullptr || id->values.empty()) {
        return 0;
    }
    std::string text = id->values.front();
    if (!text.empty() && text.back() == ';') {
        text.pop_back();
    }
    if (text.empty()) {
        return 0;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value >= 2147483648.0 ||
        value <= -2147483649.0) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

bool isKeyOf(const ContentObject& object, int32_t keyId) {
    for (const TextNode& node : textNodesOrEmpty(object.properties)) {
        if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() &&
            namesEqualIgnoringCase(node.words.front(), "key") && keyBlockId(node) == keyId) {
            return true;
        }
    }
    return false;
}

} // namespace

bool GameWorld::releaseHeldClass(size_t actor, int32_t keyId) {
    if (actor >= actors.size()) {
        return false;
    }
    ActorState& holder = actors[actor];
    bool changed = holder.heldClassIds.erase(keyId) != 0;
    const size_t entriesBefore = holder.heldClasses.size();
    eraseHeldClassEntry(holder.heldClasses, keyId);
    changed = changed || holder.heldClasses.size() != entriesBefore;

    std::vector<HeldItem> released;
    for (size_t i = heldItems.size(); i-- > 0;) {
        if (heldItems[i].holder == actor && isKeyOf(heldItems[i].object, keyId)) {
            released.push_back(std::move(heldItems[i]));
            heldItems.erase(heldItems.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const HeldItem& item : released) {
        if (const std::optional<size_t> slot = returnHeldItemToMap(item, item.object.position)) {
            destroyActor(*slot, std::nullopt);
        }
    }
    return changed || !released.empty();
}

} // namespace kavel
