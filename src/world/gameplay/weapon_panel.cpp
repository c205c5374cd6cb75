// Player feedback: the panel of the current weapon, the hurt voice and what a lift or gate needs.

#include "world/gameplay/weapon_panel.h"

#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/math/damage_arithmetic.h"
#include "world/game_world.h"
#include "world/gameplay/held_codes.h"
#include "world/records/world_voices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace kavel {
namespace {

constexpr int32_t kPanelMessageKind = 7;
constexpr float kPanelX = 400.0f;
constexpr double kPanelMs = 4000.0;
constexpr int32_t kLiftMessageKind = 9;
// The same bit is tested in the flags of lifts and of gates, so the two sets must agree on it.
constexpr uint32_t kNeedsFullCode = 256;
constexpr uint32_t kInvulnerableBit = 0x800000;
constexpr uint32_t kIndestructibleBit = 0x200000;

// Changes only a to z; other bytes, such as those of accented letters, stay as they are and do not
// depend on the locale.
std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [name](std::string_view candidate) { return namesEqualIgnoringCase(name, candidate); });
}

// Drops the fraction instead of rounding, so 349.9 is shown as 349.
std::string wholeNumber(float v) { return std::to_string(truncateToInt64(v)); }

} // namespace

// The whole class name must match, in any letter case; a new class of this sort has to be added to
// the list.
bool isPulsarAmmoClass(const ContentClass& cls) {
    return isOneOf(cls.name, {"pulsar-ammo", "pulsar-ii-ammo", "roller-pulsar-ammo", "turret-pulsar-ammo",
                              "helicopter-pulsar-ammo"});
}

bool isCloseRangeAmmoClass(const ContentClass& cls) {
    return isOneOf(cls.name, {"stinger-ammo", "flame-ammo", "saw-ammo-empty", "saw-ammo", "saw-ammo-kv"});
}

// Posts the panel of the selected weapon in two parts: name, range and delay come from the weapon
// slot, then ammunition, damage and area from the ammunition class. If that class or its ammo
// block is missing, the first part still appears alone.
void GameWorld::announceCurrentWeapon() {
    if (player >= actors.size()) {
        return;
    }
    const ActorState& me = actors[player];
    if (me.weapons.empty() || me.currentWeapon >= me.weapons.size()) {
        return;
    }
    const WeaponSlot& slot = me.weapons[me.currentWeapon];
    // A weapon beyond the table of voices is announced by the panel only.
    if (me.currentWeapon < kWeaponVoices.size()) {
        playVoice(std::string(kWeaponVoices[me.currentWeapon]), kWeaponVoiceTiming.delayMs,
                  kWeaponVoiceTiming.spacingMs, kWeaponVoiceTiming.timeoutMs);
    }
    // The class name stored in the slot is the fallback; a class that is found replaces it with
    // its "Name" property, or its own name if it has none.
    std::string weaponName = slot.weaponClass;
    if (content != nullptr) {
        if (const ContentClass* cls = findClass(*content, slot.weaponClass)) {
            weaponName = propertyValueOr(textNodesOrEmpty(cls->properties), "Name", cls->name);
        }
    }
    const bool french = messages.french();
    // The lines share kind, column and duration, so only the height tells them apart; the values
    // below leave a gap between the weapon part and the ammunition part.
    const auto post = [this](std::string_view label, const std::string& value, float y) {
        std::string line(label);
        line += value;
        messages.postSpotMessage(kPanelMessageKind, std::move(line), kPanelX, y, kPanelMs, false);
    };
    post(french ? "ARME        " : "WEAPON      ", upperAscii(weaponName), 140.0f);
    post(french ? "PORTEE DE TIR  " : "FIRE-RANGE  ", wholeNumber(slot.fireRange), 150.0f);
    post(french ? "DELAI DE TIR  " : "FIRE-DELAY  ", std::to_string(slot.params.delayMs), 160.0f);

    const ContentClass* ammo = findClassByName(slot.ammoName);
    if (ammo == nullptr) {
        return;
    }
    const TextNodeList& properties = textNodesOrEmpty(ammo->properties);
    const TextNode* block = findTypeNode(properties, "ammo");
    if (block == nullptr) {
        return;
    }
    float damage = readPropertyFloat(block->children, "Damage", 0.0f);
    float area = readPropertyFloat(block->children, "Damage-zone", 0.0f);
    // One zero is enough to start the search, and then both figures become the largest found. With
    // "Damage" 200 and no zone in the ammo block, and 350 and 64 in an explosion block, the panel
    // shows 350 and 64.
    if (damage == 0.0f || area == 0.0f) {
        // The figures may sit in an explosion block, or in another ammunition block.
        for (const TextNode& statement : properties) {
            if (!namesEqualIgnoringCase(statement.name, "type") || statement.words.empty() ||
                !(namesEqualIgnoringCase(statement.words.front(), "ammo") ||
                  namesEqualIgnoringCase(statement.words.front(), "explosion"))) {
                continue;
            }
            damage = std::max(damage, readPropertyFloat(statement.children, "Damage", 0.0f));
            area = std::max(area, readPropertyFloat(statement.children, "Damage-zone", 0.0f));
        }
    }
    const std::string ammoName = upperAscii(propertyValueOr(properties, "Name", ammo->name));
    post(french ? "MUNITIONS   " : "AMMO        ", ammoName, 180.0f);
    post(french ? "DOMMAGE     " : "DAMAGE      ", wholeNumber(damage), 190.0f);
    post(french ? "ZONE DE DEGAT " : "DAMAGE-AREA ", wholeNumber(area), 200.0f);
}

void GameWorld::maybePlayHurtVoice(float damage) {
    // Hits below 300 are silent, and so is a damage that is not a number, since the test is
    // negated.
    if (!(damage >= 300.0f) || player >= actors.size()) {
        return;
    }
    const ActorState& me = actors[player];
    // The energy is read as it stands at the call, so a hit already applied that left none makes
    // no hurt voice.
    if (!me.alive || !(me.energy > 0.0f) || (actorStateFlags(player) & (kInvulnerableBit | kIndestructibleBit)) != 0) {
        return;
    }
    const std::string_view voice = voiceByClock(kHurtVoices, clockMs, kHurtVoiceMask);
    // No voice may be due at this clock value; an empty name then plays nothing.
    if (!voice.empty()) {
        playVoice(std::string(voice), kHurtVoiceTiming.delayMs, kHurtVoiceTiming.spacingMs, kHurtVoiceTiming.timeoutMs);
    }
}

// Tells the player what a lift or gate asks for. A requirement is met if there is no key, if a
// complete code is held or if the key itself is held; an unmet one is named, a met one only makes
// a lift announce itself.
void GameWorld::showLiftRequirement(uint64_t actor) {
    if (content == nullptr || player >= actors.size() || player >= content->objects.size() ||
        actor >= actors.size() || actor >= content->objects.size()) {
        return;
    }
    if (content->objects[player].flags.invisible.value_or(false) || !actors[actor].visible) {
        return;
    }
    const ActorState& target = actors[actor];
    // An actor that has both counts as a lift, in the choice of key and flags as well as in the
    // wording.
    const bool isLift = target.lift.has_value();
    if (!isLift && !target.gate.has_value()) {
        return;
    }
    const int32_t key = isLift ? target.liftState.keyId : target.gateState.keyId;
    const bool needsCode = ((isLift ? target.liftState.flags : target.gateState.flags) & kNeedsFullCode) != 0;
    const ActorState& me = actors[player];
    // The bit for a full code is not consulted here; it only selects the wording and the voice, so
    // a held key id also meets a gate that asks for a code.
    const bool met = key == 0 || holdsCompleteCode(me.heldClasses, key) || me.heldClassIds.contains(key);
    const bool french = messages.french();
    std::string text;
    float offset = 0.0f;
    if (!met) {
        // Only gates speak; a lift shows its text alone.
        if (!isLift) {
            playVoice(needsCode ? "V-NEED-CODE.WAV" : "V-NEED-KEY.WAV", 0, 1000, 5000);
        }
        const std::string number = std::to_string(key);
        if (isLift && needsCode) {
            // This text names no number, unlike the three others.
            text = french ? "L'ascenseur requiert le code complet !" : "Lift needs full code !";
        } else if (isLift) {
            text = (french ? "L'ascenseur requiert la clef #" : "Lift needs key #") + number + " !";
        } else if (needsCode) {
            text = french ? "La porte requiert le code #" + number + " complet !" : "Gate needs full code #" + number + " !";
        } else {
            text = (french ? "La porte requiert la clef #" : "Gate needs key #") + number + " !";
        }
        // The offset moves the text left of the object, further for the longer requirement texts:
        // an object at x 1000.7 gets its message at 800, or at 850 for the waiting text.
        offset = 200.0f;
    } else if (isLift) {
        text = french ? "Patientez, l'ascenseur arrive." : "Wait, lift will come.";
        offset = 150.0f;
    } else {
        // A gate whose requirement is met needs no message.
        return;
    }
    const ContentPosition at = content->objects[actor].position;
    messages.pushMessage(kLiftMessageKind, std::move(text), std::trunc(at.x) - offset, std::trunc(at.y) - 32.0f, true,
                         0xFFFFFF);
}

// Resolves the ammunition of the selected slot only, so it has to be called again after another
// weapon is selected. The checks cover both the actor and its object, since both are passed on.
void GameWorld::refreshPlayerWeapon() {
    if (content == nullptr || player >= actors.size() || player >= content->objects.size()) {
        return;
    }
    ActorState& me = actors[player];
    if (me.weapons.empty() || me.currentWeapon >= me.weapons.size()) {
        return;
    }
    resolveWeaponAmmo(me.weapons[me.currentWeapon], me, content->objects[player], *content);
}

} // namespace kavel
