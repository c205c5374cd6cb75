// Weapon selection and firing: one trigger of one actor becomes projectiles with their carriers.

#include "content/content_values.h"
#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/math/iso_geometry.h"
#include "world/content_readings/property_lookups.h"
#include "world/records/projectile_ranges.h"
#include "world/records/state_ranges.h"
#include "world/setup/weapon_ammo.h"
#include "world/gameplay/weapon_fire.h"

#include <array>
#include <cmath>
#include <limits>

namespace kavel {

namespace {

// Turns a trigger into projectiles and keeps the player on a weapon that has ammunition.
// fireWeapon settles whether the shooter may fire, lets weaponTriggerShots produce one lateral
// offset per shot, and then builds each projectile from a shared model, with a carrier actor from
// spawnObject where the ammunition needs one. Ammunition is paid for in one of two places: through
// the counter handed to weaponTriggerShots, or, for the player's surprise modes, inside the
// projectile loop. Spawning can grow the actor and object lists, so the loop works with indices
// and copied values. Forced player fire also turns the player one direction step per call.
constexpr int32_t kCircularFireSurprise = 15;
constexpr int32_t kTripleFireSurprise = 19;
constexpr int32_t kDemoStartOffset = 300;
constexpr const char* kInvisibleNote = "NOTE : ONLY MINES CAN BE USED WHILE INVISIBLE";

// Ammunition that leaves at full speed along the aim instead of being launched.
constexpr std::array<const char*, 13> kDirectAmmo = {
    "missile-ammo-kv", "rocket-ammo",  "pulsar-ammo", "pulsar-ii-ammo", "roller-pulsar-ammo",
    "turret-pulsar-ammo", "helicopter-pulsar-ammo", "stinger-ammo", "flame-ammo", "saw-ammo-empty",
    "saw-ammo", "saw-ammo-kv", "grenade-ammo"};

// Compares without regard to case. The answer matters for the player's shots only; shots of other
// actors leave at full speed whatever their ammunition.
bool isDirectAmmo(std::string_view name) {
    for (const char* direct : kDirectAmmo) {
        if (namesEqualIgnoringCase(name, direct)) {
            return true;
        }
    }
    return false;
}

// A missing block counts as not usable, so unknown ammunition stays blocked while the player is
// invisible.
bool usableWhenInvisible(const TextNode* ammoBlock) {
    return ammoBlock != nullptr && readPropertyBool(ammoBlock->children, "Usable-when-invisible", false);
}

bool hasCreateStatement(const TextNodeList& list) {
    for (const TextNode& node : list) {
        if (lowerCopy(node.name) == "create") {
            return true;
        }
    }
    return false;
}

// Whether the ammunition class flies inside a carrier actor of its own.
bool needsCarrier(const ContentClass& cls) {
    // An explosion block or a create statement at the top level asks for a carrier even when the
    // class is invisible. Otherwise the class needs a body sequence and must not be flagged
    // invisible; an unset flag counts as visible.
    const TextNodeList& properties = textNodesOrEmpty(cls.properties);
    if (findTypeNode(properties, "explosion") != nullptr || hasCreateStatement(properties)) {
        return true;
    }
    return cls.body.sequence != 0 && !cls.flags.invisible.value_or(false);
}

// The length of a shot's start offset ahead of the muzzle.
int32_t startOffsetLength(float startDistance, const std::optional<WorldView>& view, float bodySize,
                          NativeRandomState& random) {
    if (std::isfinite(startDistance)) {
        // The fraction is cut off, so 12.9 gives 12, while 0.7 gives 0 and falls through to the
        // other rules. The range is tested on the double because casting a value outside int32_t
        // is undefined.
        const double whole = std::trunc(static_cast<double>(startDistance));
        if (whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max() &&
            whole != 0.0) {
            return static_cast<int32_t>(whole);
        }
    }
    if (view && (view->flags2 & (kViewNarrowMargins | kViewDemoPlayback)) != 0) {
        return kDemoStartOffset;
    }
    const float reach = bodySize * 2.0f;
    const float span = std::trunc(reach * 0.4f * 10.0f);
    // Written as negations so that NaN is refused too. A body size of 50 gives a span of 400, and
    // the draw below then yields 0 to 399. Only this path advances the random state.
    if (!(span >= 1.0f) || !(span <= 2147483647.0f)) {
        return 0;
    }
    const uint32_t bound = static_cast<uint32_t>(span);
    return static_cast<int32_t>(random.draw() % bound);
}

// Casting a negative, non-finite or too large double to an unsigned integer is undefined, so those
// cases are answered first. A clock of 16.7 gives 16.
uint64_t wholeClockMs(double clockMs) {
    if (!std::isfinite(clockMs) || clockMs <= 0.0) {
        return 0;
    }
    if (clockMs >= 1.8e19) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(clockMs);
}

// What every shot of one call shares.
struct ShotFrame {
    int32_t facing = 0;
    Vec2 aim;     // directionVector of the facing
    Vec2 heading; // aim made unit
    ContentPosition origin;
    float altitude = 0.0f;
    std::optional<uint32_t> weaponClass; // for the muzzle smoke
    float startDistance = 0.0f;
};

} // namespace

// Returns false for an index without a slot and true without any side effect if the weapon is
// already current. A real change resolves the ammunition and announces the new weapon.
bool GameWorld::selectWeapon(uint32_t index) {
    if (content == nullptr || player >= actors.size() || player >= content->objects.size()) {
        return false;
    }
    ActorState& hero = actors[player];
    if (index >= hero.weapons.size()) {
        return false;
    }
    if (index == hero.currentWeapon) {
        return true;
    }
    hero.currentWeapon = index;
    // Shots of the previous weapon no longer count for the one-by-one rule, and clearing the last
    // fire time below frees the new weapon from an interval begun during earlier use.
    hero.shotsInFlight = 0;
    WeaponSlot& slot = hero.weapons[index];
    resolveWeaponAmmo(slot, hero, content->objects[player], *content);
    slot.state.lastFireMs.reset();
    emitWorldEvent(1, player, std::string());
    emitWorldEvent(4, player, std::string());
    announceCurrentWeapon();
    return true;
}

// Keeps the current weapon while it has ammunition, otherwise selects the next loaded one in
// cyclic order. If none is loaded, the selection stays as it is.
void GameWorld::ensureLoadedWeapon() {
    if (content == nullptr || player >= actors.size() || player >= content->objects.size()) {
        return;
    }
    ActorState& hero = actors[player];
    const size_t count = hero.weapons.size();
    if (count == 0) {
        return;
    }
    // Tries the known stock first and resolves the ammunition again only when that is missing or
    // empty. A count other than 0 passes, negative ones included.
    const auto loaded = [&](size_t i) {
        WeaponSlot& slot = hero.weapons[i];
        auto stock = hero.findAmmoFor(slot);
        if (stock != hero.ammoStocks.end() && stock->count != 0) {
            return true;
        }
        resolveWeaponAmmo(slot, hero, content->objects[player], *content);
        stock = hero.findAmmoFor(slot);
        return stock != hero.ammoStocks.end() && stock->count != 0;
    };
    const bool currentValid = hero.currentWeapon < count;
    if (currentValid && loaded(hero.currentWeapon)) {
        return;
    }
    // An out-of-range current slot has every slot as a candidate.
    const size_t first = currentValid ? hero.currentWeapon + 1 : 0;
    const size_t tries = currentValid ? count - 1 : count;
    // With four weapons and slot 2 empty, the slots tried are 3, 0 and 1.
    for (size_t k = 0; k < tries; ++k) {
        const size_t i = (first + k) % count;
        if (loaded(i)) {
            selectWeapon(static_cast<uint32_t>(i));
            return;
        }
    }
}

// Runs for released triggers too, because the weapon state must advance between shots. The steps
// depend on their order: blocks first, then weapon choice, stock, fire mode and trigger timing,
// and last the projectiles.
void GameWorld::fireWeapon(size_t actor, bool trigger, bool forced, std::optional<ContentPosition> motionReference,
                           std::optional<bool> slopeTrigger, int32_t slopeFrozen) {
    // Records the trigger as it was passed in, before a jam or invisibility can release it, and
    // also for a deferred call.
    if (actor < actors.size()) {
        actors[actor].firedThisStep = trigger;
    }
    if (deferFire) {
        // There is room for one deferred call; a later one replaces it.
        deferredFire = DeferredFire{actor, trigger, forced, motionReference, slopeTrigger, slopeFrozen};
        return;
    }
    if (content == nullptr || actor >= actors.size() || actor >= content->objects.size()) {
        return;
    }
    const bool isPlayer = actor == player;
    if (isPlayer && (surprise.weaponJammed || surprise.isActive(kSurpriseBlockedMotor))) {
        // The trigger is released instead of leaving the function, so that the weapon state below
        // still sees this step.
        trigger = false;
    }
    {
        const ActorState& shooter = actors[actor];
        if (!shooter.alive || shooter.weapons.empty() ||
            std::find(killList.begin(), killList.end(), actor) != killList.end() ||
            shooter.currentWeapon >= shooter.weapons.size()) {
            return;
        }
    }
    if (isPlayer && trigger) {
        const WeaponSlot& slot = actors[actor].weapons[actors[actor].currentWeapon];
        const ContentClass* ammo = findClassByName(slot.ammoName);
        const TextNode* block = ammo != nullptr ? findTypeNode(textNodesOrEmpty(ammo->properties), "ammo") : nullptr;
        // While invisible, the player keeps a weapon that cannot be used in that state, so that
        // the attempt leads to the note below and not to a change of weapon.
        if (!surprise.isActive(kSurpriseInvisibleDrone) || usableWhenInvisible(block)) {
            ensureLoadedWeapon();
        }
    }

    // Read only now, because ensureLoadedWeapon may just have changed the current weapon.
    const size_t weaponIndex = actors[actor].currentWeapon;
    size_t stockIndex = 0;
    {
        ActorState& shooter = actors[actor];
        WeaponSlot& slot = shooter.weapons[weaponIndex];
        auto stock = shooter.findAmmoFor(slot);
        if (stock == shooter.ammoStocks.end() || stock->count == 0) {
            resolveWeaponAmmo(slot, shooter, content->objects[actor], *content);
            stock = shooter.findAmmoFor(slot);
        }
        // Only a missing stock ends the call. An empty one goes on, so that the events for a
        // trigger without ammunition are still sent.
        if (stock == shooter.ammoStocks.end()) {
            return;
        }
        // Kept as an index because an iterator would become invalid if resolving ammunition later
        // made the stock list grow.
        stockIndex = static_cast<size_t>(stock - shooter.ammoStocks.begin());
    }
    // Looked up with the slot's ammunition, not by name on every call.
    const int32_t slotAmmoClass = actors[actor].weapons[weaponIndex].ammoClassIndex;
    if (slotAmmoClass < 0 || static_cast<size_t>(slotAmmoClass) >= content->classes.size()) {
        return;
    }
    const auto ammoClassIndex = static_cast<uint32_t>(slotAmmoClass);
    // A class without ammunition settings ends here; the projectile values further down read the
    // ammo block directly.
    if (!classSettingsOf(ammoClassIndex).ammoBlock) {
        return;
    }
    const ContentClass* ammoClass = &content->classes[ammoClassIndex];
    const TextNodeList& classProps = textNodesOrEmpty(ammoClass->properties);
    const std::string weaponName = actors[actor].weapons[weaponIndex].weaponClass;

    if (isPlayer && surprise.isActive(kSurpriseInvisibleDrone) && !usableWhenInvisible(findTypeNode(classProps, "ammo"))) {
        if (trigger) {
            messages.postSpotMessage(8, kInvisibleNote, 100.0f, 110.0f, 2000.0, true);
        }
        trigger = false;
    }
    // Event 1 goes out whenever this step cannot fire, event 2 in addition when the trigger was
    // pulled on an empty stock.
    if (!(trigger && actors[actor].ammoStocks[stockIndex].count != 0)) {
        emitWorldEvent(1, actor, weaponName);
        if (trigger) {
            emitWorldEvent(2, actor, weaponName);
        }
    }

    const bool playerForced = isPlayer && (forced || surprise.isActive(kCircularFireSurprise));
    // A forced call is charged only when one circular shot is left, so earlier steps of the circle
    // cost nothing. The value is taken before the count is lowered below.
    const bool chargeEach = !forced || surprise.circularShots == 1;
    // While either surprise is active, one call costs one round at most, however many projectiles
    // it makes.
    const bool chargeOnce = surprise.isActive(kCircularFireSurprise) || surprise.isActive(kTripleFireSurprise);
    const bool triple = isPlayer && surprise.tripleFireLevel > 0.0f;
    // Each part of this requires the player, which is why the loop below may call
    // ensureLoadedWeapon, a function that acts on the player alone.
    const bool freeFire = playerForced || triple || (isPlayer && surprise.isActive(kTripleFireSurprise));
    const size_t groupSize = triple ? 3 : 1;

    std::vector<float> offsets;
    {
        ActorState& shooter = actors[actor];
        WeaponSlot& slot = shooter.weapons[weaponIndex];
        // Forced fire must not wait for the interval since the last shot.
        if (forced) {
            slot.state.lastFireMs.reset();
        }
        int32_t freeCounter = shooter.ammoStocks[stockIndex].count != 0 ? 2 : 0;
        int32_t& counter = freeFire ? freeCounter : shooter.ammoStocks[stockIndex].count;
        weaponTriggerShots(offsets, slot.params, slot.state, trigger, wholeClockMs(clockMs), counter, slopeTrigger,
                           OneByOneExemption{shooter.shotsInFlight, true}, forced ? 1 : slopeFrozen);
    }

    // lateral shifts the shot across the facing direction; side is the additional shift of the
    // outer shots in triple fire.
    struct Shot {
        float lateral = 0.0f;
        Vec2 side;
    };
    std::vector<Shot> shots;
    shots.reserve(offsets.size() * groupSize);
    const int32_t facing = reduceDirection(static_cast<int32_t>(actors[actor].facingDirection()));
    const int32_t bodyDirection = reduceDirection(actors[actor].direction);
    // Each offset gives a group of one or three consecutive shots, an order the loop below relies
    // on. The outer two stand a quarter turn to either side of the body: direction 20 gives 2 and
    // 14.
    for (const float lateral : offsets) {
        if (triple) {
            const float spread = surprise.tripleFireLevel;
            shots.push_back(Shot{lateral, isoDirectionStep((bodyDirection + 6) % 24, spread)});
            shots.push_back(Shot{lateral, isoDirectionStep((bodyDirection + 18) % 24, spread)});
            shots.push_back(Shot{lateral, Vec2{}});
        } else {
            shots.push_back(Shot{lateral, Vec2{}});
        }
    }
    if (isPlayer) {
        // A normal shot uses up one circular shot, while a forced call that produced nothing ends
        // the circle.
        if (!shots.empty()) {
            if (!playerForced && surprise.circularShots > 0) {
                --surprise.circularShots;
            }
        } else if (forced) {
            surprise.circularShots = 0;
        }
    }
    if (shots.empty()) {
        return;
    }
    emitWorldEvent(0, actor, weaponName);
    const TextNode* ammoBlock = findTypeNode(classProps, "ammo");
    if (actors[actor].weapons[weaponIndex].visibleGunFire) {
        ++actors[actor].gunFireCount;
    }

    ShotFrame frame;
    frame.facing = facing;
    frame.aim = directionVector(facing);
    frame.heading = unitVector(frame.aim);
    const ContentObject& shooterObject = content->objects[actor];
    frame.origin = shooterObject.position;
    const ActorState& shooterNow = actors[actor];
    // The altitude is settled in steps: the actor's own value or else the object's property, then
    // a non-zero Fire-altitude of the weapon, and last 0 for ammunition in the ground.
    frame.altitude = shooterNow.altitudeSet ? shooterNow.altitude
                                            : readPropertyFloat(textNodesOrEmpty(shooterObject.properties), "Altitude", 0.0f);
    if (const ContentClass* weaponClass = findClass(*content, weaponName)) {
        if (const TextNode* weaponBlock = findWeaponBlock(*weaponClass)) {
            // The index is the distance from the start of the class list. If the weapon class or
            // its block is not found, there is no muzzle smoke and the start distance stays 0,
            // which leaves the offset to the other rules of startOffsetLength.
            frame.weaponClass = static_cast<uint32_t>(weaponClass - content->classes.data());
            frame.startDistance = readPropertyFloat(weaponBlock->children, "Start-distance", 0.0f);
            const float fireAltitude = readPropertyFloat(weaponBlock->children, "Fire-altitude", 0.0f);
            if (fireAltitude != 0.0f) {
                frame.altitude = fireAltitude;
            }
        }
    }
    if (ammoClass->flags.inGround.value_or(false)) {
        frame.altitude = 0.0f;
    }
    // Copied out before the loop, because spawnObject can grow the actor and object lists and
    // leave shooterNow and shooterObject dangling.
    const float fireRange = shooterNow.weapons[weaponIndex].fireRange;
    const bool slopeNegative = shooterNow.weapons[weaponIndex].params.initialSlope < 0.0f;
    const float slope = shooterNow.weapons[weaponIndex].state.currentSlope;
    const float bodySize = shooterNow.bodySize;
    const Vec2 shooterVelocity{shooterNow.velocityX, shooterNow.velocityY};
    std::optional<ContentPosition> anchorReference;
    if (shooterNow.driveCommand == 200 && shooterNow.navAnchor) {
        anchorReference = ContentPosition{shooterNow.navAnchor->worldX, shooterNow.navAnchor->worldY};
    }

    // Values of the ammunition class that every projectile of this call takes.
    Projectile model;
    model.speedMax = readPropertyFloat(classProps, "Speed-max", 300.0f);
    model.accelerationStep = readPropertyFloat(classProps, "Acceleration-step", 0.0f);
    model.decelerationStep = readPropertyFloat(classProps, "Decceleration-step", 0.0f);
    model.weight = readPropertyFloat(findBlockChildren(classProps, "Weight"), "Initial", 1.0f);
    // Keeps the weight positive; the negated test also catches NaN.
    if (!(model.weight > 0.001f)) {
        model.weight = 0.001f;
    }
    model.grip = readPropertyFloat(classProps, "Grip", 1.0f);
    model.frictionFactor[0] = readPropertyFloatAt(classProps, "Friction-factor", 0, 0.97f);
    // The second value falls back to the first: a lone 0.9 gives 0.9 twice, and no entry gives
    // 0.97 twice. The thresholds follow the same pattern.
    model.frictionFactor[1] = readPropertyFloatAt(classProps, "Friction-factor", 1, model.frictionFactor[0]);
    model.frictionThreshold[0] = readPropertyFloatAt(classProps, "Friction-threshold", 0, 0.1f);
    model.frictionThreshold[1] = readPropertyFloatAt(classProps, "Friction-threshold", 1, model.frictionThreshold[0]);
    model.useInertia = readPropertyBool(classProps, "Use-inertia", false);
    model.launched = readPropertyBool(classProps, "Launched", false);
    // Without an own thrust the top speed is used, which is 300 if that is not given either. This
    // value is also the launch speed below.
    model.thrust = readPropertyFloat(findBlockChildren(classProps, "Thrust"), "Initial", model.speedMax);
    model.headingX = frame.heading.x;
    model.headingY = frame.heading.y;
    model.classIndex = ammoClassIndex;
    model.size = state_ranges::clampBodySize(readPropertyFloat(classProps, "Bounding-box-size", 1.0f));
    model.damage = readPropertyFloat(ammoBlock->children, "damage", 0.0f);
    model.damageZoneRadius = readPropertyFloat(ammoBlock->children, "damage-zone", 1.0f);
    model.range = fireRange;
    model.lifeTimeMs = readPropertyFloat(classProps, "Life-time", -1.0f);
    model.activeAfterMs = readPropertyFloat(ammoBlock->children, "active-after", 0.0f);
    model.damageAfterMs = readPropertyFloat(ammoBlock->children, "damage-after", 0.0f);
    model.ignoreOwner = readPropertyBool(ammoBlock->children, "Ignore-owner", false);
    model.slopeNegative = slopeNegative;
    model.slope = slope;
    model.altitude = std::isfinite(frame.altitude) ? std::trunc(frame.altitude) : 0.0f;
    model.baseAltitude = model.altitude;
    model.verticalBounce = readPropertyBool(classProps, "Vertical-Bounce", false);
    model.bouncePeriodMs = readPropertyFloat(classProps, "Bounce-period", 0.0f);
    // Set only for ammunition that names object hits and does not also react to hits in general.
    model.objectHitsOnly = readPropertyBool(ammoBlock->children, "on-object-hit", false) &&
                           !readPropertyBool(ammoBlock->children, "on-hit", false);
    model.elasticity = readPropertyFloat(classProps, "Elasticity", 0.0f);
    model.hitFx = propertyValueOr(ammoBlock->children, "hit-fx", std::string());
    const float speed = model.thrust;
    const bool direct = isDirectAmmo(ammoClass->name);
    const bool carrierWanted = needsCarrier(*ammoClass);

    bool charged = false;
    bool abnormalEnd = false;
    Vec2 startOffset;
    for (size_t i = 0; i < shots.size(); ++i) {
        // The stock can run out in the middle of a volley; the remaining shots are then dropped.
        if (freeFire && actors[actor].ammoStocks[stockIndex].count == 0) {
            break;
        }
        // Drawn once per group, so the three shots of a triple share one start offset and use the
        // random state at most once.
        if (i % groupSize == 0) {
            const int32_t m = startOffsetLength(frame.startDistance, view, bodySize, nativeRandoms[0]);
            startOffset = isoDirectionStep(facing, static_cast<float>(m));
        }
        const Vec2 lateral = directionVelocity(facing, shots[i].lateral);
        Projectile shot = model;
        shot.x = state_ranges::clampPosition(frame.origin.x + startOffset.x + shots[i].side.x + lateral.x);
        shot.y = state_ranges::clampPosition(frame.origin.y + startOffset.y + shots[i].side.y + lateral.y);
        initProjectileGuidance(shot, actor);

        std::optional<ContentPosition> reference;
        Vec2 velocity;
        // Indirect ammunition of the player starts at rest unless it is launched; then it gets a
        // tenth of the speed along the unit heading plus the player's motion, so a speed of 300
        // adds 30. The other cases use the full speed along the aim plus the shooter's velocity.
        if (isPlayer && !direct) {
            if (shot.launched) {
                velocity = Vec2{frame.heading.x * 0.1f * speed + playerMotion.velocityX,
                                frame.heading.y * 0.1f * speed + playerMotion.velocityY};
                shot.speed = std::hypot(velocity.x, velocity.y);
            }
        } else if (isPlayer) {
            velocity = Vec2{frame.aim.x * speed + playerMotion.velocityX, frame.aim.y * speed + playerMotion.velocityY};
            reference = motionReference;
        } else {
            velocity = Vec2{frame.aim.x * speed + shooterVelocity.x, frame.aim.y * speed + shooterVelocity.y};
            reference = anchorReference;
        }
        // Adds the shooter's displacement from the reference, converted to navigation coordinates.
        // A shooter 64 to the right on the same height has a = 1 and b = 0, which adds about 35.78
        // to x and takes as much from y.
        if (reference) {
            const double a = (static_cast<double>(frame.origin.x) - reference->x) * 0.015625;
            const double b = static_cast<float>((static_cast<double>(frame.origin.y) - reference->y) * 0.03125);
            velocity.x = static_cast<float>(velocity.x + static_cast<float>((b + a) * 35.7770881652832));
            velocity.y = static_cast<float>(velocity.y + (b - a) * 35.7770881652832);
        }
        shot.velocityX = velocity.x;
        shot.velocityY = velocity.y;

        if (carrierWanted) {
            const size_t carrier = spawnObject(ammoClassIndex, ContentPosition{shot.x, shot.y});
            // If the spawn fails, the projectile still flies, only without a carrier.
            if (carrier < actors.size()) {
                shot.carrier = carrier;
                switchBehaviourOff(carrier);
                ActorState& body = actors[carrier];
                // The carrier starts hidden with its behaviour switched off; carriedInvisible
                // notes whether the projectile itself is to be seen.
                body.visible = false;
                body.behaviourFlag = true;
                body.altitude = frame.altitude;
                body.altitudeSet = true;
                body.carriedInvisible = !isProjectileVisible(shot);
            }
        }

        configureProjectileCreate(shot, true);
        initProjectile(shot);
        // The projectile is registered without an owner and at rest. Owner and motion are put back
        // once the cell, the lookup tables and the smoke are done.
        shot.ownerActor = kNoIndex;
        shot.ownerGeneration = 0;
        if (shot.carrier) {
            setActorOwner(*shot.carrier, std::nullopt);
        }
        const std::array<float, 6> setAside = {shot.velocityX,      shot.velocityY,      shot.speed,
                                               shot.worldVelocityX, shot.worldVelocityY, shot.thrust};
        const Vec2 setAsideHeading{shot.headingX, shot.headingY};
        shot.velocityX = 0.0f;
        shot.velocityY = 0.0f;
        shot.speed = 0.0f;
        shot.worldVelocityX = 0.0f;
        shot.worldVelocityY = 0.0f;
        // During registration the heading follows the carrier's body, or direction 0 without a
        // carrier.
        const Vec2 bodyHeading =
            unitVector(directionVector(shot.carrier ? actors[*shot.carrier].direction : 0));
        shot.headingX = bodyHeading.x;
        shot.headingY = bodyHeading.y;
        ++actors[actor].shotsInFlight;
        const size_t index = projectiles.size();
        projectiles.push_back(std::move(shot));
        Projectile& stored = projectiles.back();
        if (stored.carrier) {
            carriedProjectiles[*stored.carrier] = index;
        }
        if (stored.id != 0) {
            projectileIds[stored.id] = index;
        }
        updateProjectileCell(stored);
        if (frame.weaponClass) {
            spawnWeaponSmoke(*frame.weaponClass, ContentPosition{stored.x, stored.y}, frame.altitude);
        }
        ++shotsFired;
        // Fetched again by index, since a reference taken before the smoke was spawned would
        // dangle if the list had grown.
        Projectile& registered = projectiles[index];
        registered.ownerActor = actor;
        // Actor slots are refilled by later spawns, so the index alone would not identify the
        // owner.
        registered.ownerGeneration = actors[actor].generation;
        if (registered.carrier) {
            setActorOwner(*registered.carrier, actor);
            turnSpawnedBody(*registered.carrier, facing);
        }
        registered.velocityX = setAside[0];
        registered.velocityY = setAside[1];
        registered.speed = setAside[2];
        registered.worldVelocityX = setAside[3];
        registered.worldVelocityY = setAside[4];
        registered.thrust = setAside[5];
        registered.headingX = setAsideHeading.x;
        registered.headingY = setAsideHeading.y;
        // An aim reference far off pulls a shot as fast as its distance.
        keepProjectileMotionInRange(registered, velocityBound);
        syncProjectileNavObstacle(registered, std::nullopt);

        // The only place where free fire pays. With chargeOnce the first projectile pays for the
        // call; without it each one does, so a triple can cost three rounds.
        if (freeFire && chargeEach && !(chargeOnce && charged)) {
            int32_t& count = actors[actor].ammoStocks[stockIndex].count;
            --count;
            charged = true;
            if (count == 0) {
                ensureLoadedWeapon();
                const ActorState& shooter = actors[actor];
                const bool validSlot = shooter.currentWeapon < shooter.weapons.size();
                const auto next = validSlot ? shooter.findAmmoFor(shooter.weapons[shooter.currentWeapon])
                                            : shooter.ammoStocks.end();
                // The circle is broken off only if no loaded weapon was found. After a change of
                // weapon the loop goes on, but stops at its first check if the old stock is still
                // empty.
                if (next == shooter.ammoStocks.end() || next->count == 0) {
                    abnormalEnd = true;
                    break;
                }
            }
        }
    }

    if (playerForced) {
        if (abnormalEnd) {
            surprise.circularShots = 0;
        } else {
            // Counts the finished step, then turns the player one direction further, from 23 back
            // to 0.
            if (surprise.circularShots > 0) {
                --surprise.circularShots;
            }
            ++revision;
            if (revision == 0) {
                revision = 1;
            }
            const int32_t turned = (facing + 1) % 24;
            playerMotion.direction = turned;
            actors[player].direction = turned;
            // One direction is two ring positions, so 47 goes to 49 and wraps to 1.
            playerTurn.ringPosition += 2;
            if (playerTurn.ringPosition > 48) {
                playerTurn.ringPosition = 1;
            }
            playerTurn.direction = (playerTurn.direction + 1) % 24;
            playerTurn.tableIndex = (playerTurn.direction + 3) % 24;
            // The turn step would otherwise turn the player back toward the old target.
            playerTurn.targetRing = 2 * playerTurn.direction + 1;
        }
    }
    // Normal fire may have emptied the stock through the trigger counter, so the change of weapon
    // is made here; free fire has handled it in the loop.
    if (isPlayer && !freeFire) {
        ensureLoadedWeapon();
    }
}

} // namespace kavel
