#pragma once

// The pieces of missile guidance: the mode step (scan, plan, follow), the half-step turn of the
// heading, the test that a missile still flies along its route segment and the release of a
// route's graph probes.

#include "ai/navigation/navigation_graph.h"
#include "world/records/missile_guidance_state.h"
#include "world/records/projectile.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace kavel {

// What one guidance step knows before the mode step.
struct MissileStepInputs {
    int32_t dtMs = 0;
    int32_t scanDelayMs = 20;
    bool onSegment = true;
    bool atLastPoint = false;
    bool targetAlive = false;
    bool targetHidden = false;
    float targetX = 0.0f;
    float targetY = 0.0f;
    int32_t targetColumn = 0;
    int32_t targetRow = 0;
};

// 0 still planning, 1 failed, 2 a route is settled.
enum class MissilePathResult : int32_t {
    Planning = 0,
    Failed = 1,
    Settled = 2,
};

struct MissileModeFlags {
    bool dropPath = false;
    bool steer = false;
};

using MissileTargetStep = std::function<std::optional<MissileTargetSample>()>;
using MissilePlanningStep = std::function<MissilePathResult()>;

// One step of the scan / plan / follow cycle on the projectile's mode, timers and sample.
MissileModeFlags advanceMissileMode(Projectile& missile, const MissileStepInputs& inputs,
                                    const MissileTargetStep& targetStep, const MissilePlanningStep& planningStep);

// Turns the heading (half steps 1..48) toward direction `wanted` when its turn timer runs out;
// returns the direction the heading now lies on.
int32_t turnMissileHeading(Projectile& missile, int32_t wanted, int32_t dtMs, int32_t timeoutMs, bool canTurn,
                           int32_t extraSteps);

// Whether the point lies within `margin` of the segment a–b, in navigation space.
bool isNearRouteSegment(NativeNavPoint point, NativeNavPoint a, NativeNavPoint b, float margin);

// Removes the probes of the route from the graph, in ascending index order: the planned route's
// reservations while one is planned, else the settled ones.
void releaseMissileRouteReservations(NativeNavGraph& graph, MissileRoute& route);

} // namespace kavel
