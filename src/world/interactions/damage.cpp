// Damage to actors and projectiles, damage zones, and the hits of projectiles on actors.

#include "world/content_readings/actor_class_rules.h"
#include "world/math/damage_arithmetic.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/interactions/damage_walk.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavel {

namespace {

constexpr uint32_t kStateBaseOnly = 0x20;
constexpr uint32_t kStateKilled = 0x40;
constexpr uint32_t kStateHitFlash = 0x200;
constexpr uint32_t kTraitTwoPieces = 2;
constexpr uint32_t kTraitDirectFireOnly = 64;
// A zone with a larger radius is refused outright rather than cut down to this value.
constexpr float kMaxDamageRadius = 46340.0f;

// Indexed by the low four bits of the clock. Values 0 to 6 play a line and 7 to 15 stay silent, so
// 7 of 16 clock values give a taunt.
constexpr std::array<const char*, 7> kKillTaunts = {
    "V-YEAH.WAV", "V-HEY.WAV", "V-YO.WAV", "V-GIVE-ME.WAV", "V-THE-BEST.WAV", "V-WANT-MORE.WAV", "V-LAUGH-1.WAV",
};

// The world clock as the taunts read it: a 64-bit integer, 2^63 taken off the values above.
uint64_t clockTicks(double clockMs) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!(clockMs >= 0.0)) {
        return static_cast<uint64_t>(truncateToInt64(clockMs));
    }
    if (clockMs >= kTwo63) {
        // Taking off 2^63 leaves the low four bits as they were, and those are all the taunts use.
        // What still reaches 2^63 afterwards would not fit and becomes 0.
        clockMs -= kTwo63;
        if (clockMs >= kTwo63) {
            return 0;
        }
    }
    return static_cast<uint64_t>(clockMs);
}

// Ages and steps are compared as 32-bit whole milliseconds.
uint32_t wrappedMs(double ms) {
    return static_cast<uint32_t>(static_cast<uint64_t>(truncateToInt64(ms)));
}

// Both ages are cut to whole milliseconds and must differ by more than the step. With a step of
// 16, ages 100 and 110 are refused and 100 and 130 allowed, so shots fired together do not set
// each other off.
bool zoneAgeAllows(double targetAge, double sourceAge, float stepMs) {
    const uint32_t a = wrappedMs(targetAge);
    const uint32_t b = wrappedMs(sourceAge);
    const uint32_t difference = a > b ? a - b : b - a;
    return wrappedMs(stepMs) < difference;
}

// What the damage rule reads of an actor, admitted to every source.
DamageSubject actorDamageSubject(const GameWorld& world, uint64_t a) {
    const ActorState& actor = world.actors[a];
    DamageSubject subject;
    subject.energy = actor.energy;
    subject.shield = actor.shield;
    subject.shieldReset = actor.shieldMin;
    subject.stateFlags = world.actorStateFlags(a);
    subject.routeCode = a == world.player ? kRouteCodePlayer : 0;
    subject.activityBits = actor.alwaysActive ? kActivityAlwaysActive : 0;
    subject.traits = world.actorDestructionTraits(a);
    subject.admitted1 = true;
    subject.admitted2 = true;
    subject.admitted3 = true;
    subject.responsive = true;
    return subject;
}

// The outcome taken over by the actor: woken, shield and energy set, a kill pending, a level end.
void applyActorDamageOutcome(GameWorld& world, uint64_t a, const DamageOutcome& outcome) {
    if (outcome.woke) {
        world.wakeActor(a);
    }
    ActorState& actor = world.actors[a];
    actor.shield = outcome.shield;
    actor.energy = outcome.energy;
    if (outcome.energyHit) {
        // A hit that leaves energy also clears a kill that was pending from before. The negated
        // comparison counts a NaN energy as used up.
        actor.killPending = !(outcome.energy > 0.0f);
    }
    if (outcome.finalKill && actor.finalObject) {
        world.startLevelEnd(a);
    }
}

} // namespace

double squaredNavDistance(NativeNavPoint a, NativeNavPoint b) {
    // Widened before subtracting to keep precision. The result stays squared, as damageFalloff is
    // given it: a distance of 3 by 4 gives 25.
    const double du = static_cast<double>(a.u) - b.u;
    const double dv = static_cast<double>(a.v) - b.v;
    return du * du + dv * dv;
}

// Null means that area damage must pass the projectile by. The pointer leads into the projectile
// list, so it must not be kept once that list may have changed.
const Projectile* areaDamageProjectile(const GameWorld& world, uint64_t id, bool playerSource) {
    const auto found = world.projectileIds.find(id);
    if (found == world.projectileIds.end() || found->second >= world.projectiles.size()) {
        return nullptr;
    }
    const Projectile& p = world.projectiles[found->second];
    if (!p.live || p.generation == 0 || !(p.energy > 0.0f)) {
        return nullptr;
    }
    if (world.content != nullptr && p.classIndex < world.content->classes.size()) {
        const TextNodeList& props = textNodesOrEmpty(world.content->classes[p.classIndex].properties);
        if (readPropertyBool(props, "Indestructible", false) ||
            (readPropertyBool(props, "Player-direct-fire-only", false) && !playerSource)) {
            return nullptr;
        }
    }
    return &p;
}

NativeNavPoint projectileDamagePoint(const Projectile& projectile) {
    if (projectile.navAnchor) {
        return projectile.navAnchor->point;
    }
    // A box of extent 0 shrinks to a point, so its first two values are the coordinates
    // themselves.
    const NavBox box = navSpaceBox(projectile.x, projectile.y, 0.0f);
    return NativeNavPoint{box[0], box[1], kNavNoObject};
}

// Checks nothing itself: the actor index must be valid in both the actor and the content object
// lists. applyDamageZone makes sure of this before it calls.
NativeNavPoint actorDamagePoint(const GameWorld& world, uint64_t actor) {
    if (const NavAnchor* anchor = world.actors[actor].navPoint()) {
        return anchor->point;
    }
    const ContentPosition position = world.content->objects[actor].position;
    const NavBox box = navSpaceBox(position.x, position.y, 0.0f);
    return NativeNavPoint{box[0], box[1], kNavNoObject};
}

bool isOnlyForPlayerItem(const ContentObject& object) {
    const TextNode* item = findTypeNode(textNodesOrEmpty(object.properties), "item");
    return item != nullptr && readPropertyBool(item->children, "Only-for-player", false);
}

// Runs in a fixed order: judge the damage, record the attacker, apply the outcome, credit the
// kill, then show the hit. Direct damage goes through all of it; other damage stops before the
// flash, shake and hurt voice. Attackers are recorded and kills credited only when announce is
// set.
void GameWorld::applyDamage(uint64_t a, float x, Projectile& s, bool direct, bool playerOwned, bool announce) {
    if (a >= actors.size() || content == nullptr || a >= content->objects.size() || !std::isfinite(x)) {
        return;
    }
    // A dead actor can still be damaged while its item timer is zero or above.
    if (!actors[a].alive && actors[a].itemTimerMs < 0.0f) {
        return;
    }
    if (!direct) {
        // For damage that is not direct the caller's value is replaced, and the owner is looked up
        // only if the target accepts nothing but the player's fire.
        playerOwned = actors[a].playerDirectFireOnly ? isPlayerOwned(s) : false;
    }
    DamageSubject subject = actorDamageSubject(*this, a);
    subject.admitted2 = (subject.traits & kTraitDirectFireOnly) == 0 || playerOwned;
    const float energyBefore = subject.energy;
    const float shieldBefore = subject.shield;
    const uint32_t flags = subject.stateFlags;
    const DamageOutcome outcome = computeDamageOutcome(subject, x);

    // Only a loss of energy or shield names an attacker, which is why both were saved before the
    // outcome is applied.
    if (a == player && announce && (outcome.energy < energyBefore || outcome.shield < shieldBefore) &&
        s.ownerActor < actors.size() && actors[s.ownerActor].generation == s.ownerGeneration) {
        uint64_t current = s.ownerActor;
        // Climbs from the shot's owner through the owners of owners to the first living actor with
        // a behaviour. A changed generation ends the climb, since that slot now holds someone
        // else; the step count ends a ring of owners. Reaching the player records nobody.
        for (uint64_t steps = 0; steps < actors.size() && current != player; ++steps) {
            if (actors[current].hasBehaviour && actors[current].alive) {
                lastAttacker = current;
                lastAttackerGeneration = actors[current].generation;
                break;
            }
            const std::optional<uint32_t> next =
                current < content->objects.size() ? content->objects[current].owner : std::nullopt;
            if (!next || *next >= actors.size() || actors[*next].generation != actors[current].ownerGeneration) {
                break;
            }
            current = *next;
        }
    }

    applyActorDamageOutcome(*this, a, outcome);

    // Read again after the outcome is applied, because the damage may have changed them. An actor
    // already marked as killed, or a two-piece one already reduced to its base, is not counted
    // again.
    const uint32_t flagsNow = actorStateFlags(a);
    const uint32_t traitsNow = actorDestructionTraits(a);
    const bool counted = (flagsNow & kStateKilled) != 0;
    const bool secondPiece = (traitsNow & kTraitTwoPieces) != 0 && (flagsNow & kStateBaseOnly) != 0;
    if (!(actors[a].energy > 0.0f) && !counted && !secondPiece) {
        const bool ownerValid = s.ownerActor < actors.size() && actors[s.ownerActor].generation == s.ownerGeneration;
        if (direct && playerOwned && actors[a].isEnemy) {
            // The first kill opens a window of 500 ms with a count of 1. Later kills within it
            // raise the count but do not prolong the window.
            if (fastKillWindowMs < 1.0) {
                fastKillCount = 1;
                fastKillWindowMs = 500.0;
            } else {
                fastKillCount = state_ranges::countFastKill(fastKillCount);
            }
        }
        const auto kind = static_cast<int32_t>(actorKind(a));
        const bool vehicleKind = kind == 0 || (kind >= 22 && kind <= 32);
        // Direct damage marks the target as killed even when the shooter is gone. Other damage
        // needs a shooter that still exists and a target of kind 0 or 22 to 32.
        if (announce && (direct || (ownerValid && vehicleKind))) {
            actors[a].killed = true;
            if (ownerValid) {
                ++actors[s.ownerActor].killCount;
                if (s.ownerActor == player) {
                    ++killCount;
                    const uint64_t slot = clockTicks(clockMs) & 15u;
                    if (slot < kKillTaunts.size()) {
                        playVoice(kKillTaunts[slot], 1000, 1500, 0);
                    }
                }
            }
        }
    }
    if (!direct) {
        return;
    }

    // Uses the flags from before the damage: an invulnerable actor keeps the flash it had, any
    // other starts one.
    actors[a].hitFlash = (flags & kStateInvulnerable) != 0 ? (flags & kStateHitFlash) != 0 : true;
    if (a == player) {
        if (x >= 200.0f) {
            // Damage of 500 gives an amplitude of 13, so each axis is drawn from the 27 whole
            // offsets -13 to 13. From 2400 on the amplitude stays at 32, just above the 31 that
            // 2399 gives.
            const int64_t amplitude = x >= 2400.0f ? 32 : static_cast<int64_t>(x) / 100 + 8;
            const auto n = static_cast<uint64_t>(2 * amplitude + 1);
            const auto first = static_cast<int64_t>((uint64_t{nativeRandoms[0].draw()} * n) >> 32);
            const auto second = static_cast<int64_t>((uint64_t{nativeRandoms[0].draw()} * n) >> 32);
            surprise.shakeOffset = {static_cast<float>(first - amplitude), static_cast<float>(second - amplitude)};
        }
        maybePlayHurtVoice(x);
    }
}

// The counterpart of applyDamage for projectiles. It has no ready-made subject to start from, so
// flags and traits are put together from the class properties and the projectile's own fields.
void GameWorld::applyProjectileDamage(uint64_t id, float x, Projectile& s, bool playerOwned, bool announce) {
    const auto found = projectileIds.find(id);
    if (found == projectileIds.end() || found->second >= projectiles.size() || !std::isfinite(x)) {
        return;
    }
    const uint64_t index = found->second;
    if (!projectiles[index].live || projectiles[index].generation == 0) {
        return;
    }
    Projectile& p = projectiles[index];
    const TextNodeList* properties = content != nullptr && p.classIndex < content->classes.size()
                                         ? &textNodesOrEmpty(content->classes[p.classIndex].properties)
                                         : nullptr;
    const ContentClass* cls = properties != nullptr ? &content->classes[p.classIndex] : nullptr;

    DamageSubject subject;
    subject.energy = p.energy;
    subject.shield = p.shield;
    uint32_t traits = 0;
    bool alwaysActive = false;
    if (properties != nullptr) {
        if (const TextNode* shield = findLastNode(*properties, "Shield")) {
            subject.shieldReset = readPropertyFloat(shield->children, "Min", 0.0f);
        }
        if (readPropertyBool(*properties, "Indestructible", false)) {
            subject.stateFlags |= kStateIndestructible;
        }
        if (readPropertyBool(*properties, "Two-pieces", false)) {
            traits |= kTraitTwoPieces;
        }
        if (readPropertyBool(*properties, "Final-object", false)) {
            traits |= kTraitFinalObject;
        }
        if (readPropertyBool(*properties, "Player-direct-fire-only", false)) {
            traits |= kTraitDirectFireOnly;
        }
        alwaysActive = isAlwaysActiveClass(*properties);
        // The route code adds its words up, as the actors' codes do.
        subject.routeCode = (behavioursInclude(cls->behaviours, "player") ? kRouteCodePlayer : 0u) +
                            (behavioursInclude(cls->behaviours, "seeker") ? 1u : 0u) +
                            (behavioursInclude(cls->behaviours, "tracker") ? 2u : 0u);
    }
    if (p.blinkHidden || (cls != nullptr && cls->flags.invisible.value_or(false))) {
        subject.stateFlags |= kStateHidden;
    }
    if (p.wasHit) {
        subject.stateFlags |= kStateHitFlash;
    }
    if (p.killed) {
        subject.stateFlags |= kStateKilled;
    }
    if (p.inActiveSet) {
        subject.stateFlags |= kStateActive;
    }
    subject.activityBits = alwaysActive ? kActivityAlwaysActive : 0;
    subject.traits = traits;
    subject.admitted1 = true;
    subject.admitted2 = (traits & kTraitDirectFireOnly) == 0 || playerOwned;
    subject.admitted3 = true;
    subject.responsive = true;
    // A refused hit leaves energy and shield alone, but the steps after this block still run.
    if (subject.admitted2) {
        const DamageOutcome outcome = computeDamageOutcome(subject, x);
        if (outcome.woke) {
            wakeProjectile(p);
        }
        p.energy = outcome.energy;
        p.shield = outcome.shield;
        if (outcome.energyHit) {
            p.energyDepleted = !(outcome.energy > 0.0f);
        }
    }
    // The killed mark keeps the kill from being credited twice. Without announce it is not set, so
    // a later announced hit can still claim the kill.
    if (!(p.energy > 0.0f) && !p.killed && announce) {
        p.killed = true;
        if (s.ownerActor < actors.size() && actors[s.ownerActor].generation == s.ownerGeneration) {
            ++actors[s.ownerActor].killCount;
            if (s.ownerActor == player) {
                ++killCount;
                const uint64_t slot = clockTicks(clockMs) & 15u;
                if (slot < kKillTaunts.size()) {
                    playVoice(kKillTaunts[slot], 1000, 1500, 0);
                }
            }
        }
    }
    // Set even when the damage was refused; the next hit sees it as the hit flash flag.
    p.wasHit = true;
}

// Strikes everything in the cells around the source, each target by its own distance from the
// centre. The window is laid around the projectile's pixel position, while distances are measured
// from the given navigation point.
void GameWorld::applyDamageZone(Projectile& s, NativeNavPoint centre, float stepLengthMs) {
    const float radius = s.damageZoneRadius;
    if (!std::isfinite(radius) || radius < 1.0f || radius > kMaxDamageRadius || s.damage == 0.0f ||
        content == nullptr || cells.height <= 0 || cells.width <= 0) {
        return;
    }
    const auto whole = static_cast<int64_t>(radius);
    const bool playerOwned = isPlayerOwned(s);
    // Written as negated comparisons so that NaN is refused as well. The casts below need finite
    // values that are not negative.
    if (!(s.x >= 0.0f) || !(s.y >= 0.0f) || !std::isfinite(s.x) || !std::isfinite(s.y)) {
        return;
    }
    // Cells are 64 by 32 pixels: a source at (130, 70) lies in column 2, row 2.
    const int64_t column = static_cast<int64_t>(s.x) / 64;
    const int64_t row = static_cast<int64_t>(s.y) / 32;
    if (column >= cells.width || row >= cells.height) {
        return;
    }
    // Taken once before the walk, so all targets are judged by the same values whatever their
    // damage sets in motion.
    const float damage = s.damage;
    const double sourceAge = s.ageMs;
    const uint64_t sourceId = s.id;
    const std::optional<uint64_t> sourceCarrier = s.carrier;

    walkDamageWindow(*this, damageWindow(cells, column, row, whole), [&](uint64_t entity) {
        if ((entity & kProjectileEntityBit) != 0) {
            const uint64_t id = entity & ~kProjectileEntityBit;
            const Projectile* p = areaDamageProjectile(*this, id, playerOwned);
            // The source does not hit itself, and projectiles of nearly its own age are spared.
            if (p == nullptr || id == sourceId || !zoneAgeAllows(p->ageMs, sourceAge, stepLengthMs)) {
                return;
            }
            const float amount = damageFalloff(damage, radius, squaredNavDistance(projectileDamagePoint(*p), centre));
            if (amount != 0.0f) {
                applyProjectileDamage(id, amount, s, playerOwned, true);
            }
            return;
        }
        const uint64_t a = entity;
        if (a >= actors.size() || a >= content->objects.size()) {
            return;
        }
        const ActorState& target = actors[a];
        // Besides targets that cannot be hurt, this spares the actor that carries the source. The
        // age rule applies among actors only to ammunition; others are hit whatever their age.
        if ((!target.alive && target.itemTimerMs < 0.0f) || (sourceCarrier && *sourceCarrier == a) ||
            (actorStateFlags(a) & (kStateIndestructible | kStateInvulnerable)) != 0 || actorKind(a) == ActorKind::Fx ||
            !(target.energy > 0.0f) || (target.playerDirectFireOnly && !playerOwned) ||
            (actorKind(a) == ActorKind::Item && isOnlyForPlayerItem(content->objects[a])) ||
            (actorKind(a) == ActorKind::Ammo && !zoneAgeAllows(target.ageMs, sourceAge, stepLengthMs))) {
            return;
        }
        const float amount = damageFalloff(damage, radius, squaredNavDistance(actorDamagePoint(*this, a), centre));
        // Zero must not be passed on: applyDamage would still set the hit flash on an actor that
        // took no damage.
        if (amount != 0.0f) {
            applyDamage(a, amount, s, true, playerOwned, true);
        }
    });
}

// The bare damage rule without a source: it can wake the actor, leave a kill pending and end the
// level, but gives no credit, flash, shake or voice.
void GameWorld::applyQueuedDamage(uint64_t a, float amount) {
    if (a >= actors.size() || (!actors[a].alive && actors[a].itemTimerMs < 0.0f) || !std::isfinite(amount)) {
        return;
    }
    applyActorDamageOutcome(*this, a, computeDamageOutcome(actorDamageSubject(*this, a), amount));
}

void GameWorld::noteProjectileHit(Projectile& projectile, std::optional<uint64_t> target, bool hit) {
    if (!hit) {
        return;
    }
    if (target && *target < actors.size()) {
        // Read before waking the actor, so the answer describes it as it was when hit. An
        // invulnerable target keeps the flash it had.
        const bool invulnerable = (actorStateFlags(*target) & kStateInvulnerable) != 0;
        wakeActor(*target);
        actors[*target].hitFlash = !invulnerable || actors[*target].hitFlash;
    }
    countPlayerShot(liveProjectileOwner(projectile), target);
}

void GameWorld::projectileHitActor(Projectile& projectile, std::optional<uint64_t> target, bool impactFlag) {
    // When this reports false the hit is dropped whole: no push, no damage, and the shooter's
    // counts stay as they are.
    if (!spawnImpactFx(projectile, impactFlag)) {
        return;
    }
    const bool valid = target && *target < actors.size();
    if (valid && content != nullptr && *target < content->objects.size()) {
        const Vec2 heading = projectToView(projectile.headingX, projectile.headingY);
        // The target is pushed along the shot's heading as seen on screen, before the damage can
        // change it.
        pushActor(*target, directionFromVector(heading.x, heading.y));
        const std::string className =
            projectile.classIndex < content->classes.size() ? content->classes[projectile.classIndex].name : std::string();
        // The target's own properties decide how much this class of projectile does to it; an
        // unknown class is looked up under an empty name.
        const float damage =
            absorbedDamage(unshareTextNodes(content->objects[*target].properties), className, projectile.damage);
        // A direct hit goes the area path: no hit flag, shake or fast kill from here.
        applyDamage(*target, damage, projectile, false, false, true);
    }
    // Only a shooter that still exists is credited. A hit without a valid actor, such as one on
    // terrain, counts as a miss, but either way one shot fewer is in flight.
    if (const std::optional<uint64_t> owner = liveProjectileOwner(projectile)) {
        ActorState& shooter = actors[*owner];
        if (valid) {
            ++shooter.hitCount;
        } else {
            ++shooter.missCount;
        }
        // Guarded so that the count cannot drop below zero.
        if (shooter.shotsInFlight > 0) {
            --shooter.shotsInFlight;
        }
    }
}

void GameWorld::countPlayerShot(std::optional<uint64_t> shooter, std::optional<uint64_t> target) {
    if (!shooter || *shooter != player) {
        return;
    }
    bool onTarget = false;
    if (target && *target < actors.size()) {
        const ActorState& hit = actors[*target];
        // Besides enemies, a destructible item counts as a proper target. Anything else, or no
        // target at all, goes to the shots without a hit.
        onTarget = hit.isEnemy || (!hit.indestructible && content != nullptr && *target < content->objects.size() &&
                                   objectSubType(content->objects[*target]) == "item");
    }
    if (onTarget) {
        ++shotsWithHit;
    } else {
        ++shotsWithoutHit;
    }
}

} // namespace kavel
