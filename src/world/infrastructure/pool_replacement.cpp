/*
 * Works out a release order by playing the teardown through on a scratch pool, then rebuilds
 * another world's pool on top of the old one. nativePoolReplacementContext leaves its own world
 * unchanged. reconstructNativePoolForReplacement checks the context before touching anything,
 * loads the old pool, hands new handles to its own bodies while the old ones still occupy their
 * slots, repairs the owner stamps and releases the old bodies last. The numbers handed out depend
 * on the sequence of allocations, so the order of the loops is part of the result.
 */
#include "world/game_world.h"

#include <algorithm>
#include <utility>

// The pool across a level change: the old world says in which order its bodies are released, the
// new world continues the old generation sequence and releases them.

namespace kavel {

namespace {

// One body in a cell: key is the cell index, stamp orders bodies within a cell, and owner is the
// actor whose held items go first, or kNoIndex for projectiles and tile bodies.
struct OwnedBody {
    uint64_t key = 0;
    uint64_t handle = kNoIndex;
    uint64_t owner = kNoIndex;
    uint64_t stamp = 0;
};

bool isCarried(const Projectile& projectile, size_t actorCount) {
    return projectile.carrier.has_value() && *projectile.carrier < actorCount;
}

} // namespace

// The snapshot shows the pool before any release, while cleanupOrder lists each slot with a
// non-zero generation at most once. Bodies in cells come first, by cell, each after the items it
// holds; whatever is left follows from the end of the dense list.
NativePoolReplacementContext GameWorld::nativePoolReplacementContext() const {
    NativePoolReplacementContext context;
    context.pool.nextGeneration = actorPool.nextGeneration;
    context.pool.liveCount = actorPool.liveCount;
    context.pool.dense = actorPool.dense;
    context.pool.generations = actorPool.generations;
    context.pool.canonical = actorPool.poolCanonical;

    // Releases are played on this copy, because the method is const and the later steps must see
    // the pool as it stands after each release.
    ActorPoolState scratch;
    scratch.liveCount = actorPool.liveCount;
    scratch.dense = actorPool.dense;
    scratch.sparse = actorPool.sparse;
    scratch.generations = actorPool.generations;

    std::vector<OwnedBody> bodies;
    for (uint64_t i = 0; i < actors.size(); ++i) {
        if (i < cells.cellOf.size() && cells.cellOf[i] != kNoIndex && actors[i].poolHandle != kNoIndex) {
            bodies.push_back({cells.cellOf[i], actors[i].poolHandle, i, cells.stampOf[i]});
        }
    }
    for (const Projectile& projectile : projectiles) {
        // A carried projectile is represented by its carrier, whose handle it uses.
        if (isCarried(projectile, actors.size()) || projectile.poolHandle == kNoIndex) {
            continue;
        }
        const auto link = ammoCells.links.find(projectile.id);
        if (link != ammoCells.links.end()) {
            bodies.push_back({link->second.cell, projectile.poolHandle, kNoIndex, link->second.stamp});
        }
    }
    const uint64_t height = static_cast<uint64_t>(std::max(cells.height, 0));
    for (const NativeBodyRecord& body : actorPool.poolBodies) {
        // Cells are numbered down each column, so a tile body gets the same kind of key as the
        // others: with height 10, column 3 and row 4 give 34.
        bodies.push_back({uint64_t{body.column} * height + body.row, body.poolIndex, kNoIndex, body.bodyId});
    }
    // Bodies equal in cell and stamp keep the order of collection: actors, projectiles, tile
    // bodies.
    std::stable_sort(bodies.begin(), bodies.end(), [](const OwnedBody& a, const OwnedBody& b) {
        return a.key != b.key ? a.key < b.key : a.stamp < b.stamp;
    });

    std::vector<bool> visited(scratch.slotCount(), false);
    const auto release = [&](uint64_t handle) {
        if (scratch.generations[handle] != 0) {
            context.cleanupOrder.push_back(handle);
            scratch.releaseHandle(handle);
        }
    };
    // Takes itself as a parameter, since a lambda cannot name itself. Held items are visited from
    // the last to the first before their holder; they are passed without an owner, so the descent
    // stops after one level. Marking the handle before descending keeps a shared handle from being
    // handled twice.
    const auto visit = [&](uint64_t handle, uint64_t owner, const auto& self) -> void {
        if (handle == kNoIndex || !scratch.isLive(handle) || visited[handle]) {
            return;
        }
        visited[handle] = true;
        if (owner != kNoIndex) {
            for (auto item = heldItems.rbegin(); item != heldItems.rend(); ++item) {
                if (item->holder == owner) {
                    self(item->actor.poolHandle, kNoIndex, self);
                }
            }
        }
        release(handle);
    };
    for (const OwnedBody& body : bodies) {
        visit(body.handle, body.owner, visit);
    }
    // Picks up live bodies in no cell, such as items whose holder has no handle. The dense entry
    // is read anew at each step, as earlier releases may have changed the list.
    for (uint64_t position = scratch.liveCount; position-- > 0;) {
        const uint64_t slot = scratch.dense[position];
        if (scratch.generations[slot] != 0) {
            context.cleanupOrder.push_back(slot);
            scratch.releaseHandle(slot);
        }
    }
    return context;
}

// Every failure returns before the first change to this world, with the reason in error. On
// success error is empty and the bodies that had handles have new ones, numbered on from the old
// world's generations.
bool GameWorld::reconstructNativePoolForReplacement(const NativePoolReplacementContext& context, std::string& error,
                                                    bool ordered) {
    ActorPoolState built;
    if (!buildActorPoolFromSnapshot(built, context.pool)) {
        error = "invalid replacement actor pool";
        return false;
    }
    std::vector<bool> listed(built.slotCount(), false);
    for (const uint64_t index : context.cleanupOrder) {
        // A slot that is free, has generation 0 or appears twice would be released wrongly at the
        // end.
        if (!built.isLive(index) || built.generations[index] == 0 || listed[index]) {
            error = "invalid replacement cleanup order";
            return false;
        }
        listed[index] = true;
    }
    for (uint64_t position = 0; position < built.liveCount; ++position) {
        const uint64_t slot = built.dense[position];
        // An unlisted body would stay in the pool for good. With live slots 4, 7 and 9 and the
        // order 9, 4, slot 7 fails here.
        if (built.generations[slot] != 0 && !listed[slot]) {
            error = "replacement pool still contains owned live bodies";
            return false;
        }
    }

    // Taken before the pool is overwritten: the old dense order drives the unordered pass, the
    // handles tell which bodies need a new one, and the generations let relink recognise valid
    // stamps.
    const std::vector<uint64_t> ownDense = actorPool.dense;
    const uint64_t ownLive = actorPool.liveCount;
    std::vector<uint32_t> oldGeneration(actors.size());
    std::vector<uint64_t> oldHandle(actors.size());
    for (uint64_t i = 0; i < actors.size(); ++i) {
        oldGeneration[i] = actors[i].generation;
        oldHandle[i] = actors[i].poolHandle;
    }
    std::vector<uint64_t> oldProjectileHandle(projectiles.size());
    for (uint64_t i = 0; i < projectiles.size(); ++i) {
        oldProjectileHandle[i] = projectiles[i].poolHandle;
    }

    actorPool.nextGeneration = built.nextGeneration;
    actorPool.liveCount = built.liveCount;
    actorPool.dense = std::move(built.dense);
    actorPool.sparse = std::move(built.sparse);
    actorPool.generations = std::move(built.generations);
    actorPool.poolBodies.clear();
    actorPool.poolCanonical = context.pool.canonical;
    for (ActorState& actor : actors) {
        // From here on kNoIndex means not yet served, which giveProjectile and the catch-up loops
        // test.
        actor.poolHandle = kNoIndex;
    }
    for (Projectile& projectile : projectiles) {
        projectile.poolHandle = kNoIndex;
    }

    // A held item whose body is still its source actor's shares that actor's handle, whoever holds
    // it: a dead holder has no handle of its own, yet the body it carries is live. Each item's
    // source, and each actor's items as holder and as source, are worked out once, so that the
    // rebuild stays linear in actors and held items.
    const std::string currentLevel = content != nullptr ? content->levelPath : std::string();
    const uint64_t itemCount = heldItems.size();
    std::vector<uint64_t> sharedSource(itemCount, kNoIndex);
    for (uint64_t i = 0; i < itemCount; ++i) {
        const HeldItem& item = heldItems[i];
        const uint64_t source = item.object.index;
        // All of this must match, because an index from another level, or an older generation,
        // would point at a different body.
        if (source < actors.size() && oldHandle[source] != kNoIndex && item.actor.generation == oldGeneration[source] &&
            sameLevelPath(item.levelPath, currentLevel)) {
            sharedSource[i] = source;
        }
    }
    // Lists threaded through the items: an actor's items as holder, last first, and as source,
    // first first.
    std::vector<uint64_t> firstHeld;
    std::vector<uint64_t> firstShared;
    std::vector<uint64_t> nextHeld(itemCount, kNoIndex);
    std::vector<uint64_t> nextShared(itemCount, kNoIndex);
    if (itemCount != 0) {
        firstHeld.assign(actors.size(), kNoIndex);
        firstShared.assign(actors.size(), kNoIndex);
        for (uint64_t i = 0; i < itemCount; ++i) {
            if (const uint64_t holder = heldItems[i].holder; holder < actors.size()) {
                // Pushes to the front, which reverses the order: items 0, 3 and 5 of one holder
                // are then read as 5, 3, 0. The loop below runs backwards to get the opposite.
                nextHeld[i] = std::exchange(firstHeld[holder], i);
            }
        }
        for (uint64_t i = itemCount; i-- > 0;) {
            if (const uint64_t source = sharedSource[i]; source != kNoIndex) {
                nextShared[i] = std::exchange(firstShared[source], i);
            }
        }
    }
    std::vector<bool> given(actors.size(), false);
    std::vector<bool> bound(itemCount, false);
    // Serves an actor once, after the bodies it holds and before the items that share its handle
    // are bound to it. Setting given before the descent ends a circle in which two actors hold
    // each other. The list heads are empty vectors when there are no items, hence the itemCount
    // tests.
    const auto giveActor = [&](uint64_t actor, const auto& self) -> void {
        if (given[actor]) {
            return;
        }
        given[actor] = true;
        // Each body the actor holds before the actor itself.
        for (uint64_t i = itemCount != 0 ? firstHeld[actor] : kNoIndex; i != kNoIndex; i = nextHeld[i]) {
            if (bound[i]) {
                continue;
            }
            if (sharedSource[i] != kNoIndex) {
                // Serving the source also binds this item, through the source's shared list; if
                // the source is already being served further up, the item is bound when that call
                // finishes.
                self(sharedSource[i], self);
            } else {
                HeldItem& item = heldItems[i];
                const PoolHandle handle = actorPool.allocateHandle();
                item.actor.poolHandle = handle.index;
                item.actor.generation = handle.generation;
                bound[i] = true;
            }
        }
        const PoolHandle handle = actorPool.allocateHandle();
        actors[actor].poolHandle = handle.index;
        actors[actor].generation = handle.generation;
        for (uint64_t i = itemCount != 0 ? firstShared[actor] : kNoIndex; i != kNoIndex; i = nextShared[i]) {
            if (!bound[i]) {
                heldItems[i].actor.poolHandle = handle.index;
                heldItems[i].actor.generation = handle.generation;
                bound[i] = true;
            }
        }
    };
    const auto giveProjectile = [&](uint64_t index) {
        if (projectiles[index].poolHandle != kNoIndex) {
            return;
        }
        const PoolHandle handle = actorPool.allocateHandle();
        projectiles[index].poolHandle = handle.index;
        projectiles[index].generation = handle.generation;
    };

    if (ordered) {
        struct Placed {
            uint64_t cell = 0;
            uint64_t stamp = 0;
            uint64_t index = 0;
            bool projectile = false;
        };
        std::vector<Placed> placed;
        for (uint64_t i = 0; i < actors.size(); ++i) {
            if (oldHandle[i] != kNoIndex && i < cells.cellOf.size() && cells.cellOf[i] != kNoIndex) {
                placed.push_back({cells.cellOf[i], cells.stampOf[i], i, false});
            }
        }
        for (uint64_t i = 0; i < projectiles.size(); ++i) {
            if (oldProjectileHandle[i] == kNoIndex) {
                continue;
            }
            const auto link = ammoCells.links.find(projectiles[i].id);
            if (link != ammoCells.links.end()) {
                placed.push_back({link->second.cell, link->second.stamp, i, true});
            }
        }
        // Row by row, then column by column, then in insertion order.
        const uint64_t height = static_cast<uint64_t>(std::max(cells.height, 1));
        // With height 10, cells 12, 34 and 52 lie in rows 2, 4 and 2, so they are served as 12,
        // 52, 34. This differs from the release order, which sorts by plain cell index.
        std::stable_sort(placed.begin(), placed.end(), [height](const Placed& a, const Placed& b) {
            if (a.cell % height != b.cell % height) {
                return a.cell % height < b.cell % height;
            }
            if (a.cell / height != b.cell / height) {
                return a.cell / height < b.cell / height;
            }
            return a.stamp < b.stamp;
        });
        for (const Placed& entry : placed) {
            if (entry.projectile) {
                giveProjectile(entry.index);
            } else {
                giveActor(entry.index, giveActor);
            }
        }
    } else {
        // The new world's own handing-out order.
        constexpr uint64_t kProjectileMark = uint64_t{1} << 63;
        // Maps each slot of the former pool back to its body, with the top bit telling projectile
        // from actor indices. Empty entries must be skipped before that bit is tested.
        std::vector<uint64_t> bySlot(ownDense.size(), kNoIndex);
        for (uint64_t i = 0; i < actors.size(); ++i) {
            if (oldHandle[i] < bySlot.size()) {
                bySlot[oldHandle[i]] = i;
            }
        }
        for (uint64_t i = 0; i < projectiles.size(); ++i) {
            if (oldProjectileHandle[i] < bySlot.size()) {
                bySlot[oldProjectileHandle[i]] = i | kProjectileMark;
            }
        }
        for (uint64_t position = 0; position < ownLive && position < ownDense.size(); ++position) {
            const uint64_t slot = ownDense[position];
            const uint64_t owner = slot < bySlot.size() ? bySlot[slot] : kNoIndex;
            if (owner == kNoIndex) {
                continue;
            }
            if ((owner & kProjectileMark) != 0) {
                giveProjectile(owner & ~kProjectileMark);
            } else {
                giveActor(owner, giveActor);
            }
        }
    }
    for (uint64_t i = 0; i < actors.size(); ++i) {
        // Bodies that had a handle but were missed above, for example because they are in no cell,
        // are served in index order, and the pool no longer counts as canonical.
        if (oldHandle[i] != kNoIndex && actors[i].poolHandle == kNoIndex) {
            giveActor(i, giveActor);
            actorPool.poolCanonical = false;
        }
    }
    for (uint64_t i = 0; i < projectiles.size(); ++i) {
        if (oldProjectileHandle[i] != kNoIndex && projectiles[i].poolHandle == kNoIndex) {
            giveProjectile(i);
            actorPool.poolCanonical = false;
        }
    }
    // A held body of another level, or a copy, whose holder had no handle: a handle of its own.
    for (uint64_t i = heldItems.size(); i-- > 0;) {
        if (!bound[i]) {
            const PoolHandle handle = actorPool.allocateHandle();
            heldItems[i].actor.poolHandle = handle.index;
            heldItems[i].actor.generation = handle.generation;
            bound[i] = true;
            actorPool.poolCanonical = false;
        }
    }

    // Owner links made in the new world before the change follow their owner's new generation.
    const auto relink = [&](uint32_t& stored, uint64_t owner) {
        // If an owner went from generation 5 to 40, a stamp of 5 becomes 40, and a stamp of 7
        // stays stale as it is.
        if (stored == oldGeneration[owner]) {
            stored = actors[owner].generation;
        } else if (stored == actors[owner].generation) {
            // A stale stamp that happens to equal the new generation would revive a dead link;
            // flipping the lowest bit turns 40 into 41.
            stored ^= 1u; // stays invalid
            actorPool.poolCanonical = false;
        }
    };
    if (content != nullptr) {
        for (uint64_t i = 0; i < actors.size() && i < content->objects.size(); ++i) {
            const std::optional<uint32_t> owner = content->objects[i].owner;
            if (owner && *owner < actors.size()) {
                relink(actors[i].ownerGeneration, *owner);
            }
        }
    }
    for (Projectile& projectile : projectiles) {
        if (projectile.ownerActor < actors.size()) {
            relink(projectile.ownerGeneration, projectile.ownerActor);
        }
        if (isCarried(projectile, actors.size())) {
            // A carried projectile was given no handle above, so it takes over its carrier's new
            // generation.
            projectile.generation = actors[*projectile.carrier].generation;
        }
    }
    for (HeldItem& item : heldItems) {
        // The owner index refers to this world's actors only if the item comes from the current
        // level.
        if (sameLevelPath(item.levelPath, currentLevel) && item.object.owner && *item.object.owner < actors.size()) {
            relink(item.actor.ownerGeneration, *item.object.owner);
        }
    }

    // Released only now, so that no new body could be given a slot the old world still held.
    for (const uint64_t index : context.cleanupOrder) {
        actorPool.releaseHandle(index);
    }
    // The tile body list was cleared with the pool's takeover, so it is registered again before
    // the generation counter is copied.
    registerNativeTileBodiesIfNeeded();
    actorPool.poolGenerationCopy = actorPool.nextGeneration;
    error.clear();
    return true;
}

} // namespace kavel
