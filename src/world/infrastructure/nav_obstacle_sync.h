#pragma once

// Which bodies the navigation graph holds and with which box and owner tag. Owner tags: an actor's
// index; kNavOwnerSolidProjectile or kNavOwnerGhostProjectile with the projectile's id; kNavOwnerDecor
// with a decor block's index; 0 for a route probe.

#include "ai/navigation/navigation_graph.h"
#include "content/content_model.h"
#include "world/records/actor_state.h"
#include "world/records/spider_ai_state.h"

#include <cstdint>
#include <set>

namespace kavel {

inline constexpr uint64_t kNavOwnerSolidProjectile = 0x4000000000000000u;
inline constexpr uint64_t kNavOwnerGhostProjectile = 0x6000000000000000u; // present but not solid
inline constexpr uint64_t kNavOwnerDecor = 0x8000000000000000u;

// The navigation point of a world position, computed in double and rounded to float.
NativeNavPoint navSpacePoint(float x, float y);

// Whether an actor is an obstacle of the graph at all, by its own state and its object.
bool isActorObstacle(const ActorState& actor, const ContentObject& object, int32_t kind);

// Every graph object other than none that a spider route state holds: its points and, while it
// has a planned route, the route's reservations and leg points; ascending.
std::set<uint64_t> collectRouteProbes(const SpiderRouteState& state);
// Removes from the graph every probe of the state that `keep` does not hold, in ascending order.
void releaseRouteProbes(NativeNavGraph& graph, const SpiderRouteState& state, const std::set<uint64_t>& keep);

} // namespace kavel
