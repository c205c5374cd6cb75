#pragma once

// The loading screen: one of four full pictures with a progress bar over it, the next picture at
// each level load of one application record.

#include "content/gaf.h"
#include "render/canvas.h"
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
    // Per picture, set with its texture: no pixel is transparent, so blending cannot change it.
    std::vector<uint8_t> opaque;
    size_t phase = 0;               // 0..3: the picture shown
    bool shown = false;             // a level load has shown the screen

    // Reads the file once per record; false with the reason, keeping nothing of a refused file.
    bool load(const HudResourceReader& reader, std::string& error);
    // After a successful load: every load but the first moves on to the next picture.
    void advanceSpinner(bool step);
    // A whole frame: the picture and the bar at `progress` (0..1), then presented.
    void draw(Gfx& gfx, float progress);
    void drawSequence(Gfx& gfx, size_t sequence, float widthFraction);
    // The texture of the sequence's first picture, made when missing; 0 when it cannot be made.
    uint32_t pictureTexture(Gfx& gfx, size_t sequence);
    const GafImage* firstPicture(size_t sequence) const;
    // An opaque full picture at least as large as the canvas: nothing under it shows.
    bool coversCanvas(Gfx& gfx, size_t sequence, const CanvasSize& canvas);
    // Releases the textures and the pictures; needs the GL context.
    void clear(Gfx& gfx);
};

} // namespace kavel
