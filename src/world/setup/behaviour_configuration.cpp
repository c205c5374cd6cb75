/*
 * Turns an object's behaviour words and type blocks into a BehaviourConfig, then derives the
 * settings of the ordinary enemy AI from it, the vehicle kind and the content.
 * configureEnemyBehaviour runs two steps in order: deriveEnemySettings decides whether the actor
 * qualifies, and placeEnemyAIBlock makes, keeps or releases the AI block by that answer. The
 * actor's behaviour, vehicle, kind and enemy flag must be set before. A block's routes may hold
 * reservations in the shared navigation graph, so they have to leave the graph before the block is
 * dropped.
 */
#include "world/setup/behaviour_configuration.h"

#include "content/content_values.h"
#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavel {

namespace {

constexpr float kNavScale = 35.7770881652832f; // 16 × √5
constexpr int32_t kStopDistanceWalker = 5;
constexpr int32_t kStopDistanceOther = 64;

// An absent block gives an empty list, so its settings fall back to their defaults and callers
// need no null check.
const TextNodeList& childrenOf(const TextNode* block) {
    return block != nullptr ? block->children : textNodesOrEmpty(nullptr);
}

// The drive settings of the ordinary enemy AI read numbers as the property readers do (one
// trailing ";" allowed), then truncate.
int32_t readTruncated(const TextNodeList& list, std::string_view name, float fallback) {
    return truncateToInt32(readPropertyFloat(list, name, fallback));
}

// A delay that refills a route timer, within the range a stored timer may hold.
int32_t refillDelay(const TextNodeList& list, std::string_view name, float fallback) {
    return state_ranges::clampRefillDelay(readPropertyFloat(list, name, fallback));
}

// The vehicle kind must be set already. Kinds 22, 25 and 26 pass this first test even when fixed;
// kinds 27 to 30 and 32 pass only when they seek, track or have a mode other than fixed. For
// example, a fixed kind 27 without pursuit words fails, while the same body with "seeker" goes on
// to the next tests.
bool qualifiesForEnemyAI(const ActorState& actor, const ContentObject& object) {
    const BehaviourConfig& behaviour = actor.behaviour;
    const int32_t kind = actor.vehicle.kind;
    const bool moves = behaviour.seeker || behaviour.tracker || behaviour.mode != kMovementFixed;
    const bool alwaysDriven = kind == 22 || kind == 25 || kind == 26;
    const bool drivenWhenMoving = (kind >= 27 && kind <= 30) || kind == 32;
    if (!alwaysDriven && !(drivenWhenMoving && moves)) {
        return false;
    }
    // A mode of none counts as moving in the test above, so it has to be refused here on its own.
    if (!actor.hasBehaviour || behaviour.mode == kMovementNone) {
        return false;
    }
    // A guardian without its block would have a range of 0 around its own placement, so it does
    // not qualify.
    return !(behaviour.guardian && findBehaviourBlock(object, "guardian") == nullptr);
}

// What the actor's own movement had under way belongs to the route it no longer follows.
void clearPathSearchState(ActorState& actor) {
    actor.searchPath.clear();
    actor.searchPathCursor = 0;
    actor.search.reset();
    actor.searchGoal.reset();
    actor.wanderTarget.reset();
    actor.searchTimerMs = 0.0f;
    actor.wanderTimerMs = 0.0f;
    actor.aiTurnFlag = false;
    actor.aiStepFlag = false;
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return namesEqualIgnoringCase(a, b);
}

// The word is lowered first, so callers may pass it in any case.
const TextNode* findBehaviourBlock(const ContentObject& object, std::string_view word) {
    return findTypeNode(textNodesOrEmpty(object.properties), lowerCopy(word));
}

float readBlockFloat(const TextNode* block, std::string_view key, float fallback) {
    if (block == nullptr) {
        return fallback;
    }
    // The last statement of a key wins: with Range 100 followed by Range 200 the result is 200.
    // When that last one does not read as a number the fallback is returned, not the earlier
    // value.
    const TextNode* child = findLastNode(block->children, key);
    if (child == nullptr || child->values.empty()) {
        return fallback;
    }
    return parseWholeFloat(child->values.front()).value_or(fallback);
}

ContentPosition readBlockPosition(const TextNode* block, std::string_view key, ContentPosition fallback) {
    if (block == nullptr) {
        return fallback;
    }
    const TextNode* child = findLastNode(block->children, key);
    if (child == nullptr || child->values.size() < 2) {
        return fallback;
    }
    // A coordinate that is no number counts as 0 and does not refuse the pair: "abc" and "50" give
    // (0, 50), while "-5" and "50" give the fallback.
    const float x = parseLeadingFloat(child->values[0]).value_or(0.0f);
    const float y = parseLeadingFloat(child->values[1]).value_or(0.0f);
    // "inf" or "nan" would read as a place no body can reach.
    if (!(x >= 0.0f) || !(y >= 0.0f) || !std::isfinite(x) || !std::isfinite(y)) {
        return fallback;
    }
    return {x, y};
}

BehaviourConfig parseBehaviourConfig(const ContentObject& object, const SceneContent& content) {
    BehaviourConfig config;
    config.location = object.position;
    config.centre = object.position;
    // The four movement words share one mode, so the last of them wins, while seeker, tracker and
    // guardian are flags that add up. "patrol seeker random" ends as random with seeker set. Other
    // words change nothing.
    for (const std::string& word : object.behaviours) {
        const std::string lower = lowerCopy(word);
        if (lower == "fixed") {
            config.mode = kMovementFixed;
        } else if (lower == "patrol") {
            config.mode = kMovementPatrol;
        } else if (lower == "straight") {
            config.mode = kMovementStraight;
        } else if (lower == "random") {
            config.mode = kMovementRandom;
        } else if (lower == "seeker") {
            config.seeker = true;
        } else if (lower == "tracker") {
            config.tracker = true;
        } else if (lower == "guardian") {
            config.guardian = true;
        }
    }

    // With both pursuit words present the tracker block is the one read. With neither, a seeker
    // block is still read if the object has one.
    const TextNode* pursuit = findBehaviourBlock(object, config.tracker ? "tracker" : "seeker");
    config.sensorRange = readBlockFloat(pursuit, "Sensor-Range", 0.0f);
    config.minDistance = readBlockFloat(pursuit, "Min-distance", 0.0f);
    // Held to at least 1, so a written delay of 0 becomes 1.
    config.scanDelay = std::clamp(readBlockFloat(pursuit, "Scan-Delay", 250.0f), 1.0f,
                                  static_cast<float>(state_ranges::kRefillDelayMs));
    config.visionAngle = readBlockFloat(pursuit, "Vision-Angle", 360.0f);
    if (pursuit != nullptr) {
        const TextNode* target = findLastNode(pursuit->children, "Target");
        if (target != nullptr && !target->values.empty()) {
            // The target is kept as a class index. A name that matches no class leaves the default
            // target.
            if (const ContentClass* cls = findClass(content, target->values.front())) {
                config.target = static_cast<int32_t>(cls->index);
            }
        }
    }

    const TextNode* patrol = findBehaviourBlock(object, "patrol");
    // A patrol without a path number gets -1; a fraction is cut off, so 3.7 selects path 3.
    config.pathId = truncateToInt32(readBlockFloat(patrol, "Path-ID", -1.0f));
    config.reverse = readBlockFloat(patrol, "Reverse", 0.0f) != 0.0f;
    config.closed = readBlockFloat(patrol, "Closed", 0.0f) != 0.0f;

    const TextNode* guardian = findBehaviourBlock(object, "guardian");
    // Location and centre fall back separately, so a block that gives only one of them takes the
    // object's placement for the other.
    config.location = readBlockPosition(guardian, "Location", object.position);
    config.centre = readBlockPosition(guardian, "Center", object.position);
    config.guardRange = readBlockFloat(guardian, "Range", 0.0f);

    const TextNode* random = findBehaviourBlock(object, "random");
    config.randomRange = readBlockFloat(random, "Range", 0.0f);
    config.randomDelay = readBlockFloat(random, "Delay", 0.0f);
    return config;
}

void initEnemyRouteState(NativeEnemyRouteState& state) {
    state = NativeEnemyRouteState{};
}

void removeRouteReservations(NativeNavGraph& graph, const NativeEnemyRouteState& state) {
    // The route's lists are left as they are, so the caller has to discard or clear the route
    // afterwards; a second call on the same state would remove the same objects again. Points
    // marked kNavNoObject have nothing to take out of the graph.
    const std::vector<NativeNavPoint>& own = state.plannedRoute ? state.plannedRoute->reservations : state.reservations;
    for (auto it = own.rbegin(); it != own.rend(); ++it) {
        if (it->object != kNavNoObject) {
            graph.remove(it->object);
        }
    }
}

void dropSavedRoutes(NativeNavGraph& graph, NativeEnemyRouteState& state) {
    for (const NativeEnemyRouteState& saved : state.saved) {
        removeRouteReservations(graph, saved);
    }
    state.saved.clear();
}

void releaseEnemyAIBlock(std::optional<NativeNavGraph>& graph, ActorState& actor) {
    if (!actor.enemyAI) {
        return;
    }
    // Without a graph there is nothing to take out, but the block still goes.
    if (graph) {
        // Both routes own reservations, and so does each of their saved copies. They must go
        // before the reset below, which destroys the only record of which graph objects belonged
        // to this actor.
        for (NativeEnemyRouteState* route : {&actor.enemyAI->pursuit, &actor.enemyAI->wander}) {
            removeRouteReservations(*graph, *route);
            dropSavedRoutes(*graph, *route);
        }
    }
    actor.enemyAI.reset();
}

void GameWorld::releaseEnemyAI(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    releaseEnemyAIBlock(navGraph, actors[actor]);
}

bool deriveEnemySettings(ActorState& actor, const ContentObject& object, const DifficultySettings& difficulty) {
    NativeEnemySettings& settings = actor.enemySettings;
    // Starting from defaults keeps an actor configured a second time from carrying over settings
    // of its former object or mode.
    settings = NativeEnemySettings{};
    if (!qualifiesForEnemyAI(actor, object)) {
        settings.enabled = false;
        return false;
    }

    const BehaviourConfig& behaviour = actor.behaviour;
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    const bool straight = behaviour.mode == kMovementStraight;
    const TextNodeList& pursuitBlock = childrenOf(findBehaviourBlock(object, behaviour.tracker ? "tracker" : "seeker"));
    const TextNodeList& randomBlock = childrenOf(findBehaviourBlock(object, "random"));
    const TextNodeList& patrolBlock = childrenOf(findBehaviourBlock(object, "patrol"));
    const TextNodeList& guardianBlock = childrenOf(findBehaviourBlock(object, "guardian"));

    settings.enabled = true;
    // The pursuit route gets a type even when the object neither seeks nor tracks; it is then a
    // seeker route.
    settings.pursuit = {behaviour.tracker ? kRouteTracker : kRouteSeeker,
                        refillDelay(pursuitBlock, "Scan-Delay", 250.0f), actor.kind, straight, false};
    // Only the random mode wanders at random. Fixed and straight bodies that qualify take the
    // patrol type too, with a default delay of 250 instead of 0.
    if (behaviour.mode == kMovementRandom) {
        settings.wander.routeType = kRouteRandom;
        settings.wander.scanDelay = refillDelay(randomBlock, "Delay", 0.0f);
    } else {
        settings.wander.routeType = kRoutePatrol;
        settings.wander.scanDelay = refillDelay(patrolBlock, "Scan-Delay", 250.0f);
    }
    settings.wander.kind = actor.kind;
    settings.wander.straight = straight;
    settings.wander.moveDuringPathSearch = readPropertyBool(properties, "Move-during-path-search", false);

    settings.sensorRange = readTruncated(pursuitBlock, "Sensor-Range", 0.0f);
    // Difficulty scales enemies only, and works on the values already truncated: a sensor range of
    // 99.9 is read as 99, and a ratio of 1.5 makes it 148.5, stored as 148. The scan delay is
    // clamped again because the ratio may push it out of the range a timer may hold.
    if (actor.isEnemy) {
        if (difficulty.nmyScanDelayRatio != 1.0f) {
            settings.pursuit.scanDelay = state_ranges::clampRefillDelay(static_cast<double>(settings.pursuit.scanDelay) *
                                                                        difficulty.nmyScanDelayRatio);
        }
        if (difficulty.nmyScanRangeRatio != 1.0f) {
            settings.sensorRange =
                truncateToInt32(static_cast<double>(settings.sensorRange) * difficulty.nmyScanRangeRatio);
        }
    }
    settings.minDistance = readTruncated(pursuitBlock, "Min-distance", 0.0f);
    settings.visionAngle = readTruncated(pursuitBlock, "Vision-Angle", 360.0f);
    settings.randomRange = readTruncated(randomBlock, "Range", 0.0f);
    settings.canTurnOnPlace = readPropertyBool(properties, "Can-turn-on-place", false);
    settings.reverse = behaviour.reverse;
    settings.closed = behaviour.closed;
    settings.guardian = behaviour.guardian;
    // Kind 25, the "walker" type word, stops at 5; the other kinds stop at 64.
    settings.stopDistance = actor.vehicle.kind == 25 ? kStopDistanceWalker : kStopDistanceOther;
    if (behaviour.guardian) {
        settings.guardianLocation = {behaviour.location.x, behaviour.location.y, kNavNoObject};
        const float x = behaviour.centre.x;
        const float y = behaviour.centre.y;
        // Turns the centre from map coordinates into the two diagonal axes, with y weighing twice
        // as much as x, then scales them. For (640, 320) both quotients are 10, so the result is
        // (20 × 35.777, 0), about (715.5, 0). The location above stays in map coordinates.
        settings.guardianCentre = {(y / 32.0f + x / 64.0f) * kNavScale, (y / 32.0f - x / 64.0f) * kNavScale,
                                   kNavNoObject};
        settings.guardianRange = readTruncated(guardianBlock, "Range", 0.0f);
    }
    return true;
}

void placeEnemyAIBlock(std::optional<NativeNavGraph>& graph, ActorState& actor, bool restoring) {
    // Reservations left in the graph would block routes for the rest of the level.
    if (!actor.enemySettings.enabled || (!actor.alive && actor.itemTimerMs < 0.0f)) {
        // A dead body whose itemTimerMs is 0 or more does not come here and may keep its block.
        releaseEnemyAIBlock(graph, actor);
        return;
    }
    // An existing block keeps its routes and reservations, so configuring an actor again does not
    // interrupt what it is following, though its settings may have changed.
    if (actor.enemyAI) {
        return;
    }
    NativeEnemyAI& ai = actor.enemyAI.emplace();
    initEnemyRouteState(ai.pursuit);
    initEnemyRouteState(ai.wander);
    const MovementStepState& movement = actor.movementStep;
    // Only a path the movement step had really begun is resumed; otherwise the patrol starts from
    // its defaults.
    if (restoring && movement.pathInitialised && movement.pathIndex >= 0) {
        ai.patrol.initialised = true;
        ai.patrol.index = movement.pathIndex;
        ai.patrol.reverse = movement.pathReverse;
    }
    // Done only when a block has just been made, since from then on the block holds the routes and
    // old search results would belong to no route.
    clearPathSearchState(actor);
}

void GameWorld::configureEnemyBehaviour(ActorState& actor, const ContentObject& object, bool restoring) {
    // The result can be ignored because the enabled flag in the settings carries it to the next
    // call, which must therefore come second.
    deriveEnemySettings(actor, object, difficulty);
    placeEnemyAIBlock(navGraph, actor, restoring);
}

} // namespace kavel
