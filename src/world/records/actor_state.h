#pragma once

// The live state of one actor. Actor i is content object i; every part of the world, and the
// combat, AI, rendering, audio and persistence code, reads and writes it directly. Checkpoints,
// held items and the player carry keep copies, so each owned block is deep-copied.

#include "ai/navigation/navigation_search.h"
#include "content/content_model.h"
#include "world/records/actor_settings.h"
#include "world/records/behaviour_config.h"
#include "world/records/body_graphics_state.h"
#include "world/records/create_entry.h"
#include "world/records/enemy_ai_state.h"
#include "world/records/explosion_state.h"
#include "world/records/generator_entry.h"
#include "world/records/held_class_entry.h"
#include "world/records/lift_gate_state.h"
#include "world/records/motion_records.h"
#include "world/records/nav_anchor.h"
#include "world/infrastructure/owned_block.h"
#include "world/records/spider_ai_state.h"
#include "world/records/vehicle_steering.h"
#include "world/records/weapon_records.h"
#include "world/records/world_ids.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace kavel {

// A body's square in navigation space: centre u, v, then uMin, vMin, uMax, vMax.
using NavBox = std::array<float, 6>;

// Members are set from content when the actor is built, unless a comment names another rule.
// Some rules know members by other names: appearCountdown = itemTimerMs; depleted = killPending;
// kill counted = killed; hit flag = hitFlash; split = baseOnly; contact flag = knockedBack;
// solid = visible; behaviour, mobile and navigation flags = hasBehaviour; navigation user =
// vehicleType; retire-at-animation-end and vanishing = effectBody; per-tick AI flag = aiStepFlag;
// held = isHeld; drawing-hidden = bodyHidden; blinkedOut / notVisible / blinkWarning of the carrier =
// carriedHidden / carriedInvisible / fading; thrust flag = hasVelocity; movement flag = moved;
// walking / firing-visible = animWalking / animFiring; command = driveCommand; spawn stamp =
// lifeSerial; per-step countdown = pickupDelayMs; shield reset value = shieldMin; lift box = navBox;
// heldKeyIds = heldClassIds; generator link = bornOf.
// Copies deep-copy the three owned blocks, every container and the search; moves take them over,
// leaving the source with null blocks, empty containers and a search that answers as invalid.
// What every tick writes before a contact reads it, and the restore resets: the clock of the last
// contact and whether this step's hit was settled. The equality of an actor passes over it.
struct ActorContactStep {
    double lastContactClockMs = -1.0;
    bool hitResolved = false;
    bool operator==(const ActorContactStep&) const { return true; }
};

// A carrier's look, which its live projectile gives it (carrierLookOf): the blink sets it at every
// step and the restore from the restored projectile. In a carrier whose shot is gone it is never
// read again (a spawn in the slot starts afresh), so an actor's equality passes over it; where a
// live shot names the carrier, compare `lookMembers()`.
struct ActorCarrierLook {
    bool carriedHidden = false;    // the carried projectile is in the hidden phase of its blink
    bool carriedInvisible = false; // the carried projectile takes no part in contacts now
    bool fading = false;
    bool operator==(const ActorCarrierLook&) const { return true; }
    auto lookMembers() const { return std::tie(carriedHidden, carriedInvisible, fading); }
};

struct ActorState : ActorContactStep, ActorCarrierLook {
    // Identity and bookkeeping.
    OwnedBlock<NativeBodyGraphicsState> bodyGraphics; // ammunition and things, once their graphics are bound
    bool bodyHidden = false;           // momentarily hidden by the blink of a carried projectile
    bool bodyGraphicsActive = false;   // bound and playing
    bool bodyGraphicsDisabled = false; // restored without a body-graphics history: gets none
    bool alwaysAnimate = false;        // "Graphic-update-needed": advances even off screen
    int32_t kind = 0;                  // ActorKind
    bool inActiveSet = false;
    bool alwaysActive = false; // never leaves the active set
    bool firedThisStep = false;
    bool isAmmoBody = false; // the class has an "ammo" block
    uint64_t activeSlot = 0;
    uint32_t generation = 0;      // of the pool handle; 0 = no live body
    uint32_t ownerGeneration = 0; // the owner link counts only while the owner's generation equals it
    int32_t shotsInFlight = 0; // never below 0

    // Enemy AI.
    OwnedBlock<NativeEnemyAI> enemyAI;
    NativeEnemySettings enemySettings;

    // Vehicle, motion and AI drive.
    NativeSteeringState steering;
    bool steeringReady = false; // steering was initialised from the facing
    NativeVehicleSpec vehicle;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    bool hasVelocity = false; // still drifting after the inertia step
    float thrust = 0.0f;
    float currentSpeed = 0.0f;
    bool aiStepFlag = false; // cleared by every AI step
    OwnedBlock<SpiderAI> spiderAI;
    float spiderTurnTimerMs = 0.0f; // mirrored from the spider block so a new block resumes its turn
    std::optional<NavAnchor> navAnchor;
    std::optional<NavBox> navBox; // lifts, gates and generators
    int32_t driveCommand = 0;     // 0 none, 200 forward, 208 reverse
    bool moved = false;           // the last movement changed the position; cleared at rest
    bool thrustRead = false;
    bool searchOnlyInView = false;
    std::optional<ContentPosition> aiDriveStart;
    std::optional<ContentPosition> aiDriveGoal;

    // Motion parameters and body physics.
    ActorMotionParams motion;
    float weight = 1.0f;
    float elasticity = 1.0f;
    float grip = 1.0f;
    std::array<float, 2> frictionFactor{0.97f, 0.97f};
    std::array<float, 2> frictionThreshold{0.01f, 0.01f};
    bool useInertia = true;
    bool movable = false; // a pushable body
    bool isItem = false;
    bool launchedPart = false; // a launched explosion part of zero size
    bool vehicleType = false;  // a vehicle or player type word; uses the navigation graph

    // Effect blink, damage rules, CREATE and generators.
    float fxOnTimeMs = 0.0f;
    float fxOffTimeMs = 0.0f;
    float fxOnTimerMs = 0.0f;
    float fxOffTimerMs = 0.0f;
    bool fxShown = false;
    bool playerDirectFireOnly = false;
    bool finalObject = false;
    bool recyclable = false;                // a retired slot goes back to its class's free list
    bool spawnFlag = false;
    uint64_t poolHandle = kNoIndex;
    bool isHeld = false;     // an item held by another actor
    uint64_t lifeSerial = 0; // kept when a pooled slot is reused; its low 32 bits are the reuse count
    std::vector<GeneratorEntry> generatorEntries; // a configured generator is never pushed nor recycled
    std::optional<uint64_t> bornOf;               // the generator that gave birth to this actor
    bool generatorConfigured = false;

    // State flags.
    bool alive = true;
    bool onlyForPlayer = false; // one of the player's pickups
    bool visible = false;       // takes part in contacts and drawing; for lifts, gates and generators: solid
    bool indestructible = false;
    bool hasBehaviour = false; // Seeker, Tracker or Patrol
    bool behaviourFlag = false;
    bool aiTurnFlag = false;
    bool effectBody = false; // retired when its animation ends
    bool isEnemy = false;
    bool baseOnly = false;    // "Only-base", or the top of a two-piece actor was destroyed
    bool killPending = false; // destroyed this step
    bool killed = false;      // the kill was counted
    bool hitFlash = false;
    bool knockedBack = false;

    // Facing, player controls and blink of the body.
    int32_t direction = 0; // 0..23
    float hitTimerMs = 0.0f;
    float shieldGlow = 0.0f;
    bool renderFlag = false;
    bool animMoved = false;
    bool animWalking = false;
    bool animFiring = false;
    float fadeLevel = 0.0f;        // 0..49
    float fadeRemainderMs = 0.0f;
    bool pathKillCandidate = false;
    float altitude = 0.0f;
    bool altitudeSet = false;

    // Explosion and launch.
    ExplosionState explosion;

    // Size, speed, life and vitals.
    float bodySize = 0.0f;
    float speedMax = 0.0f;
    float turnAccumulator = 0.0f;
    float lifeTimeMs = -1.0f;
    float energy = 0.0f;
    float energyMin = 0.0f;
    float energyMax = 0.0f;
    float shield = 0.0f;
    float shieldMin = 0.0f;
    float shieldMax = 0.0f;
    float shieldRegenStep = 0.0f;
    bool shieldRegenStepSet = false;
    bool visibleWhenFiring = false;
    bool shieldRegenOn = false;
    BehaviourConfig behaviour;
    ActorSettings settings;
    MovementStepState movementStep; // kept so that a new AI block resumes the patrol
    bool avoidOthers = false;

    // Weapons, held items, timers, path search, lifts and gates.
    std::vector<WeaponSlot> weapons;
    std::vector<AmmoStock> ammoStocks;
    uint64_t currentWeapon = 0;
    double ageMs = 0.0;
    float pickupDelayMs = 0.0f;
    float itemTimerMs = -1.0f; // while not negative the actor counts as present although not alive
    std::optional<float> itemTimeoutMs;
    std::vector<ContentPosition> searchPath;
    uint64_t searchPathCursor = 0;
    std::optional<NavigationSearch> search;
    std::optional<ContentPosition> searchGoal;
    std::optional<ContentPosition> wanderTarget;
    float searchTimerMs = 0.0f;
    float wanderTimerMs = 0.0f;
    std::optional<LiftProperties> lift;
    std::optional<GateProperties> gate;
    uint64_t animationSerial = 0;
    bool animationFinished = false;

    // Read at events (pickups, kills, CREATE, held items, lifts and gates moving), not by every
    // actor's step: kept apart so that the step touches fewer cache lines.
    uint32_t missCount = 0;
    uint32_t hitCount = 0;
    uint32_t killCount = 0;
    std::vector<CreateEntry> createEntries;
    bool createConfigured = false;
    std::optional<CreateTrail> createTrail; // given to an effect spawned by a trailing CREATE
    uint64_t gunFireCount = 0;
    float playerThrust = 0.0f;
    float playerThrustHoldMs = 0.0f;
    std::array<float, 3> launchVelocity{};
    bool launchSet = false;
    int32_t bounceRestartCounter = 0; // a bouncing grenade restarts from rest while it is not 0
    int64_t money = 0;
    int64_t moneyEarned = 0;
    float addEnergy = 0.0f;
    float addShield = 0.0f;
    int64_t addMoney = 0;
    std::set<int32_t> heldClassIds; // key ids
    std::vector<HeldClassEntry> heldClasses;
    uint32_t carriedItemId = 0;
    bool carriedItemIdSet = false;
    LiftState liftState;
    GateState gateState;

    // The anchor the navigation graph sees: the spider block's when it has one set, else navAnchor;
    // null when neither is set.
    const NavAnchor* navPoint() const {
        if (spiderAI && spiderAI->anchor) {
            return &*spiderAI->anchor;
        }
        return navAnchor ? &*navAnchor : nullptr;
    }
    NavAnchor* navPoint() {
        if (spiderAI && spiderAI->anchor) {
            return &*spiderAI->anchor;
        }
        return navAnchor ? &*navAnchor : nullptr;
    }

    // The direction the actor faces for firing and drawing: the spider's while it follows a route, a
    // two-piece vehicle's turret, else its own direction.
    uint32_t facingDirection() const;

    // The stock that the slot's ammoIndex names while it still carries the slot's ammoName, else the
    // first stock of that name; end when none.
    std::vector<AmmoStock>::iterator findAmmoFor(const WeaponSlot& slot);
    std::vector<AmmoStock>::const_iterator findAmmoFor(const WeaponSlot& slot) const;
    bool operator==(const ActorState&) const = default;
};

} // namespace kavel
