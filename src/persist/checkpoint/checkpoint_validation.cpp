/*
 * Checks a WorldCheckpoint for internal consistency without changing it and reports the first
 * failure as a CheckpointFault. findNavigationFault tests positions, pool, player turn, active
 * set, cell chains, graph and spiders in a fixed order. findMissileNavigationFault then covers the
 * routes of enemies and guided projectiles, passing one set of claimed graph objects through them
 * so that no two of these routes own the same object. The checks return at the first bad value and
 * test an index against its container before using it, so the order of conditions matters. Two
 * message functions turn a fault into text for restoring and for saving.
 */
#include "persist/checkpoint/checkpoint_validation.h"

#include "world/records/state_ranges.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace kavel {

namespace {

constexpr uint64_t kMaxCells = state_ranges::kCells;
constexpr int64_t kTimerLimit = state_ranges::kTimerMs;
constexpr int64_t kPlayerTurnTimeoutLimit = state_ranges::kPlayerTurnTimeoutMs;
constexpr int64_t kTurnDelayLimit = state_ranges::kVehicleTurnTimeoutMs;
// Bit 62 in a graph object's owner marks a projectile. Owners below this value are plain actor
// indices.
constexpr uint64_t kTagProjectile = uint64_t{1} << 62;
// Serves both as the highest accepted projectile id and as the mask that takes the id out of an
// owner: an owner of 2^62 + 5 masks to 5.
constexpr uint64_t kMaxProjectileId = (uint64_t{1} << 61) - 1;

// NaN makes every ordering comparison false, so a test such as `value < 0.0f` would let it pass.
// That is why finiteness is tested before or beside such comparisons.
bool finite(float value) { return std::isfinite(value); }
bool finite(const ContentPosition& p) { return finite(p.x) && finite(p.y); }
bool finite(const NativeNavPoint& p) { return finite(p.u) && finite(p.v); }
// Both ends are included. The 64-bit parameters let narrower signed fields be compared without
// wrapping.
bool within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// A dead actor still counts as present while its item timer is zero or more; a negative timer
// means nothing of it is left on the map.
bool alivePresent(const ActorState& actor) { return actor.alive || actor.itemTimerMs >= 0.0f; }

// A graph object that a point of a route holds: live, a point, and placed exactly at the point.
bool validReservation(const std::optional<NativeNavGraph>& graph, const NativeNavPoint& point) {
    if (!finite(point)) {
        return false;
    }
    // A point that names no object only has to be finite, so such routes pass even when the
    // checkpoint has no graph.
    if (point.object == kNavNoObject) {
        return true;
    }
    if (!graph || point.object >= graph->objects.size()) {
        return false;
    }
    const NativeNavGraphObject& object = graph->objects[point.object];
    // The comparison is exact on purpose: a probe has no extent, so its minimum corner is the
    // point itself. validateGraph enforces that minimum and maximum of a probe agree.
    return object.live && object.probe && object.uMin == point.u && object.vMin == point.v;
}

// Looks at numbers and cursors only; whether the points name real graph objects is left to
// validReservation. A leg must have a current point, so an empty leg fails and a leg of 3 points
// allows cursors 0 to 2.
bool finiteRoute(const NativeRoute& route) {
    if (!finite(route.clearance) || route.clearance.u < 0.0f || route.clearance.v < 0.0f ||
        !finite(route.cornerRange)) {
        return false;
    }
    for (const NativeRouteLeg& leg : route.legs) {
        if (leg.points.empty() || leg.cursor >= leg.points.size()) {
            return false;
        }
        for (const NativeNavPoint& p : leg.points) {
            if (!finite(p)) {
                return false;
            }
        }
    }
    for (const NativeNavPoint& p : route.reservations) {
        if (!finite(p)) {
            return false;
        }
    }
    return true;
}

// Every point of a route that names a graph object: its reservations, its legs, the settled points.
template <typename Visit> bool forEachRoutePoint(const std::optional<NativeRoute>& route,
                                                 const std::vector<NativeNavPoint>& points, Visit&& visit) {
    // A missing route skips only this part; the settled points below are still visited. The walk
    // ends as soon as a visit returns false, and that false is passed on.
    if (route) {
        for (const NativeNavPoint& p : route->reservations) {
            if (!visit(p)) {
                return false;
            }
        }
        for (const NativeRouteLeg& leg : route->legs) {
            for (const NativeNavPoint& p : leg.points) {
                if (!visit(p)) {
                    return false;
                }
            }
        }
    }
    for (const NativeNavPoint& p : points) {
        if (!visit(p)) {
            return false;
        }
    }
    return true;
}

// Unlike the cursor of a route leg, this one may equal the number of points, meaning all of them
// are behind it: 3 points allow 0 to 3. The target is limited by objectCount, for which
// findNavigationFault passes the number of actors.
bool validSpiderRouteState(const SpiderRouteState& state, uint64_t objectCount) {
    if (state.cursor > state.points.size() || (state.target && *state.target >= objectCount) ||
        !within(state.arrival, 0, 7) || !finite(state.scanTimer) || !finite(state.pollTimer) ||
        !finite(state.legStart) || !finite(state.legEnd) || !finite(state.goal)) {
        return false;
    }
    for (const NativeNavPoint& p : state.points) {
        if (!finite(p)) {
            return false;
        }
    }
    return !state.plannedRoute || finiteRoute(*state.plannedRoute);
}

// Visits up to four states: the current one of the seek and patrol slots, each followed by its
// alternate if there is one. A false from the visitor ends the walk.
template <typename Visit> bool forEachSpiderRouteState(const SpiderAI& spider, Visit&& visit) {
    for (const SpiderRouteSlot* slot : {&spider.seek, &spider.patrol}) {
        if (!visit(slot->current) || (slot->alternate && !visit(*slot->alternate))) {
            return false;
        }
    }
    return true;
}

// The pool rebuilt from the snapshot, and which of its slots the checkpoint's records use.
struct PoolCheck {
    ActorPoolState pool;
    // One byte per pool slot, 1 once a record has claimed it. It must be sized to the slot count
    // before the first claim, since claim indexes it directly.
    std::vector<uint8_t> used;

    bool live(uint64_t handle) const { return pool.isLive(handle); }
    // A handle of none has no body; any other names a live slot of the same generation, once.
    bool claim(uint64_t handle, uint32_t generation) {
        if (handle == kNoIndex) {
            return generation == 0;
        }
        // The live test comes first so that the handle is not used as an index until the pool has
        // accepted it. The used test refuses a second record on the same slot.
        if (!live(handle) || pool.generations[handle] != generation || used[handle] != 0) {
            return false;
        }
        used[handle] = 1;
        return true;
    }
};

// Matches pool and records in both directions: each record's handle must claim a live slot, and
// afterwards no live slot with a non-zero generation may be left unclaimed. A checkpoint with no
// pool snapshot passes.
bool validatePool(const WorldCheckpoint& c) {
    if (!c.actorPool) {
        return true;
    }
    PoolCheck check;
    // The generation counter is held both by the rebuilt pool and by the checkpoint, and the two
    // have to agree.
    if (!buildActorPoolFromSnapshot(check.pool, *c.actorPool) ||
        check.pool.nextGeneration != c.nextActorGeneration) {
        return false;
    }
    check.used.assign(check.pool.slotCount(), 0);
    for (const ActorState& actor : c.actors) {
        if (!check.claim(actor.poolHandle, actor.generation)) {
            return false;
        }
    }
    for (const Projectile& p : c.projectiles) {
        // A carried projectile claims no slot of its own; validateCellState ties its generation to
        // that of its carrier instead.
        if (!p.carrier && !check.claim(p.poolHandle, p.generation)) {
            return false;
        }
    }
    for (const HeldItem& item : c.heldItems) {
        const ActorState& body = item.actor;
        const uint64_t index = item.object.index;
        // The body of a held item may still be the dead actor it was picked up as.
        const bool deadSelf = index < c.actors.size() && index < c.objects.size() && !c.actors[index].alive &&
                              c.objects[index].classIndex == item.object.classIndex &&
                              c.actors[index].poolHandle == body.poolHandle &&
                              c.actors[index].generation == body.generation;
        // The actor loop has already claimed this slot, so claiming it again would fail a
        // legitimate record. With a handle of none there is nothing to share, and claim accepts
        // any number of those.
        if (deadSelf && body.poolHandle != kNoIndex) {
            continue;
        }
        if (!check.claim(body.poolHandle, body.generation)) {
            return false;
        }
    }
    // Tile bodies draw their ids from a counter of their own: unique and non-zero is what is asked.
    std::unordered_set<uint64_t> bodyIds;
    bodyIds.reserve(c.actorPool->bodies.size());
    for (const NativeBodyRecord& body : c.actorPool->bodies) {
        // A negative width or height becomes 0 before the cast, so every column or row fails. Cast
        // directly it would turn into a huge limit. The guard is needed here because the grid
        // itself is validated only later.
        if (!c.cellGrid || body.column >= static_cast<uint64_t>(std::max(c.cellGrid->width, 0)) ||
            body.row >= static_cast<uint64_t>(std::max(c.cellGrid->height, 0)) || body.tile == 0 ||
            body.layer >= 4 || body.bodyId == 0 || !bodyIds.insert(body.bodyId).second ||
            !check.claim(body.poolIndex, body.generation)) {
            return false;
        }
    }
    // A live slot that nobody claimed would be a body without an owner. Slots of generation 0 are
    // exempt.
    for (uint64_t slot = 0; slot < check.pool.slotCount(); ++slot) {
        if (check.live(slot) && check.pool.generations[slot] != 0 && check.used[slot] == 0) {
            return false;
        }
    }
    return true;
}

// The presence of a navigation anchor is what registers a projectile. Only registered ones may
// appear in the active set, and when cell state is recorded a free projectile must be registered
// and a carried one must not.
bool registered(const Projectile& p) { return p.navAnchor.has_value(); }

bool validatePlayerTurn(const WorldCheckpoint& c) {
    if (c.speedMode) {
        const SpeedModeOverride& mode = *c.speedMode;
        // The override and the turn state both store the turn delay, so they must match when both
        // exist. The unscaled speed matters only while surpriseScaled is set.
        if (!finite(mode.speed) || !within(mode.turnDelayMs, 1, kPlayerTurnTimeoutLimit) ||
            (c.playerTurn && mode.turnDelayMs != c.playerTurn->turnTimeoutMs) ||
            (mode.surpriseScaled && !finite(mode.unscaledSpeed))) {
            return false;
        }
    }
    if (c.playerTurn) {
        const PlayerTurnState& turn = *c.playerTurn;
        // Ring positions run from 1 to 48 but directions from 0 to 23. The table index is derived
        // from the direction, three steps on and wrapped: direction 22 gives 25 % 24 = 1. The
        // timer, unlike the timeout, may be negative.
        if (!within(turn.ringPosition, 1, 48) || !within(turn.targetRing, 1, 48) ||
            !within(turn.previousRing, 1, 48) || !within(turn.direction, 0, 23) ||
            turn.tableIndex != (turn.direction + 3) % 24 || !within(turn.turnTimeoutMs, 1, kPlayerTurnTimeoutLimit) ||
            !within(turn.turnTimerMs, -kTimerLimit, kTimerLimit) || !finite(c.lastPlayerPosition)) {
            return false;
        }
    }
    return true;
}

// The active list holds actor indices, projectile ids marked with kProjectileEntityBit, and holes.
// The slot tables point back into that list, and each slot they give must hold exactly the entity
// that claims it.
bool validateActiveSet(const WorldCheckpoint& c) {
    if (c.activeSet) {
        const ActiveSetSnapshot& set = *c.activeSet;
        if (set.actorSlots.size() != c.actors.size()) {
            return false;
        }
        std::unordered_set<uint64_t> ids;
        for (const Projectile& p : c.projectiles) {
            if (registered(p)) {
                ids.insert(p.id);
            }
        }
        for (uint64_t entry : set.active) {
            // Any value below the actor count is taken as an actor. Everything else must be a hole
            // or carry the projectile bit over the id of a registered projectile.
            if (entry != kActiveSetHole && entry >= c.actors.size() &&
                ((entry & kProjectileEntityBit) == 0 || ids.count(entry & ~kProjectileEntityBit) == 0)) {
                return false;
            }
        }
        for (uint64_t a = 0; a < set.actorSlots.size(); ++a) {
            const ActiveSlotEntry& slot = set.actorSlots[a];
            // If actor 4 records slot 2, then active[2] must be 4. An actor without a present slot
            // is not looked up.
            if (slot.present && (slot.slot >= set.active.size() || set.active[slot.slot] != a)) {
                return false;
            }
        }
        for (const auto& [id, slot] : set.projectileSlots) {
            // The list stores the id with the marker bit while the table key is the bare id, so
            // the bit is added before comparing.
            if (ids.count(id) == 0 || slot >= set.active.size() || set.active[slot] != (id | kProjectileEntityBit)) {
                return false;
            }
        }
    }
    return true;
}

// Ties projectiles, bare ammo chains and stamps together. Applies only to checkpoints that
// recorded cell state; for the others these fields are not examined at all.
bool validateCellState(const WorldCheckpoint& c) {
    if (!c.cellStateRecorded) {
        return true;
    }
    const BareAmmoCells& ammo = c.bareAmmoCells;
    // The ammo cells are validated before the grid's size is compared with theirs. The grid's
    // width and height are thereby known to be non-negative and within the cell limit before
    // cellIndexAt uses them below.
    if (!c.cellGrid || !validateBareAmmoCells(ammo) || ammo.width != c.cellGrid->width ||
        ammo.height != c.cellGrid->height || c.nextCellStamp == 0 || c.nextProjectileId == 0) {
        return false;
    }
    // Actors and projectile links draw from one stamp counter, so this set is kept across both
    // loops: a stamp used by an actor cannot appear again on a projectile. Each must also lie
    // below the next stamp to be issued. Zero marks an actor that is in no cell.
    std::unordered_set<uint64_t> stamps;
    for (uint64_t stamp : c.cellGrid->stampOf) {
        if (stamp != 0 && (stamp >= c.nextCellStamp || !stamps.insert(stamp).second)) {
            return false;
        }
    }
    std::unordered_set<uint64_t> ids;
    ids.reserve(c.projectiles.size());
    for (const Projectile& p : c.projectiles) {
        if (p.ownerActor != kNoIndex && p.ownerActor >= c.actors.size()) {
            return false;
        }
        if (p.carrier) {
            // A carried projectile has no identity of its own: no anchor, id 0, and the generation
            // of its carrier. The carrier index is checked first because the last condition uses
            // it.
            if (*p.carrier >= c.actors.size() || registered(p) || p.id != 0 ||
                p.generation != c.actors[*p.carrier].generation) {
                return false;
            }
            continue;
        }
        // Ids start at 1, are unique among free projectiles and lie below the next id to be
        // issued, so a new projectile cannot repeat one.
        if (!registered(p) || p.id == 0 || p.id > kMaxProjectileId || p.id >= c.nextProjectileId ||
            !ids.insert(p.id).second || !finite(p.x) || !finite(p.y) || !finite(p.velocityX) ||
            !finite(p.velocityY) || !finite(p.speed) || !finite(p.thrust)) {
            return false;
        }
        const uint64_t cell = p.live ? cellIndexAt(*c.cellGrid, p.x, p.y) : kNoIndex;
        const auto link = ammo.links.find(p.id);
        // A live projectile that stands on a cell must be linked in exactly that cell. One that is
        // not live, or has no cell, must have no link.
        if (cell != kNoIndex ? (link == ammo.links.end() || link->second.cell != cell) : link != ammo.links.end()) {
            return false;
        }
    }
    // The reverse direction: a link whose id belongs to no free projectile is refused, and its
    // stamp must be new across actors and projectiles alike.
    for (const auto& [id, link] : ammo.links) {
        if (ids.count(id) == 0 || link.stamp >= c.nextCellStamp || !stamps.insert(link.stamp).second) {
            return false;
        }
    }
    return true;
}

// Recomputes the cell of every actor from its object's position and compares it with the cell the
// grid has on file, so both a stale cell and a missing entry are caught.
bool validateGridPlacement(const WorldCheckpoint& c) {
    if (!c.cellGrid) {
        return true;
    }
    const ActorCellGrid& grid = *c.cellGrid;
    // Objects and actors run in parallel; without equal counts the lookup of c.objects[a] below
    // could leave the array.
    if (!validateActorCellGrid(grid, c.actors.size()) || c.objects.size() != c.actors.size()) {
        return false;
    }
    for (uint64_t a = 0; a < c.actors.size(); ++a) {
        const ActorState& actor = c.actors[a];
        // A held body is off the map.
        const uint64_t expected = alivePresent(actor) && !actor.isHeld
                                      ? cellIndexAt(grid, c.objects[a].position.x, c.objects[a].position.y)
                                      : kNoIndex;
        // The grid may list fewer actors than exist. With 10 actors and 8 entries, actors 8 and 9
        // count as filed nowhere, which is right only if they are absent, held or off the grid.
        const uint64_t filed = a < grid.cellOf.size() ? grid.cellOf[a] : kNoIndex;
        if (filed != expected) {
            return false;
        }
    }
    return true;
}

// A pending flag is accepted only on an actor that can still carry it out: a pending kill needs
// energy at or below zero, a knockback needs a navigation point, and both need the actor to be
// present.
bool validatePendingFlags(const WorldCheckpoint& c) {
    for (const ActorState& actor : c.actors) {
        if (actor.killPending && (actor.energy > 0.0f || !alivePresent(actor))) {
            return false;
        }
        if (actor.knockedBack && (actor.navPoint() == nullptr || !alivePresent(actor))) {
            return false;
        }
    }
    return true;
}

// Walks one axis from its lowest endpoint along the upper links and notes which sides of each
// object it meets. The result has to be exact: no endpoint missing, repeated or belonging to an
// object that is not live.
bool validateGraphAxis(const NativeNavGraph& graph, const NativeNavGraphAxis& axis) {
    const size_t objectCount = graph.objects.size();
    std::vector<uint8_t> seen(objectCount, 0); // bit 0: side 0, bit 1: side 1
    uint64_t steps = 0;
    for (uint32_t e = axis.lowest; e != kNavNoEndpoint; e = axis.endpoints[e].upper) {
        // Links that form a ring would never reach the end marker. A sound walk takes no more
        // steps than there are endpoints, so one step beyond that ends it.
        if (e >= axis.endpoints.size() || ++steps > axis.endpoints.size()) {
            return false;
        }
        const uint64_t object = NativeNavGraphAxis::keyObject(axis.endpoints[e].key);
        const uint32_t side = NativeNavGraphAxis::keySide(axis.endpoints[e].key);
        // A probe is a single point and has only side 0. The side has to be 0 or 1 before it is
        // used as a shift below.
        if (object >= objectCount || side > 1 || !graph.objects[object].live ||
            (graph.objects[object].probe && side != 0) || !finite(axis.endpoints[e].coordinate)) {
            return false;
        }
        const uint8_t bit = static_cast<uint8_t>(1u << side);
        if ((seen[object] & bit) != 0) {
            return false;
        }
        seen[object] = static_cast<uint8_t>(seen[object] | bit);
    }
    for (size_t o = 0; o < objectCount; ++o) {
        const NativeNavGraphObject& object = graph.objects[o];
        // The wanted bits are 0 for a dead object, 1 for a probe and 3 (1 | 2) for a box with both
        // sides. A box met only on its upper side has 2 and fails.
        const uint8_t want = !object.live ? 0 : (object.probe ? 1 : 3);
        if (seen[o] != want) {
            return false;
        }
    }
    return true;
}

bool validateGraph(const WorldCheckpoint& c) {
    if (!c.navGraph) {
        return true;
    }
    const NativeNavGraph& graph = *c.navGraph;
    for (const NativeNavGraphObject& o : graph.objects) {
        // Equal minimum and maximum are allowed for a box but required of a probe. Finiteness
        // comes first because a NaN would slip through the comparisons.
        if (!finite(o.uMin) || !finite(o.vMin) || !finite(o.uMax) || !finite(o.vMax) || o.uMin > o.uMax ||
            o.vMin > o.vMax || (o.probe && (o.uMin != o.uMax || o.vMin != o.vMax))) {
            return false;
        }
    }
    if (!validateGraphAxis(graph, graph.axisU) || !validateGraphAxis(graph, graph.axisV)) {
        return false;
    }
    // Each live box stands for a different owner. Probes are left out, as are dead objects, whose
    // owner is not examined.
    std::unordered_set<uint64_t> tags;
    tags.reserve(graph.objects.size());
    for (const NativeNavGraphObject& o : graph.objects) {
        if (!o.live || o.probe) {
            continue;
        }
        if (!tags.insert(o.owner).second || (o.owner < kTagProjectile && o.owner >= c.actors.size())) {
            return false;
        }
    }
    return true;
}

bool validateProjectileObstacles(const WorldCheckpoint& c) {
    for (const Projectile& p : c.projectiles) {
        if (p.navObstacleId == kNoIndex) {
            continue;
        }
        if (!c.navGraph || p.navObstacleId >= c.navGraph->objects.size()) {
            return false;
        }
        const NativeNavGraphObject& o = c.navGraph->objects[p.navObstacleId];
        // The number beneath the tag depends on the checkpoint. For a projectile with id 7 and
        // obstacle 12, the owner must hold 7 if cell state was recorded and 12 otherwise.
        const uint64_t wanted = c.cellStateRecorded ? p.id : p.navObstacleId;
        if (!o.live || o.probe || (o.owner & kTagProjectile) == 0 || (o.owner & kMaxProjectileId) != wanted) {
            return false;
        }
    }
    return true;
}

bool finiteAnchor(const std::optional<NavAnchor>& anchor) {
    return !anchor || (finite(anchor->point) && finite(anchor->worldX) && finite(anchor->worldY));
}

// The reservations of every route state of every spider, each named once.
bool collectSpiderReservations(const WorldCheckpoint& c, std::unordered_set<uint64_t>& held) {
    for (const ActorState& actor : c.actors) {
        if (!actor.spiderAI) {
            continue;
        }
        const bool ok = forEachSpiderRouteState(*actor.spiderAI, [&](const SpiderRouteState& state) {
            return forEachRoutePoint(state.plannedRoute, state.points, [&](const NativeNavPoint& p) {
                if (p.object != kNavNoObject) {
                    // Inserting ignores repeats, so the states of spiders may share an object
                    // among themselves. The set matters later, when enemy and missile routes are
                    // refused any object already in it.
                    held.insert(p.object);
                }
                return true;
            });
        });
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Checks plain values only; graph objects and their ownership are the business of validEnemyRoute.
// kNoDirection itself is an accepted leg direction, and the cursor may stand just past the last
// point.
bool validEnemyRouteShape(const WorldCheckpoint& c, const NativeEnemyRouteState& state) {
    return finite(state.goal) && finite(state.legStart) && finite(state.legEnd) &&
           state.cursor <= state.points.size() && !(state.target && *state.target >= c.actors.size()) &&
           within(state.legDirection, 0, kNoDirection) && within(state.arrival, 0, 7) &&
           within(state.scanTimer, -kTimerLimit, kTimerLimit) && within(state.pollTimer, -kTimerLimit, kTimerLimit) &&
           (!state.plannedRoute || finiteRoute(*state.plannedRoute));
}

// The enemy route check of one route state with the copies it pushed before each new plan. The
// state and its copies own the probes of their reservation lists: each valid, owned once, and held
// by no route state checked before (`held` gathers them). Their settled and leg points follow a
// route that one of them owns: the state keeps following its old points while a copy owns them.
bool validEnemyRoute(const WorldCheckpoint& c, const NativeEnemyRouteState& state, std::unordered_set<uint64_t>& held) {
    std::unordered_set<uint64_t> own;
    // Adds a list to `own` and fails on an object met before, either within this state and its
    // copies or in an earlier route. Points without an object can repeat freely.
    const auto reserve = [&](const std::vector<NativeNavPoint>& list) {
        for (const NativeNavPoint& p : list) {
            if (!validReservation(c.navGraph, p) ||
                (p.object != kNavNoObject && (!own.insert(p.object).second || held.count(p.object) != 0))) {
                return false;
            }
        }
        return true;
    };
    // Following asks less than reserving: the object has to be in `own`, but any number of points
    // may refer to it.
    const auto owned = [&](const NativeNavPoint& p) {
        return validReservation(c.navGraph, p) && (p.object == kNavNoObject || own.count(p.object) != 0);
    };
    const auto follows = [&](const NativeEnemyRouteState& s) {
        for (const NativeNavPoint& p : s.points) {
            if (!owned(p)) {
                return false;
            }
        }
        if (s.plannedRoute) {
            for (const NativeRouteLeg& leg : s.plannedRoute->legs) {
                for (const NativeNavPoint& p : leg.points) {
                    if (!owned(p)) {
                        return false;
                    }
                }
            }
        }
        return true;
    };
    std::vector<const NativeEnemyRouteState*> states{&state};
    for (const NativeEnemyRouteState& saved : state.saved) {
        states.push_back(&saved);
    }
    // All reservations are gathered before any followed point is tested. The state may follow
    // points owned by one of its copies, and the copies come later in the list, so a single pass
    // would refuse valid states.
    for (const NativeEnemyRouteState* s : states) {
        if (!validEnemyRouteShape(c, *s) || !reserve(s->reservations) ||
            (s->plannedRoute && !reserve(s->plannedRoute->reservations))) {
            return false;
        }
    }
    for (const NativeEnemyRouteState* s : states) {
        if (!follows(*s)) {
            return false;
        }
    }
    // Published only after everything passed, so that the next route checked cannot own these
    // objects too. This is how pursuit and wander of the same enemy are kept apart.
    held.insert(own.begin(), own.end());
    return true;
}

// A common view of the guidance fields of a projectile and of its pending route, so that one
// function can check both. Several members are references, so the view must not outlive the object
// it was built from.
struct MissileMode {
    MissileGuidanceMode mode;
    int32_t scanTimer;
    int32_t planTimer;
    int32_t turnTimer;
    int32_t heading;
    const MissileTargetSample& sample;
    const std::optional<uint64_t>& target;
    const std::vector<ContentPosition>& path;
    uint64_t pathCursor;
    const ContentPosition& waypoint;
};

// Checks the guidance values, then that planning state and route agree, then who owns the graph
// objects. On success the objects this route owns are added to `held`; on failure `held` stays as
// it was.
bool validMissileRoute(const WorldCheckpoint& c, const MissileRoute& route, const MissileMode& m,
                       std::unordered_set<uint64_t>& held) {
    const int32_t mode = static_cast<int32_t>(m.mode);
    if (!within(mode, 0, 2) || !within(m.heading, 1, 48) || !finite(m.waypoint) || !finite(m.sample.x) ||
        !finite(m.sample.y) || (m.target && *m.target >= c.actors.size()) || m.pathCursor > m.path.size() ||
        !within(m.scanTimer, -kTimerLimit, kTimerLimit) || !within(m.planTimer, -kTimerLimit, kTimerLimit) ||
        !state_ranges::missileTurnTimerInRange(m.turnTimer)) {
        return false;
    }
    for (const ContentPosition& p : m.path) {
        if (!finite(p)) {
            return false;
        }
    }
    if (route.planned) {
        // While a route is planned nothing is followed yet.
        if (m.mode != MissileGuidanceMode::Planning || !route.legPoints.empty() || !finiteRoute(*route.planned)) {
            return false;
        }
    } else if (m.mode == MissileGuidanceMode::Planning || route.legPoints.size() == 1) {
        return false;
    }
    // With a plan, the plan's reservations are the owning list and the route's own list may only
    // name objects from it. Without a plan the route's list is the owner.
    const std::vector<NativeNavPoint>& reference = route.planned ? route.planned->reservations : route.reservations;
    std::unordered_set<uint64_t> own;
    for (const NativeNavPoint& p : reference) {
        if (!validReservation(c.navGraph, p) ||
            (p.object != kNavNoObject && (!own.insert(p.object).second || held.count(p.object) != 0))) {
            return false;
        }
    }
    const auto listed = [&](const NativeNavPoint& p) {
        return validReservation(c.navGraph, p) && (p.object == kNavNoObject || own.count(p.object) != 0);
    };
    for (const NativeNavPoint& p : route.legPoints) {
        if (!listed(p)) {
            return false;
        }
    }
    if (route.planned) {
        // These are tested for membership instead of being reserved again, because a second insert
        // of the same object would be taken for a duplicate.
        for (const NativeNavPoint& p : route.reservations) {
            if (!listed(p)) {
                return false;
            }
        }
        for (const NativeRouteLeg& leg : route.planned->legs) {
            for (const NativeNavPoint& p : leg.points) {
                if (!listed(p)) {
                    return false;
                }
            }
        }
    }
    held.insert(own.begin(), own.end());
    return true;
}

} // namespace

// Follows the chain of every cell and requires each listed actor to be met once, in the cell it
// has on file, or to be blank in all three arrays.
bool validateActorCellGrid(const ActorCellGrid& grid, uint64_t actorCount) {
    if (grid.width < 0 || grid.height < 0) {
        return false;
    }
    // Negative sizes are refused first, since the cast would make them enormous. The arrays may
    // cover fewer actors than exist, but all three must have the same length.
    const uint64_t cells = static_cast<uint64_t>(grid.width) * static_cast<uint64_t>(grid.height);
    const size_t listed = grid.cellOf.size();
    if (cells > kMaxCells || cells != grid.cellHeads.size() || listed > actorCount ||
        grid.nextInCell.size() != listed || grid.stampOf.size() != listed) {
        return false;
    }
    std::vector<uint8_t> met(listed, 0);
    for (uint64_t cell = 0; cell < cells; ++cell) {
        // Starts at the largest value so that any normal stamp passes as the head. Stamps must
        // then fall along the chain, newest first: 9, 5, 2 is valid, 5, 9 is not.
        uint64_t previous = ~uint64_t{0};
        for (uint64_t a = grid.cellHeads[cell]; a != kNoIndex; a = grid.nextInCell[a]) {
            // The met test also ends a chain that loops back on itself. The bound is tested first,
            // as the other conditions index with the actor.
            if (a >= listed || met[a] != 0 || grid.cellOf[a] != cell || grid.stampOf[a] == 0 ||
                grid.stampOf[a] >= previous) {
                return false;
            }
            met[a] = 1;
            previous = grid.stampOf[a];
        }
    }
    for (uint64_t a = 0; a < listed; ++a) {
        // An actor in no chain must carry no leftovers: a cell, a next link or a stamp would claim
        // a place that the walk did not find.
        if (met[a] == 0 && (grid.cellOf[a] != kNoIndex || grid.nextInCell[a] != kNoIndex || grid.stampOf[a] != 0)) {
            return false;
        }
    }
    return true;
}

// The same chain rules as in validateActorCellGrid, but the links are kept in a map by projectile
// id. A chain that names an id without a link fails, and so does an id met twice.
bool validateBareAmmoCells(const BareAmmoCells& cells) {
    if (cells.width < 0 || cells.height < 0) {
        return false;
    }
    const uint64_t count = static_cast<uint64_t>(cells.width) * static_cast<uint64_t>(cells.height);
    if (count > kMaxCells || count != cells.cellHeads.size()) {
        return false;
    }
    std::unordered_set<uint64_t> met;
    for (uint64_t cell = 0; cell < count; ++cell) {
        uint64_t previous = ~uint64_t{0};
        for (uint64_t id = cells.cellHeads[cell]; id != kNoIndex;) {
            const auto link = cells.links.find(id);
            if (link == cells.links.end() || !met.insert(id).second || link->second.cell != cell ||
                link->second.stamp == 0 || link->second.stamp >= previous) {
                return false;
            }
            previous = link->second.stamp;
            id = link->second.next;
        }
    }
    // Every id met has a link, so equal counts prove that no link lies outside the chains.
    return met.size() == cells.links.size();
}

// An actor that was never configured must have no entries. The class index is held against
// classCount only when sameLevel is set, and a trail position is looked at only when trailSet says
// there is one.
bool validateCreateState(const ActorState& actor, uint64_t classCount, bool sameLevel) {
    if (!actor.createConfigured) {
        return actor.createEntries.empty();
    }
    for (const CreateEntry& e : actor.createEntries) {
        if ((sameLevel && e.classIndex >= classCount) || !finite(e.offsetX) || !finite(e.offsetY) ||
            !finite(e.dueMs) || !finite(e.repeatMs) || !finite(e.trailStep) || !within(e.direction, 0, 23) ||
            (e.trailSet && (!finite(e.trailX) || !finite(e.trailY)))) {
            return false;
        }
    }
    return true;
}

bool validateSquareBounds(const ActorState& actor) {
    if (!actor.navBox) {
        return true;
    }
    const NavBox& box = *actor.navBox;
    // All values must be finite before the comparisons mean anything. Entries 4 and 5 are upper
    // bounds to entries 2 and 3, and equality is allowed.
    return std::all_of(box.begin(), box.end(), [](float v) { return finite(v); }) && box[4] >= box[2] &&
           box[5] >= box[3];
}

// Checks the spider's own values and the shape of its route states. The graph objects named by
// those routes are not looked at here; findNavigationFault does that right after this call.
bool validateSpiderAI(const SpiderAI& spider, uint64_t objectCount) {
    if (!finiteAnchor(spider.anchor)) {
        return false;
    }
    // Steering values are examined only once steering has been set up. Its rings run from 1 to 24,
    // not to 48 as the player's do, but the table index follows the same rule: direction 21 gives
    // 24 % 24 = 0.
    if (spider.steeringInitialised) {
        const NativeSteeringState& s = spider.steering;
        for (int32_t ring : {s.bodyRing, s.bodyRingTarget, s.bodyRingPrevious, s.turretRing, s.turretRingTarget,
                             s.turretRingPrevious}) {
            if (!within(ring, 1, 24)) {
                return false;
            }
        }
        if (!within(s.bodyDirection, 0, 23) || s.tableIndex != (s.bodyDirection + 3) % 24 ||
            (s.keyCommand != 0 && s.keyCommand != 203 && s.keyCommand != 205) ||
            // Pushed beyond its top speed a spider's turn delay goes negative, as every vehicle's does.
            !within(s.bodyTimerMs, 0, kTimerLimit) || !within(s.bodyTurnDelayMs, -kTurnDelayLimit, kTurnDelayLimit)) {
            return false;
        }
    }
    // A patrol index of -1 is accepted; anything lower is not.
    if (!within(spider.status, 0, 3) || spider.patrolIndex < -1) {
        return false;
    }
    return forEachSpiderRouteState(spider,
                                   [&](const SpiderRouteState& state) { return validSpiderRouteState(state, objectCount); });
}

// Every position the world moves stays within the table's range; one beyond it comes from a file.
bool validatePositions(const WorldCheckpoint& c) {
    const auto inRange = [](float x, float y) {
        return state_ranges::positionInRange(x) && state_ranges::positionInRange(y);
    };
    const auto objectInRange = [&](const ContentObject& o) { return inRange(o.position.x, o.position.y); };
    // The position of a carried projectile is not tested, while held items are tested through
    // their own object. The last player position is tested even when no player turn is stored.
    return std::all_of(c.objects.begin(), c.objects.end(), objectInRange) &&
           std::all_of(c.heldItems.begin(), c.heldItems.end(),
                       [&](const HeldItem& item) { return objectInRange(item.object); }) &&
           std::all_of(c.projectiles.begin(), c.projectiles.end(),
                       [&](const Projectile& p) { return p.carrier.has_value() || inRange(p.x, p.y); }) &&
           inRange(c.lastPlayerPosition.x, c.lastPlayerPosition.y);
}

// The order decides which fault is reported when several things are wrong. Positions come first,
// so the cell lookups later work on values in range, and the graph is validated before spider
// routes are matched with it.
CheckpointFault findNavigationFault(const WorldCheckpoint& c) {
    if (!validatePositions(c)) {
        return CheckpointFault::Position;
    }
    if (!validatePool(c)) {
        return CheckpointFault::Navigation;
    }
    if (!validatePlayerTurn(c)) {
        return CheckpointFault::PlayerTurn;
    }
    if (!validateActiveSet(c) || !validateCellState(c) || !validateGridPlacement(c) || !validatePendingFlags(c) ||
        !validateGraph(c) || !validateProjectileObstacles(c)) {
        return CheckpointFault::Navigation;
    }
    for (const ActorState& actor : c.actors) {
        if (!finiteAnchor(actor.navAnchor)) {
            return CheckpointFault::Navigation;
        }
        if (!actor.spiderAI) {
            continue;
        }
        if (!validateSpiderAI(*actor.spiderAI, c.actors.size())) {
            return CheckpointFault::Navigation;
        }
        // A spider's points only have to match probes in the graph. Nothing here asks that each
        // object be held once, unlike for enemies and missiles.
        const bool ok = forEachSpiderRouteState(*actor.spiderAI, [&](const SpiderRouteState& state) {
            return forEachRoutePoint(state.plannedRoute, state.points,
                                     [&](const NativeNavPoint& p) { return validReservation(c.navGraph, p); });
        });
        if (!ok) {
            return CheckpointFault::Navigation;
        }
    }
    return CheckpointFault::None;
}

bool validateNavigationCheckpoint(const WorldCheckpoint& c) { return findNavigationFault(c) == CheckpointFault::None; }

// Claims graph objects in the order spiders, enemies, projectiles, so a conflict is reported
// against the later claimant. The shape of the graph and the spider routes are not tested again
// here; findNavigationFault covers them.
CheckpointFault findMissileNavigationFault(const WorldCheckpoint& c) {
    std::unordered_set<uint64_t> held;
    if (!collectSpiderReservations(c, held)) {
        return CheckpointFault::MissileRoute;
    }
    for (const ActorState& actor : c.actors) {
        if (!actor.enemyAI) {
            continue;
        }
        const NativeEnemyAI& ai = *actor.enemyAI;
        if (!within(ai.status, 0, 3) || ai.patrol.index < -1 || (ai.patrol.cachedPoint && !finite(*ai.patrol.cachedPoint))) {
            return CheckpointFault::EnemyRoute;
        }
        // Both calls share `held`, so wander is refused any object that pursuit already owns.
        if (!validEnemyRoute(c, ai.pursuit, held) || !validEnemyRoute(c, ai.wander, held)) {
            return CheckpointFault::EnemyRoute;
        }
    }
    for (const Projectile& p : c.projectiles) {
        if (!p.guidance) {
            continue;
        }
        // A guided projectile must have a target class. Projectiles without guidance are skipped.
        if (!p.targetClass) {
            return CheckpointFault::MissileRoute;
        }
        // The values are matched to MissileMode by position, so a change in the order of its
        // fields has to be repeated here and for backMode below.
        const MissileMode mode{p.mode,       p.scanTimer,   p.planTimer, p.turnTimer, p.heading,
                               p.sample,     p.targetActor, p.path,      p.pathCursor, p.waypoint};
        if (!validMissileRoute(c, p.guidance->route, mode, held)) {
            return CheckpointFault::MissileRoute;
        }
        // The pending route is checked after the current one has put its objects into `held`, so
        // the two cannot own the same object.
        if (p.guidance->pending) {
            const PendingMissileRoute& back = *p.guidance->pending;
            const MissileMode backMode{back.mode,       back.scanTimer,   back.planTimer, back.turnTimer,
                                       back.heading,    back.sample,      back.targetActor, back.path,
                                       back.pathCursor, back.waypoint};
            if (!validMissileRoute(c, back.route, backMode, held)) {
                return CheckpointFault::MissileRoute;
            }
        }
    }
    return CheckpointFault::None;
}

bool validateMissileNavigation(const WorldCheckpoint& c) { return findMissileNavigationFault(c) == CheckpointFault::None; }

// The Navigation text speaks of the Spider, yet findNavigationFault returns that fault for pool,
// active set, cell and graph failures as well. The return after the switch covers values outside
// the enumeration.
const char* restoreFaultMessage(CheckpointFault fault) {
    switch (fault) {
    case CheckpointFault::None:
        return "";
    case CheckpointFault::Position:
        return "invalid checkpoint position";
    case CheckpointFault::Navigation:
        return "invalid Spider navigation checkpoint";
    case CheckpointFault::PlayerTurn:
        return "invalid player turn checkpoint";
    case CheckpointFault::EnemyRoute:
        return "invalid enemy route checkpoint";
    case CheckpointFault::MissileRoute:
        return "invalid native missile navigation checkpoint";
    }
    return "";
}

// The same mapping as restoreFaultMessage, worded for state that is about to be saved. A new fault
// needs a case in both, or its message is empty.
const char* saveFaultMessage(CheckpointFault fault) {
    switch (fault) {
    case CheckpointFault::None:
        return "";
    case CheckpointFault::Position:
        return "Invalid position state";
    case CheckpointFault::Navigation:
        return "Invalid Spider navigation state";
    case CheckpointFault::PlayerTurn:
        return "Invalid player turn state";
    case CheckpointFault::EnemyRoute:
        return "Invalid enemy route state";
    case CheckpointFault::MissileRoute:
        return "Invalid native missile navigation state";
    }
    return "";
}

} // namespace kavel
