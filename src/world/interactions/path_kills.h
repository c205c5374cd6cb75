#pragma once

// Harmless ammunition lying in the level is set off by large bodies passing over it. The queue and
// its processing are GameWorld operations (queuePathKills, processQueuedKills).

#include <array>
#include <optional>

namespace kavel {

// A point of navigation space in double precision.
using NavPointD = std::array<double, 2>;

// The contact point of a mover of radius r moving from P to Q with the candidate square of size s
// around C, or none.
std::optional<NavPointD> pathKillSweep(NavPointD from, NavPointD to, double radius, NavPointD centre,
                                       double size);

// The navigation point of a pixel position in double precision.
NavPointD pathKillNavPoint(double x, double y);

} // namespace kavel
