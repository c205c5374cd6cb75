/*
 * Steers projectiles of tracker classes toward a target along planned routes.
 * initProjectileGuidance picks a target at launch, and updateProjectileGuidance then runs on each
 * step: it gathers the inputs, lets advanceMissileMode move between scanning, planning and
 * following, and turns the heading along the current leg. Scanning and planning reach the world
 * through two callbacks that change the projectile themselves. While a new route is planned the
 * old one waits in the pending record, ready to be restored. Routes reserve probe objects in the
 * navigation graph, which must be released before a route is forgotten.
 */
#include "world/motion/missile_guidance.h"

#include "content/level.h"
#include "content/property_readers.h"
#include "world/math/whole_numbers.h"
#include "world/content_readings/classification.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/math/iso_geometry.h"
#include "world/motion/missile_targets.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kavel {

namespace {

// A heading runs from 1 to 48 in steps of 7.5 degrees, two to each compass direction. Direction d
// has the odd heading 2d + 1.
constexpr int32_t kHalfSteps = 48;
constexpr int32_t kPlanningSliceMs = 17;
constexpr int32_t kLaunchRangeCells = 20;

// Brings any step count into 1..48: 0 becomes 48, 49 becomes 1 and −1 becomes 47.
int32_t wrapHalfStep(int32_t h) { return ((h - 1) % kHalfSteps + kHalfSteps) % kHalfSteps + 1; }

int32_t cellColumn(float x) { return truncatedCellIndex(x / 64.0f, 1.0); }
int32_t cellRow(float y) { return truncatedCellIndex(y / 32.0f, 1.0); }

// The missile's frame conversion of a world position.
NativeNavPoint missileNavPoint(float x, float y) {
    const Vec2 p = unprojectFromView(x, y);
    return NativeNavPoint{p.x, p.y};
}

NativeNavPoint missileNavPoint(const ContentPosition& p) { return missileNavPoint(p.x, p.y); }

ContentPosition worldPointOf(const NativeNavPoint& p) {
    const Vec2 w = projectToView(p.u, p.v);
    return ContentPosition{w.x, w.y};
}

// Non-finite values give 0, and the clamp keeps the rest within int32_t, where the cast is
// defined.
int32_t truncatedMs(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(value, -1.0e9f, 1.0e9f));
}

// Leaves the guidance record alone, so any probes it lists stay in the graph.
void releaseSearchAndPath(Projectile& p) {
    p.search.reset();
    p.path.clear();
    p.pathCursor = 0;
}

} // namespace

// Handles one mode per call; a mode entered here first acts on the next call. A missing callback
// counts as no target or as failed planning.
MissileModeFlags advanceMissileMode(Projectile& m, const MissileStepInputs& in, const MissileTargetStep& targetStep,
                                    const MissilePlanningStep& planningStep) {
    MissileModeFlags flags;
    switch (m.mode) {
    case MissileGuidanceMode::Scanning:
        if (m.scanTimer > 0) {
            m.scanTimer -= in.dtMs;
            break;
        }
        // Adding the delay instead of assigning it keeps the overshoot: a timer at −5 with a delay
        // of 200 restarts at 195. It is added before the scan, so a scan without a result also
        // waits.
        m.scanTimer += in.scanDelayMs;
        if (const std::optional<MissileTargetSample> sample = targetStep ? targetStep() : std::nullopt) {
            m.planTimer = 0;
            m.sample = *sample;
            m.mode = MissileGuidanceMode::Planning;
        }
        break;
    case MissileGuidanceMode::Planning: {
        if (m.planTimer - in.dtMs > 0) {
            m.planTimer -= in.dtMs;
            break;
        }
        // Takes off the elapsed time and grants the next slice in one sum: 10 left and 16 ms
        // elapsed give 10 + 17 − 16 = 11.
        m.planTimer += kPlanningSliceMs - in.dtMs;
        const MissilePathResult result = planningStep ? planningStep() : MissilePathResult::Failed;
        // An unfinished plan keeps the mode and lets the scan timer run on. The other two results
        // end planning and add a new scan delay.
        if (result == MissilePathResult::Planning) {
            m.scanTimer -= in.dtMs;
        } else if (result == MissilePathResult::Settled) {
            m.scanTimer += in.scanDelayMs;
            m.mode = MissileGuidanceMode::Following;
        } else {
            m.scanTimer += in.scanDelayMs;
            m.mode = MissileGuidanceMode::Scanning;
            flags.dropPath = true;
        }
        break;
    }
    case MissileGuidanceMode::Following: {
        if (!in.onSegment) {
            m.mode = MissileGuidanceMode::Scanning;
            flags.dropPath = true;
            break;
        }
        if (m.scanTimer > 0) {
            // Steering is requested only while the timer runs; the call that checks the target
            // again leaves the heading as it is.
            m.scanTimer -= in.dtMs;
            flags.steer = true;
            break;
        }
        // On the way a target may move within its 64 × 32 cell without costing the route. On the
        // last leg it must be visible and at exactly the sampled position.
        const bool unmoved = in.atLastPoint
                                 ? !in.targetHidden && in.targetX == m.sample.x && in.targetY == m.sample.y
                                 : in.targetColumn == m.sample.column && in.targetRow == m.sample.row;
        if (in.targetAlive && unmoved) {
            m.scanTimer += in.scanDelayMs;
        } else {
            m.mode = MissileGuidanceMode::Scanning;
            flags.dropPath = true;
        }
        break;
    }
    }
    return flags;
}

// Makes at most one turn per call and returns the compass direction of the resulting heading. A
// wanted direction outside 0..23 leaves both timer and heading unchanged.
int32_t turnMissileHeading(Projectile& m, int32_t wanted, int32_t dtMs, int32_t timeoutMs, bool canTurn,
                           int32_t extraSteps) {
    if (canTurn && wanted >= 0 && wanted < kDirectionCount) {
        m.turnTimer -= dtMs;
        if (m.turnTimer < 1) {
            // The overshoot shortens the next wait: 10 left, 16 ms elapsed and a timeout of 50
            // give 44. The floor of 0 keeps a long step from building up a debt of turns.
            m.turnTimer = std::max(0, timeoutMs + m.turnTimer);
            const int32_t target = 2 * wanted + 1;
            if (m.heading != target) {
                // Chooses the shorter way round. From 45 to 5 the difference is 40, so the heading
                // goes up through 48 and 1, eight steps instead of forty. At exactly 24 apart,
                // either case also takes the way across the seam between 48 and 1.
                const bool up = (target > m.heading && target - m.heading < 24) ||
                                (target < m.heading && m.heading - target >= 24);
                const int32_t steps = extraSteps + 1;
                m.heading = wrapHalfStep(up ? m.heading + steps : m.heading - steps);
            }
        }
    }
    // An even heading still belongs to the direction below it: 45 and 46 both give 22.
    return (wrapHalfStep(m.heading) - 1) / 2;
}

// The nearest point is held between the ends, so past an end the distance is taken to that end.
// For a leg from (0, 0) to (100, 0), the point (120, 15) is 25 away. A leg of zero length counts
// as its point a.
bool isNearRouteSegment(NativeNavPoint point, NativeNavPoint a, NativeNavPoint b, float margin) {
    const double px = static_cast<double>(point.u) - a.u;
    const double py = static_cast<double>(point.v) - a.v;
    const double sx = static_cast<double>(b.u) - a.u;
    const double sy = static_cast<double>(b.v) - a.v;
    const double lengthSquared = sx * sx + sy * sy;
    double t = 0.0;
    if (lengthSquared > 0.0) {
        t = std::clamp((px * sx + py * sy) / lengthSquared, 0.0, 1.0);
    }
    const double dx = px - t * sx;
    const double dy = py - t * sy;
    const double limit = static_cast<double>(margin);
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(limit) || limit < 0.0) {
        return false;
    }
    return dx * dx + dy * dy <= limit * limit;
}

void releaseMissileRouteReservations(NativeNavGraph& graph, MissileRoute& route) {
    // While a plan is in progress it holds the reservations itself; they pass to the route once it
    // settles.
    std::vector<NativeNavPoint>& own = route.planned ? route.planned->reservations : route.reservations;
    // Several points can name the same probe, and the set has each one removed only once.
    std::set<uint64_t> probes;
    for (const NativeNavPoint& point : own) {
        if (point.object != kNavNoObject) {
            probes.insert(point.object);
        }
    }
    for (const uint64_t probe : probes) {
        graph.remove(probe);
    }
    // Forgotten at once, so that a later release cannot remove a reused graph object.
    own.clear();
}

// Without a target the projectile gets no guidance record and no target class from here. A target
// class is what updateProjectileGuidance requires before it does anything.
void GameWorld::initProjectileGuidance(Projectile& projectile, size_t shooter) {
    if (content == nullptr || projectile.classIndex >= content->classes.size() || shooter >= actors.size() ||
        shooter >= content->objects.size()) {
        return;
    }
    if (!behavioursInclude(content->classes[projectile.classIndex].behaviours, "tracker")) {
        return;
    }
    const ActorState& actor = actors[shooter];
    const int32_t direction = static_cast<int32_t>(actor.facingDirection());
    const ContentPosition origin = content->objects[shooter].position;
    MissileLaunchQuery query;
    query.x = origin.x;
    query.y = origin.y;
    query.column = cellColumn(origin.x);
    query.row = cellRow(origin.y);
    query.direction = direction;
    query.levelWidth = level != nullptr ? level->width : 0;
    query.levelHeight = level != nullptr ? level->height : 0;
    query.range = kLaunchRangeCells;
    query.isPlayer = shooter == player;
    query.enabled = true;
    // Only shooters other than the player are limited to the target class of their behaviour.
    if (!query.isPlayer) {
        query.classFilter = actor.behaviour.target;
    }
    const std::vector<MissileTargetCandidate> candidates =
        collectMissileTargets(*content, actors, cells, query.classFilter);
    const std::optional<uint64_t> target = pickLaunchTarget(query, candidates);
    if (!target || *target >= content->objects.size()) {
        return;
    }
    projectile.targetClass = static_cast<int32_t>(content->objects[*target].classIndex);
    projectile.targetActor = *target;
    projectile.heading = 2 * reduceDirection(direction) + 1;
    projectile.guidance.emplace();
    if (!navGraph) {
        buildNavigationGraph(true);
    }
}

void GameWorld::updateProjectileGuidance(Projectile& p, float dtMs) {
    if (!p.targetClass || content == nullptr) {
        return;
    }
    if (p.classIndex >= content->classes.size()) {
        return;
    }
    const ClassSettings tracker = classSettingsOf(p.classIndex);
    if (!tracker.tracker) {
        return;
    }
    // The plan lives in the guidance record, so planning cannot go on without one and starts over
    // from a scan.
    if (!p.guidance && p.mode == MissileGuidanceMode::Planning) {
        releaseSearchAndPath(p);
        p.mode = MissileGuidanceMode::Scanning;
    }

    MissileStepInputs in;
    in.dtMs = truncatedMs(dtMs);
    in.scanDelayMs = state_ranges::clampRefillDelay(tracker.scanDelayMs);
    in.onSegment = true;
    // Also true for an empty path.
    in.atLastPoint = p.pathCursor + 1 >= p.path.size();
    if (p.targetActor && *p.targetActor < actors.size() && *p.targetActor < content->objects.size()) {
        const ContentObject& object = content->objects[*p.targetActor];
        in.targetAlive = actors[*p.targetActor].alive;
        in.targetHidden = object.flags.invisible.value_or(false);
        in.targetX = object.position.x;
        in.targetY = object.position.y;
        in.targetColumn = cellColumn(object.position.x);
        in.targetRow = cellRow(object.position.y);
    }
    const NativeNavPoint here = missileNavPoint(p.x, p.y);
    if (p.mode == MissileGuidanceMode::Following && p.pathCursor < p.path.size()) {
        NativeNavPoint a = missileNavPoint(p.waypoint);
        NativeNavPoint b = missileNavPoint(p.path[p.pathCursor]);
        // legPoints begins with the start of the route while path leaves it out, so path[i] is the
        // world position of legPoints[i + 1].
        if (p.guidance && p.pathCursor + 1 < p.guidance->route.legPoints.size()) {
            a = p.guidance->route.legPoints[p.pathCursor];
            b = p.guidance->route.legPoints[p.pathCursor + 1];
        }
        // The tolerance grows with body and speed: size 8 and speed 5 allow 21 units off the leg.
        in.onSegment = isNearRouteSegment(here, a, b, 2.0f * p.size + p.speed);
    }

    const float sensorRange = tracker.sensorRange;
    const float visionAngle = tracker.visionAngle;
    // Finding a target has effects beyond the returned sample: it saves the current route as
    // pending, starts a new one and clears the path. The target may become another actor, but it
    // is searched for within the same class.
    const MissileTargetStep targetStep = [&]() -> std::optional<MissileTargetSample> {
        MissileSensorQuery query;
        query.x = p.x;
        query.y = p.y;
        query.column = cellColumn(p.x);
        query.row = cellRow(p.y);
        query.direction = (wrapHalfStep(p.heading) - 1) / 2;
        query.levelWidth = level != nullptr ? level->width : 0;
        query.levelHeight = level != nullptr ? level->height : 0;
        query.sensorRange = truncatedMs(sensorRange);
        query.visionAngle = truncatedMs(visionAngle);
        query.classFilter = p.targetClass;
        const std::optional<uint64_t> winner =
            pickSensorTarget(query, collectMissileTargets(*content, actors, cells, p.targetClass));
        if (!winner || *winner >= actors.size() || *winner >= content->objects.size()) {
            return std::nullopt;
        }
        if (!navGraph) {
            buildNavigationGraph(true);
        }
        if (!p.guidance) {
            p.guidance.emplace();
        }
        MissileGuidanceState& state = *p.guidance;
        // A record replaced before its planning ended would leave its probes in the graph.
        if (state.pending && navGraph) {
            releaseMissileRouteReservations(*navGraph, state.pending->route);
        }
        PendingMissileRoute pending;
        pending.route.planned = state.route.planned;
        pending.route.legPoints = std::move(state.route.legPoints);
        pending.route.reservations = std::move(state.route.reservations);
        // Everything that a failed plan must restore is saved here, before releaseSearchAndPath
        // empties the path below. The scan timer already includes the next delay, so restoring it
        // keeps that wait.
        pending.mode = p.mode;
        pending.scanTimer = p.scanTimer;
        pending.planTimer = p.planTimer;
        pending.turnTimer = p.turnTimer;
        pending.heading = p.heading;
        pending.sample = p.sample;
        pending.targetActor = p.targetActor;
        pending.path = p.path;
        pending.pathCursor = p.pathCursor;
        pending.waypoint = p.waypoint;
        state.pending = std::move(pending);
        state.route = MissileRoute{};

        const ActorState& target = actors[*winner];
        const ContentObject& object = content->objects[*winner];
        NativeNavPoint goal = missileNavPoint(object.position);
        // A target with a navigation anchor is approached at that point rather than at its
        // converted position.
        if (const NavAnchor* anchor = target.navPoint()) {
            goal = NativeNavPoint{anchor->point.u, anchor->point.v};
        }
        // Bodies smaller than 2 are planned as points, without clearance.
        const float size = p.size < 2.0f ? 0.0f : p.size;
        NativeNavSnapFunction snap;
        if (navGraph) {
            snap = [this](const NativeNavPoint& point) {
                NativeNavPoint copy = point;
                return navGraph->snapPoint(copy);
            };
        }
        state.route.planned = makeNativeRoute(here, goal, NativeNavPoint{size, size},
                                              static_cast<float>(truncatedMs(sensorRange)), snap);
        p.targetActor = *winner;
        p.waypoint = ContentPosition{p.x, p.y};
        releaseSearchAndPath(p);
        return MissileTargetSample{object.position.x, object.position.y, cellColumn(object.position.x),
                                   cellRow(object.position.y)};
    };

    // Set only when the planner finished without a usable leg. A missing plan or graph also counts
    // as failed but leaves this false, so the saved route is not restored in that case.
    bool fallback = false;
    const MissilePlanningStep planningStep = [&]() -> MissilePathResult {
        if (!p.guidance || !p.guidance->route.planned || !navGraph) {
            return MissilePathResult::Failed;
        }
        MissileGuidanceState& state = *p.guidance;
        NativeRoute& planned = *state.route.planned;
        const NativeNavObstacleQuery query = [this, &p](const NativeNavPoint& from, const NativeNavPoint& to,
                                                        const NativeNavPoint& clearance, bool pointQuery) {
            return spiderNavigationObstacle(p, from, to, clearance, pointQuery);
        };
        const NativeNavSnapFunction snap = [this](const NativeNavPoint& point) {
            NativeNavPoint copy = point;
            return navGraph->snapPoint(copy);
        };
        const int answer = validateRoute(planned, query, snap);
        // The answer −2 means that planning needs another slice, so the plan is kept and this step
        // is called again.
        if (answer == -2) {
            return MissilePathResult::Planning;
        }
        std::optional<NativeRouteLeg> leg;
        if (answer != 0) {
            leg = settleRoute(planned, query);
        }
        // A leg needs two different first points, since the heading is taken from the difference
        // between them.
        if (!leg || leg->points.size() < 2 ||
            (leg->points[0].u == leg->points[1].u && leg->points[0].v == leg->points[1].v)) {
            fallback = true;
            return MissilePathResult::Failed;
        }
        state.route.legPoints = leg->points;
        // Must be read before the reset below, after which the reference planned may no longer be
        // used.
        state.route.reservations = planned.reservations;
        state.route.planned.reset();
        // The old route keeps its probes until here, because up to this point it could still be
        // restored.
        if (state.pending) {
            releaseMissileRouteReservations(*navGraph, state.pending->route);
            state.pending.reset();
        }
        p.waypoint = worldPointOf(leg->points[0]);
        p.path.clear();
        for (size_t i = 1; i < leg->points.size(); ++i) {
            p.path.push_back(worldPointOf(leg->points[i]));
        }
        p.pathCursor = 0;
        return MissilePathResult::Settled;
    };

    const MissileModeFlags flags = advanceMissileMode(p, in, targetStep, planningStep);

    // Releases the probes of the failed plan first, then puts the saved route, timers and heading
    // back. This replaces the mode that advanceMissileMode has just set, and the step ends without
    // steering.
    if (fallback && p.guidance) {
        MissileGuidanceState& state = *p.guidance;
        if (navGraph) {
            releaseMissileRouteReservations(*navGraph, state.route);
        }
        if (state.pending) {
            PendingMissileRoute& back = *state.pending;
            state.route = std::move(back.route);
            p.mode = back.mode;
            p.scanTimer = back.scanTimer;
            p.planTimer = back.planTimer;
            p.turnTimer = back.turnTimer;
            p.heading = back.heading;
            p.sample = back.sample;
            p.targetActor = back.targetActor;
            p.path = std::move(back.path);
            p.pathCursor = back.pathCursor;
            p.waypoint = back.waypoint;
            state.pending.reset();
        } else {
            state.route = MissileRoute{};
        }
        return;
    }

    // With a guidance record the old path stays in place until a scan finds a target and replaces
    // it.
    if (flags.dropPath && !p.guidance) {
        releaseSearchAndPath(p);
    }
    if (flags.steer && p.pathCursor < p.path.size()) {
        const MissileGuidanceState* state = p.guidance ? &*p.guidance : nullptr;
        const bool onLegs = state != nullptr && p.pathCursor + 1 < state->route.legPoints.size();
        float distance = isoDistanceSquared(ContentPosition{p.x, p.y}, p.path[p.pathCursor]);
        if (onLegs) {
            const NativeNavPoint& next = state->route.legPoints[p.pathCursor + 1];
            const float du = next.u - here.u;
            const float dv = next.v - here.v;
            distance = du * du + dv * dv;
        }
        // Within 8 units of its end (64 is the square) a leg counts as flown. The last point is
        // never passed, so the cursor stays inside the path.
        if (p.pathCursor + 1 < p.path.size() && distance <= 64.0f) {
            p.waypoint = p.path[p.pathCursor];
            ++p.pathCursor;
        }
        // The direction is that of the leg, not from the missile to its end, so a missile beside
        // the leg flies parallel to it. isNearRouteSegment limits how far off it may be.
        int32_t wanted = directionFromVector(p.path[p.pathCursor].x - p.waypoint.x,
                                             p.path[p.pathCursor].y - p.waypoint.y);
        if (state != nullptr && p.pathCursor + 1 < state->route.legPoints.size()) {
            const NativeNavPoint& a = state->route.legPoints[p.pathCursor];
            const NativeNavPoint& b = state->route.legPoints[p.pathCursor + 1];
            wanted = vectorDirection(Vec2{b.u - a.u, b.v - a.v});
        }
        // A leg of zero length has no direction and gives 24, which ends following.
        if (wanted >= kDirectionCount || wanted < 0) {
            p.mode = MissileGuidanceMode::Scanning;
            if (!p.guidance) {
                p.path.clear();
                p.pathCursor = 0;
            }
        } else {
            int32_t timeout = state_ranges::clampMissileTurnTimeout(tracker.turnTimeoutMs);
            bool canTurn = true;
            if (!tracker.canTurnOnPlace) {
                if (timeout != 0 && p.speedMax > 0.0f) {
                    // The faster such a missile flies, the sooner it may turn again: at 7.5 of a
                    // maximum of 10, a timeout of 200 becomes 50 before clamping. The running
                    // timer is cut to the new value so that an older, longer wait does not outlast
                    // it.
                    const float scaled = (1.0f - p.speed / p.speedMax) * static_cast<float>(timeout);
                    timeout = state_ranges::clampMissileTurnTimeout(scaled);
                    p.turnTimer = std::min(p.turnTimer, timeout);
                }
                canTurn = p.speed >= 1.0f;
            }
            const int32_t direction = turnMissileHeading(p, wanted, in.dtMs, timeout, canTurn, 0);
            // directionVector has length 0.1, so it is brought to length 1 for the heading. A zero
            // result would leave the previous heading in place.
            const Vec2 heading = unitVector(directionVector(direction));
            if (heading.x != 0.0f || heading.y != 0.0f) {
                p.headingX = heading.x;
                p.headingY = heading.y;
            }
        }
    }
    // The carrying actor follows the heading even on steps without steering.
    if (p.carrier && *p.carrier < actors.size()) {
        actors[*p.carrier].direction = (wrapHalfStep(p.heading) - 1) / 2;
    }
}

// The probes are released first, because the record about to be dropped holds the lists of them,
// one for the current route and one for a pending one.
void GameWorld::clearProjectileGuidance(Projectile& p) {
    if (p.guidance && navGraph) {
        releaseMissileRouteReservations(*navGraph, p.guidance->route);
        if (p.guidance->pending) {
            releaseMissileRouteReservations(*navGraph, p.guidance->pending->route);
        }
    }
    p.guidance.reset();
    p.targetActor.reset();
    releaseSearchAndPath(p);
}

} // namespace kavel
