#pragma once

// The loading screen: one of four full pictures with a progress bar over it, the next picture at
// each level load of one application record.

#include "content/gaf.h"
#include "render/hud/hud_renderer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

struct Gfx;

inline constexpr const char* kLoadingScreenPath = "COMMON/DATA/MENU/LOADSCREEN.GAF";
inline constexpr size_t kLoadingScreenSequences = 5; // four pictures, then the bar
inline constexpr size_t kLoadingScreenBar = 4;

struct LoadingScreen {
    GafAnimation animation;
    std::vector<uint32_t> textures; // one per picture, 0 until first drawn
    size_t phase = 0;               // 0..3: the picture shown
    bool shown = false;             // a level load has shown the screen

    // Reads the file once per record; false with the reason, keeping nothing of a refused file.
    bool load(const HudResourceReader& reader, std::string& error);
    // After a successful load: every load but the first moves on to the next picture.
    void advanceSpinner(bool step);
    // A whole frame: the picture and the bar at `progress` (0..1), then presented.
    void draw(Gfx& gfx, float progress);
    void drawSequence(Gfx& gfx, size_t sequence, float widthFraction);
    // Releases the textures and the pictures; needs the GL context.
    void clear(Gfx& gfx);
};

} // namespace kavel
