// ActorCellGrid (optional in the checkpoint from version 31):
//   #  encoding        member       since  when absent
//   1  int32           width        31
//   2  int32           height       31
//   3  vector of u64   cellHeads    31
//   4  vector of u64   nextInCell   31
//   5  vector of u64   cellOf       31
//   6  vector of u64   stampOf      32     rebuilt from the lists
//   7  u64             nextStamp    32     rebuilt from the lists
//
// BareAmmoCells (from version 32): int32 width, int32 height, vector of u64 cellHeads, then the
//   links stored as an ordered map from projectile id to (u64 next, u64 stamp, u64 cell); a fresh
//   link is (all ones, 0, all ones).

#include "persist/archive/record_shapes.h"

#include "persist/checkpoint/checkpoint_validation.h"

namespace kavel {

namespace {

// Version 31 kept the lists without stamps: each list gets stamps from its tail to its head, so
// that relisting in stamp order rebuilds the same lists.
void rebuildStamps(ActorCellGrid& grid) {
    grid.stampOf.assign(grid.cellOf.size(), 0);
    grid.nextStamp = 1;
    std::vector<bool> met(grid.cellOf.size(), false);
    std::vector<uint64_t> list;
    for (uint64_t head : grid.cellHeads) {
        list.clear();
        for (uint64_t actor = head; actor != kNoIndex; actor = grid.nextInCell[actor]) {
            if (actor >= grid.nextInCell.size() || actor >= grid.cellOf.size() || met[actor]) {
                SaveArchive::fail("Invalid legacy actor cell list");
            }
            met[actor] = true;
            list.push_back(actor);
        }
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            grid.stampOf[*it] = grid.nextStamp++;
        }
    }
}

void transferAmmoCellLink(SaveArchive& archive, AmmoCellLink& link) {
    SaveDepth depth(archive);
    archive.transferU64(link.next);
    archive.transferU64(link.stamp);
    archive.transferU64(link.cell);
}

} // namespace

void transferActorCellGrid(SaveArchive& archive, ActorCellGrid& grid) {
    SaveDepth depth(archive);
    archive.transferInt32(grid.width);
    archive.transferInt32(grid.height);
    transferU64Vector(archive, grid.cellHeads);
    transferU64Vector(archive, grid.nextInCell);
    transferU64Vector(archive, grid.cellOf);
    if (archive.since(32)) {
        transferU64Vector(archive, grid.stampOf);
        archive.transferU64(grid.nextStamp);
    } else if (archive.reading) {
        // The stamps, the marks and the longest list.
        archive.chargeAllocation(grid.cellOf.size(), sizeof(uint64_t));
        archive.chargeAllocation((grid.cellOf.size() + 63) / 64, sizeof(uint64_t));
        archive.chargeAllocation(grid.cellOf.size(), sizeof(uint64_t));
        rebuildStamps(grid);
    }
}

void transferBareAmmoCells(SaveArchive& archive, BareAmmoCells& cells) {
    SaveDepth depth(archive);
    archive.transferInt32(cells.width);
    archive.transferInt32(cells.height);
    transferU64Vector(archive, cells.cellHeads);
    transferHashMap(
        archive, cells.links, [](SaveArchive& a, uint64_t& id) { a.transferU64(id); }, transferAmmoCellLink);
    if (!validateBareAmmoCells(cells)) {
        SaveArchive::fail("Invalid bare Ammo cells");
    }
}

} // namespace kavel
