/*
 * Picks the ammunition stock a weapon slot draws from and keeps the name, class index and stock
 * index held in the slot in step. resolveWeaponAmmo compares the names in the weapon class's
 * blocks with the actor's stocks and writes its choice through setSlotAmmo. findAmmoFor later
 * turns the slot back into a stock, using the index only while the name stored there still agrees.
 * readWeaponSlopes fills the slot values that depend on the loaded content alone.
 */
#include "world/setup/weapon_ammo.h"

#include "content/content_values.h"
#include "world/records/actor_state.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"

#include <cmath>

namespace kavel {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

bool isWeaponBlock(const TextNode& node) {
    return !node.words.empty() && namesEqualIgnoringCase(node.name, "type") &&
           namesEqualIgnoringCase(node.words.front(), "weapon");
}

// The lower-case ammunition names that the weapon blocks of the class name, in statement order.
std::vector<std::string> ammoNamesOf(const ContentClass& cls) {
    std::vector<std::string> names;
    for (const TextNode& node : textNodesOrEmpty(cls.properties)) {
        if (isWeaponBlock(node)) {
            // Lowered because resolveWeaponAmmo compares byte for byte: a stock name with an
            // upper-case ASCII letter never matches.
            names.push_back(lowerCopy(propertyValueOr(node.children, "Ammo", std::string())));
        }
    }
    return names;
}

// The index of the first class of that name (ASCII case ignored), -1 for none.
int32_t ammoClassIndexOf(const SceneContent& sceneContent, std::string_view ammoName) {
    const ContentClass* ammo = findClass(sceneContent, ammoName);
    // The subtraction relies on findClass returning a pointer into sceneContent.classes; the index
    // means nothing once that vector is reordered or replaced.
    return ammo != nullptr ? static_cast<int32_t>(ammo - sceneContent.classes.data()) : -1;
}

// The class index follows the name; it is looked up again only when the name changes.
void setSlotAmmo(WeaponSlot& slot, size_t index, const std::string& name, const SceneContent& sceneContent) {
    if (slot.ammoName != name) {
        slot.ammoName = name;
        slot.ammoClassIndex = ammoClassIndexOf(sceneContent, name);
    }
    // Written even when the name is unchanged, because the same ammunition may now sit at another
    // place in the stocks.
    slot.ammoIndex = index;
}

} // namespace

std::vector<AmmoStock>::iterator findAmmoStock(std::vector<AmmoStock>& stocks, const std::string& name) {
    for (auto it = stocks.begin(); it != stocks.end(); ++it) {
        if (it->name == name) {
            return it;
        }
    }
    return stocks.end();
}

std::vector<AmmoStock>::const_iterator findAmmoStock(const std::vector<AmmoStock>& stocks, const std::string& name) {
    for (auto it = stocks.begin(); it != stocks.end(); ++it) {
        if (it->name == name) {
            return it;
        }
    }
    return stocks.end();
}

const TextNode* findWeaponBlock(const ContentClass& cls) {
    const TextNodeList& list = textNodesOrEmpty(cls.properties);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (isWeaponBlock(*it)) {
            return &*it;
        }
    }
    return nullptr;
}

float readPropertyFloatAt(const TextNodeList& list, std::string_view name, size_t index, float fallback) {
    // Only the last statement counts: if its value is missing or unreadable, the fallback is used,
    // not an earlier statement of the same name.
    const TextNode* node = findLastNode(list, name);
    if (node == nullptr || node->values.size() <= index) {
        return fallback;
    }
    const std::optional<float> value = parseLeadingFloat(node->values[index]);
    if (!value || !std::isfinite(*value)) {
        return fallback;
    }
    return *value;
}

std::vector<AmmoStock>::iterator ActorState::findAmmoFor(const WeaponSlot& slot) {
    // The index is only a hint. If the slot holds 2 and stock 0 has been erased, its ammunition
    // now sits at 1; the bounds or name test fails and the search by name finds it. The result can
    // be end, so callers must test it.
    if (slot.ammoIndex && *slot.ammoIndex < ammoStocks.size() && ammoStocks[*slot.ammoIndex].name == slot.ammoName) {
        return ammoStocks.begin() + static_cast<std::ptrdiff_t>(*slot.ammoIndex);
    }
    return findAmmoStock(ammoStocks, slot.ammoName);
}

std::vector<AmmoStock>::const_iterator ActorState::findAmmoFor(const WeaponSlot& slot) const {
    if (slot.ammoIndex && *slot.ammoIndex < ammoStocks.size() && ammoStocks[*slot.ammoIndex].name == slot.ammoName) {
        return ammoStocks.begin() + static_cast<std::ptrdiff_t>(*slot.ammoIndex);
    }
    return findAmmoStock(ammoStocks, slot.ammoName);
}

void GameWorld::resolveWeaponAmmo(WeaponSlot& slot, ActorState& actor, [[maybe_unused]] const ContentObject& object,
                                  const SceneContent& sceneContent) {
    // An unknown weapon class leaves the slot wholly untouched, its old stock index included,
    // unlike the case without a match below.
    const ContentClass* weaponClass = findClass(sceneContent, slot.weaponClass);
    if (weaponClass == nullptr) {
        return;
    }
    const std::vector<std::string> fired = ammoNamesOf(*weaponClass);
    std::optional<size_t> firstMatch;
    // The order of the stocks decides, not that of the weapon blocks. With stocks a:0, b:5, c:9
    // and blocks naming c, then b, the slot gets b.
    for (size_t i = 0; i < actor.ammoStocks.size(); ++i) {
        const AmmoStock& stock = actor.ammoStocks[i];
        bool matches = false;
        for (const std::string& name : fired) {
            if (name == stock.name) {
                matches = true;
                break;
            }
        }
        if (!matches) {
            continue;
        }
        if (stock.count != 0) {
            setSlotAmmo(slot, i, stock.name, sceneContent);
            return;
        }
        // Kept so that a weapon whose matching stocks are all at zero still points at one of them.
        if (!firstMatch) {
            firstMatch = i;
        }
    }
    if (firstMatch) {
        setSlotAmmo(slot, *firstMatch, actor.ammoStocks[*firstMatch].name, sceneContent);
        return;
    }
    // Only the index goes; the slot keeps its last name, by which findAmmoFor then searches.
    slot.ammoIndex.reset();
}

void GameWorld::readWeaponSlopes(ActorState& actor) {
    for (WeaponSlot& slot : actor.weapons) {
        slot.ammoClassIndex = content != nullptr ? ammoClassIndexOf(*content, slot.ammoName) : -1;
        const ContentClass* cls = content != nullptr ? findClass(*content, slot.weaponClass) : nullptr;
        const TextNode* block = cls != nullptr ? findWeaponBlock(*cls) : nullptr;
        if (block == nullptr) {
            slot.params.initialSlope = 0.0f;
            slot.params.slopeStep = 0.0f;
            slot.params.oneByOne = false;
            continue;
        }
        // The content gives slopes in degrees, the slot holds radians: 90 becomes about 1.5708.
        slot.params.initialSlope = readPropertyFloatAt(block->children, "Initial-slope", 0, 0.0f) * kRadiansPerDegree;
        slot.params.slopeStep = readPropertyFloatAt(block->children, "Slope-step", 0, 0.0f) * kRadiansPerDegree;
        slot.params.oneByOne = readPropertyBool(block->children, "One-by-one", false);
    }
}

const ContentClass* GameWorld::findClassByName(std::string_view name) {
    if (content == nullptr) {
        return nullptr;
    }
    return classNames.find(content->classes, name);
}

} // namespace kavel
