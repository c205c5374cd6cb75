#pragma once

// The contact search of a moving body: the graph bodies ahead of a navigation-space move, and the
// two small tests of a moving circle against a line and a box. The candidate list over the cell
// grid and the segment query are GameWorld operations (collectBodyCandidates, bodyBlocksSegment).

#include "ai/navigation/navigation_graph.h"
#include "world/math/vec2.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

bool isFiniteVector(Vec2 v);

// Owner tags of the graph objects ahead of the object moving to `target` with the radius, in walk
// order (u axis first); empty for an object index outside the graph.
std::vector<uint64_t> collectMoveBlockers(NativeNavGraph& graph, uint64_t object, NativeNavPoint target,
                                          float radius);

// Whether the circle of radius `margin` moving from start to end crosses the whole line through p
// and q (vertical when p.x = q.x, else horizontal): the centre must pass from at least the margin on
// one side to the margin on the other. `contact` is the line point level with the centre where it
// touches the line.
bool segmentCrossesAxisLine(Vec2 start, Vec2 end, float margin, Vec2 p, Vec2 q, Vec2& contact);

// The contact of a circle moving from start to end with the box's sides, the one nearest the end
// (a later side wins a tie).
std::optional<Vec2> sweptCircleBoxTouch(Vec2 start, Vec2 end, float radius, Vec2 boxMin, Vec2 boxMax);

} // namespace kavel
