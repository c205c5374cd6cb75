// The checks of a checkpoint restore. A checkpoint may come from an older save or from damaged
// data: every index, count, enumeration and float is checked against the level's content before
// anything reaches the world, on working copies, so that a rejected checkpoint leaves the world as
// it was. Whatever content defines is derived again from content.

#include "content/content_values.h"
#include "content/gaf_playback.h"
#include "content/level.h"
#include "content/level_path.h"
#include "content/property_readers.h"
#include "persist/checkpoint/checkpoint_judge.h"
#include "persist/checkpoint/checkpoint_validation.h"
#include "persist/checkpoint/random_state.h"
#include "persist/checkpoint/restore_working.h"
#include "world/content_readings/actor_class_rules.h"
#include "world/setup/actor_instantiation.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/property_lookups.h"
#include "world/content_readings/velocity_bound.h"
#include "world/content_readings/vital_ceilings.h"
#include "world/game_world.h"
#include "world/records/projectile_ranges.h"
#include "world/records/state_ranges.h"
#include "world/setup/behaviour_configuration.h"
#include "world/setup/lift_gate_setup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

namespace kavel {

namespace {

constexpr uint64_t kMaxObjects = state_ranges::kActors;
constexpr size_t kRandomWords = 624;
constexpr int64_t kTimerLimit = state_ranges::kTimerMs;
constexpr int64_t kTurnDelayLimit = state_ranges::kVehicleTurnTimeoutMs;
constexpr uint64_t kDecorTag = uint64_t{1} << 63;

bool finite(float v) { return std::isfinite(v); }
bool finite(double v) { return std::isfinite(v); }
bool finite(const ContentPosition& p) { return finite(p.x) && finite(p.y); }
bool finite(const std::optional<ContentPosition>& p) { return !p || finite(*p); }
bool within(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }
bool inRange(double v, double low, double high) { return finite(v) && v >= low && v <= high; }
bool keyCommand(int32_t command) { return command == 0 || command == 200 || command == 208; }
bool alivePresent(const ActorState& actor) { return actor.alive || actor.itemTimerMs >= 0.0f; }

const TextNodeList& propertiesOf(const ContentObject& object) { return textNodesOrEmpty(object.properties); }
bool hasType(const ContentObject& object, std::string_view word) {
    return findTypeNode(propertiesOf(object), word) != nullptr;
}
bool boolProperty(const ContentObject& object, std::string_view name) {
    return readPropertyBool(propertiesOf(object), name, false);
}

bool weaponSlotIndexValid(const ActorState& actor) {
    return actor.weapons.empty() ? actor.currentWeapon == 0 : actor.currentWeapon < actor.weapons.size();
}

bool ammoCachesValid(const ActorState& actor) {
    for (const WeaponSlot& slot : actor.weapons) {
        if (slot.ammoIndex &&
            (*slot.ammoIndex >= actor.ammoStocks.size() || actor.ammoStocks[*slot.ammoIndex].name != slot.ammoName)) {
            return false;
        }
    }
    return true;
}

// The members the checks name by role: motion floats velocityX, velocityY, thrust and currentSpeed
// (never negative); body size bodySize and body dimensions speedMax (never negative), lifeTimeMs and
// fadeLevel; clock, timer and presence ageMs, pickupDelayMs and itemTimerMs; surprise value the
// player's shield regeneration step while it is set.
bool motionFinite(const ActorState& a) {
    return finite(a.velocityX) && finite(a.velocityY) && finite(a.thrust) && finite(a.currentSpeed) &&
           a.currentSpeed >= 0.0f;
}
bool surpriseValueFinite(const ActorState& a) { return !a.shieldRegenStepSet || finite(a.shieldRegenStep); }

// The numbers of a body wherever it is, on the map or carried, since a carried body comes back
// to the map as it is: finite, never negative where they measure, its size within the table's
// range.
bool bodyNumbersValid(const ActorState& a) {
    const BehaviourConfig& b = a.behaviour;
    const float all[] = {a.speedMax,         a.lifeTimeMs,       a.fadeLevel,      a.pickupDelayMs,  a.itemTimerMs,
                         a.launchVelocity[0], a.launchVelocity[1], a.energy,     a.energyMin,      a.energyMax,
                         a.shield,           a.shieldMin,        a.shieldMax,      a.addEnergy,      a.addShield,
                         b.sensorRange,      b.minDistance,      b.scanDelay,      b.visionAngle,    b.guardRange,
                         b.location.x,       b.location.y,       b.centre.x,       b.centre.y,       b.randomRange,
                         b.randomDelay,      a.searchTimerMs,    a.wanderTimerMs,  a.fadeRemainderMs,
                         a.spiderTurnTimerMs, a.playerThrust,    a.playerThrustHoldMs, a.hitTimerMs};
    return surpriseValueFinite(a) && motionFinite(a) && finite(a.ageMs) &&
           std::all_of(std::begin(all), std::end(all), [](float v) { return finite(v); }) &&
           state_ranges::bodySizeInRange(a.bodySize) && state_ranges::topSpeedInRange(a.speedMax) && a.ageMs >= 0.0 &&
           finite(a.aiDriveStart) && finite(a.aiDriveGoal);
}

// A stored velocity or thrust beyond the level's bound was edited: the tick never goes past it.
bool withinVelocityBound(float vx, float vy, float thrust, float bound) {
    return state_ranges::velocityInRange(vx, bound) && state_ranges::velocityInRange(vy, bound) &&
           state_ranges::velocityInRange(thrust, bound);
}

// A body's motion within the level's bound, the speed the tick measures included (a shot's hit
// placement and the steering read it). A map actor beyond it is refused; a carried body is held
// there when it enters the world, as the commit does with a stored one.
bool motionInRange(const ActorState& a, float bound) {
    return withinVelocityBound(a.velocityX, a.velocityY, a.thrust, bound) &&
           state_ranges::speedInRange(a.currentSpeed, bound);
}

bool heldBodyPlausible(const ActorState& a) {
    return keyCommand(a.driveCommand) && within(a.direction, 0, 23) && a.alive && !a.recyclable &&
           !a.explosion.exploding && a.heldClasses.empty() && weaponSlotIndexValid(a) && bodyNumbersValid(a) &&
           (!a.itemTimeoutMs || finite(*a.itemTimeoutMs));
}

// Gains stop at the maxima, so a stored vital or maximum above the slot's ceilings was edited.
// Also the count of an actor's shots in flight, which only a shot's end lowers, never below 0.
bool vitalsInRange(const GameWorld& world, const ActorState& a, const ContentObject& o, uint64_t i, bool isPlayer) {
    return vitalsWithin(a, slotVitalCeilings(world, o, i, isPlayer)) && a.shotsInFlight >= 0;
}

// Ring positions per turn of a vehicle kind, and directions per ring step.
int32_t ringSize(int32_t kind) { return kind == 25 || (kind >= 27 && kind <= 32) ? 24 : 48; }
int32_t ringStep(int32_t kind) {
    if (kind == 31) {
        return 6;
    }
    return kind == 25 || (kind >= 27 && kind <= 32) ? 1 : 2;
}

bool steeringConsistent(const ActorState& actor) {
    const NativeSteeringState& s = actor.steering;
    const int32_t kind = actor.vehicle.kind;
    if (kind == 0 || s.bodyDirection != actor.direction) {
        return false;
    }
    const bool ringBound = !actor.vehicle.twoPieces && kind != 22 && !(kind >= 25 && kind <= 29);
    if (ringBound && s.bodyDirection != (s.bodyRing - 1) / ringStep(kind)) {
        return false;
    }
    const int32_t r = ringSize(kind);
    for (int32_t ring :
         {s.bodyRing, s.bodyRingTarget, s.bodyRingPrevious, s.turretRing, s.turretRingTarget, s.turretRingPrevious}) {
        if (!within(ring, 1, r)) {
            return false;
        }
    }
    const auto turnCommand = [](int32_t c) { return c == 0 || c == 203 || c == 205; };
    return s.tableIndex == (s.bodyDirection + 3) % 24 && turnCommand(s.keyCommand) && turnCommand(s.turretCommand) &&
           turnCommand(s.lastCommand) && within(s.turretDirection, 0, 23) && within(s.bodyTimerMs, 0, kTimerLimit) &&
           within(s.turretTimerMs, actor.vehicle.twoPieces ? -kTimerLimit : 0, kTimerLimit) &&
           within(s.bodyTurnDelayMs, -kTurnDelayLimit, kTurnDelayLimit) &&
           within(s.turretTurnDelayMs, -kTurnDelayLimit, kTurnDelayLimit);
}

// A key's number as the pickup takes it into the entry: truncated, and the lowest int32 for what
// does not fit.
int32_t keyNumber(const TextNodeList& block, std::string_view name, float fallback) {
    const double v = std::trunc(static_cast<double>(readPropertyFloat(block, name, fallback)));
    return v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<int32_t>(v) : std::numeric_limits<int32_t>::min();
}

// A statement `statements` deep in its outermost list (1 for that list's own) and what it holds fit
// in kTextMaxDepth + 1 statements, as deep as a file writes them: a deeper list would not save
// again once the player carries its object. A statement shared by many lists is walked once.
bool statementFits(const TextNode& node, uint32_t statements, RestoreWorking& w) {
    if (statements > uint32_t{kTextMaxDepth} + 1) {
        return false;
    }
    if (node.children.empty()) {
        return true;
    }
    uint32_t& checked = w.nestingChecked[&node];
    if (checked >= statements) {
        return true;
    }
    for (const TextNode& child : node.children) {
        if (!statementFits(child, statements + 1, w)) {
            return false;
        }
    }
    w.nestingChecked[&node] = statements;
    return true;
}

bool objectNestingFits(const ContentObject& o, RestoreWorking& w) {
    const TextNodeList& properties = propertiesOf(o);
    return std::all_of(properties.begin(), properties.end(),
                       [&](const TextNode& node) { return statementFits(node, 1, w); }) &&
           statementFits(o.source, 1, w);
}

// The entry's carried source is the key it says it is.
bool heldCodeSourceValid(const HeldClassEntry& entry, RestoreWorking& w) {
    const CarriedItem& source = *entry.source;
    if (!finite(source.object.position) || !finite(source.remainingTimeoutMs) || !finite(source.authoredTimeoutMs) ||
        source.className.empty() || (!source.levelPath.empty() && !isValidSavedLevelPath(source.levelPath)) ||
        !objectNestingFits(source.object, w)) {
        return false;
    }
    const TextNode* key = findTypeNode(propertiesOf(source.object), "key");
    if (key == nullptr) {
        return false;
    }
    const TextNodeList& block = key->children;
    return readPropertyBool(block, "Is-code", false) == entry.isCode && keyNumber(block, "Id", 0.0f) == entry.id &&
           keyNumber(block, "Code-part-id", 1.0f) == entry.codePartId &&
           keyNumber(block, "Code-part-count", 1.0f) == entry.codePartCount &&
           propertyValueOr(block, "Code-String", std::string()) == entry.codeString;
}

bool projectileCreatesValid(const Projectile& p, uint64_t classCount) {
    for (const ProjectileCreateEntry& e : p.createEntries) {
        if (e.classIndex >= classCount || !finite(e.offsetX) || !finite(e.offsetY) ||
            (e.trailSet && (!finite(e.trailX) || !finite(e.trailY))) || !finite(e.dueMs) ||
            !state_ranges::createRepeatInRange(e.repeatMs) || !state_ranges::trailStepInRange(e.trailStep)) {
            return false;
        }
    }
    return true;
}

// Swaps the world's difficulty and graph with the working ones while the checks configure working
// actors through the world's own rules, and swaps them back whatever happens.
struct ScopedWorkingState {
    GameWorld& world;
    RestoreWorking& working;
    ScopedWorkingState(GameWorld& w, RestoreWorking& r) : world(w), working(r) { swapAll(); }
    ~ScopedWorkingState() { swapAll(); }
    ScopedWorkingState(const ScopedWorkingState&) = delete;
    ScopedWorkingState& operator=(const ScopedWorkingState&) = delete;
    void swapAll() {
        std::swap(world.difficulty, working.difficulty);
        std::swap(world.navGraph, working.navGraph);
    }
};

// Steps 23 to 54 for actor i, on its working copy `actor`.
bool checkActor(GameWorld& world, const WorldCheckpoint& c, RestoreWorking& w, ActorState& actor, uint64_t i,
                std::string& error) {
    const SceneContent& content = *world.content;
    const uint64_t classCount = content.classes.size();
    const uint64_t count = c.objects.size();
    const ContentObject& o = c.objects[i];

    if (actor.killPending && (actor.energy > 0.0f || !alivePresent(actor))) {
        error = "invalid pending Ammo death";
        return false;
    }
    if (actor.knockedBack && (actor.navPoint() == nullptr || !alivePresent(actor))) {
        error = "invalid pending Ammo movement";
        return false;
    }
    if (o.index != i || o.classIndex >= classCount || (o.owner && *o.owner >= count) || !finite(o.position) ||
        !objectNestingFits(o, w)) {
        error = "invalid checkpoint object reference";
        return false;
    }
    const bool isPlayer = i == c.playerIndex;
    if (!keyCommand(actor.driveCommand) || !within(actor.direction, 0, 23) || !weaponSlotIndexValid(actor) ||
        actor.searchPathCursor > actor.searchPath.size() ||
        (actor.behaviour.target && (*actor.behaviour.target < 0 ||
                                    static_cast<uint64_t>(*actor.behaviour.target) >= classCount)) ||
        !within(actor.behaviour.mode, 0, 4)) {
        error = "invalid checkpoint actor reference";
        return false;
    }
    if (!ammoCachesValid(actor)) {
        error = "invalid checkpoint ammo slot";
        return false;
    }
    if (!bodyNumbersValid(actor) || !vitalsInRange(world, actor, o, i, i == c.playerIndex) ||
        !motionInRange(actor, w.velocityBound)) {
        error = "invalid checkpoint actor numbers";
        return false;
    }
    if (actor.navAnchor &&
        (!finite(actor.navAnchor->point.u) || !finite(actor.navAnchor->point.v) || !finite(actor.navAnchor->worldX) ||
         !finite(actor.navAnchor->worldY))) {
        error = "invalid native contact history";
        return false;
    }

    const std::string subType = objectTypeWord(o);
    const bool liftOrGate = subType == "gate" || subType == "lift" ||
                            (subType.empty() && (hasType(o, "gate") || hasType(o, "lift")));
    if (liftOrGate) {
        if (!(actor.bodySize <= state_ranges::kBodySize) || !validateSquareBounds(actor)) {
            error = "invalid native generator square bounds";
            return false;
        }
        if (!actor.navBox) {
            actor.navBox = navSpaceBox(o.position.x, o.position.y, std::trunc(actor.bodySize));
        }
    } else if (actor.navBox) {
        error = "invalid native generator square bounds";
        return false;
    }
    if (actor.spiderAI) {
        if (!validateSpiderAI(*actor.spiderAI, count)) {
            error = "invalid Spider AI checkpoint state";
            return false;
        }
        if (actor.spiderAI->steeringInitialised &&
            (subType != "spider" || actor.spiderAI->steering.bodyRing != actor.direction + 1)) {
            error = "invalid Spider turn pose";
            return false;
        }
    }

    if (actor.enemyAI && !alivePresent(actor)) {
        error = "invalid ordinary native AI family";
        return false;
    }
    // Checked before the derivation configures a list that is not configured yet.
    if (!validateCreateState(actor, classCount, true)) {
        error = "invalid ordinary CREATE state";
        return false;
    }
    deriveFromContent(world, actor, o, isPlayer, ContentRoad::Restore);
    w.protectionTimeouts[i] = {actor.fxOnTimeMs, actor.fxOffTimeMs};
    // Against the kind the content gives.
    try {
        if (!world.validateBodyGraphics(actor, o, error)) {
            return false;
        }
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return false;
    }
    placeEnemyAIBlock(world.navGraph, actor, true);
    if (c.actors[i].enemyAI && !actor.enemySettings.enabled) {
        error = "unsupported ordinary native AI family";
        return false;
    }
    if (actor.steeringReady && !steeringConsistent(actor)) {
        error = "invalid native enemy turning state";
        return false;
    }
    if (!c.baseOnlyRecorded && (subType == "turret" || subType == "tank") && boolProperty(o, "Only-base")) {
        // An older save keeps no base flag: a vehicle that lost its top, or one placed as a base,
        // stands as a base whatever its content says, as those versions restored it. Its shield
        // regeneration, when the save keeps none, is that of a base.
        standAsBase(actor);
        actor.shieldRegenStepSet = c.actors[i].shieldRegenStepSet;
        actor.shieldRegenStep = c.actors[i].shieldRegenStep;
        world.readShieldRegeneration(actor, o, world.difficulty, isPlayer, false);
    }
    if (isPlayer && !c.actors[i].shieldRegenStepSet && c.surprise.isActive(kSurpriseAutoShield)) {
        actor.shieldRegenStep = (actor.shieldRegenStepSet ? actor.shieldRegenStep : 0.0f) + 10.0f;
        actor.shieldRegenStepSet = true;
    }
    if (actor.recyclable &&
        (actor.visible || actor.explosion.exploding || actor.bornOf || !world.isPoolableClass(o.classIndex))) {
        error = "invalid pooled trail";
        return false;
    }
    if (actor.bornOf && (*actor.bornOf >= count || *actor.bornOf == i)) {
        error = "invalid generator parent";
        return false;
    }
    for (const GeneratorEntry& birth : actor.generatorEntries) {
        if ((birth.productFound && birth.product >= classCount) || !finite(birth.birthDelayMs) ||
            !finite(birth.birthDurationMs) || !finite(birth.timerMs)) {
            error = "invalid generator state";
            return false;
        }
    }
    const ExplosionState& blast = actor.explosion;
    if (blast.exploding) {
        if (!actor.effectBody || (blast.owner && *blast.owner >= count) || !finite(blast.damage) ||
            !finite(blast.damageRadius) || !finite(blast.damageDelayMs) || !finite(blast.altitude) ||
            !finite(actor.launchVelocity[0]) || !finite(actor.launchVelocity[1]) ||
            !state_ranges::damageZoneInRange(blast.damageRadius) ||
            !state_ranges::explosionDamageDelayInRange(blast.damageDelayMs)) {
            error = "invalid checkpoint Explosion";
            return false;
        }
        if (blast.cursorStarted) {
            const GafSequence* sequence = world.explosionAnimation(o.body);
            AnimationCursorState restored;
            if (sequence == nullptr || !restoreAnimationCursor(restored, *sequence, blast.cursor)) {
                error = "invalid checkpoint Explosion animation";
                return false;
            }
        }
    }
    if (actor.altitudeSet && !finite(actor.altitude)) {
        error = "invalid checkpoint altitude";
        return false;
    }
    if (actor.createTrail && (!actor.effectBody || !finite(actor.createTrail->x) || !finite(actor.createTrail->y) ||
                              !finite(actor.createTrail->step) || !(actor.createTrail->step > 0.0f))) {
        error = "invalid checkpoint FX trail";
        return false;
    }
    if (!finite(actor.searchGoal) || !finite(actor.wanderTarget)) {
        error = "invalid checkpoint route goal";
        return false;
    }
    for (const ContentPosition& point : actor.searchPath) {
        if (!finite(point)) {
            error = "invalid checkpoint route point";
            return false;
        }
    }
    if (actor.search) {
        NavigationSearch fresh;
        if (!fresh.restore(*world.level, actor.search->snapshot())) {
            error = "invalid checkpoint navigation search";
            return false;
        }
        actor.search = std::move(fresh);
    }
    for (const WeaponSlot& slot : actor.weapons) {
        if (!finite(slot.params.gap) || !finite(slot.params.initialSlope) || !finite(slot.params.slopeStep) ||
            !finite(slot.state.currentSlope) || !finite(slot.fireRange) ||
            (slot.state.lastFireMs && static_cast<double>(*slot.state.lastFireMs) > c.clockMs)) {
            error = "invalid checkpoint weapon state";
            return false;
        }
    }
    for (const HeldClassEntry& entry : actor.heldClasses) {
        // A pickup keeps the key's numbers as its content wrote them, however odd the parts; only
        // a key of id 0 is never held.
        if (entry.id == 0) {
            error = "invalid checkpoint key part";
            return false;
        }
        if (entry.source && !heldCodeSourceValid(entry, w)) {
            error = "invalid held code state";
            return false;
        }
    }
    if (actor.itemTimeoutMs && !finite(*actor.itemTimeoutMs)) {
        error = "invalid item timer";
        return false;
    }
    if (actor.lift) {
        const LiftProperties& lift = *actor.lift;
        if (!hasType(o, "lift") || !state_ranges::liftDelayInRange(actor.liftState.timerMs) ||
            !state_ranges::liftDelayInRange(lift.delay) || actor.animationSerial == 0 || lift.flags >= 512 ||
            actor.liftState.flags >= 512) {
            error = "invalid checkpoint Lift";
            return false;
        }
    } else if (std::optional<LiftProperties> lift = readLiftProperties(o)) {
        actor.lift = lift;
        actor.liftState = initialLiftState(*lift);
        actor.animationSerial = std::max<uint64_t>(actor.animationSerial, 1);
    }
    // Solid as the lift's own step leaves it: while it cannot be passed. A lift that is up but
    // whose key or code is not met stays solid. Where another road writes the flag (a body off the
    // map or carried, an effect, a shot's carrier, the player, a gate or a generator) the lift's
    // step may never have run after it: the body keeps the flag it was saved with.
    const bool shotCarrier = std::any_of(c.projectiles.begin(), c.projectiles.end(),
                                         [i](const Projectile& p) { return p.carrier && *p.carrier == i; });
    if (liftOwnsSolid(actor, i == c.playerIndex, shotCarrier)) {
        actor.visible = !actor.liftState.passable;
    }
    if (actor.gate) {
        if (!finite(actor.gateState.timerMs) || !finite(actor.gate->delay) || actor.gate->flags > 511 ||
            actor.gateState.flags > 511) {
            error = "invalid checkpoint gate";
            return false;
        }
    }
    return true;
}

bool checkProjectile(const GameWorld& world, const WorldCheckpoint& c, float velocityBound, Projectile& p,
                     std::string& error) {
    const uint64_t classCount = world.content->classes.size();
    const uint64_t count = c.objects.size();
    if ((p.ownerActor != kNoIndex && p.ownerActor >= count) || (p.carrier && *p.carrier >= count) ||
        p.classIndex >= classCount || !finite(p.x) || !finite(p.y) || !finite(p.headingX) || !finite(p.headingY) ||
        !finite(p.velocityX) || !finite(p.velocityY) || !finite(p.speed) || !finite(p.thrust) ||
        !finite(p.worldVelocityX) || !finite(p.worldVelocityY) || !finite(p.ageMs) || !finite(p.lifeTimeMs) ||
        !finite(p.activeAfterMs) || !finite(p.damageAfterMs) || !finite(p.altitude) || !finite(p.baseAltitude) ||
        !finite(p.distanceTravelled) || p.distanceTravelled < 0.0f || p.ageMs < 0.0f ||
        !projectileMotionInRange(p, velocityBound) || !state_ranges::bodySizeInRange(p.size)) {
        error = "invalid checkpoint projectile";
        return false;
    }
    const int32_t mode = static_cast<int32_t>(p.mode);
    if ((p.targetClass && (*p.targetClass < 0 || static_cast<uint64_t>(*p.targetClass) >= classCount)) ||
        (p.targetActor && *p.targetActor >= count) || !within(mode, 0, 2) || !within(p.heading, 1, 48) ||
        p.pathCursor > p.path.size() || !finite(p.waypoint) || !finite(p.sample.x) || !finite(p.sample.y)) {
        error = "invalid checkpoint missile guidance";
        return false;
    }
    if (!within(p.scanTimer, -kTimerLimit, kTimerLimit) || !within(p.planTimer, -kTimerLimit, kTimerLimit) ||
        !state_ranges::missileTurnTimerInRange(p.turnTimer)) {
        error = "invalid checkpoint missile timer";
        return false;
    }
    for (const ContentPosition& point : p.path) {
        if (!finite(point)) {
            error = "invalid checkpoint missile route";
            return false;
        }
    }
    if (p.search) {
        NavigationSearch fresh;
        if (!fresh.restore(*world.level, p.search->snapshot())) {
            error = "invalid checkpoint missile search";
            return false;
        }
        p.search = std::move(fresh);
    }
    if (!projectileCreatesValid(p, classCount)) {
        error = "invalid checkpoint projectile CREATE";
        return false;
    }
    if (!state_ranges::hiddenTimerInRange(p.hiddenTimerMs) || !state_ranges::shownTimerInRange(p.shownTimerMs) ||
        !state_ranges::amountInRange(p.damageAfterLeftMs)) {
        error = "invalid checkpoint ammo phase";
        return false;
    }
    return true;
}

bool checkHeldItems(const GameWorld& world, const WorldCheckpoint& c, RestoreWorking& w, std::string& error) {
    const SceneContent& content = *world.content;
    const uint64_t classCount = content.classes.size();
    const uint64_t count = c.objects.size();
    // One object is held once. The player carries items from level to level, so an object is its
    // level and its index there; the class name stays in the key as it was, so that nothing an
    // earlier build accepted (items of an unrecorded level, with an empty path) is refused now.
    std::set<std::pair<PlacedObjectIdentity, std::string>> seen;
    for (const HeldItem& item : c.heldItems) {
        const ContentObject& held = item.object;
        if (item.holder >= count || item.className.empty() || !finite(held.position) || !isCarriedOnPickup(held) ||
            (!item.levelPath.empty() && !isValidSavedLevelPath(item.levelPath)) ||
            !seen.emplace(item.identity(), lowerCopy(item.className)).second || !heldBodyPlausible(item.actor) ||
            !objectNestingFits(held, w)) {
            error = "invalid held item state";
            return false;
        }
        // By the ceilings it carries with it; wherever it comes back to the map it is held to that
        // slot's own.
        if (!vitalsWithin(item.actor, carriedVitalCeilings(world, item))) {
            error = "invalid held item state";
            return false;
        }
        const bool sameLevel = sameLevelPath(item.levelPath, content.levelPath);
        if (!validateCreateState(item.actor, classCount, sameLevel)) {
            error = "invalid held CREATE state";
            return false;
        }
        for (const WeaponSlot& slot : item.actor.weapons) {
            if (!finite(slot.state.currentSlope)) {
                error = "invalid held ammunition slot";
                return false;
            }
        }
        if (!ammoCachesValid(item.actor)) {
            error = "invalid held ammunition slot";
            return false;
        }
        // Of this level's path but no body of it, the item is foreign here, as the level change
        // that brought it leaves it: a copy made on an earlier visit of this level.
        const uint64_t source = held.index;
        if (isHeldBodyOfLevel(item.levelPath, source, item.className, content.levelPath, c.objects, c.actors,
                              content.classes) &&
            (source == item.holder || c.objects[source].classIndex != held.classIndex)) {
            error = "invalid held source identity";
            return false;
        }
    }
    return true;
}

// What the checks read of the loaded world beyond its rules: the judge's context holds them when
// the world itself is not at hand (its placements grow and its counter runs in play).
struct LoadFixed {
    std::optional<uint32_t> playerClass;
    uint64_t nextAudioIdentity = 0;
};

LoadFixed loadFixedOf(const GameWorld& world) {
    LoadFixed fixed;
    if (world.content != nullptr && world.player < world.content->objects.size()) {
        fixed.playerClass = world.content->objects[world.player].classIndex;
    }
    fixed.nextAudioIdentity = world.nextAudioIdentity;
    return fixed;
}

// Steps 1 to 16: the checkpoint as a whole.
bool checkWhole(GameWorld& world, const LoadFixed& fixed, const WorldCheckpoint& c, RestoreWorking& w,
                bool& cleanRandomEnd, std::string& error) {
    if (world.content == nullptr || world.level == nullptr || world.levelFingerprint != c.contentFingerprint) {
        error = "checkpoint content does not match this level";
        return false;
    }
    const SceneContent& content = *world.content;
    const Level& level = *world.level;
    if (!inRange(c.fastKillWindowMs, 0.0, state_ranges::kFastKillWindowMs) || c.fastKillCount > state_ranges::kFastKillCount ||
        (c.enemiesRemaining &&
         !within(*c.enemiesRemaining, -state_ranges::kEnemiesRemaining, state_ranges::kEnemiesRemaining))) {
        error = "invalid combat bonus state";
        return false;
    }
    if (const CheckpointFault fault = findNavigationFault(c); fault != CheckpointFault::None) {
        error = restoreFaultMessage(fault);
        return false;
    }
    if (c.actorPool) {
        for (const HeldItem& item : c.heldItems) {
            const uint64_t index = item.object.index;
            if (index < c.actors.size() && item.actor.poolHandle != kNoIndex &&
                item.actor.poolHandle == c.actors[index].poolHandle &&
                !sameLevelPath(item.levelPath, content.levelPath)) {
                error = "foreign held item aliases a local pool body";
                return false;
            }
        }
    }
    if (c.cellGrid && (c.cellGrid->width != level.width || c.cellGrid->height != level.height)) {
        error = "invalid actor cell dimensions";
        return false;
    }
    if (const CheckpointFault fault = findMissileNavigationFault(c); fault != CheckpointFault::None) {
        error = restoreFaultMessage(fault);
        return false;
    }
    if (c.navGraph) {
        for (const NativeNavGraphObject& object : c.navGraph->objects) {
            if (object.live && !object.probe && (object.owner & kDecorTag) != 0 &&
                (object.owner & ~kDecorTag) >= level.terrainBoxes.size()) {
                error = "invalid Spider decor reference";
                return false;
            }
        }
    }
    w.difficulty = DifficultySettings{};
    // A negative level turns into one far above the table's and fails there.
    if (!parseDifficultyTable(content, static_cast<uint32_t>(c.difficultyLevel), w.difficulty, error)) {
        return false;
    }
    const uint64_t count = c.objects.size();
    const bool finalValid = c.finalObject ? *c.finalObject < count && boolProperty(c.objects[*c.finalObject], "Final-object")
                                          : c.levelEndCountdownMs == 0.0;
    if (!inRange(c.levelEndCountdownMs, 0.0, 4500.0) || !finalValid) {
        error = "invalid ending countdown";
        return false;
    }
    if (count < 1 || count > kMaxObjects || c.actors.size() != count || world.player != c.playerIndex ||
        c.playerIndex >= count || !fixed.playerClass || *fixed.playerClass != c.objects[c.playerIndex].classIndex) {
        error = "invalid checkpoint object catalog";
        return false;
    }
    const VehicleMotion& m = c.playerMotion;
    if (!inRange(c.clockMs, 0.0, 1e15) || !finite(m.turnTimer) || !finite(m.velocityX) || !finite(m.velocityY) ||
        !finite(m.speed) || !finite(m.thrust) || m.speed < 0.0f || !within(m.direction, 0, 23) ||
        !withinVelocityBound(m.velocityX, m.velocityY, m.thrust, w.velocityBound) ||
        !inRange(c.savingHoldMs, 0.0, 5500.0) || (!c.savingTerminal && (c.savingHoldMs != 0.0 || c.savingTriggered))) {
        error = "invalid checkpoint clock or motion";
        return false;
    }
    if (!parseCheckpointRandomState(c.randomState, w.random, cleanRandomEnd)) {
        error = "invalid checkpoint random state";
        return false;
    }
    const SurpriseState& s = c.surprise;
    for (float altitude : s.fxAltitudes) {
        if (!finite(altitude) || std::trunc(altitude) != altitude) {
            error = "invalid attachment altitude";
            return false;
        }
    }
    for (const ContentPosition& point : s.orbitPoints) {
        if (!finite(point)) {
            error = "invalid attached orbit history";
            return false;
        }
    }
    const bool surpriseValid =
        within(s.type, 0, kSurpriseCount) && s.type != 1 && finite(s.startDelayMs) && finite(s.remainingMs) &&
        finite(s.tripleFireLevel) && finite(s.shakeMs) && finite(s.shakeLevel) && finite(s.droneStart) &&
        finite(s.pullFrom) && finite(s.shakeOffset[0]) && finite(s.shakeOffset[1]) && s.shakeMs >= 0.0f &&
        s.shakeLevel >= 0.0f && s.shakeLevel <= 150.0f && finite(s.nextOrbitSpawnMs) && s.nextOrbitSpawnMs >= 0.0f &&
        s.startDelayMs <= 500.0f && s.remainingMs <= 20000.0f && within(s.circularShots, 0, 24) &&
        within(s.timeWarpPhase, 0, 3) && s.tripleFireLevel >= 0.0f && s.tripleFireLevel <= 400.0f &&
        !(s.type == 0 && s.started);
    if (!surpriseValid) {
        error = "invalid checkpoint Surprise state";
        return false;
    }
    if (!cleanRandomEnd) {
        error = "invalid checkpoint random state suffix";
        return false;
    }
    return true;
}

// `actors` are the checked copies, or the checkpoint's own where none are kept: the checks of an
// actor leave its protection timers as they were.
bool checkLevelReferences(const WorldCheckpoint& c, RestoreWorking& w, const std::vector<ActorState>& actors,
                          std::string& error) {
    const uint64_t count = c.objects.size();
    if (c.pendingTransition) {
        const LevelTransition& t = *c.pendingTransition;
        const bool ending = t.target.starts_with('*');
        if (t.sourceActor >= count || t.price < 0 ||
            !(hasType(c.objects[t.sourceActor], "lift") ||
              (ending && boolProperty(c.objects[t.sourceActor], "Final-object")))) {
            error = "invalid checkpoint Lift request";
            return false;
        }
    }
    // The timeouts content gives each actor, as the checks of the actors derived them.
    if (c.timedProtectionRecorded) {
        for (uint64_t i = 0; i < count; ++i) {
            const ActorState& a = actors[i];
            const auto [on, off] = w.protectionTimeouts[i];
            if (!finite(a.fxOnTimerMs) || !finite(a.fxOffTimerMs) || a.fxOnTimerMs < -100.0f ||
                a.fxOffTimerMs < -100.0f || a.fxOnTimerMs > on || a.fxOffTimerMs > off ||
                (!(on > 0.0f) && (a.fxShown || a.fxOnTimerMs != 0.0f || a.fxOffTimerMs != 0.0f))) {
                error = "invalid timed protection";
                return false;
            }
        }
    }
    for (uint64_t lift : c.rejectedLifts) {
        if (lift >= count || !hasType(c.objects[lift], "lift")) {
            error = "invalid checkpoint rejected Lift";
            return false;
        }
    }
    if (c.savingTerminal && (*c.savingTerminal >= count || !boolProperty(c.objects[*c.savingTerminal], "Saving-plot"))) {
        error = "invalid checkpoint saving terminal";
        return false;
    }
    return true;
}

// Steps 65 and 66: effects that Ammo classes CREATE are pooled trails; their objects forget the
// shooter unless they still act in the world.
void dropTrailOwners(const GameWorld& world, const WorldCheckpoint& c, RestoreWorking& w) {
    const SceneContent& content = *world.content;
    std::set<uint32_t> created;
    for (const ContentClass& cls : content.classes) {
        const TextNodeList& properties = textNodesOrEmpty(cls.properties);
        if (findTypeNode(properties, "ammo") == nullptr) {
            continue;
        }
        for (const TextNode& statement : properties) {
            if (!namesEqualIgnoringCase(statement.name, "create")) {
                continue;
            }
            const ContentClass* named = findClass(content, propertyValueOr(statement.children, "Name", std::string()));
            if (named != nullptr && world.isPoolableClass(named->index)) {
                created.insert(named->index);
            }
        }
    }
    w.droppedOwners.clear();
    for (uint64_t i = 0; i < c.objects.size(); ++i) {
        const ActorState& a = w.actors[i];
        if (created.count(c.objects[i].classIndex) != 0 && !a.visible && !a.explosion.exploding && !a.bornOf) {
            w.droppedOwners.push_back(i);
        }
    }
}

bool isSavingStatus(const std::string& text) {
    static constexpr std::string_view kExact[] = {"Saving completed", "Saving cancelled", "Saving...",
                                                  "Hold position to save", "Insufficient credits to save"};
    return std::find(std::begin(kExact), std::end(kExact), text) != std::end(kExact) || text.starts_with("Saving in ") ||
           text.starts_with("Cannot save: ");
}

// Every check, on working copies, with the level's velocity bound given; the world's own state is
// left as it was. Without `forCommit` the actors are checked one at a time on a scratch copy and
// nothing is kept for a commit: a judgement holds no second copy of a large world's actors.
bool checkCheckpoint(GameWorld& world, const LoadFixed& fixed, const WorldCheckpoint& c, RestoreWorking& w,
                     float velocityBound, bool forCommit, std::string& error) {
    w.velocityBound = velocityBound;
    bool cleanRandomEnd = false;
    if (!checkWhole(world, fixed, c, w, cleanRandomEnd, error) || !checkHeldItems(world, c, w, error)) {
        return false;
    }
    if (c.bodyGraphicsStepMs > 101) {
        error = "Invalid body graphics elapsed step";
        return false;
    }
    const uint64_t withGraphics = static_cast<uint64_t>(
        std::count_if(c.actors.begin(), c.actors.end(), [](const ActorState& a) { return a.bodyGraphics != nullptr; }));
    if (~fixed.nextAudioIdentity / kBodyGraphicsDirections < withGraphics) {
        error = "Body graphics audio identity exhausted";
        return false;
    }

    if (forCommit) {
        // An exact copy: the commit moves it into the world's own list, which keeps its room for
        // every object the level may spawn. The objects are only read until the commit copies them.
        w.actors = c.actors;
        // The carriers' blink flags come back from their projectiles at commit; their fade level
        // is kept, since the world fades it a frame at a time. No check reads them.
        for (const Projectile& p : c.projectiles) {
            if (p.carrier && *p.carrier < w.actors.size()) {
                ActorState& carrier = w.actors[*p.carrier];
                carrier.carriedHidden = false;
                carrier.carriedInvisible = false;
                carrier.fading = false;
            }
        }
    }
    w.navGraph = c.navGraph;
    w.protectionTimeouts.assign(c.actors.size(), {0.0f, 0.0f});
    {
        ScopedWorkingState scoped(world, w);
        ActorState scratch;
        for (uint64_t i = 0; i < c.actors.size(); ++i) {
            ActorState& actor = forCommit ? w.actors[i] : (scratch = c.actors[i]);
            if (!checkActor(world, c, w, actor, i, error)) {
                return false;
            }
        }
    }
    w.projectiles = c.projectiles;
    for (Projectile& p : w.projectiles) {
        if (!checkProjectile(world, c, w.velocityBound, p, error)) {
            return false;
        }
    }
    if (!checkLevelReferences(c, w, forCommit ? w.actors : c.actors, error)) {
        return false;
    }
    if (!forCommit) {
        return true;
    }

    w.rejectedLifts = c.rejectedLifts;
    w.pendingTransition = c.pendingTransition;
    w.statusText = isSavingStatus(c.statusText) ? std::string() : c.statusText;
    dropTrailOwners(world, c, w);
    w.surprise = c.surprise;
    return true;
}

} // namespace

bool parseCheckpointRandomState(const std::string& text, std::mt19937& engine, bool& cleanEnd) {
    const auto space = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
    };
    std::string canonical;
    canonical.reserve(kRandomWords * 11);
    size_t at = 0;
    for (size_t n = 0; n < kRandomWords; ++n) {
        while (at < text.size() && space(text[at])) {
            ++at;
        }
        if (at < text.size() && text[at] == '+') {
            ++at;
        }
        uint64_t value = 0;
        const char* first = text.data() + at;
        const auto [end, fault] = std::from_chars(first, text.data() + text.size(), value);
        if (fault != std::errc() || end == first || value > 0xFFFFFFFFull) {
            return false;
        }
        at = static_cast<size_t>(end - text.data());
        if (n != 0) {
            canonical.push_back(' ');
        }
        canonical.append(first, end);
    }
    std::mt19937 parsed;
    if (!readRandomState(canonical, parsed)) {
        return false;
    }
    cleanEnd = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), space);
    engine = parsed;
    return true;
}

namespace {

// A content rule that throws on what it reads fails the checks, before anything was committed.
bool runCheckpointChecks(GameWorld& world, const LoadFixed& fixed, const WorldCheckpoint& c, RestoreWorking& w,
                         float velocityBound, bool forCommit, std::string& error) {
    try {
        return checkCheckpoint(world, fixed, c, w, velocityBound, forCommit, error);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace

bool GameWorld::restoreCheckpoint(const WorldCheckpoint& c, std::string& error) {
    RestoreWorking w;
    // Read again from the target as it stands; a target that has played since its load keeps the
    // bound its load gave, which the tick held the captured world to, should its bodies stand nearer.
    const float bound = std::max(levelVelocityBound(*this), velocityBound);
    if (!runCheckpointChecks(*this, loadFixedOf(*this), c, w, bound, true, error)) {
        return false;
    }
    return commitCheckpointRestore(*this, c, w, error);
}

CheckpointJudgeContext makeCheckpointJudgeContext(const GameWorld& world) {
    CheckpointJudgeContext context;
    context.content = world.loadedContent;
    if (context.content == nullptr && world.content != nullptr) {
        // A world built by hand has no placements of a load: its restore reads the class lists.
        auto content = std::make_shared<SceneContent>(*world.content);
        content->objects.clear();
        context.content = std::move(content);
    }
    const LoadFixed fixed = loadFixedOf(world);
    context.level = world.level;
    context.player = world.player;
    context.playerClass = fixed.playerClass;
    context.levelFingerprint = world.levelFingerprint;
    context.difficulty = world.difficulty;
    // A fresh load of the level has the bound its load gave, which bodies standing further apart
    // since then would widen here: judged with the wider one, a save could hold what its load
    // refuses. A world built by hand has no bound of its own and reads the level's.
    context.velocityBound = world.velocityBound > 0.0f ? world.velocityBound : levelVelocityBound(world);
    context.nextAudioIdentity = fixed.nextAudioIdentity;
    context.resourceReader = world.resourceReader;
    return context;
}

bool judgeCheckpointIn(const CheckpointJudgeContext& context, const WorldCheckpoint& c, std::string& error) {
    // The checks configure working actors through the world's own rules, which read the world and
    // fill its caches: a world of the context's own, never the one that ticks, set up from the
    // content as the load sets up its own.
    GameWorld rules;
    // Only read by the checks.
    rules.level = const_cast<Level*>(context.level);
    rules.player = context.player;
    rules.levelFingerprint = context.levelFingerprint;
    rules.difficulty = context.difficulty;
    rules.velocityBound = context.velocityBound;
    rules.nextAudioIdentity = context.nextAudioIdentity;
    rules.resourceReader = context.resourceReader;
    rules.loadedContent = context.content;
    if (context.content != nullptr) {
        // Only read by the checks, like the level.
        rules.takeFixedContentReadings(const_cast<SceneContent&>(*context.content));
    }
    const LoadFixed fixed{context.playerClass, context.nextAudioIdentity};
    RestoreWorking w;
    if (!runCheckpointChecks(rules, fixed, c, w, context.velocityBound, false, error)) {
        return false;
    }
    error.clear();
    return true;
}

bool GameWorld::judgeCheckpoint(const WorldCheckpoint& c, std::string& error) {
    return judgeCheckpointIn(makeCheckpointJudgeContext(*this), c, error);
}

} // namespace kavel
