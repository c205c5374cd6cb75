// The flight of one projectile per entity step: age, fall, blink, guidance, motion, contacts,
// wall bounces, hits and the end of the shot.

#include "content/level.h"
#include "content/property_readers.h"
#include "world/motion/body_motion.h"
#include "world/content_readings/classification.h"
#include "world/math/collision_responses.h"
#include "world/math/contact_geometry.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/setup/actor_instantiation.h"
#include "world/records/projectile_ranges.h"
#include "world/math/iso_geometry.h"
#include "world/content_readings/property_lookups.h"
#include "world/gameplay/weapon_panel.h"

#include <cmath>

namespace kavel {

namespace {

constexpr double kNavScale = 35.7770881652832;
constexpr uint16_t kOpenWater = 0x100;
constexpr float kOwnerGraceMs = 500.0f;
constexpr int kWallHalvings = 16;

// Shots of these classes reflect off walls in the same way as those with verticalBounce set.
bool isSawClass(std::string_view name) {
    return namesEqualIgnoringCase(name, "saw-ammo-empty") || namesEqualIgnoringCase(name, "saw-ammo") ||
           namesEqualIgnoringCase(name, "saw-ammo-kv");
}

ContentPosition lerp(ContentPosition a, ContentPosition b, float t) {
    return ContentPosition{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

} // namespace

// Moves one shot forward by dt seconds, which must be above zero because the world velocity is
// divided by it. The flags landed and expired steer the rest: either one skips guidance, motion
// and contacts and leads straight to the hit. Otherwise the contact step comes first, and the path
// is checked for walls and bodies only if that step found nothing.
void GameWorld::advanceProjectile(size_t index, float dt, bool syncObstacles) {
    if (index >= projectiles.size() || content == nullptr) {
        return;
    }
    const float dtMs = dt * 1000.0f;
    // However the advance ends, the shot's motion stays within the level's bound.
    struct KeepMotionInRange {
        GameWorld& world;
        size_t index;
        // Runs on leaving the scope, so the early returns below need no call of their own.
        ~KeepMotionInRange() {
            if (index < world.projectiles.size()) {
                keepProjectileMotionInRange(world.projectiles[index], world.velocityBound);
            }
        }
    } keepMotionInRange{*this, index};
    // Spawns and destructions may grow the actor vector; the record is always found by index.
    const auto shot = [this, index]() -> Projectile& { return projectiles[index]; };
    // Returns the carrier only while its index lies within the actors; otherwise the shot is
    // treated as having no body.
    const auto carrierIndex = [this, &shot]() -> std::optional<uint64_t> {
        const Projectile& p = shot();
        if (p.carrier && *p.carrier < actors.size()) {
            return p.carrier;
        }
        return std::nullopt;
    };
    // Callers pass false for refreshCell when the move is temporary, so the carrier is not entered
    // into a cell it leaves again within the same step.
    const auto setCarrierPosition = [this, &carrierIndex](ContentPosition position, bool refreshCell) {
        const std::optional<uint64_t> carrier = carrierIndex();
        if (carrier && *carrier < content->objects.size()) {
            content->objects[*carrier].position = position;
            if (refreshCell) {
                updateActorCell(*carrier, true);
            }
        }
    };
    // Called before each return below, so the navigation obstacles match the state the shot ends
    // the step in.
    const auto finish = [this, &shot, &carrierIndex, syncObstacles]() {
        if (!syncObstacles) {
            return;
        }
        if (const std::optional<uint64_t> carrier = carrierIndex()) {
            syncActorNavObstacle(*carrier, std::nullopt, true);
        }
        syncProjectileNavObstacle(shot(), std::nullopt);
    };
    // The end of a shot: its carrier dies, or the class's destruction effects play where it is.
    const auto deathEffects = [this, &shot, &carrierIndex](bool dying) {
        const Projectile& p = shot();
        const bool ownerValid = p.ownerActor < actors.size();
        if (const std::optional<uint64_t> carrier = carrierIndex()) {
            std::optional<size_t> killer;
            // A shot that ends by itself or by a hit credits its owner, while one destroyed by
            // damage names no killer.
            if (!dying && p.ownerActor != kNoIndex) {
                killer = static_cast<size_t>(p.ownerActor);
            }
            destroyActor(static_cast<size_t>(*carrier), killer);
            return;
        }
        if (p.classIndex >= content->classes.size()) {
            return;
        }
        const ContentClass& cls = content->classes[p.classIndex];
        // Without a carrier there is no placed object to explode, so a temporary one is put
        // together from the class at the shot's position.
        ContentObject object;
        object.classIndex = p.classIndex;
        object.properties = cls.properties;
        object.flags = cls.flags;
        object.body = cls.body;
        object.shadow = cls.shadow;
        object.position = ContentPosition{p.x, p.y};
        std::optional<size_t> owner;
        // A dying shot passes its owner on only if the index is in range; the other endings pass
        // any index except kNoIndex.
        if (dying ? ownerValid : p.ownerActor != kNoIndex) {
            owner = static_cast<size_t>(p.ownerActor);
        }
        const float altitude = classSettingsOf(p.classIndex).altitude;
        const uint32_t ownerGeneration = p.ownerGeneration;
        spawnExplosionFx(object, owner, altitude, false, ownerGeneration);
    };
    // Takes the carrier away without the destruction effects, for shots that sink in water or
    // leave the map.
    const auto removeCarrier = [this, &carrierIndex](bool hide) {
        if (const std::optional<uint64_t> carrier = carrierIndex()) {
            actors[*carrier].alive = false;
            if (hide) {
                actors[*carrier].visible = false;
            }
            takeOffMap(*carrier);
            removeActor(*carrier);
            updateActorCell(*carrier, true);
        }
    };

    // 1-2. Age.
    if (!shot().live) {
        finish();
        return;
    }
    if (shot().carrier) {
        const std::optional<uint64_t> carrier = carrierIndex();
        if (!carrier || !actors[*carrier].alive) {
            // The body was lost elsewhere, so the shot ends without effects of its own.
            shot().live = false;
            finish();
            return;
        }
    }
    shot().ageMs += dtMs;
    if (const std::optional<uint64_t> carrier = carrierIndex()) {
        actors[*carrier].ageMs = shot().ageMs;
    }

    // 3. Life.
    if (shot().lifeTimeMs > 0.0f && shot().ageMs >= shot().lifeTimeMs) {
        // Reached only with a positive life time; zero or less sets no age limit.
        shot().live = false;
        deathEffects(false);
        finish();
        return;
    }

    // 4. Dying: destroyed by damage, it ends once it is shown.
    {
        const std::optional<uint64_t> carrier = carrierIndex();
        const bool dying = (carrier && actors[*carrier].killPending) || (shot().navAnchor && shot().energyDepleted);
        // This branch returns either way, so a dying shot neither moves nor hits while its blink
        // runs on.
        if (dying) {
            if (advanceProjectileBlink(shot(), dtMs)) {
                deathEffects(true);
                shot().live = false;
            }
            finish();
            return;
        }
    }

    // 5. Fall.
    bool landed = false;
    if (shot().slopeNegative) {
        Projectile& p = shot();
        // The drop is taken from the last whole altitude, while the fraction is kept in altitude.
        // With both at 10 and a slope of -0.5, the height becomes 10 - 4.79 = 5.21 and the whole
        // part 5; the next step gives 5.21 - 2.40 = 2.81 and 2. The shot lands once the whole part
        // falls below 1.
        const float h = p.baseAltitude * std::sin(p.slope) + p.altitude;
        p.altitude = h;
        // A height that is not finite becomes 0, which lands the shot at once.
        p.baseAltitude = std::isfinite(h) ? std::trunc(h) : 0.0f;
        if (!(p.baseAltitude >= 1.0f)) {
            p.baseAltitude = 0.0f;
            landed = true;
        }
        if (const std::optional<uint64_t> carrier = carrierIndex()) {
            actors[*carrier].altitude = p.baseAltitude;
            actors[*carrier].altitudeSet = true;
        }
    }

    // 6-8. Blink, body graphics and guidance.
    if (!landed && !advanceProjectileBlink(shot(), dtMs)) {
        // Until the blink lets it through, the shot ages and falls but does not move or hit. A
        // landed shot does not wait here, so its hit is not delayed.
        finish();
        return;
    }
    if (const std::optional<uint64_t> carrier = carrierIndex()) {
        advanceSimulatedBodyGraphics(*carrier, stepMs);
    }
    // Holds for a shot with a damage delay whose remaining time is used up. It then deals its area
    // damage where it is.
    const bool expired = shot().damageAfterMs > 0.0f && shot().damageAfterLeftMs <= 0.0f;
    if (!landed && !expired) {
        updateProjectileGuidance(shot(), dtMs);
    }

    // 9. Reference points.
    const ContentPosition start{shot().x, shot().y};
    // Both differ from the start only for a shot that has create entries and an anchor. The create
    // step takes anchorWorld for an exploding shot and anchorPoint for one that met a contact.
    ContentPosition anchorWorld = start;
    ContentPosition anchorPoint = start;
    NativeNavPoint startNav;
    {
        const Vec2 n0 = toNavSpace({start.x, start.y});
        startNav = NativeNavPoint{n0.x, n0.y, kNavNoObject};
        const std::optional<uint64_t> carrier = carrierIndex();
        const NavAnchor* anchor = nullptr;
        if (carrier && actors[*carrier].navAnchor) {
            anchor = &*actors[*carrier].navAnchor;
            // Taken over whole, because the anchor's point also names its navigation object, which
            // the converted position lacks.
            startNav = anchor->point;
        } else if (shot().navAnchor) {
            anchor = &*shot().navAnchor;
        }
        if (!shot().createEntries.empty() && anchor != nullptr) {
            anchorWorld = ContentPosition{anchor->worldX, anchor->worldY};
            anchorPoint = toLevelSpace({anchor->point.u, anchor->point.v});
        }
    }

    // 10-11. Motion.
    const ContentClass* cls = shot().classIndex < content->classes.size() ? &content->classes[shot().classIndex] : nullptr;
    float stepThrust = -1.0f;
    if (cls != nullptr && ((shot().ownerActor == player && (namesEqualIgnoringCase(cls->name, "missile-ammo-kv") ||
                                                            namesEqualIgnoringCase(cls->name, "rocket-ammo"))) ||
                           isPulsarAmmoClass(*cls))) {
        // Applies to two of the player's own ammunition classes and to pulsar ammunition of any
        // owner. A class without a maximum thrust falls back to the shot's top speed.
        stepThrust = classSettingsOf(shot().classIndex).thrustMax.value_or(shot().speedMax);
    }
    Vec2 n;
    if (!landed && !expired) {
        Projectile& p = shot();
        BodyMotionParams params;
        params.maxThrust = p.speedMax;
        params.accelerationStep = p.accelerationStep;
        params.decelerationStep = p.decelerationStep;
        params.weight = p.weight;
        params.inertiaFactor = p.grip;
        params.frictionX = p.frictionFactor[0];
        params.frictionY = p.frictionFactor[1];
        params.stopThresholdX = p.frictionThreshold[0];
        params.stopThresholdY = p.frictionThreshold[1];
        params.useInertia = p.useInertia;
        params.coasting = p.launched;
        BodyMotionState state{p.velocityX, p.velocityY, p.speed, p.thrust};
        // The result is the displacement of this step along the navigation axes, not a velocity.
        // The changed motion values come back through state and are copied to the shot.
        n = advanceBodyMotion(params, state, Vec2{p.headingX, p.headingY}, dtMs, stepThrust);
        p.velocityX = state.velocityX;
        p.velocityY = state.velocityY;
        p.speed = state.speed;
        p.thrust = state.throttle;
    }
    const bool saw = cls != nullptr && isSawClass(cls->name);
    const bool bouncesVertically = shot().verticalBounce || saw;

    // 12. Vertical bounce over open water.
    if (shot().verticalBounce && !landed && !expired) {
        // The water test is made only while this offset is negative, whereas the carrier's
        // altitude uses its size without the sign.
        const float o = oscillationOffset(shot().speed, shot().ageMs, shot().bouncePeriodMs);
        bool water = false;
        if (o < 0.0f && level != nullptr && start.x >= 0.0f && start.y >= 0.0f &&
            start.x < 64.0f * static_cast<float>(level->width) && start.y < 32.0f * static_cast<float>(level->height)) {
            // Cells are 64 by 32 units and stored row by row. In a level 10 cells wide, the point
            // (130, 70) lies in row 2 and column 2, which is cell 22. The bounds test above keeps
            // both conversions in range.
            const size_t cell = static_cast<size_t>(start.y / 32.0f) * static_cast<size_t>(level->width) +
                                static_cast<size_t>(start.x / 64.0f);
            // The whole mask must match, so a cell with further bits set does not count as open
            // water.
            water = cell < level->cellEdgeMasks.size() && level->cellEdgeMasks[cell] == kOpenWater;
        }
        if (water) {
            if (const ContentClass* splash = findClass(*content, "Water-Splash")) {
                const size_t a = spawnObject(splash->index, start);
                if (a < actors.size()) {
                    actors[a].visible = false;
                    switchBehaviourOff(a);
                    actors[a].effectBody = true;
                }
            }
            // The water swallows the shot: this path returns before the hit and the destruction
            // effects.
            shot().live = false;
            removeCarrier(false);
            finish();
            return;
        }
        if (const std::optional<uint64_t> carrier = carrierIndex()) {
            actors[*carrier].altitude = std::fabs(o);
            actors[*carrier].altitudeSet = true;
        }
    }

    // 13-14. Target and the ammunition contact step.
    shot().worldVelocityX = (n.x - n.y) * 0.8944272f / dt;
    // Together with the line above, this turns the displacement into level axes and units per
    // second. A step of (10, 0) in 0.02 seconds gives a velocity of about (447.2, 223.6).
    shot().worldVelocityY = (n.x + n.y) * 0.4472136f / dt;
    // However fast the shot, where it heads stays within the world's position range.
    ContentPosition target =
        positionInRange({start.x + dt * shot().worldVelocityX, start.y + dt * shot().worldVelocityY});
    AmmoStepResult contact;
    if (!landed && !expired) {
        contact = moveAmmoStep(shot(), target, n, dt);
    }
    const bool contactFound = contact.contact;
    // A contact that names no actor is a wall.
    const bool contactWall = contact.contact && !contact.hitActor;
    const ContentPosition contactPosition{contact.contactPoint.x, contact.contactPoint.y};
    // The contact step may end the shot itself (a target off the map), contact or not.
    if (!shot().live) {
        finish();
        return;
    }
    if (contactFound) {
        target = contactPosition;
    } else if ((n.x != 0.0f || n.y != 0.0f) && level != nullptr &&
               !(target.x >= 1.0f && target.x < 64.0f * static_cast<float>(level->width) && target.y >= 1.0f &&
                 target.y < 32.0f * static_cast<float>(level->height))) {
        // A moving shot that leaves the map ends without a hit or effects. In a level 10 cells
        // wide, x must be at least 1 and below 640. The test is negated so that a target that is
        // not a number would count as outside.
        shot().live = false;
        removeCarrier(true);
        finish();
        return;
    }

    // 15-17. Distance, then the terrain and the bodies along the path.
    shot().distanceTravelled += static_cast<float>(
        std::sqrt(isoLengthSquared(static_cast<double>(target.x) - start.x, static_cast<double>(target.y) - start.y)));
    const bool overWater = cls != nullptr && classSettingsOf(shot().classIndex).overWater;
    bool wallHit = contactWall;
    std::optional<uint64_t> hitActor = contact.hitActor;
    ContentPosition position{shot().x, shot().y};
    if (!contactFound && !landed && !expired) {
        const float size = shot().size;
        // The share of the path covered before the first obstacle, where 1 means the whole path is
        // free.
        float m = 1.0f;
        if (level != nullptr && !level->isSegmentClear(start.x, start.y, target.x, target.y, size, overWater)) {
            float lo = 0.0f;
            float hi = 1.0f;
            // Halving keeps lo at a clear length and hi at a blocked one. After 16 rounds the gap
            // is 1/65536 of the path, about 0.0015 units for a path of 100.
            for (int round = 0; round < kWallHalvings; ++round) {
                const float mid = (lo + hi) / 2.0f;
                const ContentPosition end = lerp(start, target, mid);
                if (level->isSegmentClear(start.x, start.y, end.x, end.y, size, overWater)) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            // The blocked end is taken, so the shot stops at the wall rather than just short of
            // it.
            m = hi;
            wallHit = true;
        }
        // A shot that is not visible is still stopped by terrain but passes through bodies.
        if (isProjectileVisible(shot())) {
            const std::optional<uint64_t> carrier = carrierIndex();
            const Projectile& p = shot();
            // In its first 500 ms a shot passes through its owner, as it starts close to it; with
            // ignoreOwner set it does so for its whole flight.
            const bool ownerHittable = !p.ignoreOwner && p.ageMs >= kOwnerGraceMs;
            for (const uint64_t b : collectBodyCandidates(start, target, size, false)) {
                if (b >= actors.size() || b >= content->objects.size()) {
                    continue;
                }
                const ActorState& body = actors[b];
                if (!body.alive || !body.visible || (carrier && b == *carrier) ||
                    (b == p.ownerActor && !ownerHittable)) {
                    continue;
                }
                // The circle is widened by the shot's size, so the shot itself can be treated as a
                // point moving along a line.
                const std::optional<float> t =
                    segmentCircleEntry(start, target, content->objects[b].position, body.bodySize + size);
                if (!t) {
                    continue;
                }
                // The nearest obstacle wins: with a wall at 0.6 and a body at 0.4, the body is hit
                // and the wall forgotten. At equal distance a wall stays ahead of a body, and of
                // two bodies the lower index is kept, so the order of the candidates does not
                // matter.
                if (*t < m || (*t == m && hitActor && *hitActor > b)) {
                    hitActor = b;
                    m = *t;
                    wallHit = false;
                }
            }
        }
        position = lerp(start, target, m);
        shot().x = position.x;
        shot().y = position.y;
    }

    // 18. A projectile that hits objects only bounces off walls.
    if (wallHit && !hitActor && shot().objectHitsOnly && level != nullptr) {
        // The clear test above only says whether the path is blocked. This sweep supplies the
        // contact normals that the reflection needs.
        SweepContacts sweep;
        const MoveResult moved = level->sweepCircle(start.x, start.y, target.x - start.x, target.y - start.y,
                                                    shot().size, &sweep, false, overWater);
        if (sweep.count > 0) {
            Projectile& p = shot();
            // A shot that bounces vertically goes back to the start of the step, while others keep
            // the part of the move the sweep allowed.
            position = bouncesVertically ? start : ContentPosition{start.x + moved.dx, start.y + moved.dy};
            p.x = position.x;
            p.y = position.y;
            // Speed 8 and weight 5 give an impact of 4. It brings the bounce effect and costs the
            // carrier shield only if the step's displacement, summed over both axes, is above 2.
            const float impact = p.speed * p.weight * 0.1f;
            const bool hard = std::fabs(n.x) + std::fabs(n.y) > 2.0f;
            if (impact != 0.0f && hard) {
                const Vec2 at = toNavSpace({sweep.contacts[0].x, sweep.contacts[0].y});
                spawnBounceFx(shot(), start, at.x, at.y);
            }
            // Fetched again, because the bounce effect may have grown the vectors.
            Projectile& q = shot();
            Vec2 v{q.velocityX, q.velocityY};
            if (bouncesVertically) {
                const Vec2 surface{sweep.contacts[0].normalU, sweep.contacts[0].normalV};
                // Only the first contact counts here, and without a result the velocity stays
                // unchanged.
                if (const std::optional<Bounce> bounce = bounceVelocity(v, surface, q.thrust, q.elasticity, false)) {
                    v = bounce->velocity;
                }
            } else {
                // The contacts are applied one after another, so in a corner both walls turn the
                // shot. The second limit keeps the index inside the contact array if the count is
                // larger.
                for (uint64_t k = 0; k < sweep.count && k < sweep.contacts.size(); ++k) {
                    v = reflectVelocity(v, Vec2{sweep.contacts[k].normalU, sweep.contacts[k].normalV}, q.elasticity);
                }
                q.speed = std::hypot(v.x, v.y);
            }
            q.velocityX = v.x;
            q.velocityY = v.y;
            if (v.x != 0.0f || v.y != 0.0f) {
                const Vec2 world = projectToView(v.x, v.y);
                q.worldVelocityX = world.x / 0.014f;
                q.worldVelocityY = world.y / 0.014f;
                const int32_t d = bouncesVertically ? vectorDirection(v) : directionFromVector(world.x, world.y);
                const Vec2 heading = unitVector(directionVector(d));
                // A zero vector would leave the shot without a heading, so the former one is kept.
                if (heading.x != 0.0f || heading.y != 0.0f) {
                    q.headingX = heading.x;
                    q.headingY = heading.y;
                }
                if (const std::optional<uint64_t> carrier = carrierIndex()) {
                    actors[*carrier].direction = reduceDirection(d);
                }
            }
            if (const std::optional<uint64_t> carrier = carrierIndex(); carrier && hard) {
                actors[*carrier].shield = std::max(0.0f, actors[*carrier].shield - impact);
            }
            // The bounce has dealt with the wall. Left set, the flag would count as a hit below
            // and end the shot. If the sweep found no contact, it stays set and the shot does end.
            wallHit = false;
        }
    }

    // 19. Hit and area damage.
    const bool hit = landed || wallHit || hitActor.has_value() || expired;
    // An exploding shot deals its area damage before the create entries run; any other hit deals
    // it afterwards, from the final position.
    const bool explode = landed || expired;
    const bool contactHit = wallHit || hitActor.has_value();
    if (hit) {
        noteProjectileHit(shot(), hitActor, contactHit);
        if (explode) {
            applyDamageZone(shot(), startNav, dtMs);
        }
    }

    // 20. CREATE.
    {
        // After a wall contact the create entries run with the shot placed at the wall. The
        // position is then put back, because the steps below set the final one themselves.
        const ContentPosition kept{shot().x, shot().y};
        if (contactWall) {
            shot().x = contactPosition.x;
            shot().y = contactPosition.y;
            setCarrierPosition(contactPosition, false);
        }
        const ContentPosition origin = explode ? anchorWorld : (contactFound ? anchorPoint : start);
        runProjectileCreates(shot(), origin);
        shot().x = kept.x;
        shot().y = kept.y;
    }

    // 21. A shot that met a body along its path stops at the body's edge.
    if (hitActor && !contactFound && *hitActor < actors.size() && *hitActor < content->objects.size()) {
        const ContentPosition centre = content->objects[*hitActor].position;
        // Level coordinates become navigation units here, and the factors further down undo it:
        // for x, 2 / 64 times kNavScale times 0.8944 is 1. The work is done in double to keep the
        // round trip exact enough.
        const double pu = (static_cast<double>(position.y) / 32.0 + static_cast<double>(position.x) / 64.0) * kNavScale;
        const double pv = (static_cast<double>(position.y) / 32.0 - static_cast<double>(position.x) / 64.0) * kNavScale;
        const double au = (static_cast<double>(centre.y) / 32.0 + static_cast<double>(centre.x) / 64.0) * kNavScale;
        const double av = (static_cast<double>(centre.y) / 32.0 - static_cast<double>(centre.x) / 64.0) * kNavScale;
        const double du = au - pu;
        const double dv = av - pv;
        const double e = std::hypot(du, dv) - 2.0;
        double u = pu;
        double v = pv;
        if (e != 0.0) {
            // With the centre 52 units away and a body size of 20, e is 50 and k is 0.6, so the
            // shot moves 31.2 units and stops 20.8 from the centre. At a distance of exactly 2, e
            // is 0 and the division is left out.
            const double k = (e - static_cast<double>(actors[*hitActor].bodySize)) / e;
            u = pu + k * du;
            v = pv + k * dv;
        }
        const ContentPosition placed{static_cast<float>((u - v) * 0.8944271909999159),
                                     static_cast<float>((u + v) * 0.4472135954999579)};
        if (std::isfinite(placed.x) && std::isfinite(placed.y)) {
            // A body far larger than the distance to it puts the shot far out beyond it: held
            // within the world's range like every other position the tick writes.
            position = positionInRange(placed);
            shot().x = position.x;
            shot().y = position.y;
        }
    }

    // 22. The hit itself.
    if (hit) {
        setCarrierPosition(position, true);
        if (!explode) {
            applyDamageZone(shot(), startNav, dtMs);
        }
        projectileHitActor(shot(), hitActor, contactHit);
        // Written again so that the shot ends at this position even if the hit handling moved it.
        shot().x = position.x;
        shot().y = position.y;
        shot().live = false;
    }

    // 23-24. Follow-up of the carrier, the end or the anchor.
    setCarrierPosition(position, true);
    // This also covers a shot ended by the hit above, whose effects play now that its final
    // position is set.
    if (!shot().live) {
        deathEffects(false);
    } else {
        Projectile& p = shot();
        // When the contact step reports the contact as handled, the anchor is left as that step
        // set it.
        if (p.navAnchor && !contact.handled) {
            const Vec2 point = toNavSpace({position.x, position.y});
            p.navAnchor->point = NativeNavPoint{point.x, point.y, kNavNoObject};
            const ContentPosition world = toLevelSpace({point.x, point.y});
            p.navAnchor->worldX = world.x;
            p.navAnchor->worldY = world.y;
        }
        updateProjectileCell(p);
        if (const std::optional<uint64_t> carrier = carrierIndex()) {
            // This call destroys the carrier itself, so the shot is just marked as ended and
            // deathEffects is not run a second time.
            if (destroyActorAtBodyGraphicsEnd(*carrier)) {
                shot().live = false;
            }
        }
    }

    // 25. Obstacle sync.
    finish();
}

} // namespace kavel
