// The one movement of every actor's body: terrain, walls, other bodies, the navigation graph, the
// collision responses and damage, hits by ammunition bodies, the anchor, the cell and the graph entry.

#include "content/level.h"
#include "world/motion/body_contacts.h"
#include "world/content_readings/classification.h"
#include "world/math/collision_responses.h"
#include "world/math/contact_geometry.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/setup/actor_instantiation.h"
#include "world/math/iso_geometry.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavel {

namespace {

// Moves one actor by one step and settles what it runs into. A plain body sweeps a circle through
// the level, while a navigation-mode or knocked body takes its target from a stored anchor in
// navigation space; either way the contact found ends up in one MoveContactState. That contact
// then decides, in this order, who is crushed, how much of the step is kept, where the body and
// its anchor go, and which damage and velocities follow. Placement comes before the responses
// because they read the new position, and the cell, graph and path updates come last because they
// need the final one.
constexpr uint32_t kBitsTouchAndDestroy = 0x400000;
constexpr uint32_t kBitsIndestructible = 0x200000;
constexpr float kHalfDiagonal = 0.70710677f;
// The two top bits of a contact tag mark decor and ammunition bodies. A tag with both bits clear
// is an actor index, so they must be tested before a tag is used to index actors.
constexpr uint64_t kDecorTag = uint64_t{1} << 63;
constexpr uint64_t kProjectileTag = uint64_t{1} << 62;
constexpr size_t kTreeLeafItems = 8;

Vec2 minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
// Squares in double, where the product of two floats is exact. Contacts are ranked by comparing
// these values, equality included, so rounding in float could change which one wins.
double length2(Vec2 v) { return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y; }
bool samePosition(ContentPosition a, ContentPosition b) { return a.x == b.x && a.y == b.y; }

// Tests an inclusive range of the enum, so it depends on the declared order: a kind inserted
// between Fx and Gate counts as an effect at once.
bool isEffectKind(ActorKind kind) {
    const int32_t k = static_cast<int32_t>(kind);
    return k >= static_cast<int32_t>(ActorKind::Fx) && k <= static_cast<int32_t>(ActorKind::Gate);
}

// Gives the one-based place of tag in the list, so the first entry has rank 1. When the tag is
// absent, rank keeps the value the caller put in it.
bool inList(const std::vector<uint64_t>& list, uint64_t tag, uint64_t& rank) {
    const auto found = std::find(list.begin(), list.end(), tag);
    if (found == list.end()) {
        return false;
    }
    rank = static_cast<uint64_t>(found - list.begin()) + 1;
    return true;
}

// Both sizes are checked as positive before the casts, since a negative width would turn into a
// huge size_t. The head count must match the area exactly, so a grid that is only partly set up
// counts as not built.
bool cellGridBuilt(const ActorCellGrid& grid) {
    return grid.width > 0 && grid.height > 0 &&
           grid.cellHeads.size() == static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
}

// The contact state all the tests of one move write into.
struct MoveContactState {
    Vec2 c;               // navigation space, relative to the start point
    bool hasVector = false;
    std::optional<uint64_t> other; // the contact actor
    Vec2 otherRelative;            // from the mover to the contact actor, navigation space
    bool hasOtherRelative = false;
    // Share of the displacement that is kept: 1 is the whole step, 0 none of it. It is applied to
    // d once, after all tests have run.
    float k = 1.0f;
    // Points from the mover towards the wall. For a wall that is a line it lies along one axis and
    // has the length of the mover's radius.
    Vec2 surface;
    bool hasSurface = false;
    // Breaks ties between contacts equally far from the end of the step; the higher rank wins.
    uint64_t rank = 0;
};

} // namespace

// dx and dy are a step in level space; navStep, when given, replaces their conversion to
// navigation space. An unknown actor or absent content returns the default result and changes
// nothing. The returned step may be shorter than the requested one, and consumed is set when an
// ammunition hit ends the move early.
MoveResult GameWorld::moveBody(size_t actor, float dx, float dy, bool collide, const float* navStep) {
    MoveResult result;
    if (actor >= actors.size() || content == nullptr || actor >= content->objects.size()) {
        return result;
    }
    // A move that is not finite does nothing, so that no position is ever stored non-finite.
    if (!std::isfinite(dx) || !std::isfinite(dy) ||
        (navStep != nullptr && (!std::isfinite(navStep[0]) || !std::isfinite(navStep[1])))) {
        return result;
    }
    // Looks the actor up by index at each use, so it stays valid even if the vector is reallocated
    // between two uses.
    const auto self = [&]() -> ActorState& { return actors[actor]; };
    const auto position = [&]() -> ContentPosition& { return content->objects[actor].position; };
    // The player's velocity lives in playerMotion and every other actor's in its own state. Both
    // are held within velocityBound right after the write.
    const auto setVelocity = [&](Vec2 v) {
        if (actor == player) {
            playerMotion.velocityX = v.x;
            playerMotion.velocityY = v.y;
            holdVelocityInRange(playerMotion, velocityBound);
        } else {
            self().velocityX = v.x;
            self().velocityY = v.y;
            holdVelocityInRange(self(), velocityBound);
        }
    };
    // Keeps the step as requested, because dx and dy are overwritten below when the target comes
    // from the anchor. The player's free walk still needs the original values.
    const float callDx = dx;
    const float callDy = dy;

    markActorDirty(actor);
    lastMoveSeparated = false;
    // The true start of the move. The position is changed for a while several times below, and
    // this value is what it returns to.
    const ContentPosition p0 = position();
    const float r = self().bodySize;
    const ActorKind kind = actorKind(actor);
    const bool isPlayer = actor == player;
    const bool spider = collide && kind == ActorKind::Spider;
    // Pinball turns edgePlayer off, so such a player goes through the circle sweep and gets wall
    // contacts with normals to bounce from.
    const bool pinball = isPlayer && surprise.isActive(kSurprisePinball);
    const bool edgePlayer = collide && isPlayer && !pinball && level != nullptr && level->hasTerrainMetadata &&
                            (!level->terrainBoxes.empty() || !level->collisionEdges.empty());
    // Navigation mode holds for a player on a level with terrain boxes or edges and for other
    // actors with vehicleType, and only when collisions are on. These bodies skip the circle sweep
    // and meet walls through boxes or edges instead.
    const bool navMode = collide && (edgePlayer || (!isPlayer && self().vehicleType));
    const bool knocked = collide && self().knockedBack;
    const bool drone = isPlayer && surprise.isActive(kSurpriseInvisibleDrone);
    // Last position inside the map on each axis: a level 10 cells wide and 10 high gives 639 and
    // 319. Without a level both are 0, but edgePlayer, which gates their use, requires one.
    const float mapRight = level != nullptr ? 64.0f * static_cast<float>(level->width) - 1.0f : 0.0f;
    const float mapBottom = level != nullptr ? 32.0f * static_cast<float>(level->height) - 1.0f : 0.0f;

    const Vec2 s = navStep != nullptr ? Vec2{navStep[0], navStep[1]} : unprojectFromView(dx, dy);

    // A knocked body that has come to rest ends its move here. Setting the anchor's world position
    // to the current one makes later comparisons see no movement.
    if (knocked && actorRestState(actor, s.x, s.y).atRest) {
        if (NavAnchor* anchor = self().navPoint()) {
            anchor->worldX = p0.x;
            anchor->worldY = p0.y;
        }
        setVelocity({});
        return result;
    }
    // The anchor is made on first need. Its point is the current place in navigation space, and
    // its world position is where the body was before, which for the player is the previous
    // position, so that movement can be told by comparing the two.
    if (navMode && self().navPoint() == nullptr) {
        const ContentPosition world = isPlayer ? playerPreviousPosition : p0;
        const Vec2 n = toNavSpace(p0);
        self().navAnchor = NavAnchor{NativeNavPoint{n.x, n.y, kNavNoObject}, world.x, world.y};
    }

    // With an anchor a navigation-mode or knocked body follows its anchor: the target comes from it.
    const bool targetMode = (navMode || knocked) && self().navPoint() != nullptr;
    ContentPosition target = p0;
    Vec2 targetNav;
    if (targetMode) {
        // The target is counted from the anchor point and not from p0, so a gap between the two is
        // made up in this step.
        target = toLevelSpace(plus(s, {self().navPoint()->point.u, self().navPoint()->point.v}));
        if (edgePlayer) {
            // The inner max keeps the upper bound from falling below 1. std::clamp is undefined
            // when its bounds are reversed, as they would be on a level of width 0, where mapRight
            // is -1.
            target.x = std::clamp(target.x, 1.0f, std::max(1.0f, mapRight));
            target.y = std::clamp(target.y, 1.0f, std::max(1.0f, mapBottom));
        }
        // Converted back from the target because clamping may have moved it. dx and dy are
        // redefined for the same reason and from here on mean the way from p0 to the target.
        targetNav = toNavSpace(target);
        dx = target.x - p0.x;
        dy = target.y - p0.y;
        // Puts the body at its anchor just long enough to update its cell there, then restores p0
        // for the tests that follow.
        if (knocked) {
            position() = toLevelSpace({self().navPoint()->point.u, self().navPoint()->point.v});
            updateActorCell(actor, false);
            position() = p0;
        }
    }

    Vec2 d{dx, dy};
    bool obstructed = false;
    SweepContacts walls;
    // Without collisions no wall contacts are collected, though the sweep can still shorten the
    // step. The contacts are kept because the bounce further down needs their normals.
    if (!navMode && level != nullptr) {
        const MoveResult swept = level->sweepCircle(p0.x, p0.y, dx, dy, r, collide ? &walls : nullptr, !collide, false);
        d = {swept.dx, swept.dy};
        obstructed = swept.obstructed;
    }

    const NavAnchor* startAnchor = self().navPoint();
    const Vec2 start = startAnchor != nullptr ? Vec2{startAnchor->point.u, startAnchor->point.v} : toNavSpace(p0);
    // Outside target mode the end also passes through level space and back, the same route
    // targetNav took, so both kinds of end are rounded alike.
    const Vec2 end = targetMode ? targetNav : toNavSpace(toLevelSpace(plus(start, s)));
    MoveContactState st;

    // Turns the movement of one step into movement per 14 ms: a 7 ms step gives 2, so a step of 3
    // units becomes a velocity of 6. A step time of zero or less gives 1 and avoids the division.
    const float stepScale = stepMsFloat > 0.0f ? 14.0f / stepMsFloat : 1.0f;
    if (knocked) {
        const bool follows = self().behaviour.mode == kMovementPatrol ||
                             (!isPlayer && (self().behaviour.seeker || self().behaviour.tracker));
        // Patrolling, seeking or tracking bodies get the requested step scaled to velocity units.
        // The others, and all effect kinds, get the plain distance between start and end, which
        // may already include clamping.
        setVelocity(!isEffectKind(kind) && follows ? Vec2{s.x * stepScale, s.y * stepScale} : minus(end, start));
        if (NavAnchor* anchor = self().navPoint()) {
            const ContentPosition world = toLevelSpace(start);
            anchor->worldX = world.x;
            anchor->worldY = world.y;
        }
        // The body stands at its target while the graph is searched, and its cell is updated to
        // match. Code below that needs the real start must use p0.
        if (targetMode) {
            position() = target;
        }
        updateActorCell(actor, false);
    }

    // Contact along the move through the navigation graph.
    MoveContact met;
    bool hit = false;
    if (collide && (navMode || isPlayer || self().movable)) {
        met = findMoveContact(actor, start, end, r);
        // The player walks through an item that is not visible. The tag bits and the range are
        // checked first, since the tag is used as an actor index right after.
        if (edgePlayer && met.found && met.body && met.body->bodyType == kContactActor &&
            (met.tag & (kDecorTag | kProjectileTag)) == 0 && met.tag < actors.size() &&
            actorKind(met.tag) == ActorKind::Item && !actors[met.tag].visible) {
            met.ignored = true;
        }
        // A contact from the graph counts for navigation-mode and knocked bodies. For other movers
        // it counts only when ammunition was touched, and they otherwise rely on the direct tests.
        hit = met.handled && met.found && (navMode || knocked || met.touchedAmmo);
    }
    // The graph result replaces the wall sweep, so the full step and a clear obstructed flag are
    // restored. From here only the contact state may shorten the move.
    if (hit) {
        d = {dx, dy};
        obstructed = false;
        if (!met.ignored && met.body) {
            const ContactBody& body = *met.body;
            if (body.bodyType == kContactActor && body.kind == static_cast<uint32_t>(ActorKind::Ammo)) {
                if (self().navPoint() == nullptr) {
                    self().navAnchor = NavAnchor{NativeNavPoint{start.x, start.y, kNavNoObject}, p0.x, p0.y};
                }
                // The body is placed at the end of its move before the hit is resolved. If the hit
                // takes effect it stays there and the move returns at once, with no collision
                // response; if not, position and cell go back to p0 and the whole step is made, as
                // no contact has been recorded.
                position() = targetMode ? target : toLevelSpace(end);
                updateActorCell(actor, false);
                if (resolveAmmoHit(actor, met, stepMsFloat, start, end, s, stepScale)) {
                    self().hitResolved = true;
                    syncActorNavObstacle(actor, std::nullopt, true);
                    result.dx = position().x - p0.x;
                    result.dy = position().y - p0.y;
                    result.consumed = true;
                    return result;
                }
                position() = p0;
                updateActorCell(actor, false);
                // ownerId holds the actor index plus one, so 0 matches no actor. The generation
                // must match as well as the index.
                if (body.ignoresOwner && body.ownerId == actor + 1 && body.ownerGeneration == self().generation) {
                    met.ignored = true;
                }
            } else {
                st.c = minus(met.point, start);
                // A contact point that is not finite is replaced by the step itself, so that the
                // distances and directions computed from it stay usable.
                if (!isFiniteVector(st.c)) {
                    st.c = minus(end, start);
                }
                st.hasVector = true;
                st.k = 0.0f;
                const bool actorTag = (met.tag & (kDecorTag | kProjectileTag)) == 0 && met.tag < actors.size();
                if (body.bodyType == kContactActor && actorTag) {
                    st.other = met.tag;
                    st.otherRelative = minus(body.position, start);
                    st.hasOtherRelative = true;
                } else if (body.bodyType == kContactSolidDecor || body.bodyType == kContactWaterDecor) {
                    // The shape holds the low corner and then the high corner. When it is not a
                    // box it is a line along one axis: equal x values mean that it runs along y,
                    // so the surface lies to one side in x.
                    const Vec2 lo{body.shape[0] - start.x, body.shape[1] - start.y};
                    const Vec2 hi{body.shape[2] - start.x, body.shape[3] - start.y};
                    if (body.contactClass == kContactBox) {
                        st.surface = boxSurfaceDirection(lo, hi, st.c, r);
                    } else if (body.shape[0] == body.shape[2]) {
                        st.surface = {lo.x < 0.0f ? -r : r, 0.0f};
                    } else {
                        st.surface = {0.0f, lo.y < 0.0f ? -r : r};
                    }
                    st.hasSurface = true;
                }
            }
        }
    }

    if (!hit) {
        // Left unset when the body has no live graph object, and then nothing is filtered. A list
        // that is set but empty is different: it rules out every larger body and every terrain
        // box.
        std::optional<std::vector<uint64_t>> blockers;
        const uint64_t object = actor < actorGraphObject.size() ? actorGraphObject[actor] : kNoIndex;
        if (navMode && navGraph && object < navGraph->objects.size() && navGraph->objects[object].live) {
            const Vec2 point = targetMode ? targetNav : unprojectFromView(p0.x + dx, p0.y + dy);
            blockers = collectMoveBlockers(*navGraph, object, NativeNavPoint{point.x, point.y, kNavNoObject}, r);
        }
        const Vec2 step = targetMode ? minus(targetNav, start) : unprojectFromView(d.x, d.y);
        const ContentPosition moveEnd{p0.x + d.x, p0.y + d.y};
        const double infinite = std::numeric_limits<double>::infinity();

        // Navigation mode searches 2 units wider, because the circle test below counts bodies as
        // touching while there is still a gap of up to 2 units between them.
        for (const uint64_t b : collectBodyCandidates(p0, moveEnd, navMode ? r + 2.0f : r, false)) {
            if (b == actor || b >= actors.size() || b >= content->objects.size()) {
                continue;
            }
            // Dead and invisible bodies do not block, and nothing blocks a player in drone form.
            if (!actors[b].alive || !actors[b].visible || drone) {
                continue;
            }
            const ContentPosition bAt = content->objects[b].position;
            const float bSize = actors[b].bodySize;
            const bool otherTouchesAndDestroys = b == player && surprise.isActive(kSurpriseTouchAndDestroy);
            // Larger bodies are tested in navigation space and give a contact point. Bodies
            // smaller than 2 fall through to the plain sweep, which yields just a fraction of the
            // step.
            if (navMode && bSize >= 2.0f) {
                uint64_t rank = b;
                if (blockers && !inList(*blockers, b, rank)) {
                    continue;
                }
                Vec2 q;
                if (targetMode) {
                    const NavAnchor* bAnchor = actors[b].navPoint();
                    const Vec2 bNav = bAnchor != nullptr ? Vec2{bAnchor->point.u, bAnchor->point.v} : toNavSpace(bAt);
                    q = minus(bNav, start);
                } else {
                    q = unprojectFromView(bAt.x - p0.x, bAt.y - p0.y);
                }
                std::optional<Vec2> point;
                // Lifts and gates are treated as squares whose corners lie on the circle of their
                // size: a size of 20 gives a half side of about 14.1. They are tested along the
                // whole step, other bodies only at its end.
                if (actors[b].lift || actors[b].gate) {
                    const float h = kHalfDiagonal * bSize;
                    point = sweptCircleBoxTouch({0.0f, 0.0f}, step, r, {q.x - h, q.y - h}, {q.x + h, q.y + h});
                } else {
                    const Vec2 toB = minus(q, step);
                    // Takes 2 units off the distance at the end of the step. With r 10, size 20
                    // and centres 32 apart, e is 30 and just touches; the contact point then lies
                    // (30 - 20) / 30, a third of the way to the other centre. The case of e equal
                    // to 0 avoids a division by zero.
                    const float e = std::hypot(toB.x, toB.y) - 2.0f;
                    if (e <= r + bSize) {
                        point = e == 0.0f ? step : plus(step, {(e - bSize) / e * toB.x, (e - bSize) / e * toB.y});
                    }
                }
                if (!point) {
                    continue;
                }
                if (otherTouchesAndDestroys && !self().indestructible) {
                    self().energy = 0.0f;
                    killList.push_back(actor);
                }
                // The contact closest to the end of the step wins, not the one closest to the
                // start. With no contact vector the current distance is infinite, so a contact
                // with a point replaces one that has only a fraction.
                const double distance = length2(minus(*point, step));
                const double current = st.hasVector ? length2(minus(st.c, step)) : infinite;
                if (!st.other || distance < current || (distance == current && rank >= st.rank)) {
                    st.k = 0.0f;
                    st.other = b;
                    st.c = *point;
                    st.hasVector = true;
                    st.otherRelative = q;
                    st.hasOtherRelative = true;
                    st.rank = rank;
                }
            } else {
                // A body with behaviour ignores others behind it. Moving along (1, 0) with the
                // other at (-3, 5) gives -3, and the other is skipped. A zero step gives 0 and is
                // still tested, so a body that stands still is not exempt.
                if (collide && self().hasBehaviour) {
                    const Vec2 toB = unprojectFromView(bAt.x - p0.x, bAt.y - p0.y);
                    const Vec2 dir = unprojectFromView(d.x, d.y);
                    if (toB.x * dir.x + toB.y * dir.y < 0.0f) {
                        continue;
                    }
                }
                // Adding both radii turns the two circles into a point moving against one larger
                // circle. The result is the fraction of the step at first touch, and the lower
                // actor index wins a tie.
                const std::optional<float> t = segmentCircleEntry(p0, moveEnd, bAt, bSize + r);
                if (!t) {
                    continue;
                }
                // The player destroys the body and passes on: no contact is recorded, so the step
                // is not shortened. In the reverse case below, the mover dies but its contact is
                // still kept.
                if (isPlayer && surprise.isActive(kSurpriseTouchAndDestroy) && !actors[b].indestructible) {
                    actors[b].energy = 0.0f;
                    killList.push_back(b);
                    continue;
                }
                if (otherTouchesAndDestroys && !self().indestructible) {
                    self().energy = 0.0f;
                    killList.push_back(actor);
                }
                if (*t < st.k || (*t == st.k && (!st.other || b < *st.other))) {
                    st.k = *t;
                    st.other = b;
                    st.hasVector = false;
                    st.hasOtherRelative = false;
                }
            }
        }

        if (navMode && level != nullptr) {
            const bool overWater = self().settings.overWater;
            const bool cop = kind == ActorKind::Cop;
            // Keeps the wall if it is at least as close to the end of the step as the current
            // contact, except that a ranked wall loses a tie to a higher rank. A wall that wins
            // clears the other actor, so that the response bounces off the surface and does not
            // push a body.
            const auto keepWall = [&](Vec2 point, uint64_t rank, bool ranked, Vec2 surface) {
                if (st.hasVector) {
                    const double distance = length2(minus(point, step));
                    const double current = length2(minus(st.c, step));
                    if (distance > current || (ranked && distance == current && rank < st.rank)) {
                        return;
                    }
                }
                st.c = point;
                st.hasVector = true;
                st.rank = rank;
                st.other.reset();
                st.hasOtherRelative = false;
                st.k = 0.0f;
                st.surface = surface;
                st.hasSurface = true;
            };
            const auto testBox = [&](uint64_t index) {
                if (index >= level->terrainBoxes.size()) {
                    return;
                }
                const TerrainBox& box = level->terrainBoxes[index];
                // Without a blocker list the decor bit makes this rank larger than any actor
                // index, so a box wins a tie against a body. With a list, both ranks are places in
                // it.
                uint64_t rank = index | kDecorTag;
                if (blockers && !inList(*blockers, index | kDecorTag, rank)) {
                    return;
                }
                if (box.absorbed || (box.water && overWater)) {
                    return;
                }
                const Vec2 lo{box.minX - start.x, box.minY - start.y};
                const Vec2 hi{box.maxX - start.x, box.maxY - start.y};
                // A cheap test of the area covered by the step, widened by the radius, before the
                // exact ones. The negated form also rejects a box with a coordinate that is not a
                // number.
                const float sweptLoX = std::min(step.x, 0.0f) - r;
                const float sweptHiX = std::max(step.x, 0.0f) + r;
                const float sweptLoY = std::min(step.y, 0.0f) - r;
                const float sweptHiY = std::max(step.y, 0.0f) + r;
                if (!(lo.x <= sweptHiX && sweptLoX <= hi.x && lo.y <= sweptHiY && sweptLoY <= hi.y)) {
                    return;
                }
                std::optional<Vec2> point;
                if (box.solid) {
                    // This branch works in absolute navigation coordinates, so its result is
                    // brought back relative to start. The contact state and keepWall expect
                    // relative points.
                    if (cop) {
                        point = sweptCircleBoxContact(start, plus(start, step), r, {box.minX, box.minY},
                                                      {box.maxX, box.maxY});
                        if (point) {
                            point = minus(*point, start);
                        }
                    } else {
                        point = sweptCircleBoxTouch({0.0f, 0.0f}, step, r, lo, hi);
                    }
                } else {
                    // A box that is not solid acts as a line. The first test looks at the circle
                    // at the end of the step; the crossing test then catches a step long enough to
                    // jump over the line.
                    point = circleAxisSegmentContact(step, r, lo, hi);
                    if (!point) {
                        Vec2 crossing;
                        if (segmentCrossesAxisLine({0.0f, 0.0f}, step, r, lo, hi, crossing)) {
                            point = crossing;
                        }
                    }
                }
                if (!point || !isFiniteVector(*point)) {
                    return;
                }
                Vec2 surface;
                if (box.solid) {
                    surface = boxSurfaceDirection(lo, hi, *point, r);
                } else if (lo.x != hi.x) {
                    surface = {0.0f, lo.y < 0.0f ? -r : r};
                } else {
                    surface = {lo.x < 0.0f ? -r : r, 0.0f};
                }
                keepWall(*point, rank, true, surface);
            };
            const auto testEdge = [&](uint64_t index) {
                if (index >= level->collisionEdges.size()) {
                    return;
                }
                const CollisionEdge& edge = level->collisionEdges[index];
                if (edge.water && overWater) {
                    return;
                }
                const Vec2 a = unprojectFromView(edge.x0 - p0.x, edge.y0 - p0.y);
                Vec2 b = unprojectFromView(edge.x1 - p0.x, edge.y1 - p0.y);
                // Edges are stored in level space, and converting them can leave a small slant.
                // Snapping the shorter difference makes the line lie exactly on an axis: (0, 0) to
                // (40, 0.01) becomes (0, 0) to (40, 0). The surface choice below compares the x
                // values for equality and depends on it.
                if (std::fabs(a.x - b.x) < std::fabs(a.y - b.y)) {
                    b.x = a.x;
                } else {
                    b.y = a.y;
                }
                std::optional<Vec2> point = circleAxisSegmentContact(step, r, a, b);
                if (!point) {
                    Vec2 crossing;
                    if (segmentCrossesAxisLine({0.0f, 0.0f}, step, r, a, b, crossing)) {
                        point = crossing;
                    }
                }
                if (!point || !isFiniteVector(*point)) {
                    return;
                }
                const Vec2 surface = a.x != b.x ? Vec2{0.0f, a.y < 0.0f ? -r : r} : Vec2{a.x < 0.0f ? -r : r, 0.0f};
                // Edges carry no rank, so at equal distance a later edge replaces the contact
                // already held.
                keepWall(*point, 0, false, surface);
            };
            // Walks a box tree: a node that misses the query skips its subtree; small leaves are tested.
            const auto walkTree = [&](const std::vector<BoxTreeNode>& tree, const std::vector<uint64_t>& order,
                                      float qx0, float qy0, float qx1, float qy1, const auto& test) {
                size_t node = 0;
                // Nodes are stored parent first, so the next index enters the subtree and n.next
                // jumps past it. The guard and the check that next moves forward make the walk end
                // even if the tree's links are damaged.
                for (size_t guard = 0; node < tree.size() && guard <= tree.size(); ++guard) {
                    const BoxTreeNode& n = tree[node];
                    if (!(n.minX <= qx1 && qx0 <= n.maxX && n.minY <= qy1 && qy0 <= n.maxY)) {
                        if (n.next <= node) {
                            break;
                        }
                        node = static_cast<size_t>(n.next);
                        continue;
                    }
                    if (n.begin < n.end && n.end - n.begin <= kTreeLeafItems) {
                        for (uint64_t i = n.begin; i < n.end && i < order.size(); ++i) {
                            test(order[i]);
                        }
                    }
                    ++node;
                }
            };
            // Edges are used only when the level has no terrain boxes. If the tree is empty each
            // entry is tested in turn.
            if (!level->terrainBoxes.empty()) {
                if (level->terrainBoxTree.empty()) {
                    for (uint64_t i = 0; i < level->terrainBoxes.size(); ++i) {
                        testBox(i);
                    }
                } else {
                    walkTree(level->terrainBoxTree, level->terrainBoxOrder, start.x + std::min(step.x, 0.0f) - r,
                             start.y + std::min(step.y, 0.0f) - r, start.x + std::max(step.x, 0.0f) + r,
                             start.y + std::max(step.y, 0.0f) + r, testBox);
                }
            } else if (!level->collisionEdges.empty()) {
                if (level->collisionEdgeTree.empty()) {
                    for (uint64_t i = 0; i < level->collisionEdges.size(); ++i) {
                        testEdge(i);
                    }
                } else {
                    // The edge tree is in level space while r is a navigation-space radius, so the
                    // reach is scaled for each axis, twice as far in x as in y: r 8 gives 12.66
                    // and 6.33.
                    const float reachX = (r + 2.0f) * 1.266f;
                    const float reachY = (r + 2.0f) * 0.633f;
                    walkTree(level->collisionEdgeTree, level->collisionEdgeOrder,
                             std::min(p0.x, moveEnd.x) - reachX, std::min(p0.y, moveEnd.y) - reachY,
                             std::max(p0.x, moveEnd.x) + reachX, std::max(p0.y, moveEnd.y) + reachY, testEdge);
                }
            }
        }
    }

    // After a contact, records whether the anchor itself had moved since its last world position.
    // The wall bounce reads this flag later, when the position has already been set to the target.
    if (targetMode && st.hasVector) {
        const NavAnchor* anchor = self().navPoint();
        position() = toLevelSpace({anchor->point.u, anchor->point.v});
        self().moved = !samePosition(position(), {anchor->worldX, anchor->worldY});
    }

    bool crushed = false;
    if (hit && st.other) {
        const uint64_t other = *st.other;
        wakeActor(other);
        const uint32_t moverBits = actorStateFlags(actor);
        const uint32_t otherBits = actorStateFlags(other);
        std::optional<uint64_t> victim;
        // Contacts from the graph can kill at once. The mover's touch is checked first, so when
        // both could destroy each other only the other body dies. A crushed pair skips the impact
        // damage and the velocity exchange below.
        if ((moverBits & kBitsTouchAndDestroy) != 0 && (otherBits & kBitsIndestructible) == 0) {
            victim = other;
        } else if ((otherBits & kBitsTouchAndDestroy) != 0 && (moverBits & kBitsIndestructible) == 0) {
            victim = actor;
        }
        if (victim) {
            actors[*victim].energy = 0.0f;
            actors[*victim].killPending = true;
            crushed = true;
        }
    }
    // Both bodies already took part in a contact at this clock time, so their velocities are not
    // resolved again when the second one makes its own move in the same step. The stamps hold a
    // time, not a partner.
    const bool bumped = st.other && self().lastContactClockMs == clockMs && actors[*st.other].lastContactClockMs == clockMs;

    bool separated = false;
    // Lets a body leave something it touches. If its velocity points 7 or more compass steps away
    // from the contact, counted the shorter way round, the step is kept whole. A vector without a
    // direction never counts as separating, so a body at rest stays in contact.
    if (st.hasVector && !crushed && !bumped) {
        const int32_t a = vectorDirection(actorVelocity(actor));
        const int32_t b = vectorDirection(st.c);
        if (a < kNoCompassDirection && b < kNoCompassDirection) {
            const int32_t gap = std::abs(a - b);
            if (std::min(gap, kDirectionCount - gap) >= 7) {
                separated = true;
                lastMoveSeparated = true;
                st.k = 1.0f;
            }
        }
    }
    if (st.hasSurface && !separated) {
        obstructed = true;
    }
    if (st.other && !separated) {
        if (isPlayer) {
            showLiftRequirement(*st.other);
        }
        // Outside navigation mode the body stops slightly before the touch, so 0.5 becomes 0.4999,
        // and the floor keeps a very early touch from giving a step backwards.
        st.k = navMode ? 0.0f : std::max(st.k - 0.0001f, 0.0f);
        obstructed = true;
    }
    d = {d.x * st.k, d.y * st.k};

    bool placed = false;
    // A player with no contact walks from its own position and the requested step, not through the
    // anchor's conversion.
    if (targetMode && edgePlayer && !st.hasVector && !knocked) {
        NavAnchor& anchor = *self().navPoint();
        const double length = std::hypot(static_cast<double>(callDx), static_cast<double>(callDy));
        // Adds the step up in pieces of at most 2 units: a length of 5 gives 3 pieces. The float
        // sum can differ in its last bits from a single addition, so the two are not
        // interchangeable. A length over 65536 is taken in one piece, which bounds the loop.
        const int64_t n = std::isfinite(length) && length <= 65536.0
                              ? std::max<int64_t>(1, static_cast<int64_t>(std::ceil(length / 2.0)))
                              : 1;
        const float stepX = callDx / static_cast<float>(n);
        const float stepY = callDy / static_cast<float>(n);
        float sumX = 0.0f;
        float sumY = 0.0f;
        for (int64_t i = 0; i < n; ++i) {
            sumX += stepX;
            sumY += stepY;
        }
        const ContentPosition walked{p0.x + sumX, p0.y + sumY};
        const Vec2 p0Nav = toNavSpace(p0);
        // Used only if the anchor sits exactly at the start and the walk ends inside the map.
        // Otherwise the clamped target applies.
        if (p0Nav.x == anchor.point.u && p0Nav.y == anchor.point.v && walked.x >= 1.0f && walked.x <= mapRight &&
            walked.y >= 1.0f && walked.y <= mapBottom) {
            position() = walked;
            d = {walked.x - p0.x, walked.y - p0.y};
            const Vec2 walkedNav = toNavSpace(walked);
            anchor = NavAnchor{NativeNavPoint{walkedNav.x, walkedNav.y, kNavNoObject}, p0.x, p0.y};
            placed = true;
        }
    }
    if (!placed) {
        if (targetMode) {
            NavAnchor& anchor = *self().navPoint();
            position() = target;
            const ContentPosition world = toLevelSpace({anchor.point.u, anchor.point.v});
            anchor.worldX = world.x;
            anchor.worldY = world.y;
            // The level position goes to the target, but the anchor point advances only when
            // nothing was touched or the body is separating. After a contact the next step
            // therefore starts again from the old anchor point.
            if (!(st.hasVector && !separated)) {
                anchor.point = NativeNavPoint{targetNav.x, targetNav.y, kNavNoObject};
            }
        } else {
            position().x += d.x;
            position().y += d.y;
        }
    }
    // However far a move reaches, the body stays within the world's position range.
    position() = positionInRange(position());

    std::optional<ContentPosition> bounceAt;
    Vec2 bounceAim;
    if (collide) {
        const Vec2 v = isPlayer ? Vec2{playerMotion.velocityX, playerMotion.velocityY}
                                : Vec2{self().velocityX, self().velocityY};
        // The length of the velocity is the default. The player, and other bodies after a graph
        // contact in navigation mode, use their stored speed instead.
        float speed = std::hypot(v.x, v.y);
        if (pinball) {
            speed = playerMotion.speed;
        } else if ((hit && navMode) || isPlayer) {
            speed = isPlayer ? playerMotion.speed : self().currentSpeed;
        }
        const float impactValue = speed * self().weight;
        const Vec2 requested = unprojectFromView(dx, dy);
        // Impact needs weight, speed and a requested step of more than 2 units summed over both
        // axes: (1.5, 0.4) does no damage, (1.5, 0.6) does.
        const bool impact = impactValue > 0.0f && std::fabs(requested.x) + std::fabs(requested.y) > 2.0f;
        const float e = pinball ? 1.5f : self().elasticity;
        // Walls never hurt the player or bodies that take only the player's direct fire. With an
        // impact of 200 the value is 20: a shield of 15 drops to 0 and no event is queued, while a
        // shield of 50 is left alone here and an event of 20 is queued.
        const auto wallDamage = [&]() {
            if (!impact || isPlayer || self().playerDirectFireOnly) {
                return;
            }
            if (0.1f * impactValue >= self().shield) {
                self().shield = 0.0f;
            } else {
                stepDamage.push_back(DamageEvent{actor, 0.1f * impactValue, std::nullopt, false, false});
            }
        };
        const auto bodyMoved = [&]() {
            if (isPlayer) {
                const NavAnchor* anchor = self().navPoint();
                const ContentPosition reference =
                    anchor != nullptr ? ContentPosition{anchor->worldX, anchor->worldY} : playerPreviousPosition;
                return !samePosition(position(), reference);
            }
            return self().moved;
        };
        if (st.other) {
            const uint64_t other = *st.other;
            wakeActor(other);
            const ContentPosition bAt = content->objects[other].position;
            // Uses the offset measured from the start of the move when the contact has a point, so
            // that both describe the same moment. Otherwise the offset comes from the positions
            // after placement.
            const Vec2 relative = st.hasVector && st.hasOtherRelative
                                      ? st.otherRelative
                                      : unprojectFromView(bAt.x - position().x, bAt.y - position().y);
            if (impact && !crushed) {
                // Each side takes half of the impact value. A player who moves takes none, and a
                // body marked playerDirectFireOnly is hurt only if the player is the other party.
                if (!isPlayer && (!self().playerDirectFireOnly || other == player)) {
                    stepDamage.push_back(DamageEvent{actor, 0.5f * impactValue, other, false, false});
                }
                if (!actors[other].playerDirectFireOnly || isPlayer) {
                    stepDamage.push_back(DamageEvent{other, 0.5f * impactValue, actor, false, false});
                }
            }
            if (!crushed && !bumped && !separated) {
                ActorState& mover = self();
                ActorState& body = actors[other];
                const Vec2 vA = actorVelocity(actor);
                const Vec2 vB = actorVelocity(other);
                const bool otherMovable = body.movable && body.frictionFactor[0] != 0.0f;
                const bool selfFriction = mover.frictionFactor[0] != 0.0f;
                CollisionResponse response;
                bool flagged = false;
                if (navMode && !spider && st.hasVector) {
                    Vec2 pA{};
                    Vec2 pB = relative;
                    Vec2 pc = st.c;
                    // For the player the centres and the contact point are given in absolute
                    // navigation coordinates, for others relative to the mover at the origin. All
                    // three must use the same frame.
                    if (isPlayer) {
                        pA = start;
                        const std::optional<ContactBody> described = describeGraphContact(other);
                        pB = described ? described->position : relative;
                        pc = met.body && isFiniteVector(met.point) ? met.point : plus(start, st.c);
                    }
                    response = resolveNavCollision(vA, vB, pA, pB, pc, mover.weight, body.weight, e, body.elasticity,
                                                   selfFriction, otherMovable);
                    // This response states for each side whether its velocity applies, so those
                    // flags are honoured below. The other two kinds are applied whenever they are
                    // valid.
                    flagged = true;
                } else if (spider && st.hasVector) {
                    response = resolveSpiderCollision(vA, vB, {0.0f, 0.0f}, relative, st.c, mover.weight, body.weight,
                                                      e, body.elasticity, selfFriction, otherMovable);
                } else {
                    response = resolveCircleCollision(vA, vB, relative, mover.weight, body.weight, e, body.elasticity,
                                                      otherMovable);
                }
                // Stamped before the response is checked, so the pair counts as handled in this
                // step even when no velocity comes out of it.
                mover.lastContactClockMs = clockMs;
                body.lastContactClockMs = clockMs;
                if (response.valid) {
                    if (!flagged || response.applySelf) {
                        setActorVelocity(actor, response.selfVelocity);
                    }
                    if ((!flagged || response.applyOther) && otherMovable) {
                        setActorVelocity(other, response.otherVelocity);
                    }
                }
            }
            if ((navMode || crushed) && !separated) {
                for (const uint64_t who : {static_cast<uint64_t>(actor), other}) {
                    if (who != player && !isEffectKind(actorKind(who))) {
                        actors[who].hasVelocity = actors[who].behaviour.mode != kMovementStraight;
                    }
                }
            }
        } else if (st.hasSurface) {
            if (pinball && impact && st.hasVector) {
                bounceAt = position();
                bounceAim = plus(start, st.c);
            }
            wallDamage();
            const bool drives = isPlayer ? playerThrustActive : self().driveCommand != 0;
            // A body that neither moved nor drives gets no bounce, so one resting against a wall
            // is left at rest.
            if (!separated && (bodyMoved() || drives)) {
                const float thrust = isPlayer ? playerMotion.thrust : self().thrust;
                const std::optional<Bounce> bounce = bounceVelocity(actorVelocity(actor), st.surface, thrust, e, drives);
                if (bounce) {
                    setActorVelocity(actor, bounce->velocity);
                    // A bounce that starts from rest uses up the drive command, so the body does
                    // not keep pushing into the wall.
                    if (bounce->fromRest) {
                        self().driveCommand = 0;
                        if (isPlayer) {
                            playerThrustActive = false;
                        }
                    }
                }
            }
            self().hasVelocity = self().behaviour.mode != kMovementStraight;
        } else if (obstructed) {
            wallDamage();
            if (pinball && walls.count > 0) {
                // Of all walls touched, the one closest to the wanted end decides the bounce. The
                // player goes back to p0 and the step becomes zero, so this move only turns the
                // velocity.
                const ContentPosition wanted{p0.x + dx, p0.y + dy};
                size_t nearest = 0;
                float best = std::numeric_limits<float>::infinity();
                for (size_t i = 0; i < walls.count && i < walls.contacts.size(); ++i) {
                    const float distance = isoDistanceSquared({walls.contacts[i].x, walls.contacts[i].y}, wanted);
                    if (distance < best) {
                        best = distance;
                        nearest = i;
                    }
                }
                const SweepContact& wall = walls.contacts[nearest];
                position() = p0;
                d = {};
                if (impact) {
                    bounceAt = position();
                    bounceAim = toNavSpace({wall.x, wall.y});
                }
                if (!(samePosition(position(), playerPreviousPosition) && !playerThrustActive)) {
                    const std::optional<Bounce> bounce = bounceVelocity(
                        actorVelocity(actor), {wall.normalU, wall.normalV}, playerMotion.thrust, e, playerThrustActive);
                    if (bounce) {
                        setActorVelocity(actor, bounce->velocity);
                        if (bounce->fromRest) {
                            playerThrustActive = false;
                        }
                    }
                }
            } else {
                // Each wall reflects the result of the one before, so both walls of a corner take
                // effect. If the sweep was blocked without reporting a contact, the velocity
                // becomes zero.
                Vec2 reflected = walls.count > 0 ? v : Vec2{};
                for (size_t i = 0; i < walls.count && i < walls.contacts.size(); ++i) {
                    reflected = reflectVelocity(reflected, {walls.contacts[i].normalU, walls.contacts[i].normalV}, e);
                }
                setActorVelocity(actor, reflected);
            }
        }
    }

    // With an anchor, movement is judged against its world position. Without one the flag is
    // updated only for an unobstructed body with behaviour; otherwise it keeps its earlier value.
    if (const NavAnchor* anchor = self().navPoint()) {
        self().moved = !samePosition(position(), {anchor->worldX, anchor->worldY});
    } else if (self().hasBehaviour && !obstructed) {
        self().moved = !samePosition(position(), p0);
    }
    // Keeps the anchor of a freely moving body in step: the old point becomes its world position
    // and the new place its point. Navigation-mode and knocked bodies had this done during
    // placement.
    if (!navMode && !knocked) {
        if (NavAnchor* anchor = self().navPoint()) {
            const ContentPosition world = toLevelSpace({anchor->point.u, anchor->point.v});
            anchor->worldX = world.x;
            anchor->worldY = world.y;
            const Vec2 n = toNavSpace(position());
            anchor->point = NativeNavPoint{n.x, n.y, kNavNoObject};
        }
    }
    // A knocked body that met nothing keeps flying with its step as velocity, except walkers,
    // spiders and tanks, which stop.
    if (knocked && !st.hasVector) {
        const bool stays = kind == ActorKind::Walker || kind == ActorKind::Spider || kind == ActorKind::Tank;
        setVelocity(stays ? Vec2{} : Vec2{s.x * stepScale, s.y * stepScale});
    }
    // Last check for pinball: if the straight line from start to final position is blocked, the
    // move is undone. The anchor is reset too, or it would still point beyond the wall.
    if (pinball && level != nullptr &&
        !level->isSegmentClear(p0.x, p0.y, position().x, position().y, r, false)) {
        position() = p0;
        if (NavAnchor* anchor = self().navPoint()) {
            const Vec2 n = toNavSpace(p0);
            *anchor = NavAnchor{NativeNavPoint{n.x, n.y, kNavNoObject}, p0.x, p0.y};
        }
        d = {};
        obstructed = true;
    }
    if (!met.found) {
        queuePathKills(actor, p0, position());
    }
    if (!crushed) {
        // The touched graph object is passed on only when the body was not held by the contact,
        // that is, when there was no contact point or it was moving away.
        const bool withMotion = hit && (!st.hasVector || separated);
        syncActorNavObstacle(actor, withMotion ? met.graphObject : std::nullopt, true);
    }
    // Being knocked back ends with this move unless the body was just leaving a contact, in which
    // case the next move is still treated as knocked.
    self().knockedBack = knocked && separated;
    if (cellGridBuilt(cells)) {
        if (crushed) {
            syncActorNavObstacle(actor, std::nullopt, true);
        }
        trackActorExtent(actor);
    }
    // Set only in pinball mode. The effect starts at the position stored when the bounce was found
    // and aims at the contact point in navigation space. The actor's own altitude is preferred
    // over that of its class.
    if (bounceAt) {
        Projectile effect;
        effect.carrier = actor;
        effect.classIndex = content->objects[actor].classIndex;
        if (self().altitudeSet) {
            effect.altitude = self().altitude;
        } else if (effect.classIndex < content->classes.size()) {
            effect.altitude = classSettingsOf(effect.classIndex).altitude;
        }
        effect.x = bounceAt->x;
        effect.y = bounceAt->y;
        spawnBounceFx(effect, *bounceAt, bounceAim.x, bounceAim.y);
    }
    result.dx = d.x;
    result.dy = d.y;
    result.obstructed = obstructed;
    return result;
}

} // namespace kavel
