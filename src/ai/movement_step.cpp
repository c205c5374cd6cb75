/*
 * Decides for one tick where an actor should walk, look and fire, and draws random goal cells on
 * the map grid. chooseMovementStep moves nothing itself: it returns a step, and carries the patrol
 * cursor, scan timer and tracking flag from call to call in MovementStepState, so each actor needs
 * its own state. A tracked player outranks a guardian's way back to its post, which outranks the
 * patrol. pickRandomFreeCell is independent of that state and relies on the caller's draw and
 * cellFree.
 */
#include "ai/movement_step.h"

#include "world/math/directions.h"
#include "world/math/iso_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

// The patrol point after `index`: forward, or backward when reversed; a closed path wraps, an open
// one turns back.
int32_t nextPatrolIndex(int32_t index, int32_t count, bool closed, bool& reverse) {
    // Needs at least two points: on an open path of one, the turn back would leave the range. With
    // three points, going forward from 2 gives 3, so the direction flips and 1 is returned.
    const int32_t next = index + (reverse ? -1 : 1);
    if (next >= 0 && next < count) {
        return next;
    }
    if (closed) {
        return next < 0 ? count - 1 : 0;
    }
    reverse = !reverse;
    return index + (reverse ? -1 : 1);
}

} // namespace

MovementStep chooseMovementStep(const BehaviourConfig& b, MovementStepState& state, const MovementStepContext& c) {
    MovementStep step;
    step.idle = b.mode == kMovementNone || b.mode == kMovementRandom;

    // Runs once per state, so a path that is empty now is not searched again later. A negative
    // index means no point chosen yet; on equal distance the later point wins.
    if (!state.pathInitialised) {
        state.pathInitialised = true;
        state.pathReverse = b.reverse;
        float best = 0.0f;
        for (size_t i = 0; i < c.path.size(); ++i) {
            const float distance = std::fabs(c.path[i].x - c.own.x) + std::fabs(c.path[i].y - c.own.y);
            if (state.pathIndex < 0 || distance <= best) {
                best = distance;
                state.pathIndex = static_cast<int32_t>(i);
            }
        }
    }

    // Losing the target ends tracking at once, while gaining it waits for the next scan.
    const bool targetable = c.playerAlive && c.playerVisible && b.target && c.playerClass == *b.target;
    if (!targetable) {
        state.tracking = false;
    }

    const int32_t toPlayer = directionFromVector(c.player.x - c.own.x, c.player.y - c.own.y);
    state.scanTimer -= std::max(c.elapsed, 0.0f);
    if ((b.seeker || b.tracker) && state.scanTimer <= 0.0f) {
        state.scanTimer = b.scanDelay;
        ContentPosition reference = c.own;
        float range = b.sensorRange;
        if (b.guardian) {
            range = b.guardRange;
            if (!b.guardUsesOwnPosition) {
                reference = b.centre;
            }
        }
        // A guardian sees all round, and a player on the same spot has no direction to test.
        bool seen = b.guardian || toPlayer == kNoCompassDirection;
        if (!seen) {
            const int32_t apart = std::abs(toPlayer - reduceDirection(c.facing));
            // The cone counts direction steps to either side: a visionAngle of 90 gives 3. The
            // difference is taken the short way round the ring.
            const float cone = std::min(std::max(b.visionAngle / 30.0f, 0.0f), 12.0f);
            seen = static_cast<float>(std::min(apart, kDirectionCount - apart)) <= cone;
        }
        // The sign test comes first because squaring would turn a negative range into a valid one.
        // The result holds until the next scan, even if the player leaves the range meanwhile.
        state.tracking = targetable && range >= 0.0f && range * range >= isoDistanceSquared(c.player, reference) && seen;
    }

    if (state.tracking) {
        step.lookTarget = c.player;
        bool aimed = toPlayer == kNoCompassDirection || toPlayer == c.facing;
        if (c.sixStepFacing) {
            aimed = toPlayer == c.facing && c.facing % 6 == 0;
        }
        // This is a squared distance, hence the squared ranges it is compared with.
        const float distance = isoDistanceSquared(c.own, c.player);
        step.fire = c.lineOfSight && c.fireRange > 0.0f && distance <= c.fireRange * c.fireRange && aimed;
        if (!c.noPursuitWalk && (b.mode != kMovementFixed || c.walker)) {
            if (!c.lineOfSight) {
                step.idle = true;
                return step;
            }
            // Within the minimum distance no move target is set, so the actor holds its ground but
            // may still fire.
            if (distance > b.minDistance * b.minDistance) {
                step.moveTarget = c.player;
            }
        }
        // Replaces the idle value taken from the mode.
        step.idle = !c.lineOfSight;
        return step;
    }

    if (b.guardian && isoDistanceSquared(c.own, b.location) > 1.0f) {
        step.moveTarget = b.location;
        return step;
    }
    if (b.mode == kMovementPatrol) {
        const auto count = static_cast<int32_t>(c.path.size());
        // Also catches a kept index that no longer fits the path.
        if (count == 0 || state.pathIndex < 0 || state.pathIndex >= count) {
            step.idle = true;
            return step;
        }
        if (c.reachedPoint && count >= 2) {
            state.pathIndex = nextPatrolIndex(state.pathIndex, count, b.closed, state.pathReverse);
        }
        const ContentPosition point = c.path[static_cast<size_t>(state.pathIndex)];
        step.moveTarget = point;
        step.lookTarget = point;
        step.patrolPoint = true;
    } else if (b.mode == kMovementStraight) {
        step.idle = true;
    }
    return step;
}

std::optional<ContentPosition> pickRandomFreeCell(ContentPosition centre, float radius, int32_t columns, int32_t rows,
                                                  const std::function<int32_t(int32_t, int32_t)>& draw,
                                                  const std::function<bool(int32_t, int32_t)>& cellFree) {
    // A radius of 0 passes and means the whole map.
    if (!draw || !cellFree || columns < 1 || rows < 1 || !std::isfinite(radius) || radius < 0.0f ||
        !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
        return std::nullopt;
    }
    int32_t firstColumn = 0;
    int32_t lastColumn = columns - 1;
    int32_t firstRow = 0;
    int32_t lastRow = rows - 1;
    if (radius > 0.0f) {
        // Clamps before the cast, since converting a double outside the int32_t range is
        // undefined.
        const auto clampCell = [](double v, int32_t count) {
            return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(count - 1)));
        };
        const int32_t column = clampCell(std::floor(centre.x / 64.0), columns);
        const int32_t row = clampCell(std::floor(centre.y / 32.0), rows);
        // Rounds to the nearest whole cell: radius 100 reaches 2 columns and 3 rows. The cap at
        // the map size keeps the cast in range.
        const auto columnReach =
            static_cast<int32_t>(std::min(std::floor((static_cast<double>(radius) + 32.0) / 64.0), static_cast<double>(columns)));
        const auto rowReach =
            static_cast<int32_t>(std::min(std::floor((static_cast<double>(radius) + 16.0) / 32.0), static_cast<double>(rows)));
        firstColumn = std::max(column - columnReach, 0);
        lastColumn = std::min(column + columnReach, columns - 1);
        firstRow = std::max(row - rowReach, 0);
        lastRow = std::min(row + rowReach, rows - 1);
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int32_t column = draw(firstColumn, lastColumn);
        const int32_t row = draw(firstRow, lastRow);
        // A draw outside the inclusive bounds ends the search instead of using up an attempt.
        if (column < firstColumn || column > lastColumn || row < firstRow || row > lastRow) {
            return std::nullopt;
        }
        bool free = true;
        // The whole block of 5 by 5 cells around the goal must be free, cut off at the map edge:
        // in a corner 9 cells are checked.
        for (int32_t x = std::max(column - 2, 0); free && x <= std::min(column + 2, columns - 1); ++x) {
            for (int32_t y = std::max(row - 2, 0); free && y <= std::min(row + 2, rows - 1); ++y) {
                free = cellFree(x, y);
            }
        }
        if (free) {
            // Returns the cell's middle: column 3, row 2 gives 224, 80.
            return ContentPosition{static_cast<float>(column) * 64.0f + 32.0f, static_cast<float>(row) * 32.0f + 16.0f};
        }
    }
    // Ten failed attempts don't prove that no free cell exists.
    return std::nullopt;
}

} // namespace kavel
