// Ammunition met by a moving actor: the hit on the mover, the ammunition's CREATE entries and damage
// zone, and its removal.

#include "world/content_readings/actor_class_rules.h"
#include "world/content_readings/classification.h"
#include "world/math/damage_arithmetic.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/interactions/contact_engine.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <cmath>

namespace kavel {

namespace {

// A tag with this bit set stands for a projectile instead of an actor index.
constexpr uint64_t kProjectileTagBit = uint64_t{1} << 62;

float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

} // namespace

// Returns true only when the hit was carried through and the ammunition removed. A false result
// can still leave changes behind: the ammunition may have been woken and the mover's hitFlash set
// before a later test ends the call.
bool GameWorld::resolveAmmoHit(uint64_t actor, const MoveContact& contact, float hitStepMs, Vec2 from, Vec2 to,
                               Vec2 motion, float motionScale) {
    if (actor >= actors.size() || !contact.handled || !contact.found || !contact.body || contact.ignored) {
        return false;
    }
    const ContactBody& body = *contact.body;
    const bool bodyIsActor = body.bodyType == kContactActor && (contact.tag & kProjectileTagBit) == 0 &&
                             (contact.tag >> 63) == 0 && contact.tag < actors.size();
    std::optional<uint64_t> record;
    // A record index past the end is dropped, and the hit then goes by the ammunition actor alone.
    if (contact.projectile && *contact.projectile < projectiles.size()) {
        record = contact.projectile;
    }
    // An ammunition actor carrying a record is removed with it; the record alone would leave the
    // carrier in the level to explode again.
    // A flag beside a plain index: GCC's optimiser cannot see through an optional here and warns.
    const bool hasAmmoActor = bodyIsActor;
    const uint64_t ammoActor = contact.tag;
    const TextNode* ammoBlock = nullptr;
    // The carrier's own object properties come before those of the class. The class is read only
    // when the record has no carrier in range, not when the carrier merely lacks an "ammo" block.
    if (record) {
        const Projectile& p = projectiles[*record];
        if (p.carrier && *p.carrier < actors.size()) {
            if (content != nullptr && *p.carrier < content->objects.size()) {
                ammoBlock = findTypeNode(textNodesOrEmpty(content->objects[*p.carrier].properties), "ammo");
            }
        } else if (content != nullptr && p.classIndex < content->classes.size()) {
            ammoBlock = findTypeNode(textNodesOrEmpty(content->classes[p.classIndex].properties), "ammo");
        }
    } else if (hasAmmoActor && content != nullptr && ammoActor < content->objects.size()) {
        ammoBlock = findTypeNode(textNodesOrEmpty(content->objects[ammoActor].properties), "ammo");
    }
    if (body.bodyType == kContactActor) {
        if (hasAmmoActor) {
            wakeActor(ammoActor);
        }
        if (record) {
            Projectile& p = projectiles[*record];
            const bool alwaysActive = content != nullptr && p.classIndex < content->classes.size() &&
                                      isAlwaysActiveClass(textNodesOrEmpty(content->classes[p.classIndex].properties));
            if (p.navAnchor && !p.inActiveSet && !alwaysActive) {
                wakeProjectile(p);
            }
        }
    }
    const bool ignoresOwner = ammoBlock != nullptr && readPropertyBool(ammoBlock->children, "Ignore-owner", false);

    const ContactBody mover = describeActorContact(actor);
    const uint32_t moverKind = mover.kind;
    // Movers whose kind lies from Ammo to Gate in the enum's order take no hit here, and the body
    // met must itself be an ammunition actor.
    if ((moverKind >= static_cast<uint32_t>(ActorKind::Ammo) && moverKind <= static_cast<uint32_t>(ActorKind::Gate)) ||
        body.bodyType != kContactActor || body.kind != static_cast<uint32_t>(ActorKind::Ammo)) {
        return false;
    }
    // The flash comes before the test of the "ammo" block, so ammunition without one still makes
    // the mover flash.
    if ((actorStateFlags(actor) & kStateInvulnerable) == 0) {
        actors[actor].hitFlash = true;
    }
    if (ammoBlock == nullptr) {
        return false;
    }
    // ownerId is the owner's index plus one, so actor 7 is matched by 8. The generation must agree
    // too, or a later occupant of the same slot would pass for the owner.
    if (ignoresOwner && body.ownerId == actor + 1 && body.ownerGeneration == actors[actor].generation) {
        return false;
    }

    ActorState& state = actors[actor];
    // Patrolling actors, and seekers or trackers other than the player, take their velocity from
    // the scaled motion. The rest use the move itself: from (10, 4) to (13, 4) gives (3, 0).
    const bool follows = state.behaviour.mode == kMovementPatrol ||
                         (actor != player && (state.behaviour.seeker || state.behaviour.tracker));
    const Vec2 velocity = follows ? Vec2{motion.x * motionScale, motion.y * motionScale}
                                  : Vec2{to.x - from.x, to.y - from.y};
    // The hit's displacement is as long as the move that made it, however far that went.
    if (actor == player) {
        playerMotion.velocityX = velocity.x;
        playerMotion.velocityY = velocity.y;
        holdVelocityInRange(playerMotion, velocityBound);
    } else {
        state.velocityX = velocity.x;
        state.velocityY = velocity.y;
        holdVelocityInRange(state, velocityBound);
    }
    if (NavAnchor* anchor = state.navPoint()) {
        const Vec2 pixel = contactPixelPoint(from);
        anchor->worldX = pixel.x;
        anchor->worldY = pixel.y;
    }
    state.knockedBack = true;

    // The later steps work on a copy, so one path serves both a projectile record and an
    // ammunition actor that has none.
    Projectile copy;
    if (record) {
        copy = projectiles[*record];
    } else {
        // Without a record, ammoBlock can only have come from this object, so content and the
        // index were already checked when it was found.
        const ContentObject& object = content->objects[ammoActor];
        const ActorState& ammo = actors[ammoActor];
        copy.classIndex = object.classIndex;
        copy.ownerActor = object.owner ? uint64_t{*object.owner} : kNoIndex;
        copy.x = object.position.x;
        copy.y = object.position.y;
        copy.generation = ammo.generation;
        copy.ownerGeneration = ammo.ownerGeneration;
        copy.ageMs = static_cast<float>(ammo.ageMs);
        copy.size = ammo.bodySize;
        copy.damage = readPropertyFloat(ammoBlock->children, "damage", 0.0f);
        copy.damageZoneRadius = readPropertyFloat(ammoBlock->children, "damage-zone", 1.0f);
        copy.hitFx = propertyValueOr(ammoBlock->children, "hit-fx", std::string());
        const Vec2 heading = directionVector(ammo.direction);
        copy.headingX = heading.x;
        copy.headingY = heading.y;
    }
    noteProjectileHit(copy, actor, true);

    // The centre and the CREATE position are read before the ammunition is moved to the contact
    // point further down; without an anchor, moving it first would shift both.
    NativeNavPoint centre;
    ContentPosition createAt;
    if (record) {
        const Projectile& p = projectiles[*record];
        if (p.navAnchor) {
            centre = p.navAnchor->point;
            const Vec2 pixel = contactPixelPoint({p.navAnchor->point.u, p.navAnchor->point.v});
            createAt = {pixel.x, pixel.y};
        } else {
            const Vec2 nav = contactNavPoint(p.x, p.y);
            centre = {nav.x, nav.y, kNavNoObject};
            createAt = {p.x, p.y};
        }
        runProjectileCreates(copy, createAt);
    } else {
        const ContentObject& object = content->objects[ammoActor];
        if (const NavAnchor* anchor = actors[ammoActor].navPoint()) {
            centre = anchor->point;
            const Vec2 pixel = contactPixelPoint({anchor->point.u, anchor->point.v});
            createAt = {pixel.x, pixel.y};
        } else {
            const Vec2 nav = contactNavPoint(object.position.x, object.position.y);
            centre = {nav.x, nav.y, kNavNoObject};
            createAt = object.position;
        }
        runCreateCommands(ammoActor, createAt, false);
    }
    // An anchor's point may name a navigation object; the centre of the damage zone is passed on
    // without one.
    centre.object = kNavNoObject;

    const Vec2 at = contactPixelPoint(contact.point);
    const ContentPosition contactAt{finiteOrZero(at.x), finiteOrZero(at.y)};
    if (record) {
        // The record is looked up by index again, so no reference to it is held across the CREATE
        // calls.
        Projectile& p = projectiles[*record];
        p.x = contactAt.x;
        p.y = contactAt.y;
        updateProjectileCell(p);
    }
    if (hasAmmoActor && content != nullptr && ammoActor < content->objects.size()) {
        content->objects[ammoActor].position = contactAt;
        updateActorCell(ammoActor, true);
    }
    // From here the copy stands at the contact point, while centre still holds where the
    // ammunition was.
    copy.x = contactAt.x;
    copy.y = contactAt.y;
    applyDamageZone(copy, centre, hitStepMs);
    projectileHitActor(copy, actor, true);

    std::optional<uint64_t> removed = record;
    // A hit known only by its actor may still have a projectile carried by it. The generation must
    // match as well, so that a projectile tied to another use of the slot is left alone.
    if (!removed && hasAmmoActor) {
        for (uint64_t i = 0; i < projectiles.size(); ++i) {
            if (projectiles[i].carrier && *projectiles[i].carrier == ammoActor &&
                projectiles[i].generation == copy.generation) {
                removed = i;
                break;
            }
        }
    }
    if (removed) {
        Projectile& p = projectiles[*removed];
        releaseProjectile(p);
        // live is cleared before the sync, so the sync is given a projectile that is already dead.
        p.live = false;
        syncProjectileNavObstacle(p, std::nullopt);
    }
    if (hasAmmoActor) {
        // An owner index outside the actors, as for ammunition without an owner, gives no killer.
        const std::optional<size_t> killer =
            copy.ownerActor < actors.size() ? std::optional<size_t>(copy.ownerActor) : std::nullopt;
        destroyActor(ammoActor, killer);
    }
    return true;
}

} // namespace kavel
