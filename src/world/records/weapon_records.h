#pragma once

// An actor's weapons and ammunition stocks, and a fire request held back for later.

#include "content/content_model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kavel {

struct WeaponFireParams {
    uint32_t delayMs = 0; // 0..1000000; scaled by the difficulty for enemies
    float gap = 0.0f;
    bool leftSide = false;
    bool rightSide = false;
    bool alternatedFire = false;
    float initialSlope = 0.0f; // radians
    float slopeStep = 0.0f;    // radians
    bool oneByOne = false;
    bool operator==(const WeaponFireParams&) const = default;
};

struct WeaponFireState {
    std::optional<uint64_t> lastFireMs; // world clock of the last firing tick
    bool alternateToggle = false;
    float currentSlope = 0.0f; // radians
    bool slopeRunning = false;
    bool operator==(const WeaponFireState&) const = default;
};

struct WeaponSlot {
    std::string weaponClass;
    std::string ammoName; // lower case
    WeaponFireParams params;
    WeaponFireState state;
    float fireRange = 0.0f;
    bool visibleGunFire = false;
    std::optional<size_t> ammoIndex; // cache into ammoStocks; checked against ammoName before use
    int32_t ammoClassIndex = -1;     // the class ammoName names (the first), -1 for none; kept with ammoName
    bool operator==(const WeaponSlot&) const = default;
};

struct AmmoStock {
    std::string name; // lower-case ammunition class name, compared exactly
    int32_t count = 0;
    int32_t max = 0;
    bool operator==(const AmmoStock&) const = default;
};

// The last fire request made while firing was deferred.
struct DeferredFire {
    size_t actor = 0;
    bool trigger = false;
    bool forced = false;
    std::optional<ContentPosition> motionReference;
    std::optional<bool> slopeTrigger;
    int32_t slopeFrozen = 0;
    bool operator==(const DeferredFire&) const = default;
};

} // namespace kavel
