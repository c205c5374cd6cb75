#pragma once

// The ammunition a vehicle class can carry ("add" blocks qualified "ammo", with "Name" and "Max") and
// the fill of a stock list to those maxima.

#include "content/content_model.h"
#include "world/records/weapon_records.h"

#include <string>
#include <vector>

namespace kavel {

struct ActorState;
struct GameWorld;

// Whether the slot's weapon class has a "type" "weapon" statement whose "Ammo", lower-cased, is the
// lower-case name.
bool slotFiresAmmo(const GameWorld& world, const std::string& ammoName, const WeaponSlot& slot);

// Creates the stocks that a carried weapon fires, sets maxima not yet set and fills every stock of
// `stocks` to its maximum. `classProperties` is the player's class's list, not its object's.
void fillAmmoToMaxima(const TextNodeList& classProperties, const ActorState& player, const GameWorld& world,
                      std::vector<AmmoStock>& stocks);

} // namespace kavel
