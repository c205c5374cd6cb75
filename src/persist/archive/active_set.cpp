// ActiveSetSnapshot (optional in the checkpoint from version 34): vector of u64 active (holes
//   included); vector of optional u64, one per actor (its slot, absent when not in the set); map
//   from u64 projectile id to u64 slot.
// ActorPoolSnapshot (optional from version 34): uint32 nextGeneration, u64 liveCount, vector of u64
//   dense, vector of uint32 generations, vector of body records (uint32 column, row, tile, layer,
//   generation; u64 poolIndex, bodyId; a fresh one has poolIndex all ones), bool canonical.
//   A fresh snapshot reads from nextGeneration 1 and canonical true. The sparse index is rebuilt,
//   and checked, by the restore.

#include "persist/archive/record_shapes.h"

namespace kavel {

namespace {

void transferActiveSlot(SaveArchive& archive, ActiveSlotEntry& entry) {
    std::optional<uint64_t> slot;
    if (entry.present) {
        slot = entry.slot;
    }
    transferOptionalU64(archive, slot);
    entry.present = slot.has_value();
    entry.slot = slot.value_or(0);
}

void transferBodyRecord(SaveArchive& archive, NativeBodyRecord& body) {
    SaveDepth depth(archive);
    archive.transferUInt32(body.column);
    archive.transferUInt32(body.row);
    archive.transferUInt32(body.tile);
    archive.transferUInt32(body.layer);
    archive.transferUInt32(body.generation);
    archive.transferU64(body.poolIndex);
    archive.transferU64(body.bodyId);
}

} // namespace

void transferActiveSet(SaveArchive& archive, ActiveSetSnapshot& active) {
    SaveDepth depth(archive);
    transferU64Vector(archive, active.active);
    transferVector(archive, active.actorSlots, transferActiveSlot);
    transferMap(
        archive, active.projectileSlots, [](SaveArchive& a, uint64_t& id) { a.transferU64(id); },
        [](SaveArchive& a, uint64_t& slot) { a.transferU64(slot); });
}

void transferActorPool(SaveArchive& archive, ActorPoolSnapshot& pool) {
    SaveDepth depth(archive);
    archive.transferUInt32(pool.nextGeneration);
    archive.transferU64(pool.liveCount);
    transferU64Vector(archive, pool.dense);
    transferVector(archive, pool.generations, [](SaveArchive& a, uint32_t& g) { a.transferUInt32(g); });
    if (archive.reading) {
        // A fresh record names no pool slot until it is read.
        pool.bodies.clear();
    }
    transferVector(archive, pool.bodies, [](SaveArchive& a, NativeBodyRecord& body) {
        if (a.reading) {
            body = NativeBodyRecord{};
            body.poolIndex = kNoIndex;
        }
        transferBodyRecord(a, body);
    });
    archive.transferBool(pool.canonical);
}

} // namespace kavel
