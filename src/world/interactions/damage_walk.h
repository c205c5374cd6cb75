#pragma once

// The walk of the actor cell grid that area damage shares: the cells of a window, and in each cell
// its actors and projectiles merged by insertion stamp.

#include "world/game_world.h"

#include <cstdint>
#include <vector>

namespace kavel {

// Appends the entity ids (actor index, or projectile id with kProjectileEntityBit) of one cell in
// walk order: both lists run newest first and a projectile goes
// first only when its stamp is strictly greater. A projectile id without a bucket entry ends its
// list. The walk is bounded by the list sizes so a damaged list cannot make it loop.
inline void appendCellEntries(const GameWorld& world, uint64_t cell, std::vector<uint64_t>& out) {
    const ActorCellGrid& cells = world.cells;
    const BareAmmoCells& ammo = world.ammoCells;
    uint64_t actor = cell < cells.cellHeads.size() ? cells.cellHeads[cell] : kNoIndex;
    uint64_t id = cell < ammo.cellHeads.size() ? ammo.cellHeads[cell] : kNoIndex;
    uint64_t budget = cells.nextInCell.size() + ammo.links.size() + 1;
    while ((actor != kNoIndex || id != kNoIndex) && budget-- > 0) {
        const auto link = id != kNoIndex ? ammo.links.find(id) : ammo.links.end();
        if (link == ammo.links.end()) {
            id = kNoIndex;
            if (actor == kNoIndex) {
                break;
            }
        }
        const uint64_t actorStamp = actor < cells.stampOf.size() ? cells.stampOf[actor] : 0;
        if (id != kNoIndex && (actor == kNoIndex || link->second.stamp > actorStamp)) {
            out.push_back(id | kProjectileEntityBit);
            id = link->second.next;
        } else {
            out.push_back(actor);
            actor = actor < cells.nextInCell.size() ? cells.nextInCell[actor] : kNoIndex;
        }
    }
}

// The navigation point of an actor: its AI block's or body anchor, else its object position
// converted.
NativeNavPoint actorDamagePoint(const GameWorld& world, uint64_t actor);

// An item whose "item" type block has "Only-for-player" true cannot be hurt by area damage.
bool isOnlyForPlayerItem(const ContentObject& object);

} // namespace kavel
