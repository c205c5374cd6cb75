#pragma once

// How HUD text is read and laid out, without drawing: the class of each byte, glyph advances, tab
// stops, the wrapped lines of the menu text and the frame the HUD is laid out in.

#include "content/font.h"
#include "content/gaf.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

struct Gfx;

enum class FontCharClass : uint8_t { Glyph, Space, Tab, LineBreak, Ignored, Stop };

struct FontChar {
    FontCharClass kind = FontCharClass::Stop;
    uint8_t code = 0; // the font's character code of a glyph
};

// Latin-1 lower-case letters to code page 437; every other byte stays as it is.
uint8_t accentedFontCode(uint8_t byte);
// After the accent table: tab, line break, ignored carriage return, space, '~' as the glyph of '%',
// any other byte below 32 a stop, everything else a glyph of its own code.
FontChar classifyFontChar(uint8_t byte);

// Width of the first picture of character `code` (1-based table), 0 without a valid picture.
float fontGlyphWidth(const FontGlyph& font, const GafAnimation& pictures, uint32_t code);
// The pen's advance over a glyph of that width.
float fontGlyphAdvance(const FontGlyph& font, float width);
// The next tab stop after `position` (canvas units): multiples of eight cell advances measured
// from canvas x 0; a pen on a stop moves a whole step. A cell advance below 1 only truncates.
float fontTabStop(const FontGlyph& font, float position);
// Line height plus the line gap of a proportional font.
float fontLineStep(const FontGlyph& font);

// The lines of a menu text drawn at canvas x: cut at its first stop byte, split at line breaks and,
// with wrap, at maxWidth (before a word that would pass it, or between characters of a word too long
// for a line; a space that falls on a break is dropped). Carriage returns are left out.
std::vector<std::string> layoutTextLines(std::string_view text, float x, const FontGlyph& font,
                                         const GafAnimation& pictures, float maxWidth, bool wrap);

// The rectangle the HUD is laid out in, in canvas units; HUD coordinates are multiplied by scale.
struct HudFrame {
    float x = 0.0f;
    float y = 0.0f;
    float width = 640.0f;
    float height = 480.0f;
    float scale = 1.0f;
};

struct HudAspect {
    const char* name;
    float ratio; // 0: the HUD fills the canvas
};

// Indexed by the "video.hud_aspect" setting.
inline constexpr std::array<HudAspect, 12> kHudAspects{{
    {"Auto", 0.0f},
    {"1:1", 1.0f},
    {"4:3", 4.0f / 3.0f},
    {"5:4", 5.0f / 4.0f},
    {"3:2", 3.0f / 2.0f},
    {"16:10", 16.0f / 10.0f},
    {"16:9", 16.0f / 9.0f},
    {"17:9", 17.0f / 9.0f},
    {"18:9", 18.0f / 9.0f},
    {"20:9", 20.0f / 9.0f},
    {"21:9", 21.0f / 9.0f},
    {"32:9", 32.0f / 9.0f},
}};

// The HUD frame of a window: the target aspect fitted and centred in the canvas, or the whole
// canvas at scale 1 for "Auto" and any value outside the table.
HudFrame hudLayoutFrame(int32_t windowWidth, int32_t windowHeight, int32_t hudAspect);
// The same for a canvas of W x H logical pixels.
HudFrame hudCanvasFrame(float canvasWidth, float canvasHeight, int32_t hudAspect);
HudFrame hudLayoutFrame(const Gfx& gfx);

} // namespace kavel
