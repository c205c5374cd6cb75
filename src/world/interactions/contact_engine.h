#pragma once

// The contact engine over the navigation graph: which bodies may touch, and the broad phase that
// lists the graph objects a move meets. The narrow phase and the descriptions of bodies are
// GameWorld operations (describeActorContact, describeGraphContact, sweepGraphContact).

#include "ai/navigation/navigation_graph.h"
#include "world/records/contact_records.h"
#include "world/math/vec2.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

struct GameWorld;

// The single-precision conversions of contacts between level pixels and navigation space.
Vec2 contactNavPoint(float x, float y);
Vec2 contactPixelPoint(Vec2 nav);

// 0 for NaN, an infinity or a negative value, else the truncated value modulo 2^32.
uint32_t wrapToUint32(double value);

// Whether the mover may touch the other body at all: never itself, never two points, never two
// pieces of ammunition, and a shot passes its shooter for its first 500 ms.
bool canContact(const ContactBody& mover, const ContactBody& other);

// Owner tags of the graph objects met by the mover's object moving to `to` with the radius, in walk
// order (u axis first); a tag may appear more than once. Empty when the object is not in the graph.
std::vector<uint64_t> queryGraphCandidates(NativeNavGraph& graph, uint64_t moverObject, Vec2 from, Vec2 to,
                                           float radius);

// The first projectile record the actor carries, in record order.
std::optional<uint64_t> firstCarriedProjectile(const GameWorld& world, uint64_t actor);

} // namespace kavel
