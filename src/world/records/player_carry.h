#pragma once

// What the player takes from one level to the next.

#include "world/records/held_class_entry.h"
#include "world/records/held_item.h"
#include "world/records/motion_records.h"
#include "world/records/weapon_records.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kavel {

struct PlayerCarry {
    float energy = 0.0f;
    float energyMin = 0.0f;
    float energyMax = 0.0f;
    float shield = 0.0f;
    float shieldMin = 0.0f;
    float shieldMax = 0.0f;
    int64_t money = 0;
    int64_t moneyEarned = 0;
    std::vector<AmmoStock> ammoStocks;
    std::set<int32_t> heldClassIds; // key ids
    std::vector<HeldClassEntry> heldClasses;
    std::string currentWeaponName; // empty when the player has no weapon
    uint64_t kills = 0;
    double clockMs = 0.0;
    std::optional<uint64_t> currentWeaponAmmo; // the current weapon's cached stock index
    std::vector<HeldItem> heldItems;           // those the player holds
    uint64_t shotsWithHit = 0;
    uint64_t shotsWithoutHit = 0;
    std::optional<PlayerSpeedOverride> speedOverride;
};

} // namespace kavel
