#pragma once

// The camera rectangle the application stores in the world every frame.

#include <cstdint>

namespace kavel {

// flags1: test the whole map around the player; cleared by the camera update.
inline constexpr uint32_t kViewWholeMapAroundPlayer = 0x800;
// flags2: either bit gives narrow 64-pixel margins; the second is set while the original demo plays.
inline constexpr uint32_t kViewNarrowMargins = 0x8000;
inline constexpr uint32_t kViewDemoPlayback = 0x10000;

struct WorldView {
    int32_t originX = 0; // the negated top-left corner of the view, in world pixels
    int32_t originY = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags1 = 0;
    uint32_t flags2 = 0;
    bool culling = false; // off: every point counts as in view
    bool operator==(const WorldView&) const = default;
};

} // namespace kavel
