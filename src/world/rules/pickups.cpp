/*
 * Walks the pickup actors in rising index order and gives the player what an item in reach holds:
 * vitals, a surprise, ammunition, a key or the item itself. An item is first tested for state and
 * distance, then its grants are applied and announced, and it leaves the map if at least one of
 * them took effect. Leaving means destruction, or a move into the held items for one that is
 * carried. Actors and content objects share one index, and granting or removing an item may spawn
 * or destroy others, so later steps look actors up again by index.
 */
#include "content/property_readers.h"
#include "world/math/damage_arithmetic.h"
#include "world/game_world.h"
#include "world/gameplay/held_codes.h"
#include "world/math/iso_geometry.h"
#include "world/records/world_voices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kavel {

namespace {

constexpr int32_t kPickupColourEnergy = 0x80FF20;
constexpr int32_t kPickupColourMoney = 0xFFC040;
constexpr int32_t kPickupColourShield = 0xFF4020;
constexpr int32_t kPickupColourAmmo = 0xFFFFFF;
constexpr float kPickupLineStep = 20.0f;

// Truncated toward zero; anything outside the signed 32-bit range (not-a-number included) gives
// the most negative integer.
int32_t madeInteger(float value) {
    const double v = std::trunc(static_cast<double>(value));
    // The range test is negated because comparisons with not-a-number are false, which sends that
    // value here too. Converting an out-of-range value directly would be undefined. So -3.7 gives
    // -3, while 3000000000 gives -2147483648.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// Limits a count read from the content to 0 through 1000000. The negated test turns not-a-number
// into 0 as well, so the integer conversion of the added units later on stays in range.
float clampedUnits(float value) {
    if (!(value > 0.0f)) {
        return 0.0f;
    }
    return std::min(value, 1000000.0f);
}

// Changes the letters A to Z only and leaves other bytes alone, so the result does not depend on
// the locale.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool isGivenAndTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

// The floating messages of one item: the first stands at the item's line, each later stacked one
// moves up a line.
struct PickupMessages {
    MessageFeed& feed;
    float x = 0.0f;
    float line = 0.0f;
    // Set by post, and directly by collectPickups when a code message has already told the player.
    // While it is false, the item falls back to the plain status text.
    bool posted = false;

    void post(std::string text, int32_t colour, bool stack) {
        // The shift is kept for later messages. For an item at y 300, stacked messages stand at
        // 300, 280 and 260. A message posted without stacking uses the current line as it is.
        if (stack && posted) {
            line -= kPickupLineStep;
        }
        WorldMessage message;
        message.kind = kMessageCodePart;
        message.text = std::move(text);
        message.x = x;
        message.y = line;
        message.drift = -1.0f;
        message.durationMs = 2000.0;
        message.elapsedMs = 0.0;
        message.worldSpace = true;
        message.typewriter = true;
        message.font = 6;
        message.blinkMode = 5;
        message.colour = colour;
        message.spot = false;
        message.blink = false;
        message.blinkTimerMs = 10.0;
        message.blinkLevel = 0;
        message.blinkStep = 4;
        message.shownLevel = 255;
        feed.push(std::move(message));
        posted = true;
    }
};

// Adds units of the named ammunition to the first stock of a weapon that fires it; true when
// anything was added.
bool addPickupAmmo(GameWorld& world, const std::string& name, float units, PickupMessages& messages) {
    ActorState& hero = world.playerActor();
    // Only the wanted name is lowered here. The stock names below are compared exactly, so a stock
    // must hold its name in lower case to be found.
    const std::string wanted = lowered(name);
    for (const WeaponSlot& weapon : hero.weapons) {
        const ContentClass* cls = nullptr;
        // The slot knows its class by name, so the class is searched for; the first one with that
        // name counts, and a slot whose class is unknown is passed over.
        for (const ContentClass& candidate : world.content->classes) {
            if (namesEqualIgnoringCase(candidate.name, weapon.weaponClass)) {
                cls = &candidate;
                break;
            }
        }
        if (cls == nullptr) {
            continue;
        }
        bool fires = false;
        // One "type weapon" block naming this ammunition is enough. Within a block the last Ammo
        // entry decides.
        for (const TextNode& node : textNodesOrEmpty(cls->properties)) {
            if (node.words.empty() || !namesEqualIgnoringCase(node.name, "type") ||
                !namesEqualIgnoringCase(node.words.front(), "weapon")) {
                continue;
            }
            const TextNode* ammo = findLastNode(node.children, "Ammo");
            if (ammo != nullptr && !ammo->values.empty() && namesEqualIgnoringCase(ammo->values.front(), wanted)) {
                fires = true;
                break;
            }
        }
        if (!fires) {
            continue;
        }
        // While every weapon is lent out, a pickup fills the stocks the player gets back.
        std::vector<AmmoStock>& stocks = world.surprise.isActive(17) ? world.surprise.savedAmmo : hero.ammoStocks;
        // A full stock is passed over rather than ending the search, so another stock of the same
        // name may still take the units.
        for (AmmoStock& stock : stocks) {
            if (stock.name != wanted || stock.count >= stock.max) {
                continue;
            }
            // The room is computed in double so the subtraction cannot overflow an integer. The
            // conversion drops fractions: with 95 of 100 held, 10 units add 5, while 0.9 units add
            // nothing and the pickup is reported as not taken.
            const double room = static_cast<double>(stock.max) - static_cast<double>(stock.count);
            const int32_t added = static_cast<int32_t>(std::min(room, static_cast<double>(units)));
            if (added <= 0) {
                return false;
            }
            stock.count += added;
            messages.post(name + " +" + std::to_string(added), kPickupColourAmmo, true);
            return true;
        }
        // The first weapon that fires this ammunition settles the matter. If its stocks have no
        // room, later weapons are not tried.
        return false;
    }
    return false;
}

} // namespace

void GameWorld::collectPickups() {
    ActorState& heroCheck = playerActor();
    if (levelEnd || !heroCheck.alive || content == nullptr) {
        return;
    }
    // A player whose object is marked invisible takes nothing.
    if (player < content->objects.size() && isGivenAndTrue(content->objects[player].flags.invisible)) {
        return;
    }
    // The search relies on pickupActors being sorted upwards. Looking for the next value instead
    // of holding an iterator keeps the walk valid if taking an item changes the list: after item 7
    // it goes on from 8, whether or not 7 is still listed.
    uint64_t next = 0;
    for (;;) {
        const auto found = std::lower_bound(pickupActors.begin(), pickupActors.end(), next);
        if (found == pickupActors.end()) {
            break;
        }
        const uint64_t item = *found;
        next = item + 1;
        if (item == player || item >= actors.size() || item >= content->objects.size()) {
            continue;
        }
        {
            // These references end with the block, before the calls further down that may grow the
            // vectors.
            const ActorState& candidate = actors[item];
            // A body killed in this step is not there to take: its own step destroys it, as every
            // kill is resolved, which it could never do once carried.
            if (!candidate.alive || candidate.killPending || !candidate.onlyForPlayer ||
                candidate.pickupDelayMs > 0.0f) {
                continue;
            }
            const ActorState& hero = actors[player];
            const ContentPosition p = content->objects[player].position;
            const ContentPosition q = content->objects[item].position;
            // Squares are compared, so no root is needed. Body sizes 20 and 12 give a reach of 32,
            // and an item is skipped once its squared isometric distance exceeds 1024; exactly
            // touching still counts.
            const double reach = static_cast<double>(hero.bodySize) + static_cast<double>(candidate.bodySize);
            if (isoLengthSquared(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y) > reach * reach) {
                continue;
            }
        }
        // Copies: spawning below may add objects.
        const ContentObject object = content->objects[item];
        const TextNodeList& properties = textNodesOrEmpty(object.properties);
        if (isGivenAndTrue(object.flags.invisible) && !readPropertyBool(properties, "Keep-bb-when-invisible", false)) {
            continue;
        }
        const TextNode* itemBlock = findTypeNode(properties, "item");
        const int32_t surpriseType =
            itemBlock != nullptr ? surpriseTypeByName(lowered(propertyValueOr(itemBlock->children, "Surprise-type", "")))
                                 : 0;
        // One surprise runs at a time. An item with a surprise stays on the map with all its other
        // gifts until the running one has ended.
        if (surpriseType != 0 && surprise.type != 0) {
            continue;
        }

        ActorState& hero = actors[player];
        // The vitals from before the grants, so that the messages below appear for values that
        // really rose.
        const float energyBefore = hero.energy;
        const float shieldBefore = hero.shield;
        const int64_t moneyBefore = hero.money;
        const bool carry = isCarriedOnPickup(object);

        // The bonus is worked out on this copy. The limits go in as input, and just energy,
        // shield, money and the money earned are written back.
        Vitals vitals{hero.energy, hero.energyMax, hero.shield, hero.shieldMin, hero.shieldMax, hero.money,
                      hero.moneyEarned};
        const ActorState& itemState = actors[item];
        // The difficulty scales what an item adds; the maxima clamp the scaled value.
        const float energyGain = itemState.addEnergy * difficulty.nrjUpItemValueRatio;
        const float shieldGain = itemState.addShield * difficulty.shieldUpItemValueRatio;
        const bool bonus = applyVitalsBonus(vitals, {energyGain, shieldGain, itemState.addMoney});
        hero.energy = vitals.energy;
        hero.shield = vitals.shield;
        hero.money = vitals.money;
        hero.moneyEarned = vitals.moneyEarned;
        // From here gained decides whether the item is used up. A carried item counts at once,
        // even if the player's vitals are already full.
        bool gained = bonus || carry;
        if (surpriseType != 0) {
            // The call stands on the left so that it runs even when gained is already true; the
            // other way round, the short circuit would skip the surprise.
            gained = activateSurprise(surpriseType) || gained;
        }

        const std::string className =
            object.classIndex < content->classes.size() ? content->classes[object.classIndex].name : std::string();
        PickupMessages floating{messages, object.position.x - 32.0f, object.position.y};
        const bool french = messages.french();
        {
            // Read afresh after the surprise may have acted. A rise decides whether a message
            // appears, but its text shows the scaled gain before the maximum cut it: a gain of 20
            // at energy 95 of 100 reads +20.
            const ActorState& after = actors[player];
            const ActorState& given = actors[item];
            if (after.energy > energyBefore) {
                floating.post(std::string(french ? "Energie +" : "Energy +") +
                                  std::to_string(truncateToInt64(energyGain)),
                              kPickupColourEnergy, false);
            }
            if (after.money > moneyBefore) {
                floating.post(std::string(french ? "Argent +" : "Money +") + std::to_string(given.addMoney),
                              kPickupColourMoney, false);
                // The clock picks the voice, and the pick may be empty, in which case nothing is
                // spoken.
                const std::string_view voice = voiceByClock(kPickupVoices, clockMs, kPickupVoiceMask);
                if (!voice.empty()) {
                    playVoice(std::string(voice), kPickupVoiceTiming.delayMs, kPickupVoiceTiming.spacingMs,
                              kPickupVoiceTiming.timeoutMs);
                }
            }
            if (after.shield > shieldBefore) {
                floating.post(std::string(french ? "Bouclier +" : "Shield +") +
                                  std::to_string(truncateToInt64(shieldGain)),
                              kPickupColourShield, true);
            }
        }

        // Ammunition may come from the item block and from separate "add ammo" blocks, and both
        // are applied. A missing amount reads as 0 and adds nothing.
        if (itemBlock != nullptr) {
            const std::string ammoType = propertyValueOr(itemBlock->children, "Ammo-Type", "");
            const float units = clampedUnits(readPropertyFloat(itemBlock->children, "Add-Ammo", 0.0f));
            if (addPickupAmmo(*this, ammoType, units, floating)) {
                gained = true;
            }
        }
        for (const TextNode& node : properties) {
            if (node.words.empty() || !namesEqualIgnoringCase(node.name, "add") ||
                !namesEqualIgnoringCase(node.words.front(), "ammo")) {
                continue;
            }
            const TextNode* nameNode = findLastNode(node.children, "Name");
            const std::string name = nameNode != nullptr && !nameNode->values.empty() ? nameNode->values.front() : "";
            const float units = clampedUnits(readPropertyFloat(node.children, "Count", 0.0f));
            if (addPickupAmmo(*this, name, units, floating)) {
                gained = true;
            }
        }

        const TextNode* keyBlock = findTypeNode(properties, "key");
        // Identifier 0 means there is no key, and the fraction is dropped first, so 0.5 counts as
        // none too.
        const int32_t keyId = keyBlock != nullptr ? madeInteger(readPropertyFloat(keyBlock->children, "Id", 0.0f)) : 0;
        const bool keyIsCode = keyBlock != nullptr && readPropertyBool(keyBlock->children, "Is-code", false);
        if (keyId != 0) {
            HeldClassEntry entry;
            entry.id = keyId;
            entry.isCode = keyIsCode;
            // A key that names no part stands as part 1 of 1.
            entry.codePartId = madeInteger(readPropertyFloat(keyBlock->children, "Code-part-id", 1.0f));
            entry.codePartCount = madeInteger(readPropertyFloat(keyBlock->children, "Code-part-count", 1.0f));
            entry.codeString = propertyValueOr(keyBlock->children, "Code-String", "");
            // Kept apart because the entry is moved into the list before the message needs the
            // number.
            const int32_t part = entry.codePartId;
            actors[player].heldClasses.push_back(std::move(entry));
            // Made while the item is still in place; further down it is destroyed or taken off the
            // map.
            CarriedItem source = makeCarriedItem(item);
            actors[player].heldClasses.back().source = std::move(source);
            if (carry && surpriseType == 0) {
                const bool complete = holdsCompleteCode(actors[player].heldClasses, keyId);
                messages.postCodeMessage(keyId, keyIsCode, part, complete);
                // The code message replaces the floating ones, so the plain status text is held
                // back.
                floating.posted = true;
            }
            gained = true;
        }

        // An item that gave nothing stays where it lies and is tried again on a later call.
        if (!gained) {
            continue;
        }
        emitWorldEvent(3, item, className);
        if (surpriseType != 0) {
            // The running surprise is examined rather than the item's own type, so the event
            // reflects what the activation left in force: 1 to 10 raise event 8, 11 to 19 raise
            // event 7.
            if (surprise.type >= 1 && surprise.type <= 10) {
                emitWorldEvent(8, item, std::string());
            } else if (surprise.type >= 11 && surprise.type <= 19) {
                emitWorldEvent(7, item, std::string());
            }
        }
        if (!floating.posted) {
            statusText = "Picked up " + className;
        }
        ++pickupsTaken;

        if (!carry) {
            destroyActor(item, std::nullopt);
            continue;
        }
        // It leaves the map as a destroyed body does, before the holder takes its copy: nothing of
        // its AI stays behind, and a return sets its behaviour up afresh.
        takeOffMap(item);
        addHeldItem(item, surpriseType != 0);
        // Changed after the holder has its copy, so that copy does not take over the dead state
        // set here.
        actors[item].alive = false;
        actors[item].itemTimerMs = -1.0f;
        updateActorCell(item, true);
        // Carrying an enemy off also removes it from the map, so the bonus for the last one is
        // checked here.
        if (actors[item].isEnemy) {
            payLastEnemyBonusWhenClear(item);
        }
        // A carried item may come back to the map later, unless it is a code part.
        const float reactivateAfter =
            itemBlock != nullptr ? readPropertyFloat(itemBlock->children, "Reactivate-after", -1.0f) : -1.0f;
        if (reactivateAfter > 0.0f && !keyIsCode) {
            // What returns is a new object at the old place, parked at once as dead with its timer
            // set to the delay. The taken actor cannot serve for this, as it now belongs to the
            // held items.
            const size_t copy = spawnObject(object.classIndex, object.position);
            if (copy < actors.size()) {
                actors[copy].alive = false;
                actors[copy].ageMs = 0.0;
                actors[copy].itemTimerMs = reactivateAfter;
                takeOffMap(copy, MapExit::Waiting);
                updateActorCell(copy, true);
            }
        }
    }
}

} // namespace kavel
