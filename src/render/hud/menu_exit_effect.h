#pragma once

// The explosion show that plays over the menu when the game is left.

#include "content/gaf_playback.h"
#include "world/records/native_random.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kavel {

struct MenuExplosion {
    int32_t x = 0; // centre in the 640x480 menu area
    int32_t y = 0;
    int32_t kind = 0; // 0 small, 1 large
    AnimationCursorState cursor;
};

inline constexpr uint64_t kMenuExitLengthMs = 10000;
inline constexpr uint32_t kMenuExitLastSpawnCount = 399; // no new count is drawn above this

// Told of each step an explosion comes to, with the explosion's kind.
using MenuExplosionCallback = std::function<void(int32_t kind, const GafSubframe& step)>;

struct MenuExitEffect {
    std::vector<MenuExplosion> explosions; // every one spawned, in spawn order
    uint32_t spawned = 0;
    uint64_t elapsedMs = 0;
    bool active = false;

    // One frame of `ms`: spawns from `random` and plays every live explosion. A kind whose
    // sequence is null still uses up its draws but spawns nothing.
    void advance(uint32_t ms, int32_t fps, NativeRandomState& random,
                 const std::array<const GafSequence*, 2>& sequences, const MenuExplosionCallback& callback);
};

} // namespace kavel
