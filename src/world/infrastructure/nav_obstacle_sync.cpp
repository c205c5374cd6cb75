/*
 * Keeps the boxes of the navigation graph in step with the actors and projectiles that block the
 * way. A full build inserts terrain, actors and projectiles in a fixed order; after that, changed
 * actors are marked dirty and a flush syncs them one by one, while projectiles are synced
 * directly. actorGraphObject ties an actor to its graph object and navObstacleId does so for a
 * projectile, so both must be reset whenever the graph is replaced. Route probes of spiders live
 * in the same graph and are collected and released here too.
 */
#include "world/infrastructure/nav_obstacle_sync.h"

#include "content/level.h"
#include "world/content_readings/content_numbers.h"
#include "world/math/directions.h"
#include "world/math/iso_geometry.h"
#include "world/game_world.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kavel {

namespace {

constexpr float kHalfDiagonal = 0.70710677f;

// Stands in for an actor that has no content object. It is static so that the returned reference
// stays valid.
const ContentObject& emptyObject() {
    static const ContentObject object;
    return object;
}

bool isGivenTrue(const std::optional<bool>& flag) { return flag.has_value() && *flag; }

// The single-precision navigation transform of a world position.
NativeNavPoint unprojectPoint(float x, float y) {
    const Vec2 grid = unprojectFromView(x, y);
    return NativeNavPoint{grid.x, grid.y, kNavNoObject};
}

bool hasMechanism(const ActorState& actor) {
    return actor.lift.has_value() || actor.gate.has_value() || !actor.generatorEntries.empty();
}

// The bound is tested first, so an id of kNoIndex counts as not live instead of being used as an
// index.
bool liveObject(const NativeNavGraph& graph, uint64_t index) {
    return index < graph.objects.size() && graph.objects[index].live;
}

// A carrier index beyond the actor list does not count, so such a projectile is treated as free.
bool isCarried(const Projectile& projectile, size_t actorCount) {
    return projectile.carrier.has_value() && *projectile.carrier < actorCount;
}

void addProbe(std::set<uint64_t>& probes, const NativeNavPoint& point) {
    if (point.object != kNavNoObject) {
        probes.insert(point.object);
    }
}

} // namespace

NativeNavPoint navSpacePoint(float x, float y) {
    const Vec2 n = toNavSpace({x, y});
    return NativeNavPoint{n.x, n.y, kNavNoObject};
}

bool isActorObstacle(const ActorState& actor, const ContentObject& object, int32_t kind) {
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!actor.alive || !(actor.bodySize > 0.0f) || kind == static_cast<int32_t>(ActorKind::Fx)) {
        return false;
    }
    // For a hidden body the setting alone decides; the tests for lifts, gates and generators below
    // are not reached.
    if (isGivenTrue(object.flags.invisible) || actor.carriedHidden) {
        return actor.settings.keepBoxWhenInvisible;
    }
    if (kind == static_cast<int32_t>(ActorKind::Lift) || kind == static_cast<int32_t>(ActorKind::Gate) ||
        kind == static_cast<int32_t>(ActorKind::StaticGen)) {
        // With a mechanism the body blocks only while visible; without one it blocks either way. A
        // hidden gate that has its gate data is therefore no obstacle.
        return !hasMechanism(actor) || actor.visible;
    }
    return true;
}

// A probe can be named by several points, reservations and legs; the set holds it once, so
// releaseRouteProbes removes it once.
std::set<uint64_t> collectRouteProbes(const SpiderRouteState& state) {
    std::set<uint64_t> probes;
    for (const NativeNavPoint& point : state.points) {
        addProbe(probes, point);
    }
    if (state.plannedRoute) {
        for (const NativeNavPoint& point : state.plannedRoute->reservations) {
            addProbe(probes, point);
        }
        for (const NativeRouteLeg& leg : state.plannedRoute->legs) {
            for (const NativeNavPoint& point : leg.points) {
                addProbe(probes, point);
            }
        }
    }
    return probes;
}

// Probes in keep stay in the graph. The state is not changed, so its points still name the removed
// objects afterwards.
void releaseRouteProbes(NativeNavGraph& graph, const SpiderRouteState& state, const std::set<uint64_t>& keep) {
    for (const uint64_t probe : collectRouteProbes(state)) {
        if (keep.count(probe) == 0) {
            graph.remove(probe);
        }
    }
}

// The centre comes from the spider's anchor, else the navigation anchor, else the content
// position; the actor's own coordinates are not consulted. Only the content position goes through
// the cache.
NativeNavObstacle GameWorld::actorObstacleBox(uint64_t actor, int32_t kind) {
    if (actor >= actors.size()) {
        return {};
    }
    const ActorState& state = actors[actor];
    NativeNavPoint centre;
    if (state.spiderAI && state.spiderAI->anchor) {
        centre = state.spiderAI->anchor->point;
    } else if (state.navAnchor) {
        centre = state.navAnchor->point;
    } else {
        const ContentPosition position =
            content != nullptr && actor < content->objects.size() ? content->objects[actor].position : ContentPosition{};
        // Non-finite positions are converted directly and never enter the cache.
        if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
            centre = navSpacePoint(position.x, position.y);
        } else {
            if (actorNavPointCache.size() <= actor) {
                actorNavPointCache.resize(actor + 1);
            }
            ActorNavPointCache& cache = actorNavPointCache[actor];
            // Compared bit by bit, so a cached point is reused only for exactly the same input;
            // 0.0 and -0.0 count as different.
            if (!cache.valid || std::bit_cast<uint32_t>(cache.x) != std::bit_cast<uint32_t>(position.x) ||
                std::bit_cast<uint32_t>(cache.y) != std::bit_cast<uint32_t>(position.y)) {
                const NativeNavPoint point = navSpacePoint(position.x, position.y);
                cache = ActorNavPointCache{position.x, position.y, point.u, point.v, true};
            }
            centre = NativeNavPoint{cache.u, cache.v, kNavNoObject};
        }
    }
    float half = state.bodySize;
    if (kind == static_cast<int32_t>(ActorKind::Ammo) || kind == static_cast<int32_t>(ActorKind::Thing)) {
        // Sizes below 2 shrink to a point: 1.5 gives a half width of 0, while 2 stays 2.
        half = state.bodySize < 2.0f ? 0.0f : state.bodySize;
    } else if (kind == static_cast<int32_t>(ActorKind::Lift) || kind == static_cast<int32_t>(ActorKind::Gate)) {
        // A lift or gate of size 32 gets a half width of about 22.6, so its box is about 45.3
        // wide.
        half = state.bodySize * kHalfDiagonal;
    }
    return NativeNavObstacle{centre.u - half, centre.v - half, centre.u + half, centre.v + half};
}

// Drops the old graph and everything that refers to it. Unless forced, a level without a vehicle
// gets no graph, and the sync methods then skip their graph work. Actors are marked dirty in
// either case, since a flush also refreshes their cells.
void GameWorld::buildNavigationGraph(bool force) {
    navGraph.reset();
    actorGraphObject.clear();
    actorNavPointCache.clear();
    markAllActorsDirty();
    if (!force && std::none_of(actors.begin(), actors.end(), [](const ActorState& a) { return a.vehicleType; })) {
        return;
    }
    NativeNavGraph& graph = navGraph.emplace();
    actorGraphObject.assign(actors.size(), kNoIndex);

    struct Entry {
        int32_t column = 0;
        int32_t row = 0;
        bool decor = false;
        uint64_t index = 0;
    };
    std::vector<Entry> entries;
    if (level != nullptr) {
        for (uint64_t i = 0; i < level->terrainBoxes.size(); ++i) {
            const TerrainBox& block = level->terrainBoxes[i];
            // Absorbed boxes are left out of the graph.
            if (!block.absorbed) {
                entries.push_back({block.column, block.row, true, i});
            }
        }
    }
    for (uint64_t i = 0; i < actors.size(); ++i) {
        const ActorState& actor = actors[i];
        const int32_t kind = static_cast<int32_t>(actorKind(i));
        if (!actor.alive || !(actor.bodySize > 0.0f) || kind == static_cast<int32_t>(ActorKind::Fx)) {
            continue;
        }
        const ContentObject& object =
            content != nullptr && i < content->objects.size() ? content->objects[i] : emptyObject();
        // Lifts and gates are inserted even when they are no obstacle at the moment, unlike
        // syncActorNavObstacle, which inserts only obstacles.
        if (!isActorObstacle(actor, object, kind) && kind != static_cast<int32_t>(ActorKind::Lift) &&
            kind != static_cast<int32_t>(ActorKind::Gate)) {
            continue;
        }
        // The content position is used, not an anchor: x 200 and y 100 give column 3 and row 3.
        // Division rounds toward zero, so x -10 falls in column 0.
        entries.push_back({truncateToInt32(object.position.x) / 64, truncateToInt32(object.position.y) / 32, false, i});
    }
    // Fixes the object indices a fresh graph assigns, and with them the order of equal coordinates.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Highest row first, then highest column. Within a cell terrain precedes actors, terrain
        // by rising index and actors by falling index: actors 4 and 9 in one cell are inserted as
        // 9, then 4.
        if (a.row != b.row) {
            return a.row > b.row;
        }
        if (a.column != b.column) {
            return a.column > b.column;
        }
        if (a.decor != b.decor) {
            return a.decor;
        }
        return a.decor ? a.index < b.index : a.index > b.index;
    });
    for (const Entry& entry : entries) {
        if (entry.decor) {
            const TerrainBox& block = level->terrainBoxes[entry.index];
            // The tag keeps terrain indices apart from actors, whose owner value is their plain
            // index.
            graph.insert(kNavOwnerDecor | entry.index, NativeNavObstacle{block.minX, block.minY, block.maxX, block.maxY});
        } else {
            const int32_t kind = static_cast<int32_t>(actorKind(entry.index));
            actorGraphObject[entry.index] = graph.insert(entry.index, actorObstacleBox(entry.index, kind));
        }
    }
    for (Projectile& projectile : projectiles) {
        // The old id belongs to the discarded graph. Cleared, it makes the sync insert a new
        // object instead of moving one that now belongs to something else.
        projectile.navObstacleId = kNoIndex;
        syncProjectileNavObstacle(projectile, std::nullopt);
    }
}

void GameWorld::markActorDirty(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    ++revision;
    // After a wrap the counter skips 0.
    if (revision == 0) {
        revision = 1;
    }
    if (dirtyMark.size() < actors.size()) {
        dirtyMark.resize(actors.size(), 0);
    }
    // An actor already waiting is not queued twice, though the revision still advances.
    if (dirtyMark[actor] == 0) {
        dirtyActors.push_back(actor);
        dirtyMark[actor] = 1;
    }
}

void GameWorld::flushDirtyActors() {
    // Markings made while the flush runs wait for the next one.
    std::swap(dirtyActors, dirtyScratch);
    // Syncing in index order makes the order of graph insertions independent of the order in which
    // actors were marked.
    std::sort(dirtyScratch.begin(), dirtyScratch.end());
    for (const uint64_t actor : dirtyScratch) {
        // The actor list may have shrunk since the marking.
        if (actor >= actors.size()) {
            continue;
        }
        // Cleared before the sync, so a marking made during it queues the actor again.
        if (actor < dirtyMark.size()) {
            dirtyMark[actor] = 0;
        }
        const ActorState& state = actors[actor];
        const bool hasCell = actor < cells.cellOf.size() && cells.cellOf[actor] != kNoIndex;
        const bool hasObject = navGraph && actor < actorGraphObject.size() && actorGraphObject[actor] != kNoIndex;
        // Nothing to do for a body that is dead, not waiting, not held and in neither cell nor
        // graph. A dead one that still has a cell or an object goes on, so that they can be
        // brought up to date.
        if (!state.alive && state.itemTimerMs < 0.0f && !state.isHeld && !hasCell && !hasObject) {
            continue;
        }
        syncActorNavObstacle(actor, std::nullopt, true);
    }
    dirtyScratch.clear();
}

// Replaces the queue with all actors in index order and sets every mark to match. It also empties
// dirtyScratch, so it must not run while flushDirtyActors is walking that list.
void GameWorld::markAllActorsDirty() {
    ++revision;
    if (revision == 0) {
        revision = 1;
    }
    dirtyActors.clear();
    dirtyScratch.clear();
    dirtyMark.assign(actors.size(), 1);
    dirtyActors.reserve(actors.size());
    for (uint64_t i = 0; i < actors.size(); ++i) {
        dirtyActors.push_back(i);
    }
}

// Recovers the mapping from the owners stored in the graph, without touching its boxes.
void GameWorld::rebuildActorGraphIndex() {
    actorNavPointCache.clear();
    actorGraphObject.assign(actors.size(), kNoIndex);
    if (!navGraph) {
        return;
    }
    // Both axes forget their remembered endpoint.
    for (NativeNavGraphAxis* axis : {&navGraph->axisU, &navGraph->axisV}) {
        axis->hint = kNavNoEndpoint;
        axis->hintCoordinate = 0.0f;
    }
    for (uint64_t i = 0; i < navGraph->objects.size(); ++i) {
        const NativeNavGraphObject& object = navGraph->objects[i];
        // Probes are skipped whatever their owner, and tagged owners are not actor indices. Should
        // two live objects name one actor, the one with the higher index is kept.
        if (object.live && !object.probe && object.owner < kNavOwnerSolidProjectile && object.owner < actors.size()) {
            actorGraphObject[object.owner] = i;
        }
    }
}

void GameWorld::syncActorNavObstacle(uint64_t actor, std::optional<uint64_t> neighbour, bool refreshCell) {
    // Comes before the graph test, so cells are refreshed even in a level without a graph.
    if (refreshCell) {
        updateActorCell(actor, false);
    }
    if (!navGraph || actor >= actors.size()) {
        return;
    }
    if (actorGraphObject.size() <= actor) {
        actorGraphObject.resize(actor + 1, kNoIndex);
    }
    NativeNavGraph& graph = *navGraph;
    // A reference into the vector, taken after the resize above; growing the vector while it is in
    // use would leave it dangling.
    uint64_t& object = actorGraphObject[actor];
    const ActorState& state = actors[actor];
    const int32_t kind = static_cast<int32_t>(actorKind(actor));
    if (state.alive && state.bodySize > 0.0f && kind != static_cast<int32_t>(ActorKind::Fx)) {
        const NativeNavObstacle box = actorObstacleBox(actor, kind);
        if (object != kNoIndex) {
            graph.moveNear(object, box, neighbour);
            return;
        }
        const ContentObject& contentObject =
            content != nullptr && actor < content->objects.size() ? content->objects[actor] : emptyObject();
        // An actor that stops being an obstacle while alive keeps its object until a rebuild.
        if (isActorObstacle(state, contentObject, kind)) {
            // Reached only without an object, so an actor that becomes an obstacle, such as a
            // generator turning visible, enters the graph here.
            object = graph.insert(actor, box);
        }
        return;
    }
    // A body that is dead, has no size or is of kind Fx loses its object, and the index is cleared
    // so that a later sync inserts a new one.
    if (object != kNoIndex) {
        graph.remove(object);
    }
    object = kNoIndex;
}

void GameWorld::syncProjectileNavObstacle(Projectile& projectile, std::optional<uint64_t> neighbour) {
    if (!navGraph) {
        return;
    }
    NativeNavGraph& graph = *navGraph;
    // Dead, carried and sizeless projectiles have no box; a NaN size counts as sizeless.
    if (!projectile.live || isCarried(projectile, actors.size()) || !(projectile.size > 0.0f)) {
        if (liveObject(graph, projectile.navObstacleId)) {
            graph.remove(projectile.navObstacleId);
        }
        projectile.navObstacleId = kNoIndex;
        return;
    }
    const NativeNavPoint centre =
        projectile.navAnchor ? projectile.navAnchor->point : unprojectPoint(projectile.x, projectile.y);
    const float half = projectile.size < 2.0f ? 0.0f : projectile.size;
    const NativeNavObstacle box{centre.u - half, centre.v - half, centre.u + half, centre.v + half};

    const ContentClass* cls =
        content != nullptr && projectile.classIndex < content->classes.size() ? &content->classes[projectile.classIndex]
                                                                                : nullptr;
    const bool classHidden = cls != nullptr && isGivenTrue(cls->flags.invisible);
    // The class's list is read only for the rare hidden one.
    const bool ghost = (!isProjectileVisible(projectile) || projectile.blinkHidden || classHidden) &&
                       !(cls != nullptr && readPropertyBool(textNodesOrEmpty(cls->properties), "Keep-bb-when-invisible", false));
    // Any one reason to be hidden makes a ghost, unless the class asks to keep its box. A
    // projectile without a class can be a ghost too.
    const uint64_t tag = ghost ? kNavOwnerGhostProjectile : kNavOwnerSolidProjectile;

    if (!liveObject(graph, projectile.navObstacleId)) {
        // The solid tag is provisional, since the final owner may need the object id that this
        // insertion returns; it is written below.
        projectile.navObstacleId = graph.insert(kNavOwnerSolidProjectile, box);
    } else if (neighbour) {
        graph.moveNear(projectile.navObstacleId, box, neighbour);
    } else {
        graph.move(projectile.navObstacleId, box);
    }
    // A projectile with id 0 is identified by its graph object instead.
    const uint64_t identity = projectile.id != 0 ? projectile.id : projectile.navObstacleId;
    // Rewritten at every sync, so a projectile changes between solid and ghost without being
    // inserted again. A hidden one with id 12 gets the ghost tag combined with 12.
    graph.objects[projectile.navObstacleId].owner = tag | identity;
}

} // namespace kavel
