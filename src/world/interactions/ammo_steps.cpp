// The movement steps of ammunition (free flight, stops and bounces, grenades) and the contact of an
// actor's move, over the contact engine.

#include "content/level.h"
#include "world/content_readings/classification.h"
#include "world/math/contact_geometry.h"
#include "world/math/damage_arithmetic.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/interactions/contact_engine.h"
#include "world/infrastructure/nav_obstacle_sync.h"
#include "world/content_readings/property_lookups.h"

#include <cmath>

namespace kavel {

namespace {

// Set in the tags and body ids of projectiles; clearing it gives back the projectile's id.
constexpr uint64_t kProjectileTagBit = uint64_t{1} << 62;
// bounceOffDecor only asks whether a restart value is zero, so there this number simply means that
// a restart is allowed.
constexpr int32_t kGrenadeRestart = 200;

// The empty list is static because the function returns a reference, which must outlive the call.
const TextNodeList& classList(const SceneContent* content, uint32_t classIndex) {
    static const TextNodeList kEmpty;
    if (content == nullptr || classIndex >= content->classes.size()) {
        return kEmpty;
    }
    return textNodesOrEmpty(content->classes[classIndex].properties);
}

const TextNodeList& objectList(const SceneContent* content, uint64_t object) {
    static const TextNodeList kEmpty;
    if (content == nullptr || object >= content->objects.size()) {
        return kEmpty;
    }
    return textNodesOrEmpty(content->objects[object].properties);
}

// The class's own flag when given, else its "Over-water" property.
bool classOverWater(const SceneContent* content, uint32_t classIndex) {
    if (content == nullptr || classIndex >= content->classes.size()) {
        return false;
    }
    const ContentClass& cls = content->classes[classIndex];
    if (cls.flags.overWater) {
        return *cls.flags.overWater;
    }
    return readPropertyBool(textNodesOrEmpty(cls.properties), "Over-water", false);
}

// The flag counts only inside an "item" block; the same property elsewhere in the list is not
// looked at.
bool onlyForPlayerItem(const TextNodeList& properties) {
    const TextNode* item = findTypeNode(properties, "item");
    return item != nullptr && readPropertyBool(item->children, "Only-for-player", false);
}

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A pixel point with each non-finite coordinate made 0, so that none is ever stored.
Vec2 storablePixelPoint(Vec2 nav) {
    Vec2 p = contactPixelPoint(nav);
    if (!std::isfinite(p.x)) {
        p.x = 0.0f;
    }
    if (!std::isfinite(p.y)) {
        p.y = 0.0f;
    }
    return p;
}

bool outsideMap(const Level* level, float x, float y) {
    if (level == nullptr) {
        return false;
    }
    // Written as a negated range so that a NaN coordinate counts as outside. A level 10 wide and
    // 10 high accepts x from 1 to just under 640 and y from 1 to just under 320.
    return !(x >= 1.0f && y >= 1.0f && x < static_cast<float>(level->width) * 64.0f &&
             y < static_cast<float>(level->height) * 32.0f);
}

bool isActorTag(const ContactBody& body, uint64_t tag, size_t actorCount) {
    // Comparing with the actor count also rejects tags with bit 63 set, since they are far larger
    // than any index.
    return body.bodyType == kContactActor && (tag & kProjectileTagBit) == 0 && tag < actorCount;
}

} // namespace

namespace {

// The filters of the projectile's class on a contact: true when the projectile passes through.
bool ammoPassesThrough(const GameWorld& world, const Projectile& projectile, const ContactBody& body, uint64_t tag) {
    // Water is the one kind of decor that a class setting can let a projectile cross; other decor
    // always counts as met.
    if (body.bodyType == kContactWaterDecor) {
        return classOverWater(world.content, projectile.classIndex);
    }
    if (body.bodyType != kContactActor) {
        return false;
    }
    // Another projectile, or a tag that names no actor, is never passed through.
    if (!isActorTag(body, tag, world.actors.size())) {
        return false;
    }
    if (onlyForPlayerItem(objectList(world.content, tag))) {
        return true;
    }
    if (tag == world.player && world.surprise.isActive(kSurpriseInvisibleDrone)) {
        return true;
    }
    // The flag is read from the projectile's class, and applies only when the object met has that
    // same class.
    return world.content != nullptr && tag < world.content->objects.size() &&
           world.content->objects[tag].classIndex == projectile.classIndex &&
           readPropertyBool(classList(world.content, projectile.classIndex), "Ignore-same-class-objects", false);
}

bool classSaysStraight(const SceneContent* content, uint32_t classIndex) {
    return content != nullptr && classIndex < content->classes.size() &&
           behavioursInclude(content->classes[classIndex].behaviours, "straight");
}

// The geometry is in navigation space, while before and stuckReference are pixels; mixing them
// would break the comparison that tells whether the shot moved. Both callers fill it after a sweep
// that met decor.
struct BounceInput {
    Vec2 start;        // navigation space
    Vec2 target;       // navigation space
    Vec2 contact;      // navigation space
    Vec2 displacement; // navigation space
    ContactBody body;  // the decor met
    ContentPosition before; // pixels, before the step
    ContentPosition stuckReference; // the position a shot that did not move still has
    std::optional<uint64_t> carrier;
    // Read only when there is no carrier, whose shield would otherwise take the wear.
    bool wearOwnShield = false;
};

} // namespace

// Bounces a projectile off the decor it met: steps shared by shots and grenades.
static void bounceOffDecor(GameWorld& world, Projectile& projectile, const BounceInput& in, AmmoStepResult& result) {
    // The projectile goes back to the pixel point of its start, and the step ends there: the new
    // velocity is stored for later steps, and no remaining distance is travelled in this one.
    ActorState* carrier = in.carrier && *in.carrier < world.actors.size() ? &world.actors[*in.carrier] : nullptr;
    const Vec2 restored = storablePixelPoint(in.start);
    projectile.x = restored.x;
    projectile.y = restored.y;
    Vec2 velocity = in.displacement;
    int32_t restart = 0;
    // A "straight" class may always restart. Other shots may do so only while their carrier's
    // counter is not zero, and without a carrier not at all.
    if (classSaysStraight(world.content, projectile.classIndex)) {
        restart = kGrenadeRestart;
    } else if (carrier != nullptr) {
        restart = carrier->bounceRestartCounter;
    }
    // An exact comparison: the shot counts as stuck only if its restored point equals the
    // reference in both coordinates.
    const bool moved = !(restored.x == in.stuckReference.x && restored.y == in.stuckReference.y);
    // A stuck shot that may restart is judged as if it were pushed along its current direction, at
    // thrust times the direction's unit step, since its own displacement got it nowhere.
    if (!moved && restart != 0) {
        const int32_t d = carrier != nullptr ? carrier->direction : vectorDirection({projectile.headingX, projectile.headingY});
        const Vec2 unit = directionVector(d);
        velocity = {unit.x * projectile.thrust, unit.y * projectile.thrust};
    }
    // Small steps cause neither effect nor wear: (1, 1) adds up to 2 and is ignored, (1.5, 1) adds
    // up to 2.5 and counts.
    if (std::fabs(in.displacement.x) + std::fabs(in.displacement.y) > 2.0f) {
        world.spawnBounceFx(projectile, ContentPosition{restored.x, restored.y}, in.contact.x, in.contact.y);
        // Uses the speed from before the bounce, as speed is only replaced further down. Speed 20
        // and weight 3 wear off 6, and the shield stops at 0.
        const float wear = projectile.speed * projectile.weight * 0.1f;
        if (carrier != nullptr) {
            carrier->shield = std::max(0.0f, carrier->shield - wear);
        } else if (in.wearOwnShield) {
            projectile.shield = std::max(0.0f, projectile.shield - wear);
        }
    }
    const Vec2 toContact{in.contact.x - in.start.x, in.contact.y - in.start.y};
    Vec2 stored = in.start;
    Vec2 newVelocity = in.displacement;
    // A shot not heading towards the contact is not turned: it keeps its displacement as velocity,
    // and its anchor goes on to the target instead of staying at the start.
    if (!isWithinQuarterTurn(velocity, toContact)) {
        stored = in.target;
    } else {
        const float size = projectile.size;
        Vec2 surface;
        // The surface vector points from the start towards the decor. Boxes need their two corners
        // relative to the start; other shapes are taken as a line, vertical when both x values
        // agree.
        if (in.body.contactClass == kContactBox) {
            surface = boxSurfaceDirection({in.body.shape[0] - in.start.x, in.body.shape[1] - in.start.y},
                                          {in.body.shape[2] - in.start.x, in.body.shape[3] - in.start.y}, toContact,
                                          size);
        } else if (in.body.shape[0] == in.body.shape[2]) {
            // With the line at x 50, the start at 60 and size 4, the difference is -10 and the
            // surface is (-4, 0).
            surface = {in.body.shape[0] - in.start.x < 0.0f ? -size : size, 0.0f};
        } else {
            surface = {0.0f, in.body.shape[1] - in.start.y < 0.0f ? -size : size};
        }
        // A stuck shot that may not restart skips the bounce and keeps its displacement as
        // velocity.
        if (moved || restart != 0) {
            const std::optional<Bounce> bounce =
                bounceVelocity(velocity, surface, projectile.thrust, projectile.elasticity, restart != 0);
            if (bounce) {
                newVelocity = bounce->velocity;
                // A restart from rest uses up the carrier's counter. A "straight" class does not
                // depend on the counter and can restart again.
                if (bounce->fromRest && carrier != nullptr) {
                    carrier->bounceRestartCounter = 0;
                }
            }
        }
    }
    // A velocity with any non-finite part becomes zero, so that speed and heading are never worked
    // out from it.
    if (!finite(newVelocity)) {
        newVelocity = {};
    }
    projectile.velocityX = newVelocity.x;
    projectile.velocityY = newVelocity.y;
    projectile.speed = std::hypot(newVelocity.x, newVelocity.y);
    const int32_t d = vectorDirection(newVelocity);
    // When the velocity yields no compass direction, the heading and the carrier's direction stay
    // as they were.
    if (d < kNoCompassDirection) {
        const Vec2 unit = unitVector(directionVector(d));
        projectile.headingX = unit.x;
        projectile.headingY = unit.y;
        if (carrier != nullptr) {
            carrier->direction = d;
        }
    }
    result.bounced = true;
    // The navigation point may be the start or the target, but the pixel pair is the position
    // before the step, which moveGrenadeStep later reads as its stuck reference.
    const NavAnchor anchor{NativeNavPoint{stored.x, stored.y, kNavNoObject}, in.before.x, in.before.y};
    if (projectile.navAnchor) {
        projectile.navAnchor = anchor;
    }
    if (carrier != nullptr) {
        // The carrier gets an anchor even if it had none, whereas the projectile's own is only
        // replaced when present.
        carrier->navAnchor = anchor;
    }
    result.handled = true;
    result.positionSet = true;
    result.position = {projectile.x, projectile.y};
}

// Moves a projectile by one step: the grenade path gets the first try, then one sweep decides
// between free flight, a stop and a bounce. A result that is not handled means that the step was
// not made here and the projectile's position is unchanged.
AmmoStepResult GameWorld::moveAmmoStep(Projectile& projectile, ContentPosition target, Vec2 displacement,
                                       float stepSeconds) {
    // A step that is not finite does nothing: no position is ever stored non-finite.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !finite(displacement)) {
        AmmoStepResult nothing;
        nothing.handled = true;
        return nothing;
    }
    AmmoStepResult grenade = moveGrenadeStep(projectile, displacement, stepSeconds);
    if (grenade.handled) {
        return grenade;
    }
    if (!usesGraphContacts()) {
        return {};
    }
    const std::optional<uint64_t> carrier =
        projectile.carrier && *projectile.carrier < actors.size() ? projectile.carrier : std::nullopt;
    AmmoStepResult result;
    // Only a moving shot is removed at the edge; one with zero displacement stays even if it lies
    // outside.
    if ((displacement.x != 0.0f || displacement.y != 0.0f) && outsideMap(level, target.x, target.y)) {
        projectile.live = false;
        if (carrier) {
            // The carrier is marked dead and hidden before it is taken off the map, and its cell
            // is updated last, once it is gone.
            actors[*carrier].alive = false;
            actors[*carrier].visible = false;
            takeOffMap(*carrier);
            removeActor(*carrier);
            updateActorCell(*carrier, true);
        }
        result.handled = true;
        result.positionSet = true;
        result.position = {target.x, target.y};
        return result;
    }
    // The graph is built on first need, since the syncs and the sweep below work on it.
    if (!navGraph) {
        buildNavigationGraph(true);
    }
    const ContentPosition before{projectile.x, projectile.y};
    ContactBody mover;
    mover.bodyType = kContactActor;
    mover.kind = static_cast<uint32_t>(ActorKind::Ammo);
    mover.generation = projectile.generation;
    mover.ownerGeneration = projectile.ownerGeneration;
    mover.ownerId = projectile.ownerActor + 1;
    // An age too large for 32 bits is held at the largest value instead of being converted, so a
    // very old shot does not look new.
    mover.age = projectile.ageMs >= 4294967295.0f ? 4294967295u : wrapToUint32(projectile.ageMs);
    mover.ignoresOwner = projectile.ignoreOwner;
    // Below size 2 the shot is a point, and the sweep further down gives it radius 0 to match.
    mover.contactClass = projectile.size < 2.0f ? kContactPoint : kContactCircle;
    mover.position = contactNavPoint(projectile.x, projectile.y);
    mover.size = projectile.size;
    Vec2 start = mover.position;
    uint64_t moverObject = kNoIndex;
    if (carrier) {
        // Synced before the graph object is looked up, so that the index read next belongs to the
        // current obstacle.
        syncActorNavObstacle(*carrier, std::nullopt, false);
        mover.bodyId = *carrier + 1;
        moverObject = *carrier < actorGraphObject.size() ? actorGraphObject[*carrier] : kNoIndex;
        // The anchor's navigation point is preferred as the start of the sweep; the point worked
        // out from pixels serves only when there is no anchor.
        if (const NavAnchor* anchor = actors[*carrier].navPoint()) {
            start = {anchor->point.u, anchor->point.v};
        }
    } else {
        // As with a carrier, the sync comes first because navObstacleId is read from the
        // projectile right after it.
        syncProjectileNavObstacle(projectile, std::nullopt);
        mover.bodyId = projectile.id | kProjectileTagBit;
        moverObject = projectile.navObstacleId;
        if (projectile.navAnchor) {
            start = {projectile.navAnchor->point.u, projectile.navAnchor->point.v};
        }
    }
    const Vec2 targetNav = contactNavPoint(target.x, target.y);

    // A shot that fails these tests is not stopped: it has no body to sweep with and moves freely
    // to the target.
    bool tested = projectile.size > 0.0f && isProjectileVisible(projectile) && navGraph &&
                  moverObject < navGraph->objects.size() && navGraph->objects[moverObject].live;
    if (tested) {
        const bool classInvisible = content != nullptr && projectile.classIndex < content->classes.size() &&
                                    content->classes[projectile.classIndex].flags.invisible.value_or(false);
        // Hidden shots meet nothing unless their class sets "Keep-bb-when-invisible", which keeps
        // their contacts.
        if ((projectile.blinkHidden || classInvisible) &&
            !readPropertyBool(classList(content, projectile.classIndex), "Keep-bb-when-invisible", false)) {
            tested = false;
        }
    }
    std::optional<ContactBody> body;
    GraphSweepContact sweep;
    if (tested) {
        const float radius = projectile.size < 2.0f ? 0.0f : projectile.size;
        sweep = sweepGraphContact(*navGraph, moverObject, mover, start, targetNav, radius, true);
        // The position has not been touched yet, so the caller can still make the step in another
        // way.
        if (sweep.untestable) {
            return {};
        }
        if (sweep.found) {
            body = describeGraphContact(sweep.tag);
        }
        // Passing through clears the body, and the shot then takes the whole step to the target;
        // no second sweep is made from this contact.
        if (body && ammoPassesThrough(*this, projectile, *body, sweep.tag)) {
            body.reset();
        }
    }
    if (!body) {
        projectile.x = target.x;
        projectile.y = target.y;
        const NavAnchor anchor{NativeNavPoint{targetNav.x, targetNav.y, kNavNoObject}, before.x, before.y};
        // Only an anchor that already exists is moved along; a carrier without one does not gain
        // it by flying.
        if (carrier && actors[*carrier].navAnchor) {
            actors[*carrier].navAnchor = anchor;
        }
        // A registered shot's own point follows it too, or its next sweep would start behind it.
        if (!carrier && projectile.navAnchor) {
            projectile.navAnchor = anchor;
        }
        result.handled = true;
        result.positionSet = true;
        result.position = {target.x, target.y};
        return result;
    }
    const bool actorHit = isActorTag(*body, sweep.tag, actors.size());
    // An actor body, which includes another projectile, always stops the shot. Decor stops it too
    // unless objectHitsOnly is set, in which case it bounces.
    if (body->bodyType == kContactActor || !projectile.objectHitsOnly) {
        const Vec2 at = storablePixelPoint(sweep.point);
        projectile.x = at.x;
        projectile.y = at.y;
        result.handled = true;
        result.stopped = true;
        result.contact = true;
        result.positionSet = true;
        result.position = at;
        result.contactPoint = at;
        // hitActor is set only when the tag is an actor index, so a meeting with another
        // projectile reports a contact without one.
        if (actorHit) {
            result.hitActor = sweep.tag;
        }
        return result;
    }
    BounceInput in;
    in.start = start;
    in.target = targetNav;
    in.contact = sweep.point;
    in.displacement = displacement;
    in.body = *body;
    in.before = before;
    in.stuckReference = before;
    in.carrier = carrier;
    // A shot without a carrier wears its own shield only if it has an anchor.
    in.wearOwnShield = !carrier && projectile.navAnchor.has_value();
    bounceOffDecor(*this, projectile, in, result);
    return result;
}

// Handles only a carried "grenade-ammo" shot with verticalBounce while graph contacts are in use.
// Anything else gets an unhandled result, and moveAmmoStep goes on with its ordinary path.
AmmoStepResult GameWorld::moveGrenadeStep(Projectile& projectile, Vec2 displacement, float stepSeconds) {
    if (content == nullptr || projectile.classIndex >= content->classes.size() ||
        !equalsLowercase(content->classes[projectile.classIndex].name, "grenade-ammo") || !projectile.carrier ||
        *projectile.carrier >= actors.size() || !projectile.verticalBounce || !usesGraphContacts()) {
        return {};
    }
    if (!finite(displacement)) {
        return {};
    }
    const uint64_t carrierIndex = *projectile.carrier;
    markActorDirty(carrierIndex);
    // Kept so that a sweep that cannot be tested can be undone: the setup just below may change
    // both values before that is known.
    const std::optional<NavAnchor> savedAnchor = actors[carrierIndex].navAnchor;
    const int32_t savedRestart = actors[carrierIndex].bounceRestartCounter;
    // The first step gives the carrier its anchor and a restart value that is not zero, which lets
    // a grenade that is stuck bounce off once from rest.
    if (!actors[carrierIndex].navAnchor) {
        const Vec2 point = contactNavPoint(projectile.x, projectile.y);
        actors[carrierIndex].navAnchor = NavAnchor{NativeNavPoint{point.x, point.y, kNavNoObject}, projectile.x, projectile.y};
        actors[carrierIndex].bounceRestartCounter = kGrenadeRestart;
    }
    AmmoStepResult result;
    result.handled = true;
    // Copies the projectile's position to the carrier's object before the obstacle is synced, so
    // the obstacle follows. It reads the position when called, so projectile.x and projectile.y
    // must be final by then.
    const auto finish = [&]() {
        if (carrierIndex < content->objects.size()) {
            content->objects[carrierIndex].position = {projectile.x, projectile.y};
        }
        syncActorNavObstacle(carrierIndex, std::nullopt, true);
        result.positionSet = true;
        result.position = {projectile.x, projectile.y};
        return result;
    };
    const ContentPosition before{projectile.x, projectile.y};
    // A copy, because the carrier's anchor is overwritten before its old pixel position is needed
    // for the bounce.
    const NavAnchor anchorBefore = *actors[carrierIndex].navAnchor;
    const Vec2 start{anchorBefore.point.u, anchorBefore.point.v};
    // A grenade at rest records its current position in the anchor. The next step compares with
    // that pair, and can so tell that the grenade has not moved.
    if (displacement.x == 0.0f && displacement.y == 0.0f) {
        actors[carrierIndex].navAnchor->worldX = projectile.x;
        actors[carrierIndex].navAnchor->worldY = projectile.y;
        projectile.velocityX = 0.0f;
        projectile.velocityY = 0.0f;
        projectile.speed = 0.0f;
        return finish();
    }
    const Vec2 newPoint{start.x + displacement.x, start.y + displacement.y};
    const Vec2 target = contactPixelPoint(newPoint);
    // Converting to pixels can give a non-finite point, which is treated like leaving the map.
    if (!finite(target) || outsideMap(level, target.x, target.y)) {
        projectile.live = false;
        actors[carrierIndex].alive = false;
        actors[carrierIndex].visible = false;
        takeOffMap(carrierIndex);
        removeActor(carrierIndex);
        updateActorCell(carrierIndex, true);
        result.positionSet = true;
        // A non-finite target is never reported; the last position of the projectile takes its
        // place.
        result.position = finite(target) ? target : Vec2{projectile.x, projectile.y};
        // This path does not go through finish, which would write the projectile's position to the
        // carrier's object; the removed carrier only has its obstacle synced.
        syncActorNavObstacle(carrierIndex, std::nullopt, false);
        return result;
    }
    const NavAnchor movedAnchor{NativeNavPoint{newPoint.x, newPoint.y, kNavNoObject}, before.x, before.y};
    if (!navGraph) {
        buildNavigationGraph(true);
    }
    // Must precede the lookup of the graph object, which the sync may have renewed.
    syncActorNavObstacle(carrierIndex, std::nullopt, false);
    const uint64_t moverObject = carrierIndex < actorGraphObject.size() ? actorGraphObject[carrierIndex] : kNoIndex;
    const auto freeMove = [&]() {
        projectile.x = target.x;
        projectile.y = target.y;
        actors[carrierIndex].navAnchor = movedAnchor;
        return finish();
    };
    // Without a live graph object there is nothing to sweep with, so the grenade takes the whole
    // step.
    if (!navGraph || moverObject >= navGraph->objects.size() || !navGraph->objects[moverObject].live) {
        return freeMove();
    }
    ContactBody mover = describeActorContact(carrierIndex);
    // Owner, kind and age come from the projectile, as the sweep must treat the carrier as its
    // ammunition.
    mover.ownerId = projectile.ownerActor + 1;
    mover.kind = static_cast<uint32_t>(ActorKind::Ammo);
    mover.age = wrapToUint32(projectile.ageMs);
    const GraphSweepContact sweep =
        sweepGraphContact(*navGraph, moverObject, mover, start, newPoint, projectile.size, false);
    if (sweep.untestable) {
        // Puts back the anchor and the restart counter, then syncs the obstacle again, so that
        // moveAmmoStep finds the carrier's state as it was.
        actors[carrierIndex].navAnchor = savedAnchor;
        actors[carrierIndex].bounceRestartCounter = savedRestart;
        syncActorNavObstacle(carrierIndex, std::nullopt, false);
        return {};
    }
    std::optional<ContactBody> body;
    if (sweep.found) {
        body = describeGraphContact(sweep.tag);
    }
    if (body && ammoPassesThrough(*this, projectile, *body, sweep.tag)) {
        body.reset();
    }
    if (!body) {
        // Scales the displacement to 14 ms: a step of 0.028 s gives 0.5, so (6, 2) becomes a
        // velocity of (3, 1). A step of no length gives zero velocity instead of a division by
        // zero.
        const float frames = stepSeconds > 0.0f ? 14.0f / (stepSeconds * 1000.0f) : 0.0f;
        projectile.velocityX = displacement.x * frames;
        projectile.velocityY = displacement.y * frames;
        projectile.speed = std::hypot(projectile.velocityX, projectile.velocityY);
        return freeMove();
    }
    if (body->bodyType == kContactActor) {
        const Vec2 at = storablePixelPoint(sweep.point);
        // Another projectile also counts as an actor body but has no actor entry to wake or flash,
        // so only real actor indexes get this far.
        if (isActorTag(*body, sweep.tag, actors.size())) {
            wakeActor(sweep.tag);
            if ((actorStateFlags(sweep.tag) & kStateInvulnerable) == 0) {
                actors[sweep.tag].hitFlash = true;
            }
            result.hitActor = sweep.tag;
        }
        projectile.x = at.x;
        projectile.y = at.y;
        // Worked out from the stored pixel point instead of the sweep's, so that the anchor and
        // the position agree even when a coordinate was replaced by 0.
        const Vec2 atNav = contactNavPoint(at.x, at.y);
        actors[carrierIndex].navAnchor = NavAnchor{NativeNavPoint{atNav.x, atNav.y, kNavNoObject}, before.x, before.y};
        result.stopped = true;
        result.contact = true;
        result.contactPoint = at;
        return finish();
    }
    BounceInput in;
    in.start = start;
    in.target = newPoint;
    in.contact = sweep.point;
    in.displacement = displacement;
    in.body = *body;
    in.before = before;
    // The reference is the pixel position the anchor kept from an earlier step, where moveAmmoStep
    // uses the position just before this one. A grenade counts as stuck when its start is still
    // there.
    in.stuckReference = {anchorBefore.worldX, anchorBefore.worldY};
    in.carrier = carrierIndex;
    bounceOffDecor(*this, projectile, in, result);
    // bounceOffDecor has put the projectile back at its start, and finish now carries that
    // position over to the object and the obstacle.
    return finish();
}

// Finds what an actor's move would meet, without moving the actor; resolveAmmoHit takes the
// result. Handled without found means a free path, untestable means that the sweep gave no answer,
// and ignored marks a body that was met but must not count.
MoveContact GameWorld::findMoveContact(uint64_t actor, Vec2 from, Vec2 to, float radius) {
    MoveContact result;
    if (actor >= actors.size() || !usesGraphContacts()) {
        return result;
    }
    if (!navGraph) {
        buildNavigationGraph(true);
    }
    // Brings the mover's obstacle up to date before its graph object is looked up and swept.
    syncActorNavObstacle(actor, std::nullopt, true);
    const uint64_t object = actor < actorGraphObject.size() ? actorGraphObject[actor] : kNoIndex;
    // An actor without a live graph object collides with nothing, which counts as a handled move
    // with no contact.
    if (!navGraph || object >= navGraph->objects.size() || !navGraph->objects[object].live) {
        result.handled = true;
        return result;
    }
    const ContactBody mover = describeActorContact(actor);
    const GraphSweepContact sweep = sweepGraphContact(*navGraph, object, mover, from, to, radius, false);
    if (sweep.untestable) {
        result.untestable = true;
        return result;
    }
    result.handled = true;
    result.tag = sweep.tag;
    result.point = sweep.point;
    result.found = sweep.found;
    result.touchedAmmo = sweep.touchedAmmo;
    if (!sweep.found) {
        return result;
    }
    result.body = describeGraphContact(sweep.tag);
    // The graph object of the body met: the mover's object is synced next to it.
    if ((sweep.tag >> 63) != 0) {
        // Tags with bit 63 set have no index table here, so the graph is searched for the first
        // live object, other than a probe, owned by the tag.
        for (uint64_t i = 0; i < navGraph->objects.size(); ++i) {
            const NativeNavGraphObject& met = navGraph->objects[i];
            if (met.live && !met.probe && met.owner == sweep.tag) {
                result.graphObject = i;
                break;
            }
        }
    } else if ((sweep.tag & kProjectileTagBit) == 0 && sweep.tag < actorGraphObject.size() &&
               actorGraphObject[sweep.tag] != kNoIndex) {
        result.graphObject = actorGraphObject[sweep.tag];
    }
    if (!result.body) {
        return result;
    }
    const ContactBody& body = *result.body;
    const bool drone = surprise.isActive(kSurpriseInvisibleDrone);
    if ((sweep.tag & kProjectileTagBit) != 0 && (sweep.tag >> 63) == 0) {
        // Clearing bit 62 turns the body id into the projectile's id, which projectileIds maps to
        // an index. An entry that is out of range or no longer live leaves result.projectile
        // empty.
        const auto found = projectileIds.find(body.bodyId & ~kProjectileTagBit);
        if (found != projectileIds.end() && found->second < projectiles.size() && projectiles[found->second].live) {
            result.projectile = found->second;
            if (projectiles[found->second].navObstacleId != kNoIndex) {
                result.graphObject = projectiles[found->second].navObstacleId;
            }
        }
    } else if (isActorTag(body, sweep.tag, actors.size())) {
        // Lets resolveAmmoHit find the record of a carried shot and remove it together with its
        // actor.
        result.projectile = firstCarriedProjectile(*this, sweep.tag);
        // The player still meets items marked "Only-for-player"; for any other mover they are
        // ignored.
        if (actor != player && onlyForPlayerItem(objectList(content, sweep.tag))) {
            result.ignored = true;
        }
        // While the drone surprise is active, other actors pass the player; the test further down
        // does the same for the player's own moves.
        if (sweep.tag == player && drone) {
            result.ignored = true;
        }
        if (content != nullptr && actor < content->objects.size() && sweep.tag < content->objects.size()) {
            // The class is the mover's, and its flag decides only when both objects share that
            // class.
            const uint32_t cls = content->objects[actor].classIndex;
            if (content->objects[sweep.tag].classIndex == cls &&
                readPropertyBool(classList(content, cls), "Ignore-same-class-objects", false)) {
                result.ignored = true;
            }
        }
    }
    // Covers every actor body, projectiles included, while decor still blocks the player.
    if (actor == player && drone && body.bodyType == kContactActor) {
        result.ignored = true;
    }
    // An actor's own object properties decide here, whereas for a projectile the class flag comes
    // first and the class property second.
    if (body.bodyType == kContactWaterDecor && readPropertyBool(objectList(content, actor), "Over-water", false)) {
        result.ignored = true;
    }
    return result;
}

} // namespace kavel
