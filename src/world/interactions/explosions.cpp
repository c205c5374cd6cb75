// Explosion actors: their spawn from a destroyed object, their animation cache, their advance and
// the damage they deal around them.

#include "content/gaf.h"
#include "world/content_readings/actor_class_rules.h"
#include "world/math/damage_arithmetic.h"
#include "world/game_world.h"
#include "world/interactions/damage_walk.h"
#include "world/interactions/spawn_support.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// An actor with this state bit, the indestructible bit or the invulnerable bit is passed over by
// area damage.
constexpr uint32_t kStatePlayerSurprise12 = 0x400000;
// An actor with this trait bit takes area damage only from a blast that counts as player owned.
constexpr uint32_t kTraitDirectFireOnly = 64;

} // namespace

// Damages what stands around the actor's grid cell. The cell window only gathers candidates; the
// amount for each comes from damageFalloff, which gets the squared navigation distance between the
// two damage points. An actor without a grid cell damages nothing, so this has to run before the
// explosion is taken off the map.
void GameWorld::applyExplosionDamage(size_t actor, float damage, float radius) {
    if (actor >= actors.size() || content == nullptr || actor >= content->objects.size()) {
        return;
    }
    // The finite and range tests come before the cast, because casting NaN or a value too large
    // for int32_t is undefined. 46340 is also the largest whole number whose square fits a signed
    // 32-bit integer: 46340 * 46340 = 2147395600.
    if (!std::isfinite(radius) || radius < 1.0f || radius > 46340.0f || static_cast<int32_t>(radius) == 0 ||
        damage == 0.0f) {
        return;
    }
    // A local record that is not added to the projectile list here. It carries the owner, the
    // owner's generation and the exploding actor into the damage calls; a blast without an owner
    // gets kNoIndex.
    Projectile source;
    const std::optional<uint32_t> ownerLink = content->objects[actor].owner;
    source.ownerActor = ownerLink ? uint64_t{*ownerLink} : kNoIndex;
    source.ownerGeneration = actors[actor].ownerGeneration;
    source.carrier = actor;
    const bool playerSource = isPlayerOwned(source);

    if (actor >= cells.cellOf.size() || cells.cellOf[actor] == kNoIndex || cells.height <= 0) {
        return;
    }
    const NativeNavPoint centre = actorDamagePoint(*this, actor);
    const auto whole = static_cast<int64_t>(static_cast<int32_t>(radius));
    const uint64_t cell = cells.cellOf[actor];
    // Cells are numbered down each column: with a height of 50, cell 123 is column 2, row 23. The
    // height test above keeps zero out of the division.
    const auto column = static_cast<int64_t>(cell / static_cast<uint64_t>(cells.height));
    const auto row = static_cast<int64_t>(cell % static_cast<uint64_t>(cells.height));
    walkDamageWindow(*this, damageWindow(cells, column, row, whole), [&](uint64_t entity) {
        // Actors and projectiles arrive through one id; the bit marks a projectile and has to be
        // masked off before the lookup.
        if ((entity & kProjectileEntityBit) != 0) {
            const uint64_t id = entity & ~kProjectileEntityBit;
            const Projectile* p = areaDamageProjectile(*this, id, playerSource);
            if (p == nullptr) {
                return;
            }
            const float amount = damageFalloff(damage, radius, squaredNavDistance(projectileDamagePoint(*p), centre));
            if (amount != 0.0f) {
                applyProjectileDamage(id, amount, source, playerSource, false);
            }
            return;
        }
        const uint64_t a = entity;
        if (a >= actors.size() || a >= content->objects.size() || a == actor) {
            return;
        }
        const ActorState& target = actors[a];
        // A body that is not alive can still be hit while its item timer is 0 or more and it has
        // energy left. The negated energy test also turns away NaN.
        if ((!target.alive && target.itemTimerMs < 0.0f) ||
            (actorStateFlags(a) & (kStateIndestructible | kStatePlayerSurprise12 | kStateInvulnerable)) != 0 ||
            actorKind(a) == ActorKind::Fx || !(target.energy > 0.0f) ||
            ((actorDestructionTraits(a) & kTraitDirectFireOnly) != 0 && !playerSource) ||
            (actorKind(a) == ActorKind::Item && isOnlyForPlayerItem(content->objects[a]))) {
            return;
        }
        const float amount = damageFalloff(damage, radius, squaredNavDistance(actorDamagePoint(*this, a), centre));
        if (amount != 0.0f) {
            applyDamage(a, amount, source, true, playerSource, false);
        }
    });
}

// Loads a sequence on first use and keeps the outcome under its reference. A failure is stored
// too, as an empty entry, so later calls neither read the resource again nor repeat the
// diagnostic. The pointer leads into the cache, which keeps ownership.
const GafSequence* GameWorld::explosionAnimation(const GafSequenceRef& ref) {
    const auto found = explosionAnimations.find(ref);
    if (found != explosionAnimations.end()) {
        return found->second ? &*found->second : nullptr;
    }
    std::optional<GafSequence> loaded;
    std::vector<uint8_t> bytes;
    GafAnimation animation;
    // Sequence numbers start at 1: number 3 takes sequences[2], while 0, a negative number or one
    // past the count loads nothing.
    if (resourceReader && ref.sequence > 0 && resourceReader(ref.path, bytes) && decodeGaf(bytes, animation, 1) &&
        static_cast<size_t>(ref.sequence) <= animation.sequences.size()) {
        loaded = std::move(animation.sequences[static_cast<size_t>(ref.sequence) - 1]);
    }
    if (!loaded) {
        addDiagnostic("Explosion animation unavailable: " + ref.path);
    }
    const auto inserted = explosionAnimations.emplace(ref, std::move(loaded)).first;
    return inserted->second ? &*inserted->second : nullptr;
}

namespace {

// Takes a finished explosion out of play.
void retireExplosion(GameWorld& world, size_t actor) {
    ActorState& state = world.actors[actor];
    state.alive = false;
    state.visible = false;
    // Nothing of a finished blast stays: a restore gives a body out of play none.
    state.explosion = ExplosionState{};
    world.takeOffMap(actor);
    world.removeActor(actor);
    world.updateActorCell(actor, true);
}

} // namespace

// Spawns one effect actor for each usable "explosion" type block of the object. The block supplies
// damage and radius, the class named by "Boom-fx" supplies the body; advanceExplosion later plays
// the animation and deals the damage.
void GameWorld::spawnExplosionFx(const ContentObject& object, std::optional<size_t> owner, float altitude, bool lowered,
                                 std::optional<uint32_t> ownerGeneration) {
    if (content == nullptr) {
        return;
    }
    // A generation passed in wins over the owner's present one; with neither a generation nor a
    // valid owner it stays 0.
    uint32_t generation = 0;
    if (ownerGeneration) {
        generation = *ownerGeneration;
    } else if (owner && *owner < actors.size()) {
        generation = actors[*owner].generation;
    }
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    if (hasTypeBlock(properties, "fx")) {
        return;
    }
    const bool alwaysAnimated = object.classIndex < content->classes.size() &&
                                readPropertyBool(textNodesOrEmpty(content->classes[object.classIndex].properties),
                                                 "Graphic-update-needed", false);
    // Out of view the blast is dropped together with its damage, not just its picture, unless the
    // object's class sets "Graphic-update-needed".
    if (!alwaysAnimated && !isPointInView(object.position.x, object.position.y)) {
        return;
    }
    for (const TextNode& block : properties) {
        if (!namesEqualIgnoringCase(block.name, "type") || block.words.empty() ||
            !namesEqualIgnoringCase(block.words.front(), "explosion")) {
            continue;
        }
        const ContentClass* cls = findClass(*content, propertyValueOr(block.children, "Boom-fx", std::string()));
        if (cls == nullptr || !hasTypeBlock(textNodesOrEmpty(cls->properties), "fx")) {
            continue;
        }
        const auto classIndex = static_cast<uint32_t>(cls - content->classes.data());
        const bool zShadow = cls->flags.zShadow.value_or(false);
        const size_t spawned = spawnObject(classIndex, object.position);
        if (spawned >= actors.size() || spawned >= content->objects.size()) {
            continue;
        }
        // An anchor is made only when the spawn left none, and from the position before the
        // lowering below.
        if (actors[spawned].navPoint() == nullptr) {
            const NavBox box = navSpaceBox(object.position.x, object.position.y, 0.0f);
            actors[spawned].navAnchor =
                NavAnchor{NativeNavPoint{box[0], box[1], kNavNoObject}, object.position.x, object.position.y};
        }
        // A zShadow class keeps its spawn position and gets altitude 0; other classes take the
        // passed altitude and, when lowered, move 4 units along y. The cell is updated after this
        // so that it matches the final position.
        if (lowered && !zShadow) {
            content->objects[spawned].position.y += 4.0f;
        }
        updateActorCell(spawned, true);
        setActorOwner(spawned, owner && *owner < actors.size() ? owner : std::nullopt);
        ActorState& fx = actors[spawned];
        fx.ownerGeneration = generation;
        fx.visible = false;
        switchBehaviourOff(spawned);
        fx.effectBody = true;
        fx.altitude = zShadow ? 0.0f : altitude;
        fx.altitudeSet = true;

        ExplosionState& explosion = fx.explosion;
        explosion = ExplosionState{};
        // A block without "Damage" gives 0, which advanceExplosion treats as a blast that harms
        // nothing.
        explosion.damage = readPropertyFloat(block.children, "Damage", 0.0f);
        explosion.damageRadius = state_ranges::clampDamageZone(readPropertyFloat(block.children, "Damage-zone", 0.0f));
        explosion.damageDelayMs = state_ranges::kExplosionDamageDelayMs;
        explosion.altitude = fx.altitude;
        explosion.owner = owner;
        const GafSequence* sequence = explosionAnimation(content->objects[spawned].body);
        if (sequence != nullptr) {
            startAnimationCursor(explosion.cursor, *sequence, {});
            explosion.cursorStarted = true;
        }
        explosion.exploding = true;
        // Without its animation an explosion would never end: it leaves at once.
        if (sequence == nullptr) {
            retireExplosion(*this, spawned);
        }
    }
}

// Runs one time step: takes up the stored cursor, moves it on, stores it again, deals the damage
// once when it is due, and retires the explosion when no frame is left.
void GameWorld::advanceExplosion(size_t actor, float dtMs) {
    if (content == nullptr || actor >= actors.size() || actor >= content->objects.size() || !actors[actor].alive ||
        !actors[actor].explosion.exploding) {
        return;
    }
    const GafSequence* sequence = explosionAnimation(content->objects[actor].body);
    if (sequence == nullptr) {
        retireExplosion(*this, actor);
        return;
    }
    AnimationCursorState cursor;
    {
        ExplosionState& explosion = actors[actor].explosion;
        if (!explosion.cursorStarted) {
            startAnimationCursor(cursor, *sequence, {});
            explosion.cursorStarted = true;
        } else if (!restoreAnimationCursor(cursor, *sequence, explosion.cursor)) {
            // When the stored cursor cannot be restored, the explosion stays as it is for this
            // step.
            return;
        }
    }
    // Asked before the cursor moves, so a long step that runs past the last frame can still deal
    // the damage.
    const bool shown = animationCursorSubframe(cursor, *sequence) != nullptr;
    advanceAnimationCursor(cursor, *sequence, dtMs, false, {});
    actors[actor].explosion.cursor = cursor;

    ExplosionState& explosion = actors[actor].explosion;
    if (shown && explosion.damage != 0.0f) {
        bool fire = false;
        // Damage is due at half the steps even if the delay still runs: with 9 steps, from number
        // 4 on. Before that the delay decides: 30 ms left and a step of 20 leave 10, and the next
        // step of 20 fires.
        if (cursor.number >= sequence->steps.size() / 2) {
            fire = true;
        } else if (explosion.damageDelayMs > 0.0f) {
            if (dtMs >= explosion.damageDelayMs) {
                fire = true;
            } else {
                explosion.damageDelayMs -= dtMs;
            }
        }
        if (fire) {
            explosion.damageDelayMs = -1.0f;
            applyExplosionDamage(actor, explosion.damage, explosion.damageRadius);
            // The actor is indexed anew because the explosion reference would dangle if the damage
            // made the actor storage grow. Zeroing the damage is what stops a second blast, since
            // the following steps are still past the halfway mark.
            if (actors[actor].explosion.exploding) {
                actors[actor].explosion.damage = 0.0f;
            }
            // A level end started by this damage destroys the explosion too.
            if (!actors[actor].alive) {
                actors[actor].explosion = ExplosionState{};
                return;
            }
        }
    }
    // Comes last because retiring takes the actor off the map, and the damage above needs its
    // cell.
    if (animationCursorSubframe(cursor, *sequence) == nullptr) {
        retireExplosion(*this, actor);
    }
}

} // namespace kavel
