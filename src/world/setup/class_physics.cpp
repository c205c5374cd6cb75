/*
 * Reads from content how bodies move, turn and regrow their shield, and how the player's vehicle
 * drives. Some values come from the object's properties and others from its class alone, so the
 * same statement can yield two different readings. Plain readings are refreshed on every call,
 * while first thrust, steering and shield step are taken once, guarded by thrustRead,
 * steeringReady and shieldRegenStepSet, so that a body already under way keeps its own. The
 * behaviour mode must be set before readBodyPhysics, and the enemy flag before
 * readShieldRegeneration.
 */
#include "world/setup/class_physics.h"

#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/content_readings/property_lookups.h"
#include "world/records/state_ranges.h"
#include "world/setup/weapon_ammo.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace kavel {

namespace {

// Turn timeouts stay within what a stored steering state may hold: a day and more either way,
// beyond which a turn never comes in play anyway.
int32_t turnTimeout(const TextNodeList& properties, std::string_view name) {
    return std::clamp(truncateToInt32(readPropertyFloat(properties, name, 0.0f)), -state_ranges::kVehicleTurnTimeoutMs,
                      state_ranges::kVehicleTurnTimeoutMs);
}

constexpr std::string_view kLaunchedPartNames[] = {"Final-Explosion-Part", "Big-Fire",         "Big-Fire-2",
                                                   "Big-Particle-1",       "Big-Particle-2",   "Small-Particle-1",
                                                   "Small-Particle-2",     "Small-Particle-3", "Small-Particle-4",
                                                   "Small-Particle-5",     "Red-Spark",        "Blue-Spark",
                                                   "White-Spark",          "Laser-Spark"};

// Type words of the bodies that use the navigation graph. The player's word is not among them.
constexpr std::string_view kNavigatingTypeWords[] = {"cop",    "staticgen", "walker", "burner", "jeep",
                                                     "roller", "heli",      "turret", "spider", "tank"};

// Type words whose bodies grow their shield back ("staticgen" is not among them).
constexpr std::string_view kShieldRegenTypeWords[] = {"cop",  "walker", "burner", "jeep", "roller",
                                                      "heli", "turret", "spider", "tank", "kavel"};

// Type words whose path searches run in view only: all but these.
constexpr std::string_view kUnviewedTypeWords[] = {"ammo", "staticgen", "fx", "item", "lift", "gate"};

// The unviewed type words without "staticgen"; readBodyPhysics looks for these as blocks when an
// object has no type word.
constexpr std::string_view kBlockTypeWords[] = {"ammo", "fx", "item", "lift", "gate"};

// The comparison is exact, so the word has to be in lower case like the tables. An empty word
// matches nothing.
template <size_t N> bool isOneOf(std::string_view word, const std::string_view (&words)[N]) {
    for (std::string_view candidate : words) {
        if (candidate == word) {
            return true;
        }
    }
    return false;
}

// Without content, or with a class index out of range, the list is empty and each reading takes
// its fallback, so callers need no check of their own.
const TextNodeList& classPropertiesOf(const SceneContent* content, const ContentObject& object) {
    if (content == nullptr || object.classIndex >= content->classes.size()) {
        return textNodesOrEmpty(nullptr);
    }
    return textNodesOrEmpty(content->classes[object.classIndex].properties);
}

} // namespace

// How many ring positions one direction takes. Kinds 22 and 26 use two, so directions 0 to 23 fall
// on rings 1, 3, 5 and so on up to 47; kind 25 and kinds 27 to 32 use one, giving rings 1 to 24.
// Code that turns a ring back into a direction must divide by the same step.
int32_t vehicleRingStep(int32_t kind) {
    return kind == 25 || (kind >= 27 && kind <= 32) ? 1 : 2;
}

// Returns 0 for a word outside the table, which configureNativeVehicle takes to mean that the body
// gets no vehicle here. "spider" and "staticgen" are among those, although both count as
// navigating types.
int32_t vehicleKindOfTypeWord(std::string_view typeWord) {
    struct Entry {
        std::string_view word;
        int32_t kind;
    };
    static constexpr Entry kTable[] = {{"cop", 22},    {"walker", 25}, {"burner", 26}, {"jeep", 27},
                                       {"roller", 28}, {"heli", 29},   {"turret", 30}, {"tank", 32}};
    for (const Entry& entry : kTable) {
        if (entry.word == typeWord) {
            return entry.kind;
        }
    }
    return 0;
}

// The name alone is not enough: the class must also have no box, be launched, use inertia and move
// straight.
bool isLaunchedExplosionPart(const ContentClass& cls) {
    bool named = false;
    for (std::string_view name : kLaunchedPartNames) {
        if (namesEqualIgnoringCase(cls.name, name)) {
            named = true;
            break;
        }
    }
    if (!named) {
        return false;
    }
    const TextNodeList& properties = textNodesOrEmpty(cls.properties);
    // A missing box size counts as 0 and passes, but a missing "Launched" or "Use-inertia" fails.
    // The inertia default here is false, whereas readBodyPhysics takes true, so the class has to
    // state it.
    return readPropertyFloat(properties, "Bounding-box-size", 0.0f) == 0.0f &&
           readPropertyBool(properties, "Launched", false) && readPropertyBool(properties, "Use-inertia", false) &&
           behavioursInclude(cls.behaviours, "straight");
}

namespace {

// The value when the statement reads as a number, else none.
std::optional<float> numberSetting(const TextNodeList& list, std::string_view name) {
    // Not-a-number serves as the fallback because any ordinary number, 0 included, could be a real
    // setting.
    const float value = readPropertyFloat(list, name, std::numeric_limits<float>::quiet_NaN());
    return std::isnan(value) ? std::nullopt : std::optional<float>(value);
}

} // namespace

ClassSettings GameWorld::classSettingsOf(uint32_t classIndex) const {
    // The prepared table is used only while it was built from the current classes; otherwise the
    // class is read afresh. Neither path checks for missing content or an index out of range, so
    // the caller must ensure both.
    if (classSettings.builtFrom(content->classes)) {
        return classSettings.entries[classIndex];
    }
    return readClassSettings(content->classes[classIndex]);
}

void GameWorld::readActorSettings(ActorState& actor, const ContentObject& object) const {
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    ActorSettings& settings = actor.settings;
    // Starts from defaults, so that the class values at the end stay unset when the object has no
    // valid class.
    settings = ActorSettings{};
    settings.canTurnOnPlace = readPropertyBool(properties, "Can-turn-on-place", false);
    const float turnTimeoutValue = readPropertyFloat(properties, "Turn-timeout", 42.0f);
    // A missing or infinite timeout becomes 42, and anything below 1 is raised to 1: 0.2 and -5
    // both give 1.
    settings.turnTimeoutMs = std::max(std::isfinite(turnTimeoutValue) ? turnTimeoutValue : 42.0f, 1.0f);
    settings.keepBoxWhenInvisible = readPropertyBool(properties, "Keep-bb-when-invisible", false);
    // "Only-for-player" counts only inside the item block, and "Ignore-owner" further down only
    // inside the ammo block; the same words among the plain properties have no effect on these
    // settings.
    const TextNode* item = findTypeNode(properties, "item");
    settings.onlyForPlayerItem = item != nullptr && readPropertyBool(item->children, "Only-for-player", false);
    settings.moveDuringPathSearch = readPropertyBool(properties, "Move-during-path-search", false);
    settings.overWater = readPropertyBool(properties, "Over-water", false);
    const TextNode* ammo = findTypeNode(properties, "ammo");
    settings.ignoresOwner = ammo != nullptr && readPropertyBool(ammo->children, "Ignore-owner", false);
    settings.drawLayer = truncateToInt32(readPropertyFloat(properties, "Layer", 0.0f));
    const std::string typeWord = objectTypeWord(object);
    settings.spiderType = typeWord == "spider";
    // Goes by the type word, unlike isItem in readBodyPhysics, which goes by the presence of an
    // item block.
    settings.itemSubType = !typeWord.empty() && namesEqualIgnoringCase(typeWord, "item");

    PlayerThrustSettings& thrust = settings.playerThrust;
    const TextNodeList& thrustBlock = findBlockChildren(properties, "Thrust");
    // These defaults, 45 and -10, are the player's. readBodyPhysics reads the same two statements
    // into actor.motion with a default of 0, so an object without a "Thrust" block ends up with
    // different limits in the two places.
    thrust.max = readPropertyFloat(thrustBlock, "Max", 45.0f);
    thrust.min = readPropertyFloat(thrustBlock, "Min", -10.0f);
    thrust.accelerationStep = std::max(readPropertyFloat(properties, "Acceleration-step", 1.0f), 0.0f);
    thrust.decelerationStep = std::max(readPropertyFloat(properties, "Decceleration-step", 0.5f), 0.0f);

    // The class's own values are kept beside the object's. The timeout is optional, so that a
    // class which says nothing can be told from one that says 0.
    if (content != nullptr && object.classIndex < content->classes.size()) {
        const TextNodeList& classProperties = textNodesOrEmpty(content->classes[object.classIndex].properties);
        settings.classCanTurnOnPlace = readPropertyBool(classProperties, "Can-turn-on-place", false);
        settings.classTurnTimeoutMs = numberSetting(classProperties, "Turn-timeout");
    }
}

void GameWorld::readBodyPhysics(ActorState& actor, const ContentObject& object) {
    readActorSettings(actor, object);
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    const TextNodeList& thrustBlock = findBlockChildren(properties, "Thrust");
    const TextNodeList& weightBlock = findBlockChildren(properties, "Weight");

    // Weight, grip, friction and inertia are read into the actor first and copied into
    // actor.motion further down, so the two agree; a new reading has to keep that order.
    actor.weight = readPropertyFloat(weightBlock, "Initial", 1.0f);
    actor.elasticity = readPropertyFloat(properties, "Elasticity", 1.0f);
    actor.grip = readPropertyFloat(properties, "Grip", 1.0f);
    actor.useInertia = readPropertyBool(properties, "Use-inertia", true);
    actor.isItem = findTypeNode(properties, "item") != nullptr;

    actor.launchedPart = false;
    // The class must qualify, and so must this object, which may have a box size or movement mode
    // of its own. The mode comes from actor.behaviour, so the behaviour has to be parsed before
    // this call.
    if (content != nullptr && object.classIndex < content->classes.size() &&
        isLaunchedExplosionPart(content->classes[object.classIndex])) {
        actor.launchedPart = readPropertyFloat(properties, "Bounding-box-size", 0.0f) == 0.0f &&
                             actor.behaviour.mode == kMovementStraight;
    }

    // The second number defaults to the first: "0.9" gives {0.9, 0.9}, "0.9 0.8" gives {0.9, 0.8},
    // and no statement gives {0.97, 0.97}. The threshold below works the same way from 0.01.
    const float factor = readPropertyFloatAt(properties, "Friction-factor", 0, 0.97f);
    actor.frictionFactor = {factor, readPropertyFloatAt(properties, "Friction-factor", 1, factor)};
    const float threshold = readPropertyFloatAt(properties, "Friction-threshold", 0, 0.01f);
    actor.frictionThreshold = {threshold, readPropertyFloatAt(properties, "Friction-threshold", 1, threshold)};

    // Items are left out on purpose of this test, so a body with an item block can still be
    // movable if its numbers allow it.
    const bool inert = findTypeNode(properties, "fx") != nullptr || findTypeNode(properties, "ammo") != nullptr ||
                       findTypeNode(properties, "lift") != nullptr || findTypeNode(properties, "gate") != nullptr;
    // Written as "at least 0" so that a not-a-number value fails.
    actor.movable = !inert && actor.weight > 0.0f && actor.elasticity >= 0.0f && actor.grip >= 0.0f &&
                    actor.frictionFactor[0] >= 0.0f && actor.frictionFactor[1] >= 0.0f &&
                    actor.frictionThreshold[0] >= 0.0f && actor.frictionThreshold[1] >= 0.0f;

    // Cleared first, so that nothing of an earlier configuration remains in the members not set
    // below.
    actor.motion = ActorMotionParams{};
    actor.motion.thrustMin = readPropertyFloat(thrustBlock, "Min", 0.0f);
    actor.motion.thrustMax = readPropertyFloat(thrustBlock, "Max", 0.0f);
    actor.motion.accelerationStep = readPropertyFloat(properties, "Acceleration-step", 0.0f);
    actor.motion.decelerationStep = readPropertyFloat(properties, "Decceleration-step", 0.0f);
    actor.motion.speedMax = readPropertyFloat(properties, "Speed-max", 0.0f);
    actor.motion.weight = actor.weight;
    actor.motion.grip = actor.grip;
    actor.motion.frictionFactor = actor.frictionFactor;
    actor.motion.frictionThreshold = actor.frictionThreshold;
    actor.motion.useInertia = actor.useInertia;
    actor.motion.launched = readPropertyBool(properties, "Launched", false);

    const std::string typeWord = objectTypeWord(object);
    bool blockWithoutWord = false;
    // An object may carry a type block without yielding a type word; the blocks are then searched
    // directly. One without either passes as an ordinary body and searches in view only.
    if (typeWord.empty()) {
        for (std::string_view word : kBlockTypeWords) {
            if (findTypeNode(properties, word) != nullptr) {
                blockWithoutWord = true;
                break;
            }
        }
    }
    actor.searchOnlyInView = !blockWithoutWord && !isOneOf(typeWord, kUnviewedTypeWords);
    // Wider than the table of vehicle kinds: "staticgen" and "spider" are vehicle types here but
    // get kind 0 from vehicleKindOfTypeWord.
    actor.vehicleType = isOneOf(typeWord, kNavigatingTypeWords);
    actor.motion.legged = typeWord == "walker" || typeWord == "spider";

    // Taken only once, so a body configured again keeps the thrust it has built up. The velocity
    // is brought into range before the speed is worked out from it; the other way round, the speed
    // could belong to a velocity the body no longer has. A velocity of (3, 4) within the bound
    // gives hypot 5.
    if (!actor.thrustRead) {
        actor.thrust = readPropertyFloat(thrustBlock, "Initial", 0.0f);
        holdVelocityInRange(actor, velocityBound);
        actor.currentSpeed = state_ranges::heldSpeed(std::hypot(actor.velocityX, actor.velocityY), velocityBound);
        actor.thrustRead = true;
    }
}

void startSteering(ActorState& actor, bool turretFollowsBody) {
    // The ring step depends on the vehicle kind, so actor.vehicle must be filled in before this
    // call.
    const int32_t step = vehicleRingStep(actor.vehicle.kind);
    const int32_t d = actor.direction;
    // A turret that does not follow the body starts at direction 0, whichever way the body faces.
    const int32_t e = turretFollowsBody ? d : 0;
    NativeSteeringState& steering = actor.steering;
    steering = NativeSteeringState{};
    // Rings count from 1. Direction 5 is ring 6 for kind 27 (step 1) and ring 11 for kind 22 (step
    // 2). Current, target and previous are all equal, so the body starts with no turn under way.
    steering.bodyRing = steering.bodyRingTarget = steering.bodyRingPrevious = d * step + 1;
    steering.turretRing = steering.turretRingTarget = steering.turretRingPrevious = e * step + 1;
    steering.bodyTurnDelayMs = actor.vehicle.turnTimeoutMs;
    steering.turretTurnDelayMs = actor.vehicle.turretTurnTimeoutMs;
    steering.bodyDirection = d;
    // Shifted by three directions and wrapped into 0 to 23, also for negative input, because %
    // keeps the sign in C++: 22 gives 25 and so 1, while -5 gives -2 and so 22.
    steering.tableIndex = ((d + 3) % 24 + 24) % 24;
    steering.turretDirection = e;
    steering.turretDirectionSet = true;
    actor.steeringReady = true;
}

void GameWorld::configureNativeVehicle(ActorState& actor, const ContentObject& object, bool turretFollowsBody) {
    // Reset before the early returns, so the player, ammo bodies and types without a kind are left
    // with the default vehicle. Their steering state is not touched.
    actor.vehicle = NativeVehicleSpec{};
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    if (object.index == player || findTypeNode(properties, "ammo") != nullptr) {
        return;
    }
    const int32_t kind = vehicleKindOfTypeWord(objectTypeWord(object));
    if (kind == 0) {
        return;
    }
    // The vehicle's settings come from the class alone; the same statements on the placed object
    // change nothing here.
    const TextNodeList& classProperties = classPropertiesOf(content, object);
    actor.vehicle.twoPieces = readPropertyBool(classProperties, "Two-pieces", false);
    actor.vehicle.canTurnOnPlace = readPropertyBool(classProperties, "Can-turn-on-place", false);
    actor.vehicle.turnTimeoutMs = turnTimeout(classProperties, "Turn-timeout");
    actor.vehicle.turretTurnTimeoutMs = turnTimeout(classProperties, "Turret-turn-timeout");
    actor.vehicle.kind = kind;

    const int32_t step = vehicleRingStep(kind);
    NativeSteeringState& steering = actor.steering;
    // A body that already has steering keeps its rings, even in the middle of a turn.
    if (!actor.steeringReady) {
        startSteering(actor, turretFollowsBody);
    }
    // Rebuilds the turret's direction when only its ring is known, as the inverse of
    // startSteering: ring 11 with step 2, or ring 6 with step 1, gives direction 5. Steering just
    // started has the flag set and skips this.
    if (!steering.turretDirectionSet) {
        steering.turretDirection = (steering.turretRing - 1) / step;
        steering.turretCommand = 0;
        steering.lastCommand = 0;
        steering.steeringFlag = false;
        steering.turretDirectionSet = true;
    }
}

void GameWorld::readPlayerMotionParams() {
    playerMotionParams = VehicleMotionParams{};
    // Null without content or when the player index is out of range; the readings below then all
    // give their defaults.
    const ContentObject* object =
        content != nullptr && player < content->objects.size() ? &content->objects[player] : nullptr;
    const TextNodeList& classProperties =
        object != nullptr ? classPropertiesOf(content, *object) : textNodesOrEmpty(nullptr);
    const TextNodeList& properties =
        object != nullptr ? textNodesOrEmpty(object->properties) : textNodesOrEmpty(nullptr);

    // The class's top speed. params.speedMax below is read from the object's properties with a
    // default of its own, so the two can differ.
    playerSpeedMax = readPropertyFloat(classProperties, "Speed-max", 45.0f);
    // The player turns a step at most every quarter of an hour: the range a stored turn state holds.
    playerTurnTimeoutMs = std::clamp(truncateToInt32(readPropertyFloat(classProperties, "Turn-timeout", 18.0f)), 1,
                                     state_ranges::kPlayerTurnTimeoutMs);

    VehicleMotionParams& params = playerMotionParams;
    const TextNodeList& thrustBlock = findBlockChildren(properties, "Thrust");
    const TextNodeList& weightBlock = findBlockChildren(properties, "Weight");
    // Each parameter is its own fallback, so a statement the object lacks leaves the default of
    // VehicleMotionParams in place.
    params.thrustMin = readPropertyFloat(thrustBlock, "Min", params.thrustMin);
    params.thrustMax = readPropertyFloat(thrustBlock, "Max", params.thrustMax);
    params.speedMax = readPropertyFloat(properties, "Speed-max", params.speedMax);
    params.accelerationStep = readPropertyFloat(properties, "Acceleration-step", params.accelerationStep);
    params.decelerationStep = readPropertyFloat(properties, "Decceleration-step", params.decelerationStep);
    params.weight = readPropertyFloat(weightBlock, "Initial", params.weight);
    params.grip = readPropertyFloat(properties, "Grip", params.grip);
    params.useInertia = readPropertyBool(properties, "Use-inertia", params.useInertia);
    // Held in seconds and read from the object, whereas playerTurnTimeoutMs is in milliseconds and
    // read from the class. The default of 18 becomes 0.018.
    params.turnTimeoutS =
        std::min(readPropertyFloat(properties, "Turn-timeout", 18.0f),
                 static_cast<float>(state_ranges::kPlayerTurnTimeoutMs)) / 1000.0f;
    const float factor = readPropertyFloatAt(properties, "Friction-factor", 0, params.frictionFactor[0]);
    params.frictionFactor = {factor, readPropertyFloatAt(properties, "Friction-factor", 1, factor)};
    const float threshold = readPropertyFloatAt(properties, "Friction-threshold", 0, params.frictionThreshold[0]);
    params.frictionThreshold = {threshold, readPropertyFloatAt(properties, "Friction-threshold", 1, threshold)};
}

void GameWorld::readShieldRegeneration(ActorState& actor, const ContentObject& object,
                                       const DifficultySettings& settings, bool isPlayer, bool checkInheritedOnlyBase) {
    // Set on every call, before the early return, so the flag follows the present object even when
    // the step is kept.
    actor.shieldRegenOn = isPlayer || isOneOf(objectTypeWord(object), kShieldRegenTypeWords);
    if (actor.shieldRegenStepSet) {
        return;
    }
    // The difficulty ratio is multiplied into the stored step, so a later change of difficulty
    // does not reach a body that already has one. A step of 2 with a ratio of 1.5 is kept as 3; a
    // body that is neither player nor enemy keeps the plain 2.
    float step = readPropertyFloat(textNodesOrEmpty(object.properties), "Shield-up-step", 0.0f);
    if (isPlayer) {
        step *= settings.playerShieldUpStepRatio;
    } else if (actor.isEnemy) {
        step *= settings.nmyShieldUpStepRatio;
    }
    // An "Only-base" inherited from a base class stops the regeneration; one of the class itself or
    // of the placement does not.
    if (checkInheritedOnlyBase && actor.baseOnly &&
        !readPropertyBool(classPropertiesOf(content, object), "Only-base", false) &&
        !readPropertyBool(object.source.children, "Only-base", false)) {
        // Only the step goes to 0; shieldRegenOn stays as set above.
        step = 0.0f;
    }
    actor.shieldRegenStep = step;
    actor.shieldRegenStepSet = true;
}

} // namespace kavel
