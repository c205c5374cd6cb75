#pragma once

// The explosion show that plays over the menu when the game is left.

#include "content/gaf_playback.h"

#include <cstdint>
#include <vector>

namespace kavel {

struct MenuExplosion {
    int32_t x = 0; // centre in the 640x480 menu area
    int32_t y = 0;
    int32_t kind = 0; // 0 small, 1 large
    AnimationCursorState cursor;
};

struct MenuExitEffect {
    std::vector<MenuExplosion> explosions; // every one spawned, in spawn order
    uint32_t spawned = 0;
    uint64_t elapsedMs = 0;
    bool active = false;
};

} // namespace kavel
