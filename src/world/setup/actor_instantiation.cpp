/*
 * Turns one content object, its class and the world's difficulty into a complete actor record.
 * Instantiation wipes the record, fills in the starting values, behaviour, pickup amounts and
 * weapons, scales them by difficulty, and then hands over to a derivation step for what can be
 * read from content again later. That step can also run on a body that already has state; the road
 * it is given decides whether the body's thrust is kept and its create setup resumed. Both steps
 * read the world's content and difficulty, and instantiation also reads its player index, so these
 * must be set before the first object is built.
 */
#include "world/setup/actor_instantiation.h"

#include "content/content_values.h"
#include "content/property_readers.h"
#include "world/content_readings/actor_class_rules.h"
#include "world/setup/behaviour_configuration.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/content_numbers.h"
#include "world/math/damage_arithmetic.h"
#include "world/game_world.h"
#include "world/records/state_ranges.h"
#include "world/setup/lift_gate_setup.h"
#include "world/content_readings/property_lookups.h"
#include "world/content_readings/vital_ceilings.h"
#include "world/setup/create_commands.h"
#include "world/setup/weapon_ammo.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace kavel {

namespace {

// An object whose class index is out of range reads as a class without properties, so callers get
// their defaults instead of an out-of-bounds access.
const TextNodeList& classPropertiesOf(const SceneContent& content, const ContentObject& object) {
    if (object.classIndex >= content.classes.size()) {
        return textNodesOrEmpty(nullptr);
    }
    return textNodesOrEmpty(content.classes[object.classIndex].properties);
}

// "Speed-max", never below 0: what a body's top speed and its path-kill candidacy read.
float speedMaxOf(const TextNodeList& properties) {
    return state_ranges::clampTopSpeed(readPropertyFloat(properties, "Speed-max", 0.0f));
}

// The object's last statement of that name is an assignment (it then sets the vital outright).
bool lastIsAssignment(const TextNodeList& properties, std::string_view name) {
    // Only the last statement counts: an assignment followed by another kind of statement of the
    // same name gives false.
    const TextNode* node = findLastNode(properties, name);
    return node != nullptr && node->kind == TextNode::kAssignment;
}

// Walks the statements in content order and appends, so the order of the "add weapon" statements
// fixes the slot indexes that currentWeapon refers to. Nothing is merged or cleared here: two "add
// ammo" statements of one name give two stocks, and a second call on the same actor would double
// its lists.
void addAmmoAndWeapons(GameWorld& world, const SceneContent& content, uint32_t classIndex,
                       const TextNodeList& properties, ActorState& actor) {
    for (const TextNode& statement : properties) {
        if (statement.words.empty() || !namesEqualIgnoringCase(statement.name, "add")) {
            continue;
        }
        const std::string name = propertyValueOr(statement.children, "Name", std::string());
        const std::string& kind = statement.words.front();
        if (namesEqualIgnoringCase(kind, "ammo")) {
            AmmoStock stock;
            stock.name = lowerCopy(name);
            // The clamp keeps the value within int32_t before the cast: 12.9 gives 12, while a
            // negative count or NaN gives 0.
            stock.count = static_cast<int32_t>(clampToMillion(readPropertyFloat(statement.children, "Count", 0.0f)));
            stock.max = static_cast<int32_t>(clampToMillion(readPropertyFloat(statement.children, "Max", 0.0f)));
            actor.ammoStocks.push_back(std::move(stock));
        } else if (namesEqualIgnoringCase(kind, "weapon")) {
            // A name that matches no class and a class without a weapon block end the same way: a
            // diagnostic and no slot, so later weapons move up by one index.
            const ContentClass* cls = findClass(content, name);
            const TextNode* block = cls != nullptr ? findWeaponBlock(*cls) : nullptr;
            if (block == nullptr) {
                // Said at every birth, a generator's product would fill the diagnostics.
                world.noteDiagnosticOnce(classIndex, "unresolved weapon: " + name);
                continue;
            }
            const TextNodeList& settings = block->children;
            WeaponSlot slot;
            slot.weaponClass = name;
            // Lowered just as the stock names are, so the two agree however the content spells
            // them; weaponClass keeps the content's spelling.
            slot.ammoName = lowerCopy(propertyValueOr(settings, "Ammo", std::string()));
            slot.params.delayMs = static_cast<uint32_t>(clampToMillion(readPropertyFloat(settings, "Delay", 0.0f)));
            slot.params.gap = readPropertyFloat(settings, "Weapons-gap", 0.0f);
            slot.params.leftSide = readPropertyBool(settings, "Left-side", false);
            slot.params.rightSide = readPropertyBool(settings, "Right-side", false);
            slot.params.alternatedFire = readPropertyBool(settings, "Alternated-fire", false);
            slot.fireRange = readPropertyFloat(settings, "Fire-Range", 0.0f);
            slot.visibleGunFire = readPropertyBool(settings, "Visible-gun-fire", false);
            actor.weapons.push_back(std::move(slot));
        }
    }
}

} // namespace

// Truncates toward zero within 0 to 1000000: 2.7 gives 2, -3 gives 0 and 5000000 gives 1000000.
// NaN has its own test because it fails both comparisons below and would reach the cast, which is
// undefined for it.
int64_t clampToMillion(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v > 1000000.0f) {
        return 1000000;
    }
    if (v < 0.0f) {
        return 0;
    }
    return static_cast<int64_t>(v);
}

// Changes the content in place. The load calls it after taking the fingerprint and before making
// its fixed copy, so the copy holds the adjusted positions while the fingerprint is that of the
// original ones.
void keepPlacementsInRange(SceneContent& content) {
    for (ContentObject& object : content.objects) {
        object.position = positionInRange(object.position);
    }
    for (ContentPath& path : content.paths) {
        for (ContentPosition& point : path.points) {
            point = positionInRange(point);
        }
    }
}

// Gives the on and off times of the first "add fx" statement whose effect class answers to
// "bonus-invulnerability" and has both times above zero. The pair {0, 0} means there is none, and
// callers take it as no blinking.
std::pair<float, float> invulnerabilityFxTimeouts(const SceneContent& content, const ContentObject& object) {
    for (const TextNode& statement : textNodesOrEmpty(object.properties)) {
        if (statement.words.empty() || !namesEqualIgnoringCase(statement.name, "add") ||
            !namesEqualIgnoringCase(statement.words.front(), "fx")) {
            continue;
        }
        const ContentClass* effect = findClass(content, propertyValueOr(statement.children, "Name", std::string()));
        if (effect == nullptr) {
            continue;
        }
        const TextNode* block = findTypeNode(textNodesOrEmpty(effect->properties), "fx");
        if (block == nullptr || !namesEqualIgnoringCase(propertyValueOr(block->children, "check-event", std::string()),
                                                        "bonus-invulnerability")) {
            continue;
        }
        const float on = readPropertyFloat(block->children, "on-timeout", 0.0f);
        const float off = readPropertyFloat(block->children, "off-timeout", 0.0f);
        // A match with only one usable time, such as 200 on and 0 off, is passed over and the
        // search goes on to later statements.
        if (on > 0.0f && off > 0.0f) {
            return {on, off};
        }
    }
    return {0.0f, 0.0f};
}

// Must run after the behaviour is parsed and isEnemy is decided, since both assignments would undo
// it. hasBehaviour is left as it was.
void standAsBase(ActorState& actor) {
    actor.baseOnly = true;
    actor.behaviour.mode = kMovementFixed;
    actor.behaviour.seeker = false;
    actor.behaviour.tracker = false;
    actor.isEnemy = false;
}

// Replaces the whole vehicle spec, so it has to follow configureNativeVehicle, whose result would
// otherwise stand. A class that names no turn timeout gets 42.
void takeSpiderVehicleShape(ActorState& state) {
    constexpr float kDefaultTurnTimeoutMs = 42.0f;
    NativeVehicleSpec shape;
    shape.kind = static_cast<int32_t>(ActorKind::Spider);
    shape.twoPieces = false;
    shape.canTurnOnPlace = state.settings.classCanTurnOnPlace;
    // Within what a stored steering state may hold, as for every vehicle.
    shape.turnTimeoutMs =
        std::clamp(truncateToInt32(state.settings.classTurnTimeoutMs.value_or(kDefaultTurnTimeoutMs)),
                   -state_ranges::kVehicleTurnTimeoutMs, state_ranges::kVehicleTurnTimeoutMs);
    shape.turretTurnTimeoutMs = 0;
    state.vehicle = shape;
}

// Sets again what the content decides for a body, whether new or already in play. The calls build
// on the actor's present fields, so on a new body the weapons must already be in place for
// readWeaponSlopes. ContentRoad::Load marks a first build; on every other road the create setup is
// treated as a resumption.
void deriveFromContent(GameWorld& world, ActorState& actor, const ContentObject& object, bool isPlayer,
                       ContentRoad road) {
    static const SceneContent kNoContent;
    const SceneContent& scene = world.content != nullptr ? *world.content : kNoContent;
    const TextNodeList& properties = textNodesOrEmpty(object.properties);

    actor.kind = static_cast<int32_t>(classCategory(object, isPlayer));
    const TextNode* ammoBlock = findTypeNode(properties, "ammo");
    actor.isAmmoBody = ammoBlock != nullptr;
    actor.visibleWhenFiring = readPropertyBool(properties, "Visible-when-firing", false);
    actor.playerDirectFireOnly = readPropertyBool(properties, "Player-direct-fire-only", false);
    actor.finalObject = readPropertyBool(properties, "Final-object", false);
    std::tie(actor.fxOnTimeMs, actor.fxOffTimeMs) = invulnerabilityFxTimeouts(scene, object);
    // The index is checked first because classSettingsOf is asked by class index; without a valid
    // class both flags are cleared, so no earlier value lingers.
    if (world.content != nullptr && object.classIndex < world.content->classes.size()) {
        const ClassSettings cls = world.classSettingsOf(object.classIndex);
        actor.alwaysAnimate = cls.alwaysAnimate;
        actor.alwaysActive = cls.alwaysActive;
    } else {
        actor.alwaysAnimate = false;
        actor.alwaysActive = false;
    }
    // An Ammo body that neither moves nor hurts: the path kills take it.
    actor.pathKillCandidate = ammoBlock != nullptr && speedMaxOf(properties) == 0.0f &&
                              readPropertyFloat(ammoBlock->children, "damage", 0.0f) == 0.0f;

    world.readWeaponSlopes(actor);
    // A held body keeps its thrust: only a body that never read its thrust reads the initial one.
    const bool keepThrust = road == ContentRoad::HeldBody || road == ContentRoad::Return;
    const bool thrustRead = actor.thrustRead;
    // On the two keeping roads the flag is raised just for readBodyPhysics and then put back, so a
    // body whose thrust was still unread stays marked as unread. On other roads, whatever that
    // call leaves in the flag stands.
    actor.thrustRead = actor.thrustRead || keepThrust;
    world.readBodyPhysics(actor, object);
    actor.thrustRead = keepThrust ? thrustRead : actor.thrustRead;
    world.configureNativeVehicle(actor, object, false);
    if (actor.spiderAI) {
        // A spider whose AI has run drives the shape that AI gave it.
        takeSpiderVehicleShape(actor);
    }
    world.readShieldRegeneration(actor, object, world.difficulty, isPlayer, false);
    deriveEnemySettings(actor, object, world.difficulty);

    const bool resume = road != ContentRoad::Load;
    // A body configured once is not configured again, only its create statements are resumed. The
    // generator below follows the same once-only rule and is left as it stands when already
    // configured.
    if (!actor.createConfigured) {
        world.configureOrdinaryCreate(actor, object, resume);
    } else {
        resumeCreateStatements(world, actor, object);
    }
    if (!actor.generatorConfigured) {
        world.configureGenerator(actor, object);
    }
}

// Builds the record in the caller's storage and returns that same reference. The load passes a
// local and moves it into its slot afterwards, so nothing here may keep a pointer to the record;
// the blink list stores the object's index instead. That index must match the object's place in
// the content, since it also decides who is the player.
ActorState& GameWorld::instantiateActor(ActorState& out, const ContentObject& object) {
    static const SceneContent kNoContent;
    const SceneContent& scene = content != nullptr ? *content : kNoContent;
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    const TextNodeList& classProperties = classPropertiesOf(scene, object);
    const TextNodeList& ownStatements = object.source.children;
    const bool isPlayer = object.index == player;
    const std::string typeWord = objectTypeWord(object);

    // Nothing of a slot's earlier occupant may survive, above all its ammo and weapon lists, which
    // are only appended to below.
    out = ActorState{};
    const bool ammoBlock = findTypeNode(properties, "ammo") != nullptr;

    const TextNodeList& energyBlock = findBlockChildren(classProperties, "Energy");
    const TextNodeList& shieldBlock = findBlockChildren(classProperties, "Shield");
    // Initial is read before Max because it is Max's default: a class with Initial 50 and no Max
    // gets a maximum of 50, and one that gives neither gets 1 for both.
    out.energy = readPropertyFloat(energyBlock, "Initial", 1.0f);
    out.energyMin = readPropertyFloat(energyBlock, "Min", 0.0f);
    out.energyMax = readPropertyFloat(energyBlock, "Max", out.energy);
    out.shield = readPropertyFloat(shieldBlock, "Initial", 0.0f);
    out.shieldMin = readPropertyFloat(shieldBlock, "Min", 0.0f);
    out.shieldMax = readPropertyFloat(shieldBlock, "Max", out.shield);
    // The maxima are already taken from the class, so the object's own statements change the
    // starting value without moving the maximum.
    out.energy = startingVital(properties, "Energy", out.energy);
    out.shield = startingVital(properties, "Shield", out.shield);

    out.bodySize = state_ranges::clampBodySize(readPropertyFloat(properties, "Bounding-box-size", 0.0f));
    const bool liftOrGateWord = typeWord == "gate" || typeWord == "lift";
    const bool liftOrGateBlock =
        findTypeNode(properties, "gate") != nullptr || findTypeNode(properties, "lift") != nullptr;
    // The type word decides when there is one; a gate or lift block counts only for an object
    // without a word. The size is cut to a whole number, so 35.8 gives a box for 35.
    if (liftOrGateWord || (typeWord.empty() && liftOrGateBlock)) {
        out.navBox = navSpaceBox(object.position.x, object.position.y, std::trunc(out.bodySize));
    }
    out.indestructible = readPropertyBool(properties, "Indestructible", false);

    out.speedMax = speedMaxOf(properties);
    out.lifeTimeMs = readPropertyFloat(classProperties, "Life-Time", -1.0f);
    // Written as a negation so that NaN is caught along with zero and negatives; all become -1,
    // the same value as when the class has no Life-Time.
    if (!(out.lifeTimeMs > 0.0f)) {
        out.lifeTimeMs = -1.0f;
    }
    // The object's own Life-Time is its starting age, not its limit: with 5000 on the class and
    // 3000 on the object, the body starts at age 3000.
    const float ownLifeTime = readPropertyFloat(ownStatements, "Life-Time", 0.0f);
    out.ageMs = ownLifeTime > 0.0f ? ownLifeTime : 0.0;

    out.behaviour = parseBehaviourConfig(object, scene);
    // Random movement alone does not count as behaviour; such a body needs to be a seeker or
    // tracker as well.
    out.hasBehaviour = out.behaviour.seeker || out.behaviour.tracker || out.behaviour.mode == kMovementPatrol;
    out.behaviourFlag = out.hasBehaviour;
    out.isEnemy = huntsPlayer(object, scene);
    // Placed as a base alone: a turret only, since a tank's "Only-base" is also what its split
    // leaves behind.
    if (typeWord == "turret" && readPropertyBool(properties, "Only-base", false)) {
        standAsBase(out);
    }

    if (const TextNode* item = findTypeNode(properties, "item")) {
        out.onlyForPlayer = readPropertyBool(item->children, "Only-for-player", false);
        out.addEnergy = readPropertyFloat(item->children, "Add-NRJ", 0.0f);
        out.addShield = readPropertyFloat(item->children, "Add-Shield", 0.0f);
        out.addMoney = truncateToInt64(readPropertyFloat(item->children, "Add-Money", 0.0f));
    }
    const bool zone = readPropertyBool(properties, "Saving-zone", false);
    const bool plot = !zone && readPropertyBool(properties, "Saving-plot", false);
    // Comes after the item block, which may have set onlyForPlayer, and before visibility is
    // worked out from it. A plot can therefore be visible, while a zone is still hidden by its own
    // test below. An object marked as both counts as a zone.
    if (zone || plot) {
        out.onlyForPlayer = false;
    }
    const bool invisible = object.flags.invisible.value_or(false);
    // "Keep-bb-when-invisible" outweighs only the invisible flag; a body without size, a lift, an
    // ammo body or a zone stays hidden regardless.
    out.visible = out.bodySize > 0.0f && !out.onlyForPlayer && findTypeNode(properties, "lift") == nullptr &&
                  !ammoBlock && !zone &&
                  (!invisible || readPropertyBool(properties, "Keep-bb-when-invisible", false));

    out.lift = readLiftProperties(object);
    // Overrides the visibility and behaviour set above, so it must stay after them. With
    // hasBehaviour cleared, the difficulty scaling of scan delay and range below passes lifts by.
    if (out.lift) {
        out.liftState = initialLiftState(*out.lift);
        out.animationSerial = 1;
        out.visible = (out.lift->flags & kLiftPresent) == 0;
        out.hasBehaviour = false;
        out.behaviourFlag = false;
    }

    addAmmoAndWeapons(*this, scene, object.classIndex, properties, out);
    // A second pass, because a weapon statement may stand before the ammo it uses. The loop holds
    // references into out.weapons, so resolving a slot must not add to that list.
    for (WeaponSlot& slot : out.weapons) {
        resolveWeaponAmmo(slot, out, object, scene);
    }

    if (isPlayer) {
        // A difficulty maximum of zero or less leaves the class's own in force. A higher maximum
        // does not raise the starting value: energy 100 under a maximum of 200 stays 100, while
        // under 60 it drops to 60.
        if (difficulty.playerNrjMax > 0.0f) {
            out.energyMax = difficulty.playerNrjMax;
        }
        if (difficulty.playerShieldMax > 0.0f) {
            out.shieldMax = difficulty.playerShieldMax;
        }
        // An assignment of the object's own is kept above the maximum.
        if (!lastIsAssignment(properties, "Energy")) {
            out.energy = std::min(out.energy, out.energyMax);
        }
        if (!lastIsAssignment(properties, "Shield")) {
            out.shield = std::min(out.shield, out.shieldMax);
        }
    } else {
        if (out.hasBehaviour) {
            // Capped after scaling, so a large ratio cannot push the delay past kRefillDelayMs.
            out.behaviour.scanDelay =
                std::min(out.behaviour.scanDelay * difficulty.nmyScanDelayRatio,
                         static_cast<float>(state_ranges::kRefillDelayMs));
            out.behaviour.sensorRange *= difficulty.nmyScanRangeRatio;
        }
        for (WeaponSlot& slot : out.weapons) {
            // Applies to every body but the player, enemy or not. A delay of 500 at ratio 1.5
            // becomes 750; the clamp keeps a negative or huge product from reaching the unsigned
            // cast.
            slot.params.delayMs = static_cast<uint32_t>(
                clampToMillion(static_cast<float>(slot.params.delayMs) * difficulty.nmyFireDelayRatio));
        }
    }

    // Picks the first weapon with a stock that is not empty: with counts 0 and 20, slot 1 is
    // chosen. If none qualifies, currentWeapon keeps its initial value.
    for (size_t i = 0; i < out.weapons.size(); ++i) {
        const auto stock = out.findAmmoFor(out.weapons[i]);
        if (stock != out.ammoStocks.end() && stock->count != 0) {
            out.currentWeapon = i;
            break;
        }
    }

    deriveFromContent(*this, out, object, isPlayer, ContentRoad::Load);
    placeEnemyAIBlock(navGraph, out, false);
    // The timers start at their full times, which deriveFromContent has only just set, so these
    // lines cannot move above that call.
    out.fxOnTimerMs = out.fxOnTimeMs;
    out.fxOffTimerMs = out.fxOffTimeMs;
    out.fxShown = false;
    // A slot rebuilt in place may already be listed; a second entry would step its blink twice.
    if (out.fxOnTimeMs > 0.0f && out.fxOffTimeMs > 0.0f &&
        std::find(blinkingActors.begin(), blinkingActors.end(), uint64_t{object.index}) == blinkingActors.end()) {
        blinkingActors.push_back(object.index);
    }
    return out;
}

} // namespace kavel
