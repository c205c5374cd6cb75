/*
 * Fills the player's ammunition to the maxima set by its class. Each "add" "ammo" block counts
 * only if a carried weapon fires that ammunition, which is looked up through the weapon's class in
 * the content. fillAllAmmo applies this to the live stocks and, during the all-weapons surprise,
 * to the saved ones as well, then resolves the weapon slots against the result.
 */
#include "world/content_readings/ammo_maxima.h"

#include "content/content_values.h"
#include "content/property_readers.h"
#include "world/records/actor_state.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/setup/weapon_ammo.h"

#include <algorithm>

namespace kavel {

namespace {

constexpr float kLargestMaximum = 1000000.0f;

// The first value of the last statement of that name among the block's children; empty when none.
std::string firstValueOf(const TextNode& block, std::string_view name) {
    const TextNode* node = findLastNode(block.children, name);
    if (node == nullptr || node->values.empty()) {
        return {};
    }
    return node->values.front();
}

// A "Max" of a number, optionally followed by one ";", clamped to 0..1000000; 0 for anything else.
int32_t readMaximum(const TextNode& block) {
    const TextNode* node = findLastNode(block.children, "Max");
    if (node == nullptr || node->values.empty()) {
        return 0;
    }
    std::string text = node->values.front();
    if (!text.empty() && text.back() == ';') {
        text.pop_back();
    }
    const std::optional<float> value = parseWholeFloat(text);
    if (!value) {
        return 0;
    }
    // Clamped before the cast, so the value fits an int32_t; the fraction is cut, and "12.7;"
    // gives 12 while "-5" gives 0.
    return static_cast<int32_t>(std::clamp(*value, 0.0f, kLargestMaximum));
}

} // namespace

// Only the weapon's own value is lower-cased here, so the caller must pass ammoName in lower case
// already. One matching statement among several is enough; missing content or an unknown weapon
// class gives false.
bool slotFiresAmmo(const GameWorld& world, const std::string& ammoName, const WeaponSlot& slot) {
    if (world.content == nullptr) {
        return false;
    }
    const ContentClass* weaponClass = findClass(*world.content, slot.weaponClass);
    if (weaponClass == nullptr) {
        return false;
    }
    for (const TextNode& node : textNodesOrEmpty(weaponClass->properties)) {
        if (node.words.empty() || !namesEqualIgnoringCase(node.name, "type") ||
            !namesEqualIgnoringCase(node.words.front(), "weapon")) {
            continue;
        }
        if (lowerCopy(propertyValueOr(node.children, "Ammo", std::string())) == ammoName) {
            return true;
        }
    }
    return false;
}

void fillAmmoToMaxima(const TextNodeList& classProperties, const ActorState& player, const GameWorld& world,
                      std::vector<AmmoStock>& stocks) {
    for (const TextNode& node : classProperties) {
        if (node.words.empty() || !namesEqualIgnoringCase(node.name, "add") || lowerCopy(node.words.front()) != "ammo") {
            continue;
        }
        const std::string name = lowerCopy(firstValueOf(node, "Name"));
        const int32_t maximum = readMaximum(node);
        const bool fired = std::any_of(player.weapons.begin(), player.weapons.end(),
                                       [&](const WeaponSlot& slot) { return slotFiresAmmo(world, name, slot); });
        // Ammunition that no carried weapon fires neither creates a stock nor sets a maximum.
        if (!fired) {
            continue;
        }
        bool found = false;
        // The search runs through the whole list, so duplicate stocks of one name are treated
        // alike.
        for (AmmoStock& stock : stocks) {
            if (stock.name != name) {
                continue;
            }
            found = true;
            // Zero means not set yet. A maximum already there stays, so of two blocks for one name
            // with 50 and 80 the first wins and the stock ends at 50.
            if (stock.max == 0) {
                stock.max = maximum;
            }
        }
        if (!found) {
            stocks.push_back(AmmoStock{name, 0, maximum});
        }
    }
    // Covers stocks without a block in this class too. A count above its maximum is lowered, and a
    // maximum of 0 empties the stock.
    for (AmmoStock& stock : stocks) {
        stock.count = stock.max;
    }
}

void GameWorld::fillAllAmmo() {
    // The player's index is used for both the actors and the content objects, so it must lie
    // within both lists.
    if (content == nullptr || player >= actors.size() || player >= content->objects.size()) {
        return;
    }
    const ContentObject& object = content->objects[player];
    // An out-of-range class index yields an empty list; no stocks are created then, but existing
    // ones are still filled.
    const TextNodeList& classProperties = object.classIndex < content->classes.size()
                                              ? textNodesOrEmpty(content->classes[object.classIndex].properties)
                                              : textNodesOrEmpty(nullptr);
    ActorState& hero = actors[player];
    fillAmmoToMaxima(classProperties, hero, *this, hero.ammoStocks);
    if (surprise.isActive(kSurpriseAllWeapons)) {
        fillAmmoToMaxima(classProperties, hero, *this, surprise.savedAmmo);
        // Stocks that only the live list holds are copied over already full, so the saved list
        // lacks none of the live names.
        for (const AmmoStock& stock : hero.ammoStocks) {
            if (findAmmoStock(surprise.savedAmmo, stock.name) == surprise.savedAmmo.end()) {
                surprise.savedAmmo.push_back(stock);
            }
        }
    }
    // Comes last because the fill may add stocks and change counts that the slots are resolved
    // against.
    for (WeaponSlot& slot : hero.weapons) {
        resolveWeaponAmmo(slot, hero, object, *content);
    }
}

} // namespace kavel
