#pragma once

// The generational pool of bodies: the world's live pool, its saved form and what a level change
// carries from the old world to the new one.

#include "world/world_ids.h"

#include <cstdint>
#include <set>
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
};

// The saved form; sparse is rebuilt, and checked, from dense.
struct NativeActorPool {
    uint32_t nextGeneration = 1;
    uint64_t liveCount = 0;
    std::vector<uint64_t> dense;
    std::vector<uint32_t> generations;
    std::vector<NativeBodyRecord> bodies;
    bool canonical = true;
};

struct NativePoolReplacementContext {
    NativeActorPool pool;              // the old world's, without bodies
    std::vector<uint64_t> cleanupOrder; // live slots of the old world, in the order the new one releases them
};

} // namespace kavel
