// Pooled effect objects, the hit and weapon effects of shots, and the flight of launched debris.

#include "world/interactions/effects.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/records/state_ranges.h"
#include "world/setup/actor_instantiation.h"
#include "world/interactions/spawn_support.h"
#include "world/math/iso_geometry.h"
#include "world/content_readings/property_lookups.h"

#include <cmath>
#include <limits>

namespace kavel {
namespace {

// The index is not checked here, so a caller must first compare it with content.classes.size(), as
// spawnPooledObject's helper isPoolableClass and the spawn methods do.
const TextNodeList& classProperties(const SceneContent& content, uint32_t classIndex) {
    return textNodesOrEmpty(content.classes[classIndex].properties);
}

// Plain pointer subtraction, so cls must point into content.classes and must not be null; callers
// test the result of findClass before they come here.
uint32_t indexOfClass(const SceneContent& content, const ContentClass* cls) {
    return static_cast<uint32_t>(cls - content.classes.data());
}

bool isTypeBlock(const TextNode& node) {
    return namesEqualIgnoringCase(node.name, "type");
}

bool inGround(const ContentClass& cls) {
    return cls.flags.inGround.value_or(false);
}

} // namespace

// Puts a coordinate on the level for spawnImpactFx. With an extent of 6400, -3 gives 0, 6400 gives
// 6399 and 6399.5 stays as it is. NaN needs its own test because it fails both comparisons and
// would otherwise be returned. The extent must be at least 1, or the upper case gives a negative
// result.
float clampToExtent(float value, float extent) {
    if (std::isnan(value) || value < 0.0f) {
        return 0.0f;
    }
    if (value >= extent) {
        return extent - 1.0f;
    }
    return value;
}

// The spawn methods for bounce and impact effects ask this before they create anything. Without a
// view, or with culling off, each point counts as in view, even a NaN one.
bool GameWorld::isPointInView(float x, float y) const {
    if (!view.has_value() || !view->culling) {
        return true;
    }
    constexpr double kLow = -2147483648.0;
    constexpr double kHigh = 2147483648.0;
    // Casting a float outside the int32 range is undefined, so such points are refused before the
    // casts. The upper bound is exclusive because 2^31 itself does not fit.
    if (!std::isfinite(x) || !std::isfinite(y) || x < kLow || x >= kHigh || y < kLow || y >= kHigh) {
        return false;
    }
    const auto ix = static_cast<int32_t>(x);
    const auto iy = static_cast<int32_t>(y);
    // The window here is as large as the level and centred on the player, with both edges
    // included. For a level 6400 wide and a player at x 1000 it runs from -2200 to 4200. Without a
    // level its size is zero, so only a point whose truncated coordinates equal the player's
    // position passes.
    if ((view->flags1 & kViewWholeMapAroundPlayer) != 0) {
        int32_t w = 0;
        int32_t h = 0;
        if (level != nullptr) {
            w = level->pixelWidth > 0 ? level->pixelWidth : level->width * 64;
            h = level->pixelHeight > 0 ? level->pixelHeight : level->height * 32;
        }
        const ContentPosition p = playerPosition();
        const float halfW = static_cast<float>(w >> 1);
        const float halfH = static_cast<float>(h >> 1);
        const auto fx = static_cast<float>(ix);
        const auto fy = static_cast<float>(iy);
        return p.x - halfW <= fx && fx <= p.x + halfW && p.y - halfH <= fy && fy <= p.y + halfH;
    }
    // The margin lies outside the view on each side. With the wide margin and a view 800 wide,
    // view coordinates from -640 up to but not including 1440 pass. The sums are 64-bit so that a
    // large coordinate plus the origin cannot overflow.
    const bool narrow = (view->flags2 & (kViewNarrowMargins | kViewDemoPlayback)) != 0;
    const int64_t mx = narrow ? 64 : 640;
    const int64_t my = narrow ? 64 : 480;
    const int64_t vx = int64_t{ix} + view->originX;
    const int64_t vy = int64_t{iy} + view->originY;
    return -mx <= vx && vx < view->width + mx && -my <= vy && vy < view->height + my;
}

// A negative Reward is read as a price: -250.75 offers the zone for 250, the fraction being
// dropped by the cast.
void GameWorld::showSavingZoneOffer(size_t object) {
    if (content == nullptr || object >= content->objects.size()) {
        return;
    }
    const ContentObject& o = content->objects[object];
    const float reward = readPropertyFloat(textNodesOrEmpty(o.properties), "Reward", 0.0f);
    // Written as a negation so that NaN leaves here too, along with zero and positive rewards.
    if (!(reward < 0.0f)) {
        return;
    }
    // 2^62 - 1 as a double rounds to 2^62, which still fits a signed 64-bit price.
    const double price = std::min(-static_cast<double>(reward), 4611686018427387904.0);
    messages.addSavePrompt(object, static_cast<int64_t>(price), o.position.x, o.position.y);
}

// Decides whether a new object's slot may later be reused; spawnPooledObject stores the answer in
// the actor's recyclable flag. It is a list of exclusions, and a class must pass each of them.
bool GameWorld::isPoolableClass(uint32_t classIndex) const {
    if (content == nullptr || classIndex >= content->classes.size()) {
        return false;
    }
    const ContentClass& cls = content->classes[classIndex];
    const TextNodeList& props = classProperties(*content, classIndex);
    for (const char* word : {"explosion", "ammo", "item", "generator"}) {
        if (hasTypeBlock(props, word)) {
            return false;
        }
    }
    for (const char* name : {"Bounding-box-size", "Speed-max", "Reward", "Kill-Count"}) {
        if (readPropertyFloat(props, name, 0.0f) != 0.0f) {
            return false;
        }
    }
    // Exactly one behaviour is accepted and it must be "fixed"; a class with none, or with "fixed"
    // plus another, is refused.
    if (cls.behaviours.size() != 1 || !namesEqualIgnoringCase(cls.behaviours.front(), "fixed")) {
        return false;
    }
    // A class that is not an fx needs a Life-time of zero or more. A missing Life-time reads as -1
    // and fails, and the negated test makes NaN fail as well.
    if (!hasTypeBlock(props, "fx") && !(readPropertyFloat(props, "Life-time", -1.0f) >= 0.0f)) {
        return false;
    }
    if (readPropertyBool(props, "Saving-zone", false) || readPropertyBool(props, "Saving-plot", false)) {
        return false;
    }
    // Statements are checked by name and type blocks by their first word. So a statement named
    // "random" disqualifies the class, while a type block whose first word is "random" does not. A
    // type block without words passes.
    for (const TextNode& node : props) {
        for (const char* name : {"add", "have", "random", "create"}) {
            if (namesEqualIgnoringCase(node.name, name)) {
                return false;
            }
        }
        if (isTypeBlock(node) && !node.words.empty() && !namesEqualIgnoringCase(node.words.front(), "fx") &&
            !namesEqualIgnoringCase(node.words.front(), "random") &&
            !namesEqualIgnoringCase(node.words.front(), "guardian")) {
            return false;
        }
    }
    return true;
}

// Reuses the first valid retired slot of the class, or spawns a new object when there is none.
// Callers must check the returned index against actors.size(), since kNoIndex comes back without
// content and a failed spawn is passed on as it is.
size_t GameWorld::spawnPooledObject(uint32_t classIndex, ContentPosition position) {
    if (content == nullptr) {
        return kNoIndex;
    }
    auto pool = retiredSlots.find(static_cast<int32_t>(classIndex));
    // A slot that no longer holds an object of the class cannot be reused; drop it.
    while (pool != retiredSlots.end() && !pool->second.empty()) {
        const uint64_t slot = *pool->second.begin();
        if (slot < actors.size() && slot < content->objects.size() && content->objects[slot].classIndex == classIndex) {
            break;
        }
        pool->second.erase(pool->second.begin());
    }
    // Only this path works out recyclable from the class; a slot that came out of the pool gets
    // the flag back directly below.
    if (pool == retiredSlots.end() || pool->second.empty()) {
        const size_t spawned = spawnObject(classIndex, position);
        if (spawned < actors.size()) {
            actors[spawned].recyclable = isPoolableClass(classIndex);
        }
        return spawned;
    }
    const uint64_t slot = *pool->second.begin();
    // The slot leaves the pool before it is rebuilt; left in, the next spawn of this class would
    // take over an object that is in use.
    pool->second.erase(pool->second.begin());
    ContentObject& object = content->objects[slot];
    // Within the world's range, as spawnObject places a body.
    object.position = positionInRange(position);
    object.owner.reset();
    // The serial is saved because the whole actor state is replaced below. Adding one to it gives
    // the new life a different serial from the old one, for example 8 after 7.
    const uint64_t stamp = actors[slot].lifeSerial;
    // Must run while the slot still holds the old actor's state, which the assignment of the fresh
    // one overwrites.
    stopBodyGraphicsAudio(slot);
    ActorState fresh;
    instantiateActor(fresh, object);
    actors[slot] = std::move(fresh);
    actors[slot].recyclable = true;
    actors[slot].lifeSerial = stamp + 1;
    // These registrations take only the slot number, so they come after the new state, its flag
    // and its serial are in place. The event goes out last, when the object is already indexed and
    // in its cell.
    indexActor(slot);
    allocateActorHandle(slot);
    bindActorBodyGraphics(slot);
    syncActorNavObstacle(slot, std::nullopt, false);
    updateActorCell(slot, true);
    emitWorldEvent(5, slot, content->classes[classIndex].name);
    return slot;
}

// Spawns at most one effect where a shot bounced. The contact (u, v) is in navigation space and is
// converted here, while `a` is a view position used for the visibility test and for choosing the
// direction.
void GameWorld::spawnBounceFx(Projectile& p, ContentPosition a, float u, float v) {
    if (content == nullptr || level == nullptr || p.classIndex >= content->classes.size()) {
        return;
    }
    // The flippers answer what the player carries: its body's bounces and the shots riding on it.
    const bool pinball = p.carrier == player && surprise.isActive(kSurprisePinball);
    const TextNodeList& props = classProperties(*content, p.classIndex);
    if (!pinball && !readPropertyBool(props, "Spark-on-hit-point", false)) {
        return;
    }
    if (!isPointInView(a.x, a.y)) {
        return;
    }
    // Navigation to view conversion: u 200 and v 100 give bx 89.44 and by 134.16. The effect is
    // placed 8 units further up and on whole coordinates, here (89, 126).
    const auto bx = static_cast<float>((static_cast<double>(u) - v) * 0.8944271802902222);
    const auto by = static_cast<float>((static_cast<double>(u) + v) * 0.4472135901451111);
    const ContentPosition at{std::trunc(bx), std::trunc(by - 8.0f)};
    static constexpr const char* kQuadrantStatements[] = {"bounce-fx-up-left", "bounce-fx-up-right",
                                                          "bounce-fx-down-left", "bounce-fx-down-right"};
    static constexpr const char* kPinballClasses[] = {"Flipper-Bong-Up-Left", "Flipper-Bong-Up-Right",
                                                      "Flipper-Bong-Down-Left", "Flipper-Bong-Down-Right"};
    // Bit 0 means right and bit 1 means down, and both name tables must keep that order. With a at
    // (80, 140) the contact above gives 1 + 0, the up-right entry. The unraised contact is
    // compared, and equal coordinates count as left or up.
    const int quadrant = (bx > a.x ? 1 : 0) + (by > a.y ? 2 : 0);
    std::string effectName;
    // The last matching statement wins, whether it is the general or the directional one, so their
    // order in the class matters. A match without values clears a name found earlier.
    for (const TextNode& node : props) {
        if (namesEqualIgnoringCase(node.name, "bounce-fx") ||
            namesEqualIgnoringCase(node.name, kQuadrantStatements[quadrant])) {
            effectName = node.values.empty() ? std::string() : node.values.front();
        }
    }
    // Pinball tries its own class first and falls back to the shot's named effect when the content
    // lacks that class.
    const ContentClass* cls = pinball ? findClass(*content, kPinballClasses[quadrant]) : nullptr;
    if (cls == nullptr) {
        cls = effectName.empty() ? nullptr : findClass(*content, effectName);
    }
    if (cls == nullptr) {
        return;
    }
    const uint32_t fxClass = indexOfClass(*content, cls);
    // A point off the level is dropped here, not moved to the edge as in spawnImpactFx. This also
    // keeps NaN and huge values away from the integer casts below.
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || at.x < 0.0f || at.y < 0.0f ||
        at.x >= static_cast<float>(level->width) * 64.0f || at.y >= static_cast<float>(level->height) * 32.0f) {
        return;
    }
    // A second effect of the same class in the same 64 by 32 cell is suppressed. Pinball follows
    // the chain of the actor grid cell and accepts any member of the class; the other branch scans
    // all actors and compares cells worked out from object positions.
    if (pinball) {
        const uint64_t cell = gridCellOf(cells, at.x, at.y);
        if (cell < cells.cellHeads.size()) {
            for (uint64_t b = cells.cellHeads[cell]; b < cells.nextInCell.size(); b = cells.nextInCell[b]) {
                if (b < content->objects.size() && content->objects[b].classIndex == fxClass) {
                    return;
                }
            }
        }
    } else {
        // The shifts divide by the cell size, so (89, 126) lies in column 1, row 3.
        const int32_t column = static_cast<int32_t>(at.x) >> 6;
        const int32_t row = static_cast<int32_t>(at.y) >> 5;
        for (size_t b = 0; b < actors.size() && b < content->objects.size(); ++b) {
            const ContentObject& other = content->objects[b];
            // An actor that is not alive still blocks a new effect while its itemTimerMs is zero
            // or more.
            if ((actors[b].alive || actors[b].itemTimerMs >= 0.0f) && other.classIndex == fxClass &&
                (static_cast<int32_t>(other.position.x) >> 6) == column &&
                (static_cast<int32_t>(other.position.y) >> 5) == row) {
                return;
            }
        }
    }
    // A shot riding on a carrier takes the carrier's altitude if that has been set, otherwise its
    // own.
    float altitude = p.altitude;
    if (p.carrier.has_value() && *p.carrier < actors.size() && actors[*p.carrier].altitudeSet) {
        altitude = actors[*p.carrier].altitude;
    }
    altitude = std::trunc(altitude);
    const bool fx = hasTypeBlock(textNodesOrEmpty(cls->properties), "fx");
    const bool grounded = inGround(*cls);
    const size_t m = spawnObject(fxClass, at);
    if (m >= actors.size()) {
        return;
    }
    content->objects[m].owner.reset();
    if (fx) {
        actors[m].effectBody = true;
    }
    // An in-ground effect keeps whatever altitude spawnObject gave it.
    if (!grounded) {
        actors[m].altitude = altitude;
        actors[m].altitudeSet = true;
    }
}

// The result does not say whether an effect was spawned. False means that the shot or effect class
// does not qualify, the same effect is already there, or the level has no size. True also comes
// back when the shot is too high, the class is unknown, the point is out of view or the spawn
// failed.
bool GameWorld::spawnImpactFx(Projectile& p, bool namedEffect) {
    if (content == nullptr || level == nullptr || p.classIndex >= content->classes.size()) {
        return false;
    }
    const ContentClass& shot = content->classes[p.classIndex];
    const TextNodeList& props = textNodesOrEmpty(shot.properties);
    if (!hasTypeBlock(props, "ammo")) {
        return false;
    }
    const std::string subType = readSubType(props, shot.body.path);
    if (subType == "fx" || subType == "item" || subType == "lift" || subType == "gate") {
        return false;
    }
    float altitude = p.altitude;
    if (p.carrier.has_value() && *p.carrier < actors.size() && actors[*p.carrier].altitudeSet) {
        altitude = actors[*p.carrier].altitude;
    }
    // Truncation decides what counts as ground: an altitude of 0.9 becomes 0 and still gets a
    // ground effect, 1.0 does not.
    const float f = std::trunc(altitude);
    std::string name;
    // A named effect is used at any altitude; only the default splash or ground impact needs the
    // shot to be down.
    if (namedEffect) {
        name = p.hitFx;
    } else if (f > 0.0f) {
        return true;
    } else {
        name = isWaterAt(*level, p.x, p.y) ? "Water-Splash" : "Bullet-Ground-Impact";
    }
    const ContentClass* cls = findClass(*content, name);
    if (cls == nullptr) {
        return true;
    }
    const TextNodeList& fxProps = textNodesOrEmpty(cls->properties);
    if (!hasTypeBlock(fxProps, "fx")) {
        return false;
    }
    const uint32_t fxClass = indexOfClass(*content, cls);
    // Only the cell under the shot is searched, and the comparison uses the shot's own position,
    // not the clamped one computed further down.
    if (readPropertyBool(fxProps, "Uniq-at-xy", false)) {
        const uint64_t cell = gridCellOf(cells, p.x, p.y);
        if (cell < cells.cellHeads.size()) {
            for (uint64_t b = cells.cellHeads[cell]; b < cells.nextInCell.size(); b = cells.nextInCell[b]) {
                if (b < content->objects.size() && content->objects[b].classIndex == fxClass &&
                    samePlaceCoordinate(content->objects[b].position.x, p.x) &&
                    samePlaceCoordinate(content->objects[b].position.y, p.y)) {
                    return false;
                }
            }
        }
    }
    // Guarantees that both extents below are positive, which clampToExtent relies on.
    if (level->width < 1 || level->height < 1) {
        return false;
    }
    const int32_t w = level->pixelWidth > 0 ? level->pixelWidth : level->width * 64;
    const int32_t h = level->pixelHeight > 0 ? level->pixelHeight : level->height * 32;
    // A shot that has left the map shows its effect at the edge: x 6420 on a level 6400 wide
    // becomes 6399. Visibility is then tested at this clamped point.
    const ContentPosition at{clampToExtent(p.x, static_cast<float>(w)), clampToExtent(p.y, static_cast<float>(h))};
    if (!isPointInView(at.x, at.y)) {
        return true;
    }
    const bool grounded = inGround(*cls);
    const size_t m = spawnObject(fxClass, at);
    if (m < actors.size()) {
        ContentObject& object = content->objects[m];
        // An owner index outside the actor list leaves the effect without an owner, though
        // ownerGeneration is copied in either case.
        if (p.ownerActor < actors.size()) {
            object.owner = static_cast<uint32_t>(p.ownerActor);
        } else {
            object.owner.reset();
        }
        ActorState& effect = actors[m];
        effect.ownerGeneration = p.ownerGeneration;
        effect.visible = false;
        switchBehaviourOff(m);
        effect.effectBody = true;
        if (!grounded) {
            effect.altitude = f;
            effect.altitudeSet = true;
        }
    }
    return true;
}

// Spawns the smoke named inside the weapon's own type block; a Smoke-fx statement at the top level
// of the class is not looked at.
void GameWorld::spawnWeaponSmoke(uint32_t weaponClass, ContentPosition position, float altitude) {
    if (content == nullptr || weaponClass >= content->classes.size()) {
        return;
    }
    const TextNodeList& props = classProperties(*content, weaponClass);
    const TextNode* weapon = nullptr;
    // Searched from the back, so the last weapon block counts when a class has several, in line
    // with findLastNode for the smoke statement.
    for (auto it = props.rbegin(); it != props.rend(); ++it) {
        if (isTypeBlock(*it) && !it->words.empty() && namesEqualIgnoringCase(it->words.front(), "weapon")) {
            weapon = &*it;
            break;
        }
    }
    if (weapon == nullptr) {
        return;
    }
    const TextNode* smokeNode = findLastNode(weapon->children, "Smoke-fx");
    if (smokeNode == nullptr || smokeNode->values.empty()) {
        return;
    }
    const ContentClass* smoke = findClass(*content, smokeNode->values.front());
    if (smoke == nullptr) {
        return;
    }
    const uint32_t smokeClass = indexOfClass(*content, smoke);
    const TextNodeList& smokeProps = textNodesOrEmpty(smoke->properties);
    // Here the positions must be exactly equal and all actors are scanned, unlike the cell lookup
    // in spawnImpactFx. Smoke a fraction of a unit away does not block a new one.
    if (readPropertyBool(smokeProps, "Uniq-at-xy", false)) {
        for (size_t b = 0; b < actors.size() && b < content->objects.size(); ++b) {
            const ContentObject& other = content->objects[b];
            if ((actors[b].alive || actors[b].itemTimerMs >= 0.0f) && other.classIndex == smokeClass &&
                other.position.x == position.x && other.position.y == position.y) {
                return;
            }
        }
    }
    const bool fx = hasTypeBlock(smokeProps, "fx");
    const float smokeAltitude = std::trunc(readPropertyFloat(weapon->children, "Smoke-altitude", 0.0f));
    const size_t m = spawnObject(smokeClass, position);
    if (m >= actors.size()) {
        return;
    }
    content->objects[m].owner.reset();
    if (fx) {
        actors[m].effectBody = true;
    }
    // The two altitudes are truncated separately before the sum: 1.7 and 3.9 give 1 + 3 + 2 = 6.
    // The altitude is set for in-ground classes too, unlike in spawnBounceFx.
    actors[m].altitude = smokeAltitude + std::trunc(altitude) + 2.0f;
    actors[m].altitudeSet = true;
}

// Moves one launched part by one step. False means the actor is not a launched part or its data is
// missing; true means the step was handled, which includes the part having been removed during it.
bool GameWorld::advanceDebris(size_t a, float dtSeconds) {
    if (content == nullptr || level == nullptr || a >= actors.size() || a >= content->objects.size() ||
        !actors[a].launchedPart) {
        return false;
    }
    ActorState& actor = actors[a];
    ContentObject& object = content->objects[a];
    const TextNodeList& props = textNodesOrEmpty(object.properties);
    const float e = readPropertyFloat(props, "Decceleration-step", 0.0f);
    // Moves the speed towards zero without overshooting: 5 with a step of 2 goes to 3, 1 and then
    // 0. The step is taken once per call and is not scaled by dtSeconds.
    if (actor.currentSpeed > e) {
        actor.currentSpeed -= e;
    } else if (actor.currentSpeed < -e) {
        actor.currentSpeed += e;
    } else {
        actor.currentSpeed = 0.0f;
    }
    // A negative step speeds the part up at every step.
    actor.currentSpeed = state_ranges::heldSpeed(actor.currentSpeed, velocityBound);
    float vx = actor.velocityX * actor.grip * actor.frictionFactor[0];
    float vy = actor.velocityY * actor.grip * actor.frictionFactor[1];
    // Time is counted in units of 14 ms, so a step of 0.028 s gives k = 2. It scales the stopping
    // thresholds and the displacement, but not the friction factors above.
    const float k = dtSeconds / 0.014f;
    // The part stops only when both axes are within their thresholds. With k = 2 and thresholds of
    // 0.5 the limit is 1, so a velocity of (0.8, 3) keeps both components.
    if (k * actor.frictionThreshold[0] >= std::fabs(vx) && k * actor.frictionThreshold[1] >= std::fabs(vy)) {
        vx = 0.0f;
        vy = 0.0f;
    }
    actor.velocityX = vx;
    actor.velocityY = vy;
    holdVelocityInRange(actor, velocityBound);
    if (readPropertyBool(props, "Vertical-Bounce", false)) {
        // The sign of the offset matters only over water, where a negative one ends the part in a
        // splash. Elsewhere its absolute value becomes the altitude, so -6 lifts the part to 6.
        const float d = oscillationOffset(std::hypot(vx, vy), static_cast<float>(actor.ageMs),
                                          readPropertyFloat(props, "Bounce-period", 0.0f));
        if (d < 0.0f && isWaterAt(*level, object.position.x, object.position.y)) {
            actor.alive = false;
            actor.visible = false;
            // The position is copied before the part is taken off the map, because the splash is
            // spawned only after the removal.
            const ContentPosition at = object.position;
            takeOffMap(a);
            removeActor(a);
            updateActorCell(a, true);
            if (const ContentClass* splash = findClass(*content, "Water-Splash")) {
                const size_t m = spawnObject(indexOfClass(*content, splash), at);
                if (m < actors.size()) {
                    actors[m].visible = false;
                    switchBehaviourOff(m);
                    actors[m].effectBody = true;
                }
            }
            // The part is gone, so the movement below must not run for it.
            return true;
        }
        actor.altitude = std::fabs(d);
        actor.altitudeSet = true;
    }
    const ContentPosition before = object.position;
    // The velocity is in navigation space while the object's position is in view space, so the
    // displacement is projected before it is added.
    const Vec2 step = projectToView(vx * k, vy * k);
    object.position = positionInRange({object.position.x + step.x, object.position.y + step.y});
    const ContentPosition after = object.position;
    // The part is removed once it is less than 1 from the left or top edge, or reaches the right
    // or bottom one. The size comes from the cell counts, not from pixelWidth and pixelHeight.
    if (after.x < 1.0f || after.y < 1.0f || after.x >= static_cast<float>(level->width) * 64.0f ||
        after.y >= static_cast<float>(level->height) * 32.0f) {
        actor.alive = false;
        actor.visible = false;
        takeOffMap(a);
        removeActor(a);
    } else {
        // The distance is squared, so a step counts as movement only when it is longer than 0.01.
        actors[a].moved = isoDistanceSquared(before, after) > 0.0001f;
    }
    // Runs for a part removed at the edge as well as for one that moved, so the cell grid follows
    // both outcomes.
    updateActorCell(a, true);
    return true;
}

} // namespace kavel
