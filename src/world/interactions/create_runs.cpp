// The runs of CREATE lists: ordinary entries of actors and the entries of flying projectiles spawn
// their effect objects when due.

#include "content/level.h"
#include "content/property_readers.h"
#include "world/setup/class_physics.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/records/state_ranges.h"
#include "world/interactions/spawn_support.h"
#include "world/math/iso_geometry.h"
#include "world/content_readings/property_lookups.h"

#include <cmath>

namespace kavel {
namespace {

// A spawned object may run its own CREATE list and so come back here. At this depth the list is
// left alone and its entries stay due.
constexpr int32_t kCreateDepthLimit = 64;

// Keeps createDepth balanced on every way out of a run.
struct CreateDepthGuard {
    int32_t& depth;
    explicit CreateDepthGuard(int32_t& d) : depth(d) { ++depth; }
    // A copy would lower the depth a second time when it is destroyed.
    CreateDepthGuard(const CreateDepthGuard&) = delete;
    CreateDepthGuard& operator=(const CreateDepthGuard&) = delete;
    ~CreateDepthGuard() { --depth; }
};

bool isOffLevel(const Level* level, ContentPosition p) {
    if (p.x < 0.0f || p.y < 0.0f) {
        return true;
    }
    if (level == nullptr) {
        return false;
    }
    // The size is in cells of 64 by 32 pixels: with a width of 10, x 639 is on the level and 640
    // is off. A dimension of 0 leaves its far side open, as does a missing level.
    return (level->width > 0 && p.x >= static_cast<float>(level->width) * 64.0f) ||
           (level->height > 0 && p.y >= static_cast<float>(level->height) * 32.0f);
}

} // namespace

// Spawns at most one object per entry and call. The position argument is the origin for entries
// that do not follow the actor; an initial run ignores it and starts all entries from the actor's
// own position.
void GameWorld::runCreateCommands(size_t a, ContentPosition position, bool initial) {
    if (content == nullptr || a >= actors.size() || a >= content->objects.size() || !actors[a].alive ||
        actors[a].createEntries.empty()) {
        return;
    }
    if (createDepth >= kCreateDepthLimit) {
        noteDiagnosticOnce(content->objects[a].classIndex, "recursive ordinary CREATE limit");
        return;
    }
    const CreateDepthGuard guard(createDepth);
    // Entries are read afresh each time: a spawn may run other actors' CREATE lists.
    for (size_t i = 0; i < actors[a].createEntries.size(); ++i) {
        // Worked on as a copy and written back at the end, because the spawn can change the actor
        // list and this very list. A reference kept across it could dangle.
        CreateEntry entry = actors[a].createEntries[i];
        if (entry.done || static_cast<double>(entry.dueMs) > actors[a].ageMs) {
            continue;
        }
        const ContentPosition origin = initial || entry.atCurrentPosition ? content->objects[a].position : position;
        const ContentPosition at{origin.x + entry.offsetX, origin.y + entry.offsetY};
        if (isOffLevel(level, at)) {
            continue;
        }
        const float altitude =
            actors[a].altitudeSet
                ? actors[a].altitude
                : readPropertyFloat(textNodesOrEmpty(content->objects[a].properties), "Altitude", 0.0f);
        const size_t m = spawnPooledObject(entry.classIndex, at);
        // A failed spawn leaves the entry untouched, so it is tried again on the next run.
        if (m >= actors.size() || m >= content->objects.size()) {
            continue;
        }
        actors[m].effectBody = hasTypeBlock(textNodesOrEmpty(content->objects[m].properties), "fx");
        actors[m].altitude = altitude;
        actors[m].altitudeSet = true;
        if (entry.classIndex < content->classes.size() && isLaunchedExplosionPart(content->classes[entry.classIndex])) {
            const TextNodeList& creatorProps = textNodesOrEmpty(content->objects[a].properties);
            static const TextNodeList kNoChildren;
            const TextNodeList& statement =
                entry.statementIndex < creatorProps.size() ? creatorProps[entry.statementIndex].children : kNoChildren;
            int32_t d = 0;
            // The modifiers act by their values, as the support check reads them: "false" is no modifier.
            if (readPropertyBool(statement, "Random-dir", false)) {
                const uint32_t p = nativeRandoms[0].draw();
                // Scales a 32-bit draw to 0 to 23 without a modulo: a draw of 2^31 gives 12. The
                // draw is taken only on this path, and one more or fewer would shift all later
                // results of this random stream.
                d = static_cast<int32_t>((uint64_t{p} * 24u) >> 32);
            } else {
                const float dir = readPropertyFloat(statement, "Dir", 0.0f);
                // Converting a NaN or an out-of-range float to int32_t is undefined, so such a
                // direction becomes 0.
                d = std::isfinite(dir) && std::fabs(dir) < 2147483647.0f ? static_cast<int32_t>(dir) : 0;
            }
            // The remainder of a negative number is negative in C++, hence the second step: -1
            // becomes 23 and 25 becomes 1.
            d = ((d % 24) + 24) % 24;
            const TextNodeList& createdProps = textNodesOrEmpty(content->objects[m].properties);
            float speed = readPropertyFloat(findBlockChildren(createdProps, "Thrust"), "Initial", 0.0f);
            // The statement's speed replaces the class's initial thrust and also becomes the top
            // speed. Without this modifier the top speed is left as the spawn set it.
            if (readPropertyBool(statement, "Set-speed", false)) {
                speed = readPropertyFloat(statement, "Speed", 0.0f);
                // A negative speed launches backwards; as a top speed it acts as 0 does.
                actors[m].speedMax = state_ranges::clampTopSpeed(speed);
            }
            const Vec2 unit = directionVector(d);
            turnSpawnedBody(m, d);
            // The length of the velocity below, whichever way a speed from content points it.
            actors[m].currentSpeed = state_ranges::heldSpeed(std::fabs(speed), velocityBound);
            actors[m].velocityX = unit.x * speed;
            actors[m].velocityY = unit.y * speed;
            // A CREATE's own "Speed" is no class's: the level's bound does not count it.
            holdVelocityInRange(actors[m], velocityBound);
            actors[m].hasVelocity = true;
        } else {
            turnSpawnedBody(m, entry.direction);
        }
        // A repeat of 0 or below, or NaN, runs once: a negative one would fire every tick.
        if (entry.repeatMs > 0.0f) {
            // The step is added to the old due time, not to the present age. Due at 1000 with a
            // repeat of 300 and run at age 1450, the entry is next due at 1300, so a late actor
            // catches up by one spawn per run.
            entry.dueMs += entry.repeatMs;
        } else {
            entry.done = true;
        }
        // The first spawn that gets here only records its point; the next one receives a trail
        // back to it. The point moves on even when the new object is no effect body and gets no
        // trail.
        if (!initial && entry.trailStep > 0.0f) {
            if (entry.trailSet && actors[m].effectBody) {
                actors[m].createTrail = CreateTrail{entry.trailX, entry.trailY, entry.trailStep};
            }
            entry.trailX = std::trunc(at.x);
            entry.trailY = std::trunc(at.y);
            entry.trailSet = true;
        }
        // The list may have become shorter during the spawn, so the index is checked again.
        if (i < actors[a].createEntries.size()) {
            actors[a].createEntries[i] = entry;
        }
    }
}

// Follows runCreateCommands, but the effects are inert: they get no behaviour, owner or launch
// velocity and start out not visible.
void GameWorld::runProjectileCreates(Projectile& p, ContentPosition position) {
    if (content == nullptr) {
        return;
    }
    for (size_t i = 0; i < p.createEntries.size(); ++i) {
        ProjectileCreateEntry entry = p.createEntries[i];
        if (entry.done || entry.dueMs > p.ageMs) {
            continue;
        }
        const ContentPosition origin = entry.atCurrentPosition ? ContentPosition{p.x, p.y} : position;
        const ContentPosition at{origin.x + entry.offsetX, origin.y + entry.offsetY};
        // Off the level as an ordinary CREATE is: nothing there, and the entry stays due.
        if (isOffLevel(level, at)) {
            continue;
        }
        const size_t m = spawnPooledObject(entry.classIndex, at);
        if (m >= actors.size() || m >= content->objects.size()) {
            continue;
        }
        switchBehaviourOff(m);
        // Taken only after the spawn, which may have moved the actor list.
        ActorState& effect = actors[m];
        effect.visible = false;
        effect.effectBody = hasTypeBlock(textNodesOrEmpty(content->objects[m].properties), "fx");
        // The altitude comes from the first source that applies: a carrier with a set altitude,
        // the bounce at the projectile's present age, the projectile's class, else 0.
        if (p.carrier.has_value() && *p.carrier < actors.size() && actors[*p.carrier].altitudeSet) {
            effect.altitude = actors[*p.carrier].altitude;
        } else if (p.verticalBounce) {
            effect.altitude = oscillationAltitude(p.speed, p.ageMs, p.bouncePeriodMs);
        } else if (p.classIndex < content->classes.size()) {
            effect.altitude =
                readPropertyFloat(textNodesOrEmpty(content->classes[p.classIndex].properties), "Altitude", 0.0f);
        } else {
            effect.altitude = 0.0f;
        }
        effect.altitudeSet = true;
        content->objects[m].owner.reset();
        if (entry.trailStep > 0.0f) {
            if (entry.trailSet && effect.effectBody) {
                effect.createTrail = CreateTrail{entry.trailX, entry.trailY, entry.trailStep};
            }
            // The trail point is the position the object really has, not the one requested, so the
            // next trail starts where this effect stands.
            entry.trailX = std::trunc(content->objects[m].position.x);
            entry.trailY = std::trunc(content->objects[m].position.y);
            entry.trailSet = true;
        }
        if (entry.repeatMs > 0.0f) {
            entry.dueMs += entry.repeatMs;
        } else {
            entry.done = true;
        }
        // As with actors, the copy is stored only if the spawn has left the entry in place.
        if (i < p.createEntries.size()) {
            p.createEntries[i] = entry;
        }
    }
}

} // namespace kavel
