/*
 * Hands out body slots with generation numbers from a dense and sparse pair of arrays. The first
 * liveCount entries of dense are the live slots and the rest are free, so allocating moves that
 * boundary up, and releasing swaps a slot to the boundary and moves it down. Animated native tiles
 * draw handles from the same pool as actors, projectiles and held items. On a restore the pool is
 * either checked and installed from its saved form or numbered anew from the records.
 */
#include "world/infrastructure/actor_pool.h"

#include "world/game_world.h"

#include <algorithm>

namespace kavel {

namespace {

// Moves just the five fields that buildActorPoolFromSnapshot fills. Tile bodies, the canonical
// flag, carried handles, nextBodyId and poolGenerationCopy keep the target's values, and the
// caller has to set those that must change.
void installPool(ActorPoolState& target, ActorPoolState&& built) {
    target.nextGeneration = built.nextGeneration;
    target.liveCount = built.liveCount;
    target.dense = std::move(built.dense);
    target.sparse = std::move(built.sparse);
    target.generations = std::move(built.generations);
}

char normalizedPathChar(char c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<char>(c - 'A' + 'a');
    }
    return c == '\\' ? '/' : c;
}

} // namespace

PoolHandle ActorPoolState::allocateHandle() {
    // A new slot's number equals its position: with 3 of 3 live, slot 3 goes to position 3 in both
    // arrays, so they stay inverse to each other.
    if (liveCount == dense.size()) {
        const uint64_t slot = dense.size();
        dense.push_back(slot);
        sparse.push_back(slot);
        generations.push_back(0);
    }
    // Takes the first free entry past the live ones, which is the slot released last.
    const uint64_t index = dense[liveCount];
    ++liveCount;
    // A live body never has generation 0: that value means "no body" in every link.
    if (nextGeneration == 0) {
        nextGeneration = 1;
    }
    const PoolHandle handle{index, nextGeneration};
    generations[index] = nextGeneration;
    ++nextGeneration;
    if (nextGeneration == 0) {
        nextGeneration = 1;
    }
    poolGenerationCopy = nextGeneration;
    return handle;
}

// With dense {0, 1, 2} all live, releasing 0 moves 2 into its place and gives {2, 1, 0} with two
// live. If the slot is already the last live one, the swap writes it back onto itself. The check
// covers the index and not a generation, so the caller must know that the slot is still its own.
bool ActorPoolState::releaseHandle(uint64_t index) {
    if (!isLive(index)) {
        return false;
    }
    const uint64_t position = sparse[index];
    --liveCount;
    const uint64_t moved = dense[liveCount];
    dense[position] = moved;
    dense[liveCount] = index;
    sparse[moved] = position;
    sparse[index] = liveCount;
    generations[index] = 0;
    return true;
}

void ActorPoolState::releaseHandleRef(uint64_t& index) {
    if (index != kNoIndex) {
        releaseHandle(index);
    }
    index = kNoIndex;
}

bool buildActorPoolFromSnapshot(ActorPoolState& out, const NativeActorPool& snapshot) {
    const uint64_t n = snapshot.dense.size();
    if (n < snapshot.liveCount || snapshot.generations.size() != n) {
        return false;
    }
    if (snapshot.nextGeneration == 0) {
        return false;
    }
    for (const uint32_t generation : snapshot.generations) {
        if (generation >= snapshot.nextGeneration) {
            return false;
        }
    }
    // n marks a slot not met yet, since real positions end at n - 1. For dense {0, 0} the second
    // entry finds position 0 instead of 2 and fails. Passing n distinct indexes below n means that
    // every slot has received a position.
    std::vector<uint64_t> sparse(n, n);
    for (uint64_t position = 0; position < n; ++position) {
        const uint64_t index = snapshot.dense[position];
        if (index >= n || sparse[index] != n) {
            return false;
        }
        // The test covers free slots alone. A live slot may have generation 0, which the rebuild
        // in restoreActorPool can produce for a living actor without a generation.
        if (position >= snapshot.liveCount && snapshot.generations[index] != 0) {
            return false;
        }
        sparse[index] = position;
    }
    out.nextGeneration = snapshot.nextGeneration;
    out.liveCount = snapshot.liveCount;
    out.dense = snapshot.dense;
    out.generations = snapshot.generations;
    out.sparse = std::move(sparse);
    return true;
}

std::string normalizeResourcePath(std::string path) {
    for (char& c : path) {
        c = normalizedPathChar(c);
    }
    return path;
}

// Sizes can be compared first because normalising turns one character into one character. The size
// test also keeps std::equal from reading past the end of b.
bool sameLevelPath(const std::string& a, const std::string& b) {
    // Compared in place: the load's pool rebuild asks it of every held item.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return normalizedPathChar(x) == normalizedPathChar(y);
           });
}

// nextBodyId is left alone, so tile body ids continue from the old pool. Handles stored in actors,
// projectiles and held items are not touched and no longer refer to anything valid after this.
void GameWorld::resetActorPool() {
    actorPool.nextGeneration = 1;
    actorPool.liveCount = 0;
    actorPool.dense.clear();
    actorPool.sparse.clear();
    actorPool.generations.clear();
    actorPool.poolBodies.clear();
    actorPool.poolCanonical = true;
    actorPool.carriedBodyHandles.clear();
    actorPool.poolGenerationCopy = 1;
}

void GameWorld::registerNativeTileBodies() {
    if (!nativeTiles) {
        return;
    }
    const NativeTileSections& tiles = *nativeTiles;
    // The signs are tested before the casts, as a negative size would become a huge unsigned one.
    if (tiles.width < 0 || tiles.height < 0 ||
        tiles.cells.size() != static_cast<uint64_t>(tiles.width) * static_cast<uint64_t>(tiles.height)) {
        return;
    }
    // The nesting of column, row and layer fixes which index, generation and body id a tile gets;
    // another order would number the same map differently.
    for (int32_t column = 0; column < tiles.width; ++column) {
        for (int32_t row = 0; row < tiles.height; ++row) {
            for (size_t layer = 0; layer < kNativeTileSlots; ++layer) {
                const uint16_t tile = tiles.sourceAt(column, row, layer);
                if (tile == 0 || tile >= tiles.sources.size()) {
                    continue;
                }
                const NativeTileSource& source = tiles.sources[tile];
                if (source.sourceKind != kNativeSourceAnim || (source.flags & kNativeFlagAnimated) == 0) {
                    continue;
                }
                const PoolHandle handle = actorPool.allocateHandle();
                actorPool.poolBodies.push_back({static_cast<uint32_t>(column), static_cast<uint32_t>(row), tile,
                                                static_cast<uint32_t>(layer), handle.generation, handle.index,
                                                actorPool.nextBodyId});
                ++actorPool.nextBodyId;
            }
        }
    }
}

// An empty list stands for "not registered yet", so a map without matching tiles is scanned again
// on each call and adds nothing.
void GameWorld::registerNativeTileBodiesIfNeeded() {
    if (nativeTiles && actorPool.poolBodies.empty()) {
        registerNativeTileBodies();
    }
}

NativeActorPool GameWorld::captureActorPool() const {
    NativeActorPool saved;
    saved.nextGeneration = actorPool.nextGeneration;
    saved.liveCount = actorPool.liveCount;
    saved.dense = actorPool.dense;
    saved.generations = actorPool.generations;
    saved.bodies = actorPool.poolBodies;
    saved.canonical = actorPool.poolCanonical;
    return saved;
}

// With a saved pool the records' own poolHandle values are left as they are and must already agree
// with it. Without one they are all reassigned here, before the final check, so a failure on that
// road leaves the records changed although the pool is not.
bool GameWorld::restoreActorPool(const std::optional<NativeActorPool>& saved, std::string& error) {
    if (saved) {
        ActorPoolState built;
        if (!buildActorPoolFromSnapshot(built, *saved)) {
            error = "invalid native actor pool";
            return false;
        }
        installPool(actorPool, std::move(built));
        actorPool.poolBodies = saved->bodies;
        actorPool.poolCanonical = saved->canonical;
        actorPool.poolGenerationCopy = actorPool.nextGeneration;
        return true;
    }

    // A checkpoint from before the pool was saved: every body of the records gets a slot, in order.
    NativeActorPool rebuilt;
    rebuilt.nextGeneration = actorPool.poolGenerationCopy;
    // All slots made here are live and numbered by position, so dense comes out as 0, 1, 2 and so
    // on.
    const auto append = [&rebuilt](uint32_t generation) {
        const uint64_t slot = rebuilt.dense.size();
        rebuilt.dense.push_back(slot);
        rebuilt.generations.push_back(generation);
        ++rebuilt.liveCount;
        return slot;
    };
    for (ActorState& actor : actors) {
        actor.poolHandle = kNoIndex;
        if (actor.generation == 0 && !actor.alive && actor.itemTimerMs < 0.0f) {
            continue;
        }
        actor.poolHandle = append(actor.generation);
    }
    for (Projectile& projectile : projectiles) {
        projectile.poolHandle = kNoIndex;
        // A carried projectile gets no slot of its own and keeps kNoIndex.
        const bool carried = projectile.carrier.has_value() && *projectile.carrier < actors.size();
        if (carried || (!projectile.live && projectile.generation == 0)) {
            continue;
        }
        projectile.poolHandle = append(projectile.generation);
    }
    const std::string currentLevel = content != nullptr ? content->levelPath : std::string();
    for (HeldItem& item : heldItems) {
        ActorState& body = item.actor;
        body.poolHandle = kNoIndex;
        const uint64_t source = item.object.index;
        // A held item that is the same body as its source actor shares that actor's slot;
        // otherwise one body would take two. This is why the actors are numbered before the held
        // items.
        if (content != nullptr && sameLevelPath(item.levelPath, currentLevel) && source < actors.size() &&
            body.generation == actors[source].generation && actors[source].poolHandle != kNoIndex) {
            body.poolHandle = actors[source].poolHandle;
            continue;
        }
        body.poolHandle = append(body.generation);
    }
    // The records may carry generations from a longer history than this world's counter; the
    // counter moves above them so that no generation is handed out twice.
    for (const uint32_t generation : rebuilt.generations) {
        // With the counter at 4 and stored generations 2 and 9, it ends at 10, which is above all
        // of them as buildActorPoolFromSnapshot demands.
        if (generation >= rebuilt.nextGeneration) {
            rebuilt.nextGeneration = generation + 1;
        }
    }
    ActorPoolState built;
    if (!buildActorPoolFromSnapshot(built, rebuilt)) {
        error = "invalid reconstructed native actor pool";
        return false;
    }
    installPool(actorPool, std::move(built));
    // The list must be empty for the tiles to be registered again below. They come after the
    // installed records and so take the slots behind them.
    actorPool.poolBodies.clear();
    actorPool.poolCanonical = false;
    actorPool.poolGenerationCopy = actorPool.nextGeneration;
    registerNativeTileBodiesIfNeeded();
    return true;
}

void GameWorld::releaseHeldItemBody(HeldItem& item) {
    ActorState& body = item.actor;
    const uint64_t source = item.object.index;
    // The level is compared because an index from another level would name an unrelated actor.
    if (content != nullptr && sameLevelPath(item.levelPath, content->levelPath) && source < actors.size() &&
        actors[source].poolHandle == body.poolHandle && actors[source].generation == body.generation) {
        removeFromActiveSet(source);
        ActorState& actor = actors[source];
        if (actor.generation != 0) {
            actorPool.releaseHandle(actor.poolHandle);
        }
        actor.poolHandle = kNoIndex;
        actor.generation = 0;
    }
    // If the source shared this slot, it is free by now, and releaseHandle refuses it without
    // changing anything.
    if (body.generation != 0) {
        actorPool.releaseHandle(body.poolHandle);
    }
    body.poolHandle = kNoIndex;
    body.generation = 0;
}

} // namespace kavel
