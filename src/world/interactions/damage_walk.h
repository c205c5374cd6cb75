#pragma once

// The walk of the actor cell grid that area damage shares: the cells of a window, and in each cell
// its actors and projectiles merged by insertion stamp.

#include "world/game_world.h"

#include <algorithm>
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

// The cells an area of `whole` navigation units around cell (column, row) may reach. The window is
// counted in pixel cells (64 wide, 32 high) although the radius is a navigation-space length, with
// one more cell on each side, and kept on the grid.
struct DamageWindow {
    int64_t firstColumn = 0;
    int64_t lastColumn = -1;
    int64_t firstRow = 0;
    int64_t lastRow = -1;
};

inline DamageWindow damageWindow(const ActorCellGrid& cells, int64_t column, int64_t row, int64_t whole) {
    DamageWindow window;
    window.firstColumn = std::max<int64_t>(0, column - (whole >> 6) - 1);
    window.lastColumn = std::min<int64_t>(cells.width - 1, column + (whole >> 6) + 1);
    window.firstRow = std::max<int64_t>(0, row - (whole >> 5) - 1);
    window.lastRow = std::min<int64_t>(cells.height - 1, row + (whole >> 5) + 1);
    return window;
}

// Hands every entity of the window's cells to `visit`, column by column and each cell in walk order.
// Damage may destroy other actors while a cell is walked (a kill that ends the level), and a nested
// walk may run from inside `visit`: each cell is walked as a snapshot kept in `damageWalk`, so `visit`
// checks every entry anew.
template <typename Visit> void walkDamageWindow(GameWorld& world, const DamageWindow& window, Visit&& visit) {
    const auto height = static_cast<uint64_t>(world.cells.height);
    for (int64_t c = window.firstColumn; c <= window.lastColumn; ++c) {
        for (int64_t r = window.firstRow; r <= window.lastRow; ++r) {
            const uint64_t cell = static_cast<uint64_t>(c) * height + static_cast<uint64_t>(r);
            const size_t begin = world.damageWalk.size();
            appendCellEntries(world, cell, world.damageWalk);
            const size_t end = world.damageWalk.size();
            for (size_t i = begin; i < end; ++i) {
                visit(world.damageWalk[i]);
            }
            world.damageWalk.resize(begin);
        }
    }
}

// The projectile `id` that area damage may hurt: live, with energy left, and not spared by its class
// ("Indestructible", or "Player-direct-fire-only" when the player does not own the source). Null
// otherwise.
const Projectile* areaDamageProjectile(const GameWorld& world, uint64_t id, bool playerSource);

// Where area damage measures a projectile from: its navigation anchor, else its position converted.
NativeNavPoint projectileDamagePoint(const Projectile& projectile);

// The squared distance of two navigation points, which the damage falloff takes.
double squaredNavDistance(NativeNavPoint a, NativeNavPoint b);

// The navigation point of an actor: its AI block's or body anchor, else its object position
// converted.
NativeNavPoint actorDamagePoint(const GameWorld& world, uint64_t actor);

// An item whose "item" type block has "Only-for-player" true cannot be hurt by area damage.
bool isOnlyForPlayerItem(const ContentObject& object);

} // namespace kavel
