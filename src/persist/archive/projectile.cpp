// Projectile:
//   #   encoding                                   member                                      since  when absent
//   1   u64                                        navObstacleId                               24     all ones
//   2   float, float                               x, y                                        1
//   3   float, float                               worldVelocityX, worldVelocityY              1
//   4   nine floats, two bools                     speedMax, accelerationStep,                 1
//                                                  decelerationStep, weight, grip,
//                                                  frictionFactor, frictionThreshold;
//                                                  useInertia, launched
//   5   four floats                                velocityX, velocityY, speed, thrust         1
//   6   float, float                               headingX, headingY                          1
//   7   u64                                        ownerActor                                  1
//   8   optional u64                               carrier                                     1
//   9   uint32                                     classIndex                                  1
//  10   nine floats                                size, damage, damageZoneRadius,             1
//                                                  distanceTravelled, range, ageMs,
//                                                  lifeTimeMs, activeAfterMs, damageAfterMs
//  11   bool, bool                                 ignoreOwner, live                           1
//  12   string                                     hitFx                                       1
//  13   vector of ProjectileCreateEntry; floats    createEntries; slope, altitude,             6      defaults
//       three; bools two                           baseAltitude; slopeNegative,
//                                                  keepBoxWhenInvisible
//  14   bool, three floats                         blinkHidden, hiddenTimerMs, shownTimerMs,   18     false, 0
//                                                  damageAfterLeftMs
//  15   optional uint32; optional u64;             targetClass; targetActor; mode block        19     none; pose 1
//       MissileSearchTarget; vector of (float,     (mode, scan, plan and turn timers,
//       float); u64; float, float; optional        heading, sample); path; pathCursor;
//       NavigationSearch                           waypoint; search
//  16   optional MissileGuidanceState              guidance                                    27     absent
//  17   u64                                        poolHandle                                  34     all ones
//  18   uint32, uint32, u64, optional              generation, ownerGeneration, id;            32     0, 0, 0, absent
//       registration                               registration present while navAnchor is
//                                                  engaged: energy, shield, energyDepleted,
//                                                  killed, wasHit (34, false), navAnchor
//  19   u64 of bits: 1 blinkReady, 2 keepBoxCached   blinkReady, keepBoxCached                   40     see below
//       (any other bit fails with "Invalid projectile blink state")
// The blink's cached timeouts are not stored: the restore reads them from the class again while
// keepBoxCached is set. An older file reads keepBoxCached as false, so the first step reads them,
// and from version 18 takes the stored phase as started once the shot has aged.
//
// ProjectileCreateEntry: uint32 classIndex, floats offsetX, offsetY, dueMs, repeatMs, bools done,
//   atCurrentPosition, then from version 7 float trailStep and optional (float, float) trail point.
//
// MissileSearchTarget: enum mode (limit 2), int32 scanTimer, planTimer, turnTimer, heading (the
//   pose), float sample x, y, int32 sample column, row.

#include "persist/archive/record_shapes.h"

#include "content/level.h"
#include "world/records/state_ranges.h"

namespace kavel {

namespace {

constexpr int32_t kGuidanceTimerLimit = state_ranges::kTimerMs;

void transferMotionBlock(SaveArchive& archive, Projectile& p) {
    SaveDepth depth(archive);
    archive.transferFloat(p.speedMax);
    archive.transferFloat(p.accelerationStep);
    archive.transferFloat(p.decelerationStep);
    archive.transferFloat(p.weight);
    archive.transferFloat(p.grip);
    archive.transferFloat(p.frictionFactor[0]);
    archive.transferFloat(p.frictionFactor[1]);
    archive.transferFloat(p.frictionThreshold[0]);
    archive.transferFloat(p.frictionThreshold[1]);
    archive.transferBool(p.useInertia);
    archive.transferBool(p.launched);
}

void transferAmmoValues(SaveArchive& archive, Projectile& p) {
    SaveDepth depth(archive);
    archive.transferFloat(p.size);
    archive.transferFloat(p.damage);
    archive.transferFloat(p.damageZoneRadius);
    archive.transferFloat(p.distanceTravelled);
    archive.transferFloat(p.range);
    archive.transferFloat(p.ageMs);
    archive.transferFloat(p.lifeTimeMs);
    archive.transferFloat(p.activeAfterMs);
    archive.transferFloat(p.damageAfterMs);
}

struct Registration {
    float energy = 0.0f;
    float shield = 0.0f;
    bool energyDepleted = false;
    bool killed = false;
    bool wasHit = false;
    NavAnchor anchor;
};

void transferRegistration(SaveArchive& archive, Registration& r) {
    SaveDepth depth(archive);
    archive.transferFloat(r.energy);
    archive.transferFloat(r.shield);
    archive.transferBool(r.energyDepleted);
    archive.transferBool(r.killed);
    if (archive.since(34)) {
        archive.transferBool(r.wasHit);
    }
    transferNavAnchor(archive, r.anchor);
}

void transferRegistrationRow(SaveArchive& archive, Projectile& p) {
    std::optional<Registration> stored;
    if (p.navAnchor) {
        stored = Registration{p.energy, p.shield, p.energyDepleted, p.killed, p.wasHit, *p.navAnchor};
    }
    transferOptional(archive, stored, transferRegistration);
    if (archive.reading && stored) {
        p.energy = stored->energy;
        p.shield = stored->shield;
        p.energyDepleted = stored->energyDepleted;
        p.killed = stored->killed;
        p.wasHit = stored->wasHit;
        p.navAnchor = stored->anchor;
    } else if (archive.reading) {
        p.navAnchor.reset();
    }
}

void checkSearchRestores(const NavigationSearch& search) {
    const NavigationSearchSnapshot snapshot = search.snapshot();
    if (snapshot.gridWidth <= 0 || snapshot.gridHeight <= 0 || snapshot.gridWidth % 2 != 0 ||
        snapshot.gridHeight % 2 != 0) {
        SaveArchive::fail("Invalid missile search dimensions");
    }
    Level level;
    level.width = snapshot.gridWidth / 2;
    level.height = snapshot.gridHeight / 2;
    NavigationSearch fresh;
    if (!fresh.restore(level, snapshot)) {
        SaveArchive::fail("Invalid missile search state");
    }
}

void checkGuidance(const Projectile& p, bool searchChecked) {
    if (p.search && !searchChecked) {
        checkSearchRestores(*p.search);
    }
    for (int32_t timer : {p.scanTimer, p.planTimer}) {
        if (timer < -kGuidanceTimerLimit || timer > kGuidanceTimerLimit) {
            SaveArchive::fail("Invalid missile guidance timer");
        }
    }
    if (!state_ranges::missileTurnTimerInRange(p.turnTimer)) {
        SaveArchive::fail("Invalid missile guidance timer");
    }
    if (p.heading < 1 || p.heading > 48 || p.pathCursor > p.path.size()) {
        SaveArchive::fail("Invalid missile guidance pose or route cursor");
    }
}

} // namespace

void transferMissileSearchTarget(SaveArchive& archive, MissileGuidanceMode& mode, int32_t& scanTimer,
                                 int32_t& planTimer, int32_t& turnTimer, int32_t& heading,
                                 MissileTargetSample& sample) {
    SaveDepth depth(archive);
    auto modeValue = static_cast<int32_t>(mode);
    archive.transferEnum(modeValue, 2);
    mode = static_cast<MissileGuidanceMode>(modeValue);
    archive.transferInt32(scanTimer);
    archive.transferInt32(planTimer);
    archive.transferInt32(turnTimer);
    archive.transferInt32(heading);
    archive.transferFloat(sample.x);
    archive.transferFloat(sample.y);
    archive.transferInt32(sample.column);
    archive.transferInt32(sample.row);
}

void transferProjectileCreateEntry(SaveArchive& archive, ProjectileCreateEntry& entry) {
    SaveDepth depth(archive);
    archive.transferUInt32(entry.classIndex);
    archive.transferFloat(entry.offsetX);
    archive.transferFloat(entry.offsetY);
    archive.transferFloat(entry.dueMs);
    archive.transferFloat(entry.repeatMs);
    archive.transferBool(entry.done);
    archive.transferBool(entry.atCurrentPosition);
    if (!archive.since(7)) {
        return;
    }
    transferEntryTrail(archive, entry.trailStep, entry.trailX, entry.trailY, entry.trailSet);
}

void transferProjectile(SaveArchive& archive, Projectile& p) {
    SaveDepth depth(archive);
    if (archive.since(24)) {
        archive.transferU64(p.navObstacleId);
    }
    archive.transferFloat(p.x);
    archive.transferFloat(p.y);
    archive.transferFloat(p.worldVelocityX);
    archive.transferFloat(p.worldVelocityY);
    transferMotionBlock(archive, p);
    archive.transferFloat(p.velocityX);
    archive.transferFloat(p.velocityY);
    archive.transferFloat(p.speed);
    archive.transferFloat(p.thrust);
    archive.transferFloat(p.headingX);
    archive.transferFloat(p.headingY);
    archive.transferU64(p.ownerActor);
    transferOptionalU64(archive, p.carrier);
    archive.transferUInt32(p.classIndex);
    transferAmmoValues(archive, p);
    archive.transferBool(p.ignoreOwner);
    archive.transferBool(p.live);
    archive.transferString(p.hitFx);
    if (archive.since(6)) {
        transferVector(archive, p.createEntries, transferProjectileCreateEntry);
        archive.transferFloat(p.slope);
        archive.transferFloat(p.altitude);
        archive.transferFloat(p.baseAltitude);
        archive.transferBool(p.slopeNegative);
        archive.transferBool(p.keepBoxWhenInvisible);
    }
    if (archive.reading) {
        p.blinkReady = false;
        p.keepBoxCached = false;
    }
    if (archive.since(18)) {
        archive.transferBool(p.blinkHidden);
        archive.transferFloat(p.hiddenTimerMs);
        archive.transferFloat(p.shownTimerMs);
        archive.transferFloat(p.damageAfterLeftMs);
    }
    if (archive.since(19)) {
        transferOptionalUInt32Bits(archive, p.targetClass);
        transferOptionalU64(archive, p.targetActor);
        transferMissileSearchTarget(archive, p.mode, p.scanTimer, p.planTimer, p.turnTimer, p.heading, p.sample);
        transferPositions(archive, p.path);
        archive.transferU64(p.pathCursor);
        transferPosition(archive, p.waypoint);
        transferOptional(archive, p.search, [](SaveArchive& a, NavigationSearch& s) {
            transferNavigationSearch(a, s, "Invalid missile search dimensions", "Invalid missile search state");
        });
        // Reading has just restored the search under the same messages.
        checkGuidance(p, archive.reading);
    }
    if (archive.since(27)) {
        transferOptional(archive, p.guidance, transferMissileGuidanceState);
    }
    if (archive.since(34)) {
        archive.transferU64(p.poolHandle);
    }
    if (archive.since(32)) {
        archive.transferUInt32(p.generation);
        archive.transferUInt32(p.ownerGeneration);
        archive.transferU64(p.id);
        transferRegistrationRow(archive, p);
    }
    if (archive.since(40)) {
        uint64_t bits = (p.blinkReady ? 1u : 0u) | (p.keepBoxCached ? 2u : 0u);
        archive.transferU64(bits);
        if (bits > 3) {
            SaveArchive::fail("Invalid projectile blink state");
        }
        p.blinkReady = (bits & 1) != 0;
        p.keepBoxCached = (bits & 2) != 0;
    } else if (archive.reading && archive.since(18)) {
        // Every step of a shot runs its blink once it has aged: the stored phase stands.
        p.blinkReady = p.ageMs > 0.0f;
    }
}

} // namespace kavel
