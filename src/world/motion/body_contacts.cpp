/*
 * Finds the bodies a moving circle may touch, in two ways. In level pixels, collectBodyCandidates
 * gathers a generous list from the cell grid and bodyBlocksSegment runs the exact test on it. In
 * navigation space, collectMoveBlockers walks the graph's sorted box endpoints from the moving
 * object toward its target. The last two functions work on plain vectors and locate the contact
 * point with a line or a box.
 */
#include "world/motion/body_contacts.h"

#include "world/math/contact_geometry.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/math/iso_geometry.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

constexpr double kReachX = 1.266;
constexpr double kReachY = 0.633;
// Just above √2, the distance from the centre of a square to its corner in units of half its side,
// so the box also encloses a body tested as a square.
constexpr double kWiden = 1.416;

struct QueryBox {
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
};

// The size check is what allows cellHeads to be indexed by column × height + row without a further
// test.
bool gridBuilt(const ActorCellGrid& grid) {
    return grid.width > 0 && grid.height > 0 &&
           grid.cellHeads.size() == static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
}

// floor(value / span) clamped to [0, count]; NaN gives 0.
int64_t clampedCell(double value, double span, int32_t count) {
    // The range is checked before the cast, because converting a huge or not-a-number double to an
    // integer is undefined. The result may equal count, one past the last cell, so the loops that
    // use it test the upper bound again.
    const double cell = std::floor(value / span);
    if (!(cell >= 0.0)) {
        return 0;
    }
    return cell >= static_cast<double>(count) ? count : static_cast<int64_t>(cell);
}

float boxValue(const NativeNavGraphObject& object, int axis, bool maximum) {
    if (axis == 1) {
        return maximum ? object.vMax : object.vMin;
    }
    return maximum ? object.uMax : object.uMin;
}

} // namespace

bool isFiniteVector(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Returns actor indices in ascending order without duplicates, each below actors.size(). The list
// may hold bodies that do not touch, or are dead or hidden, so the caller must still test them.
// Without a built grid every actor is returned.
std::vector<uint64_t> GameWorld::collectBodyCandidates(ContentPosition from, ContentPosition to, float radius,
                                                       bool widen) const {
    std::vector<uint64_t> result;
    if (!gridBuilt(cells)) {
        result.reserve(actors.size());
        for (uint64_t i = 0; i < actors.size(); ++i) {
            result.push_back(i);
        }
        return result;
    }
    const double r = radius;
    const QueryBox query{std::min<double>(from.x, to.x) - kReachX * r, std::min<double>(from.y, to.y) - kReachY * r,
                         std::max<double>(from.x, to.x) + kReachX * r, std::max<double>(from.y, to.y) + kReachY * r};
    const double t = widen ? kWiden : 1.0;
    const double m = largestBodySize;
    const auto overlaps = [&](uint64_t actor) {
        if (content == nullptr || actor >= content->objects.size()) {
            return false;
        }
        const ContentPosition at = content->objects[actor].position;
        const double size = actors[actor].bodySize;
        const double hx = kReachX * size * t;
        const double hy = kReachY * size * t;
        return at.x - hx <= query.xMax && query.xMin <= at.x + hx && at.y - hy <= query.yMax &&
               query.yMin <= at.y + hy;
    };
    const auto present = [&](uint64_t actor) {
        return actor < presenceCount && actor < presence.size() && presence[actor] != 0 && actor < actors.size();
    };
    // A body is found through the cell it is filed under, so the range grows by the reach of the
    // largest body. For x from 100 to 200, radius 10 and largest size 20, it runs from 62.02 to
    // 237.98, columns 0 to 3. Starting at 87.34, column 1, would miss a body of size 20 at x = 63,
    // which reaches to 88.32.
    const int64_t c0 = clampedCell(query.xMin - kReachX * m * t, 64.0, cells.width);
    const int64_t c1 = clampedCell(query.xMax + kReachX * m * t, 64.0, cells.width);
    const int64_t r0 = clampedCell(query.yMin - kReachY * m * t, 32.0, cells.height);
    const int64_t r1 = clampedCell(query.yMax + kReachY * m * t, 32.0, cells.height);
    for (int64_t column = c0; column <= c1 && column < cells.width; ++column) {
        for (int64_t row = r0; row <= r1 && row < cells.height; ++row) {
            uint64_t actor = cells.cellHeads[static_cast<size_t>(column * cells.height + row)];
            // The step count ends the walk even if the links form a loop.
            for (size_t steps = 0; actor != kNoIndex && steps <= cells.nextInCell.size(); ++steps) {
                // The order matters: present checks the index against actors, which overlaps then
                // reads without a check.
                if (present(actor) && overlaps(actor)) {
                    result.push_back(actor);
                }
                actor = actor < cells.nextInCell.size() ? cells.nextInCell[actor] : kNoIndex;
            }
        }
    }
    for (const uint64_t actor : presentWithoutCell) {
        if (present(actor) && overlaps(actor)) {
            result.push_back(actor);
        }
    }
    // The presence table does not cover these actors, so they are added untested and left to the
    // caller's exact test.
    for (uint64_t actor = presenceCount; actor < actors.size(); ++actor) {
        result.push_back(actor);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// The graph is not const because an axis with outdated coordinates is refreshed before its walk.
// An owner is left out only when its object was also the last one added, so the result can name
// one twice and must not be used as a count.
std::vector<uint64_t> collectMoveBlockers(NativeNavGraph& graph, uint64_t object, NativeNavPoint target,
                                          float radius) {
    std::vector<uint64_t> tags;
    if (object >= graph.objects.size() || !graph.objects[object].live) {
        return tags;
    }
    const NativeNavGraphObject own = graph.objects[object];
    const float targetAxis[2] = {target.u, target.v};
    float low[2];
    float high[2];
    for (int i = 0; i < 2; ++i) {
        low[i] = std::min(boxValue(own, i, false), targetAxis[i] - radius);
        high[i] = std::max(boxValue(own, i, true), targetAxis[i] + radius);
    }
    // Measured from the centre of the object's box, not from one of its sides. An axis along which
    // this is zero is skipped below, which also keeps it out of the division.
    const float direction[2] = {target.u - (own.uMin + own.uMax) * 0.5f, target.v - (own.vMin + own.vMax) * 0.5f};
    uint64_t lastAdded = kNavNoObject;
    for (int axisIndex = 0; axisIndex < 2; ++axisIndex) {
        if (direction[axisIndex] == 0.0f || !std::isfinite(direction[axisIndex])) {
            continue;
        }
        const int other = 1 - axisIndex;
        NativeNavGraphAxis& axis = axisIndex == 0 ? graph.axisU : graph.axisV;
        if (!axis.coordinatesValid) {
            axis.refreshCoordinates(graph.objects, axisIndex == 1);
        }
        const bool up = direction[axisIndex] > 0.0f;
        const float limit = up ? targetAxis[axisIndex] + 2.0f * radius : targetAxis[axisIndex] - 2.0f * radius;
        uint32_t e = axis.endpointOf(object, up ? 0 : 1);
        for (size_t steps = 0; e != kNavNoEndpoint && steps <= axis.endpoints.size(); ++steps) {
            const NativeNavEndpoint& endpoint = axis.endpoints[e];
            // The links lead through the endpoints in coordinate order, so nothing beyond the
            // limit needs a look.
            if (up ? endpoint.coordinate > limit : endpoint.coordinate < limit) {
                break;
            }
            const uint64_t index = NativeNavGraphAxis::keyObject(endpoint.key);
            const uint32_t next = up ? endpoint.upper : endpoint.lower;
            if (index != object && index != lastAdded && index < graph.objects.size()) {
                const NativeNavGraphObject& candidate = graph.objects[index];
                bool near = candidate.live && !candidate.probe;
                for (int i = 0; i < 2 && near; ++i) {
                    near = boxValue(candidate, i, false) <= high[i] - 0.5f &&
                           boxValue(candidate, i, true) >= low[i] - 0.5f;
                }
                if (near) {
                    float point[2];
                    // Puts the circle on the line of travel, half a radius past the endpoint. With
                    // target (100, 50), direction (40, 20), endpoint 80 and radius 10, the point
                    // is u = 85 and v = 50 − 15 × 20 / 40 = 42.5. The object counts when its box
                    // lies within the radius of that point.
                    point[axisIndex] = up ? endpoint.coordinate + 0.5f * radius : endpoint.coordinate - 0.5f * radius;
                    point[other] = targetAxis[other] +
                                   (point[axisIndex] - targetAxis[axisIndex]) * direction[other] / direction[axisIndex];
                    float distance2 = 0.0f;
                    for (int i = 0; i < 2; ++i) {
                        const float nearest =
                            std::clamp(point[i], boxValue(candidate, i, false), boxValue(candidate, i, true));
                        distance2 += (point[i] - nearest) * (point[i] - nearest);
                    }
                    if (distance2 <= radius * radius) {
                        tags.push_back(candidate.owner);
                        lastAdded = index;
                    }
                }
            }
            e = next;
        }
    }
    return tags;
}

// The two tests differ for a mover that already overlaps a body. The circle test lets it go when
// it moves outward, whereas the square test blocks any segment that touches the square. The square
// test uses the radius only to gather candidates.
bool GameWorld::bodyBlocksSegment(uint64_t actor, ContentPosition from, ContentPosition to, float radius,
                                  bool excludePlayer, bool squareTest) const {
    if (content == nullptr) {
        return false;
    }
    for (const uint64_t b : collectBodyCandidates(from, to, radius, squareTest)) {
        if (b == actor || (excludePlayer && b == player) || b >= content->objects.size()) {
            continue;
        }
        const ActorState& body = actors[b];
        if (!body.alive || !body.visible) {
            continue;
        }
        const ContentPosition at = content->objects[b].position;
        if (squareTest) {
            // Relative to the body and in grid axes, the body is the square from −s to s on both
            // axes.
            const Vec2 a = unprojectFromView(from.x - at.x, from.y - at.y);
            const Vec2 z = unprojectFromView(to.x - at.x, to.y - at.y);
            const double s = body.bodySize;
            double t0 = 0.0;
            double t1 = 1.0;
            bool hit = true;
            // Each axis narrows the part t0..t1 of the segment that lies between the square's
            // sides. With s = 10, u from −30 to 10 allows 0.5..1 and v from 0 to 40 allows up to
            // 0.25; the two do not meet, so the segment misses.
            for (const auto& [start, end] : {std::pair<double, double>{a.x, z.x}, std::pair<double, double>{a.y, z.y}}) {
                const double d = end - start;
                // A segment parallel to the sides would divide by almost zero. It lies between
                // them for its whole length or not at all.
                if (std::fabs(d) < 1e-8) {
                    if (!(start >= -s && start <= s)) {
                        hit = false;
                    }
                    continue;
                }
                double ta = (-s - start) / d;
                double tb = (s - start) / d;
                if (ta > tb) {
                    std::swap(ta, tb);
                }
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
            }
            if (hit && t0 <= t1) {
                return true;
            }
        } else if (segmentCircleEntry(from, to, at, radius + body.bodySize)) {
            return true;
        }
    }
    return false;
}

bool segmentCrossesAxisLine(Vec2 start, Vec2 end, float margin, Vec2 p, Vec2 q, Vec2& contact) {
    // The whole line counts, so a horizontal one is given by p alone.
    const Vec2 along = p.x == q.x ? q : Vec2{p.x + 1.0f, p.y};
    const std::optional<Vec2> point = circleLineCrossing(start, end, margin, p, along);
    if (!point) {
        return false;
    }
    contact = *point;
    return true;
}

std::optional<Vec2> sweptCircleBoxTouch(Vec2 start, Vec2 end, float radius, Vec2 boxMin, Vec2 boxMax) {
    // Listed around the box, so that neighbouring corners, the last and first included, form its
    // four sides.
    const Vec2 corners[4] = {{boxMin.x, boxMin.y}, {boxMax.x, boxMin.y}, {boxMax.x, boxMax.y}, {boxMin.x, boxMax.y}};
    std::optional<Vec2> kept;
    double keptDistance = 0.0;
    for (int k = 0; k < 4; ++k) {
        const Vec2 a = corners[k];
        const Vec2 b = corners[(k + 1) % 4];
        // The end position is tried first. The crossing test then catches a move that carried the
        // circle over the side within one step.
        std::optional<Vec2> point = circleAxisSegmentContact(end, radius, a, b);
        if (!point) {
            Vec2 crossing;
            if (segmentCrossesAxisLine(start, end, radius, a, b, crossing)) {
                point = crossing;
            }
        }
        if (!point) {
            continue;
        }
        const double dx = static_cast<double>(point->x) - end.x;
        const double dy = static_cast<double>(point->y) - end.y;
        const double distance = dx * dx + dy * dy;
        if (!kept || distance <= keptDistance) {
            kept = point;
            keptDistance = distance;
        }
    }
    return kept;
}

} // namespace kavel
