#pragma once

// Index and handle conventions shared by the world's records.

#include <cstdint>

namespace kavel {

// "None" for an actor index, a cell, a pool slot, a list end or a graph object.
inline constexpr uint64_t kNoIndex = ~uint64_t{0};

// An entity of the active set that is a projectile carries its id with this bit set.
inline constexpr uint64_t kProjectileEntityBit = uint64_t{1} << 63;

} // namespace kavel
