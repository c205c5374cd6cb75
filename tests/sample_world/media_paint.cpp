/*
 * Paints pictures in memory: shapes and bitmap-font text go onto an RgbaImage that the caller owns
 * and passes in. Shapes and glyphs end in blendPixel, except line, which writes through setPixel;
 * both drop points outside the canvas, so painting across the edges is allowed. No state is kept
 * between calls, so their order alone decides what covers what. A finished canvas becomes a GAF
 * picture through toGafImage, and appendFont uses the same glyph painter to make font pictures
 * plus the table that points at them.
 */
#include "sample_world/media_paint.h"

#include "sample_world/media_bitmap_font.h"
#include "writers/gaf_writer.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// The bytes widen to int before the subtraction, so a falling channel works too. From 10 to 20 at
// t 0.25 gives 12.5, rounded to 13.
uint8_t lerpByte(uint8_t from, uint8_t to, double t) {
    return static_cast<uint8_t>(std::lround(from + (to - from) * std::clamp(t, 0.0, 1.0)));
}

// Paints one glyph cell of the bitmap font: each set bit is a scale x scale block.
void paintGlyph(RgbaImage& canvas, int x, int y, const BitmapGlyph& glyph, const TextStyle& style, bool shadowPass) {
    const int scale = std::max(1, style.scale);
    const int height = kBitmapGlyphHeight * scale;
    for (int row = 0; row < kBitmapGlyphHeight; ++row) {
        for (int column = 0; column < kBitmapGlyphWidth; ++column) {
            // Bit 4 is the leftmost column: column 0 tests 0x10, column 4 tests 0x01.
            if ((glyph.rows[static_cast<size_t>(row)] & (0x10 >> column)) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                const int py = row * scale + dy;
                const Rgba colour = shadowPass
                                        ? style.shadow
                                        : mixRgba(style.top, style.bottom, static_cast<double>(py) / (height - 1));
                // Bold adds one pixel whatever the scale; glyphAdvance and appendFont count the
                // same pixel in their widths.
                const int width = scale + (style.bold ? 1 : 0);
                for (int dx = 0; dx < width; ++dx) {
                    blendPixel(canvas, x + column * scale + dx, y + py, colour);
                }
            }
        }
    }
}

// drawText and textWidth both step by this value, which keeps drawn and measured widths equal. A
// space has no ink to embolden, so it gets no bold pixel. Width 5 at scale 2, bold, spacing 1
// gives 10 + 1 + 2 = 13.
int glyphAdvance(const BitmapGlyph& glyph, const TextStyle& style, uint8_t code) {
    const int scale = std::max(1, style.scale);
    const int ink = glyph.width * scale + (style.bold && code != ' ' ? 1 : 0);
    return ink + style.spacing * scale;
}

} // namespace

Rgba mixRgba(Rgba from, Rgba to, double t) {
    return {lerpByte(from.r, to.r, t), lerpByte(from.g, to.g, t), lerpByte(from.b, to.b, t), lerpByte(from.a, to.a, t)};
}

RgbaImage makeCanvas(uint32_t width, uint32_t height, Rgba fill) {
    RgbaImage canvas;
    canvas.width = width;
    canvas.height = height;
    // The cast comes first so that the product is taken in size_t, not in 32 bits.
    canvas.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < canvas.pixels.size(); i += 4) {
        canvas.pixels[i] = fill.r;
        canvas.pixels[i + 1] = fill.g;
        canvas.pixels[i + 2] = fill.b;
        canvas.pixels[i + 3] = fill.a;
    }
    return canvas;
}

void setPixel(RgbaImage& canvas, int x, int y, Rgba colour) {
    if (x < 0 || y < 0 || x >= static_cast<int>(canvas.width) || y >= static_cast<int>(canvas.height)) {
        return;
    }
    uint8_t* p = canvas.pixels.data() + (static_cast<size_t>(y) * canvas.width + static_cast<size_t>(x)) * 4;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
}

// Source-over blending with colours that aren't premultiplied: each side is weighted by its alpha
// and the sum divided by the new alpha. White at alpha 128 over opaque black gives 128 at alpha
// 255; over a clear pixel it stays 255 and takes alpha 128. Returning early on alpha 0 also keeps
// outA above zero for the division.
void blendPixel(RgbaImage& canvas, int x, int y, Rgba colour) {
    if (x < 0 || y < 0 || x >= static_cast<int>(canvas.width) || y >= static_cast<int>(canvas.height) ||
        colour.a == 0) {
        return;
    }
    uint8_t* p = canvas.pixels.data() + (static_cast<size_t>(y) * canvas.width + static_cast<size_t>(x)) * 4;
    const double a = colour.a / 255.0;
    const double under = p[3] / 255.0;
    const double outA = a + under * (1.0 - a);
    auto channel = [&](uint8_t src, uint8_t dst) {
        return static_cast<uint8_t>(std::lround((src * a + dst * under * (1.0 - a)) / outA));
    };
    p[0] = channel(colour.r, p[0]);
    p[1] = channel(colour.g, p[1]);
    p[2] = channel(colour.b, p[2]);
    p[3] = static_cast<uint8_t>(std::lround(outA * 255.0));
}

// The right and bottom ends are exclusive; a zero or negative size paints nothing.
void fillRect(RgbaImage& canvas, int x, int y, int width, int height, Rgba colour) {
    for (int py = y; py < y + height; ++py) {
        for (int px = x; px < x + width; ++px) {
            blendPixel(canvas, px, py, colour);
        }
    }
}

// Dividing by height - 1 makes the first row exactly top and the last exactly bottom. A height of
// 1 would divide by zero, so it takes top.
void verticalGradient(RgbaImage& canvas, int x, int y, int width, int height, Rgba top, Rgba bottom) {
    for (int row = 0; row < height; ++row) {
        const Rgba colour = mixRgba(top, bottom, height > 1 ? static_cast<double>(row) / (height - 1) : 0.0);
        fillRect(canvas, x, y + row, width, 1, colour);
    }
}

void horizontalGradient(RgbaImage& canvas, int x, int y, int width, int height, Rgba left, Rgba right) {
    for (int column = 0; column < width; ++column) {
        const Rgba colour = mixRgba(left, right, width > 1 ? static_cast<double>(column) / (width - 1) : 0.0);
        fillRect(canvas, x + column, y, 1, height, colour);
    }
}

// The side bands leave out the corners, so a translucent colour isn't blended twice there. A 10 x
// 10 frame of thickness 2 has sides 6 high.
void frameRect(RgbaImage& canvas, int x, int y, int width, int height, int thickness, Rgba colour) {
    fillRect(canvas, x, y, width, thickness, colour);
    fillRect(canvas, x, y + height - thickness, width, thickness, colour);
    fillRect(canvas, x, y + thickness, thickness, height - 2 * thickness, colour);
    fillRect(canvas, x + width - thickness, y + thickness, thickness, height - 2 * thickness, colour);
}

// The dark edges go last and so win the top-right and bottom-left corners.
void bevelRect(RgbaImage& canvas, int x, int y, int width, int height, Rgba face, Rgba light, Rgba dark) {
    fillRect(canvas, x, y, width, height, face);
    fillRect(canvas, x, y, width, 1, light);
    fillRect(canvas, x, y, 1, height, light);
    fillRect(canvas, x, y + height - 1, width, 1, dark);
    fillRect(canvas, x + width - 1, y, 1, height, dark);
}

// With radius 10 the ring's middle line is at 5 and its thickness 10, so it spans distances 0 to
// 10.
void fillDisc(RgbaImage& canvas, double cx, double cy, double radius, Rgba colour) {
    ring(canvas, cx, cy, radius / 2.0, radius, colour);
}

// Compares each pixel centre's distance d with the band from inner to outer and turns the overlap
// into alpha. Radius 20 and thickness 2 give 19 to 21: at d 21.25 the cover is 0.25, so alpha 200
// becomes 50. The box is one pixel larger than the ring to hold that edge.
void ring(RgbaImage& canvas, double cx, double cy, double radius, double thickness, Rgba colour) {
    const double outer = radius + thickness / 2.0;
    const double inner = radius - thickness / 2.0;
    const int x0 = static_cast<int>(std::floor(cx - outer - 1));
    const int x1 = static_cast<int>(std::ceil(cx + outer + 1));
    const int y0 = static_cast<int>(std::floor(cy - outer - 1));
    const int y1 = static_cast<int>(std::ceil(cy + outer + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // One pixel of soft edge on both sides.
            const double cover = std::clamp(std::min(outer - d + 0.5, d - inner + 0.5), 0.0, 1.0);
            if (cover > 0.0) {
                Rgba c = colour;
                c.a = static_cast<uint8_t>(std::lround(colour.a * cover));
                blendPixel(canvas, x, y, c);
            }
        }
    }
}

// Stamps small discs at most half a pixel apart: a length of 10 gives 21 stamps. They overlap, so
// blending would build up a translucent colour; setPixel replaces the pixel instead, alpha
// included.
void line(RgbaImage& canvas, double x0, double y0, double x1, double y1, double thickness, Rgba colour) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    const double r = thickness / 2.0;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double x = x0 + (x1 - x0) * t;
        const double y = y0 + (y1 - y0) * t;
        for (int py = static_cast<int>(std::floor(y - r)); py <= static_cast<int>(std::floor(y + r)); ++py) {
            for (int px = static_cast<int>(std::floor(x - r)); px <= static_cast<int>(std::floor(x + r)); ++px) {
                if (std::hypot(px + 0.5 - x, py + 0.5 - y) <= r + 0.25) {
                    setPixel(canvas, px, py, colour);
                }
            }
        }
    }
}

// Each weight is the signed area the pixel centre makes with one side, over that of the triangle.
// Both signs flip with the winding, so the corners may come in either order. For (0,0), (4,0),
// (0,4) the area term is 16 and pixel (0,0) gets 0.75, 0.125 and 0.125, so it is inside.
void fillTriangle(RgbaImage& canvas, double x0, double y0, double x1, double y1, double x2, double y2, Rgba colour) {
    const int minX = static_cast<int>(std::floor(std::min({x0, x1, x2})));
    const int maxX = static_cast<int>(std::ceil(std::max({x0, x1, x2})));
    const int minY = static_cast<int>(std::floor(std::min({y0, y1, y2})));
    const int maxY = static_cast<int>(std::ceil(std::max({y0, y1, y2})));
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double area = edge(x0, y0, x1, y1, x2, y2);
    // Corners on one line would divide by zero below.
    if (area == 0.0) {
        return;
    }
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            const double w0 = edge(x1, y1, x2, y2, px, py) / area;
            const double w1 = edge(x2, y2, x0, y0, px, py) / area;
            const double w2 = edge(x0, y0, x1, y1, px, py) / area;
            if (w0 >= 0 && w1 >= 0 && w2 >= 0) {
                blendPixel(canvas, x, y, colour);
            }
        }
    }
}

// The result is the widest line, with the spacing after its last glyph but without the shadow. A
// code that has no glyph is skipped and takes no room.
int drawText(RgbaImage& canvas, int x, int y, std::string_view text, const TextStyle& style) {
    const int scale = std::max(1, style.scale);
    int pen = x;
    int penY = y;
    int widest = 0;
    for (char c : text) {
        if (c == '\n') {
            widest = std::max(widest, pen - x);
            pen = x;
            penY += (kBitmapGlyphHeight + 3) * scale;
            continue;
        }
        const uint8_t code = accentedGlyphCode(static_cast<uint8_t>(c));
        BitmapGlyph glyph;
        if (!bitmapGlyph(code, glyph)) {
            continue;
        }
        if (style.shadow.a != 0) {
            paintGlyph(canvas, pen + scale, penY + scale, glyph, style, true);
        }
        paintGlyph(canvas, pen, penY, glyph, style, false);
        pen += glyphAdvance(glyph, style, code);
    }
    return std::max(widest, pen - x);
}

// Repeats drawText's walk without painting. Line breaks, skipped codes and advances must be
// handled alike in both, or centred text shifts.
int textWidth(std::string_view text, const TextStyle& style) {
    int width = 0;
    int widest = 0;
    for (char c : text) {
        if (c == '\n') {
            widest = std::max(widest, width);
            width = 0;
            continue;
        }
        const uint8_t code = accentedGlyphCode(static_cast<uint8_t>(c));
        BitmapGlyph glyph;
        if (bitmapGlyph(code, glyph)) {
            width += glyphAdvance(glyph, style, code);
        }
    }
    return std::max(widest, width);
}

// The widest line is centred; shorter lines start at that same left edge.
int drawTextCentred(RgbaImage& canvas, int centreX, int y, std::string_view text, const TextStyle& style) {
    const int width = textWidth(text, style);
    return drawText(canvas, centreX - width / 2, y, text, style);
}

GafImage toGafImage(const RgbaImage& canvas, int32_t xOffset, int32_t yOffset) {
    GafImage image = gafImageFromRgba(canvas.width, canvas.height, canvas.pixels);
    image.xOffset = xOffset;
    image.yOffset = yOffset;
    image.mirroredXOffset = xOffset;
    image.mirroredYOffset = yOffset;
    return image;
}

int32_t baselineGlyphY(int scale) {
    return -kBitmapBaselineRow * std::max(1, scale);
}

// The animation may already hold pictures: the table stores positions in animation.images, so
// removing or reordering earlier pictures afterwards would make characters show the wrong glyph.
FontGlyph appendFont(GafAnimation& animation, const FontStyle& style) {
    const TextStyle& text = style.text;
    const int scale = std::max(1, text.scale);
    const int shadow = text.shadow.a != 0 ? scale : 0;
    const int cellAdvance = (kBitmapGlyphWidth + text.spacing) * scale + (text.bold ? 1 : 0);
    // Only fixed-width fonts count the line gap in their height; word 2 records it for both kinds.
    const int lineHeight = kBitmapGlyphHeight * scale + shadow + (style.proportional ? 0 : style.lineGap);
    FontGlyph font = makeFont(style.proportional, cellAdvance, lineHeight);
    font.words[2] = static_cast<uint32_t>(style.lineGap);
    font.words[3] = static_cast<uint32_t>(style.characterGap);
    font.words[8] = style.blendMode;
    for (uint8_t code : bitmapFontCodes()) {
        BitmapGlyph glyph;
        bitmapGlyph(code, glyph);
        const int inkWidth = glyph.width * scale + (text.bold ? 1 : 0);
        // The cell is cut to the ink plus the shadow's offset: width 5 at scale 2, bold and
        // shadowed, is 10 + 1 + 2 = 13 wide.
        RgbaImage cell = makeCanvas(static_cast<uint32_t>(inkWidth + shadow),
                                    static_cast<uint32_t>(kBitmapGlyphHeight * scale + shadow));
        TextStyle drawn = text;
        drawn.spacing = 0;
        const std::string one(1, static_cast<char>(code));
        if (shadow != 0) {
            paintGlyph(cell, scale, scale, glyph, drawn, true);
        }
        paintGlyph(cell, 0, 0, glyph, drawn, false);
        // Fixed-width fonts keep each glyph where the 5-column cell puts it.
        const int32_t x = style.proportional ? 0 : glyph.left * scale;
        animation.images.push_back(toGafImage(cell));
        // The picture must be pushed first, as size() - 1 is then its position.
        setFontCharacter(font, code, static_cast<uint32_t>(animation.images.size() - 1), x, style.glyphY);
    }
    return font;
}

} // namespace kavel
