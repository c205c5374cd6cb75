#pragma once

// One flying piece of ammunition, found by its unique id. Registered when fired, erased by the
// tick's compaction once it is no longer live.

#include "ai/navigation/navigation_search.h"
#include "content/content_model.h"
#include "world/records/create_entry.h"
#include "world/records/missile_guidance_state.h"
#include "world/records/nav_anchor.h"
#include "world/records/world_ids.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

// Copies deep-copy the guidance state (a disengaged source resets the target's); moves take over
// the containers, the string, the search and the guidance.
// The projectile's hit flag of the current tick, which the restore clears: its equality passes over it.
struct ProjectileStepHit {
    bool wasHit = false;
    bool operator==(const ProjectileStepHit&) const { return true; }
};

struct Projectile : ProjectileStepHit {
    uint32_t generation = 0; // 0 = free record; a carried projectile takes its carrier's
    uint32_t ownerGeneration = 0;
    uint64_t id = 0; // from the world's id counter, which starts at 1 for each level
    uint64_t poolHandle = kNoIndex; // none while carried
    bool inActiveSet = false;
    uint64_t activeSlot = 0;
    float energy = 0.0f;
    float shield = 0.0f;
    bool energyDepleted = false;
    bool killed = false; // destroyed by damage and the kill credited
    std::optional<NavAnchor> navAnchor;
    uint64_t navObstacleId = kNoIndex;

    // Guidance of a missile; engaged targetClass means the projectile is guided.
    std::optional<int32_t> targetClass;
    std::optional<uint64_t> targetActor;
    MissileGuidanceMode mode = MissileGuidanceMode::Scanning;
    int32_t scanTimer = 0; // ms
    int32_t planTimer = 0; // ms
    int32_t turnTimer = 0; // ms
    int32_t heading = 1;   // half step 1..48: direction d is 2d + 1
    MissileTargetSample sample;
    std::vector<ContentPosition> path; // the route's points after its first, in world pixels
    uint64_t pathCursor = 0;
    ContentPosition waypoint; // the route point before path[pathCursor]
    std::optional<NavigationSearch> search;
    std::optional<MissileGuidanceState> guidance;

    float x = 0.0f;
    float y = 0.0f;
    float worldVelocityX = 0.0f; // pixels per second over the last step
    float worldVelocityY = 0.0f;
    float speedMax = 0.0f;
    float accelerationStep = 0.0f;
    float decelerationStep = 0.0f;
    float weight = 1.0f;
    float grip = 1.0f;
    std::array<float, 2> frictionFactor{0.97f, 0.97f};
    std::array<float, 2> frictionThreshold{0.1f, 0.1f};
    bool useInertia = false;
    bool launched = false;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float speed = 0.0f;
    float thrust = 0.0f;
    std::vector<ProjectileCreateEntry> createEntries;
    float headingX = 1.0f; // unit heading
    float headingY = 0.0f;
    uint64_t ownerActor = kNoIndex; // none
    std::optional<uint64_t> carrier;
    uint32_t classIndex = 0;
    float size = 1.0f; // below 2: a small body in contacts, without a graph obstacle
    float damage = 0.0f;
    float damageZoneRadius = 1.0f;
    float distanceTravelled = 0.0f; // in the navigation metric
    float range = 0.0f;
    float ageMs = 0.0f;
    float lifeTimeMs = -1.0f; // -1 none
    float activeAfterMs = 0.0f;
    float damageAfterMs = 0.0f;
    bool ignoreOwner = false;
    bool live = true;
    bool slopeNegative = false;
    float slope = 0.0f; // radians
    float altitude = 0.0f;
    float baseAltitude = 0.0f;

    // Visibility blink.
    float hiddenTimerMs = 0.0f; // -1 until a hidden duration is drawn; 0 means visible
    float shownTimerMs = 0.0f;
    float damageAfterLeftMs = 0.0f;
    bool blinkReady = false;
    bool blinkHidden = false;
    bool keepBoxCached = false;
    bool keepBoxWhenInvisible = false;
    float onInitialMs = 0.0f;
    float offInitialMs = 0.0f;
    float onMinMs = 0.0f;
    float onMaxMs = 0.0f;
    float offMinMs = 0.0f;
    float offMaxMs = 0.0f;

    bool verticalBounce = false;
    float bouncePeriodMs = 0.0f;
    bool objectHitsOnly = false; // bounces off walls instead of ending there
    float elasticity = 0.0f;
    std::string hitFx;
    bool operator==(const Projectile&) const = default;
};

} // namespace kavel
