/*
 * Turns the actors of a cell grid into flat candidate records, then picks one actor index from
 * such a list for a missile. Both picks filter by level bounds, reach and direction, but they
 * break ties differently: the launch pick takes the nearest in cells, the sensor pick the lowest
 * column and then the lowest row. Directions are compared in navigation space, while launch
 * distance is counted in cells. The functions keep no state between calls, so a candidate list is
 * only as fresh as the grid and actors it was collected from.
 */
#include "world/motion/missile_targets.h"

#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/math/directions.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

bool isFinitePoint(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// Steps between two directions on the ring of 24.
int32_t ringSteps(int32_t a, int32_t b) {
    // The shorter way round is at most 12 steps: directions 1 and 23 differ by 22, which gives
    // min(22, 2) = 2.
    const int32_t d = std::abs(a - b) % kDirectionCount;
    return std::min(d, kDirectionCount - d);
}

// Rejects the 24 that navDirection gives for coinciding points, so the picks skip their angle test
// for a target right on the missile instead of dropping it.
bool isValidDirection(int32_t d) { return d >= 0 && d < kDirectionCount; }

// The direction from one navigation point to another; 24 when they coincide.
int32_t navDirection(NativeNavPoint from, NativeNavPoint to) {
    return vectorDirection(Vec2{to.u - from.u, to.v - from.v});
}

} // namespace

std::vector<MissileTargetCandidate> collectMissileTargets(const SceneContent& content,
                                                          const std::vector<ActorState>& actors,
                                                          const ActorCellGrid& cells,
                                                          std::optional<int32_t> classFilter) {
    std::vector<MissileTargetCandidate> out;
    // The height divides the cell index further down, so an empty grid must leave before that.
    if (cells.height <= 0) {
        return out;
    }
    const uint64_t height = static_cast<uint64_t>(cells.height);
    for (uint64_t cell = 0; cell < cells.cellHeads.size(); ++cell) {
        // A broken list cannot loop longer than there are actors.
        uint64_t guard = 0;
        for (uint64_t a = cells.cellHeads[cell]; a != kNoIndex && guard <= actors.size(); ++guard) {
            // The successor is read before the index is checked, so an entry without an actor or
            // object is skipped and the rest of its cell is still visited. An index beyond
            // nextInCell ends the chain.
            const uint64_t next = a < cells.nextInCell.size() ? cells.nextInCell[a] : kNoIndex;
            if (a >= actors.size() || a >= content.objects.size()) {
                a = next;
                continue;
            }
            const ActorState& actor = actors[a];
            const ContentObject& object = content.objects[a];
            const int32_t classIndex = static_cast<int32_t>(object.classIndex);
            if (actor.alive && (!classFilter || *classFilter == classIndex) && !actor.effectBody && !actor.recyclable) {
                MissileTargetCandidate c;
                c.actor = a;
                c.classIndex = classIndex;
                c.x = object.position.x;
                c.y = object.position.y;
                // Cells are numbered column by column: with a height of 10, cell 23 is column 2,
                // row 3.
                c.column = static_cast<int32_t>(cell / height);
                c.row = static_cast<int32_t>(cell % height);
                c.alive = true;
                c.enemy = actor.isEnemy;
                const std::string subType = objectSubType(object);
                c.targetable = subType != "fx" && subType != "item" && subType != "lift" && subType != "gate";
                c.listed = true;
                c.visible = !object.flags.invisible.value_or(false);
                // A non-finite timer counts as 0, since converting it to an integer would be
                // undefined. The fraction is cut off, so 0.9 also becomes 0 and does not hold the
                // actor back in the sensor pick.
                c.reappearance = std::isfinite(actor.itemTimerMs) ? static_cast<int32_t>(actor.itemTimerMs) : 0;
                if (const NavAnchor* anchor = actor.navPoint()) {
                    c.anchorU = anchor->point.u;
                    c.anchorV = anchor->point.v;
                    c.anchorValid = true;
                }
                out.push_back(c);
            }
            a = next;
        }
    }
    return out;
}

std::optional<uint64_t> pickLaunchTarget(const MissileLaunchQuery& q,
                                         const std::vector<MissileTargetCandidate>& candidates) {
    // Without a class filter only a player's missile can pick, because the others select their
    // targets by class.
    if (!q.enabled || q.range <= 0 || q.levelWidth <= 0 || q.levelHeight <= 0 || (!q.classFilter && !q.isPlayer) ||
        !isFinitePoint(q.x, q.y)) {
        return std::nullopt;
    }
    const NativeNavPoint origin = navSpacePoint(q.x, q.y);
    std::optional<uint64_t> best;
    int64_t bestDistance = 0;
    int64_t bestRow = 0;
    int64_t bestColumn = 0;
    for (const MissileTargetCandidate& c : candidates) {
        if (!c.alive || c.column < 0 || c.column >= q.levelWidth || c.row < 0 || c.row >= q.levelHeight ||
            !isFinitePoint(c.x, c.y)) {
            continue;
        }
        // A player's missile takes enemies of whatever class and ignores both the filter and
        // targetable; other missiles need a targetable actor of the filtered class.
        if (q.isPlayer ? !c.enemy : (!c.targetable || !q.classFilter || c.classIndex != *q.classFilter)) {
            continue;
        }
        const int64_t dc = static_cast<int64_t>(c.column) - q.column;
        const int64_t dr = static_cast<int64_t>(c.row) - q.row;
        // The larger of the two offsets counts, so 3 columns and 5 rows away is distance 5. The
        // limit is exclusive: a range of 20 reaches 19 cells.
        const int64_t distance = std::max(std::llabs(dc), std::llabs(dr));
        if (distance >= q.range) {
            continue;
        }
        const int32_t direction = navDirection(origin, navSpacePoint(c.x, c.y));
        if (isValidDirection(direction) && isValidDirection(q.direction) && ringSteps(direction, q.direction) > 2) {
            continue;
        }
        // Equal distances go to the lower row, then the lower column. Within one cell the earlier
        // candidate stays.
        if (!best || distance < bestDistance || (distance == bestDistance && dr < bestRow) ||
            (distance == bestDistance && dr == bestRow && dc < bestColumn)) {
            best = c.actor;
            bestDistance = distance;
            bestRow = dr;
            bestColumn = dc;
        }
    }
    return best;
}

std::optional<uint64_t> pickSensorTarget(const MissileSensorQuery& s,
                                         const std::vector<MissileTargetCandidate>& candidates) {
    if (!s.classFilter || s.sensorRange < 0 || s.levelWidth <= 0 || s.levelHeight <= 0 || !isFinitePoint(s.x, s.y)) {
        return std::nullopt;
    }
    const float range = static_cast<float>(s.sensorRange);
    // The reach in cells is a coarse window ahead of the exact distance test. Both conversions cut
    // off: a range of 100 gives 178 / 64 = 2 columns and 89 / 32 = 2 rows.
    const int32_t columnReach = static_cast<int32_t>(range * 2.0f * 0.8944272f) / 64;
    const int32_t rowReach = static_cast<int32_t>(range * 2.0f * 0.4472136f) / 32;
    const int64_t firstColumn = std::max<int64_t>(0, int64_t{s.column} - columnReach);
    const int64_t lastColumn = std::min<int64_t>(s.levelWidth - 1, int64_t{s.column} + columnReach);
    const int64_t firstRow = std::max<int64_t>(0, int64_t{s.row} - rowReach);
    const int64_t lastRow = std::min<int64_t>(s.levelHeight - 1, int64_t{s.row} + rowReach);
    const NativeNavPoint origin = s.pointValid ? s.point : navSpacePoint(s.x, s.y);
    const double rangeSquared = static_cast<double>(s.sensorRange) * static_cast<double>(s.sensorRange);
    // Steps allowed to either side of the heading: 90 degrees gives 3, and 360 gives 12, which
    // admits the whole ring. The remainder is taken by 361 so that 360 itself does not wrap to 0.
    const int32_t allowedSteps = (s.visionAngle % 361) / 30;
    std::optional<uint64_t> best;
    int32_t bestColumn = 0;
    int32_t bestRow = 0;
    for (const MissileTargetCandidate& c : candidates) {
        if (!c.alive || !c.listed || !c.visible || c.reappearance >= 1 || c.classIndex != *s.classFilter ||
            c.column < firstColumn || c.column > lastColumn || c.row < firstRow || c.row > lastRow ||
            !isFinitePoint(c.x, c.y)) {
            continue;
        }
        // The navigation anchor takes precedence over the position for both distance and
        // direction, though the position must still be finite.
        const NativeNavPoint point = c.anchorValid ? NativeNavPoint{c.anchorU, c.anchorV} : navSpacePoint(c.x, c.y);
        const double du = static_cast<double>(point.u) - origin.u;
        const double dv = static_cast<double>(point.v) - origin.v;
        if (du * du + dv * dv > rangeSquared) {
            continue;
        }
        const int32_t direction = navDirection(origin, point);
        if (isValidDirection(direction) && isValidDirection(s.direction) &&
            ringSteps(direction, s.direction) > allowedSteps) {
            continue;
        }
        // Distance plays no part here: among the candidates in range, one in column 4 beats a
        // closer one in column 5.
        if (!best || c.column < bestColumn || (c.column == bestColumn && c.row < bestRow)) {
            best = c.actor;
            bestColumn = c.column;
            bestRow = c.row;
        }
    }
    return best;
}

} // namespace kavel
