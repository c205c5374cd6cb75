#pragma once

// A small RGBA canvas to paint the sample world's pictures with: rectangles, gradients, discs,
// lines and text in the hand-drawn bitmap font, then turned into GAF pictures or TGA files.

#include "content/font.h"
#include "content/gaf.h"
#include "content/rgba_image.h"

#include <cstdint>
#include <string_view>

namespace kavel {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

inline constexpr Rgba kClear{0, 0, 0, 0};

Rgba mixRgba(Rgba from, Rgba to, double t);

RgbaImage makeCanvas(uint32_t width, uint32_t height, Rgba fill = kClear);
// Paints colour over the pixel with its alpha; points outside are ignored.
void blendPixel(RgbaImage& canvas, int x, int y, Rgba colour);
void setPixel(RgbaImage& canvas, int x, int y, Rgba colour);
void fillRect(RgbaImage& canvas, int x, int y, int width, int height, Rgba colour);
void verticalGradient(RgbaImage& canvas, int x, int y, int width, int height, Rgba top, Rgba bottom);
void horizontalGradient(RgbaImage& canvas, int x, int y, int width, int height, Rgba left, Rgba right);
void frameRect(RgbaImage& canvas, int x, int y, int width, int height, int thickness, Rgba colour);
// A bevelled panel: face, light top-left edge, dark bottom-right edge.
void bevelRect(RgbaImage& canvas, int x, int y, int width, int height, Rgba face, Rgba light, Rgba dark);
void fillDisc(RgbaImage& canvas, double cx, double cy, double radius, Rgba colour);
void ring(RgbaImage& canvas, double cx, double cy, double radius, double thickness, Rgba colour);
void line(RgbaImage& canvas, double x0, double y0, double x1, double y1, double thickness, Rgba colour);
void fillTriangle(RgbaImage& canvas, double x0, double y0, double x1, double y1, double x2, double y2, Rgba colour);

struct TextStyle {
    int scale = 1;
    bool bold = false; // each column drawn twice, one pixel apart
    Rgba top{255, 255, 255, 255};
    Rgba bottom{255, 255, 255, 255};
    Rgba shadow = kClear; // drawn one scale step down and right when not clear
    int spacing = 1;      // columns between glyphs, in pixels
};

// Draws Latin-1 text at (x, y) (top of the cell), accented letters through their glyph codes.
// Returns the width drawn.
int drawText(RgbaImage& canvas, int x, int y, std::string_view text, const TextStyle& style);
int textWidth(std::string_view text, const TextStyle& style);
int drawTextCentred(RgbaImage& canvas, int centreX, int y, std::string_view text, const TextStyle& style);

// A GAF picture of the canvas (transparent where alpha is below 128) with its origin offsets.
GafImage toGafImage(const RgbaImage& canvas, int32_t xOffset = 0, int32_t yOffset = 0);

// Font pictures: every glyph of the bitmap font appended to the animation as one picture, and
// the font's table naming them.
struct FontStyle {
    TextStyle text;
    bool proportional = true;
    int32_t characterGap = 1;
    int32_t lineGap = 2;
    int32_t glyphY = 0; // added to every character's y (negative: the text stands on the pen)
    uint32_t blendMode = 0;
};
FontGlyph appendFont(GafAnimation& animation, const FontStyle& style);

// The glyph y that stands a font of this scale on the pen: the letters above it, the descender
// row below, as the game's own fonts are drawn from their baseline.
int32_t baselineGlyphY(int scale);

} // namespace kavel
