#pragma once

// The two grids over the level map that find actors and projectiles near a point. Cells are 64
// world pixels wide and 32 high, numbered column by column: height * (x div 64) + (y div 32).
// Each entry carries an insertion stamp so that a restored list keeps its exact order.

#include "world/records/world_ids.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavel {

// Actors by cell, a linked list per cell; a newly listed actor goes to the front.
struct ActorCellGrid {
    int32_t width = 0;  // columns, never negative
    int32_t height = 0; // rows, never negative
    std::vector<uint64_t> cellHeads; // width * height entries, kNoIndex when empty
    // One entry per actor, grown on demand to the highest actor index written, never shrunk.
    std::vector<uint64_t> nextInCell; // kNoIndex at the end
    std::vector<uint64_t> cellOf;     // kNoIndex when the actor has no cell
    std::vector<uint64_t> stampOf;    // 0 when the actor has no entry
    uint64_t nextStamp = 1;           // one more than the largest stamp stored so far

    // Relists an actor at the front of `cell` (none, or a cell outside the grid, unlists it) with
    // the given stamp, or nextStamp when none is given. Staying in its cell changes nothing.
    void moveActor(uint64_t actor, uint64_t cell, std::optional<uint64_t> stamp);
    bool operator==(const ActorCellGrid&) const = default;
};

// The actors of each cell that a birth place test must look at, in their cell's order: every listed
// actor except the generators that are waiting unseen (not solid, neither lift nor gate nor the
// player), which the test passes over anyway. A stack of such generators, as breeding ones leave
// behind, so costs a birth nothing. Derived from the actor grid and the actors; rebuilt when
// `valid` is false.
struct BirthCandidateCells {
    bool valid = false;
    std::vector<uint64_t> heads;  // one per cell of the actor grid, kNoIndex when empty
    std::vector<uint64_t> next;   // one per actor, kNoIndex at the end
    std::vector<uint64_t> cellOf; // one per actor: the cell whose list holds it, kNoIndex when none
    bool operator==(const BirthCandidateCells&) const = default;
};

// The value of BareAmmoCells::links, keyed by projectile id.
struct AmmoCellLink {
    uint64_t next = kNoIndex; // next projectile id in the same cell
    uint64_t stamp = 0;
    uint64_t cell = kNoIndex;
    bool operator==(const AmmoCellLink&) const = default;
};

// Projectile ids by cell. The grid size equals the actor grid's; a size change clears `links`.
struct BareAmmoCells {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint64_t> cellHeads; // first projectile id per cell, kNoIndex when none
    std::unordered_map<uint64_t, AmmoCellLink> links;

    BareAmmoCells() {
        links.max_load_factor(1.0f);
        links.rehash(8);
    }
    BareAmmoCells(const BareAmmoCells&) = default;
    BareAmmoCells(BareAmmoCells&&) = default;
    BareAmmoCells& operator=(const BareAmmoCells&) = default;
    // Takes over the heads and swaps the links, so the source keeps a usable table.
    BareAmmoCells& operator=(BareAmmoCells&& other) noexcept {
        if (this == &other) {
            return *this;
        }
        width = other.width;
        height = other.height;
        cellHeads = std::move(other.cellHeads);
        links.swap(other.links);
        return *this;
    }
    ~BareAmmoCells() = default;
    bool operator==(const BareAmmoCells&) const = default;
};

// The cell of a world position; kNoIndex for a point that is not finite or lies outside the grid.
uint64_t cellIndexAt(const ActorCellGrid& grid, float x, float y);

// Removes a projectile id from its cell's list; an id whose walk meets a broken list is left alone.
void unlinkProjectileFromCells(BareAmmoCells& cells, uint64_t id);

} // namespace kavel
