#pragma once

// The one surprise of a world with the screen shake, and the vertical bobbing of an effect class.

#include "content/content_model.h"
#include "world/records/weapon_records.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kavel {

inline constexpr int32_t kSurpriseCount = 20; // types 1..20; 0 = none

// Surprise types that other rules test.
inline constexpr int32_t kSurpriseReversed = 2;
inline constexpr int32_t kSurpriseTrap = 3;
inline constexpr int32_t kSurpriseWeaponJam = 4;
inline constexpr int32_t kSurpriseXtc = 6;
inline constexpr int32_t kSurpriseThrustLoss = 7;
inline constexpr int32_t kSurprisePinball = 8;
inline constexpr int32_t kSurpriseNoInertia = 9;
inline constexpr int32_t kSurpriseBlockedMotor = 10;
inline constexpr int32_t kSurpriseDestroyAround = 11;
inline constexpr int32_t kSurpriseTouchAndDestroy = 12;
inline constexpr int32_t kSurpriseAutoShield = 13;
inline constexpr int32_t kSurpriseInvisibleDrone = 14;
inline constexpr int32_t kSurpriseAllWeapons = 17;
inline constexpr int32_t kSurpriseInvulnerability = 18;

inline constexpr float kSurpriseStartDelayMs = 500.0f;
inline constexpr float kOrbitEffectMs = 15000.0f;

// All zero, false or empty when built or reset, except the first orbit spawn time.
struct SurpriseState {
    int32_t type = 0;
    float startDelayMs = 0.0f;
    float remainingMs = 0.0f;
    bool started = false;
    std::vector<AmmoStock> savedAmmo; // the player's stocks saved by type 17
    ContentPosition droneStart;
    ContentPosition pullFrom;
    bool pullStarted = false;
    bool savedHidden = false;
    bool savedSolid = false;
    bool weaponJammed = false;
    int32_t circularShots = 0;
    int32_t timeWarpPhase = 0; // 0..3
    float tripleFireLevel = 0.0f; // 0..400
    float nextOrbitSpawnMs = 100.0f;
    std::array<ContentPosition, 5> orbitPoints{};
    bool orbitPointsSet = false;
    std::array<float, 5> fxAltitudes{};
    bool fxPrepared = false;
    float shakeMs = 0.0f; // always shakeLevel * 14
    float shakeLevel = 0.0f;
    std::array<float, 2> shakeOffset{};

    // The surprise of that type runs now.
    bool isActive(int32_t kind) const { return started && type == kind; }
    bool operator==(const SurpriseState&) const = default;
};

struct VerticalOscillation {
    float altitude = 0.0f;
    float amplitude = 0.0f;
    float pulsation = 0.0f;
    float phase = 0.0f;
    bool onlyWhenVisible = false;
};

} // namespace kavel
