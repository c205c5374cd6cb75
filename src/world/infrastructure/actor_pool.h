#pragma once

// The generational pool of bodies: the world's live pool, its saved form and what a level change
// carries from the old world to the new one.

#include "world/records/world_ids.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kavel {

// Records keep only the index (kNoIndex for none) next to their generation.
struct PoolHandle {
    uint64_t index = kNoIndex;
    uint32_t generation = 0;
};

// One solid native tile.
struct NativeBodyRecord {
    uint32_t column = 0;
    uint32_t row = 0;
    uint32_t tile = 0;
    uint32_t layer = 0; // 0..3
    uint32_t generation = 0;
    uint64_t poolIndex = 0;
    uint64_t bodyId = 0;
    bool operator==(const NativeBodyRecord&) const = default;
};

// The world's pool. dense, sparse and generations always have the same length: the number of
// slots ever created, in order 0, 1, 2 ...
struct ActorPoolState {
    uint32_t nextGeneration = 1;
    uint64_t liveCount = 0;
    std::vector<uint64_t> dense;       // live slots first, then the free ones in reuse order
    std::vector<uint64_t> sparse;      // each slot's position in dense
    std::vector<uint32_t> generations; // 0 for a free slot
    std::vector<NativeBodyRecord> poolBodies;
    bool poolCanonical = true; // every handle so far was given by the pool's own rules
    std::set<std::pair<uint64_t, uint32_t>> carriedBodyHandles; // (index, generation)
    uint64_t nextBodyId = 1;
    uint32_t poolGenerationCopy = 1;

    // Takes the next free slot (creating one when all are live) with a new generation. The
    // generation counter skips 0 when it wraps, so no live handle ever has generation 0.
    PoolHandle allocateHandle();
    // False, with nothing changed, when the index is outside the pool or its slot is not live.
    bool releaseHandle(uint64_t index);
    // Releases a stored index unless it is none, then sets it to none.
    void releaseHandleRef(uint64_t& index);
    uint64_t slotCount() const { return dense.size(); }
    bool isLive(uint64_t index) const { return index < sparse.size() && sparse[index] < liveCount; }
    bool operator==(const ActorPoolState&) const = default;
};

// The saved form; sparse is rebuilt, and checked, from dense.
struct NativeActorPool {
    uint32_t nextGeneration = 1;
    uint64_t liveCount = 0;
    std::vector<uint64_t> dense;
    std::vector<uint32_t> generations;
    std::vector<NativeBodyRecord> bodies;
    bool canonical = true;
    bool operator==(const NativeActorPool&) const = default;
};

struct NativePoolReplacementContext {
    NativeActorPool pool;              // the old world's, without bodies
    std::vector<uint64_t> cleanupOrder; // live slots of the old world, in the order the new one releases them
};

// Validates a snapshot and builds a working pool (nextGeneration, liveCount, dense, sparse,
// generations) into `out`; false, with `out` untouched, when dense repeats or names an index outside
// the pool, is shorter than liveCount, a free slot has a non-zero generation, generations has
// another length, or nextGeneration is 0 or not above every stored generation.
bool buildActorPoolFromSnapshot(ActorPoolState& out, const NativeActorPool& snapshot);

// ASCII letters lower-cased and every backslash turned into a slash; nothing else changes.
std::string normalizeResourcePath(std::string path);

// One level, whichever way its two paths are cased or slashed: how every carried item, held item
// and source is told to be of a level.
bool sameLevelPath(const std::string& a, const std::string& b);

} // namespace kavel
