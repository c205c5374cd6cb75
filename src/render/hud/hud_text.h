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
// The rows any glyph of the font may draw on, from a line's y: top (inclusive) to bottom
// (exclusive), both 0 for a font without pictures.
struct FontInk {
    float top = 0.0f;
    float bottom = 0.0f;
    float height() const { return bottom - top; }
};
FontInk fontInk(const FontGlyph& font, const GafAnimation& pictures);

// The lines of a menu text drawn at canvas x: cut at its first stop byte, split at line breaks and,
// with wrap, at maxWidth (before a word that would pass it, or between characters of a word too long
// for a line; a space that falls on a break is dropped). Carriage returns are left out.
std::vector<std::string> layoutTextLines(std::string_view text, float x, const FontGlyph& font,
                                         const GafAnimation& pictures, float maxWidth, bool wrap);
// The widest right edge, from x, of the first line of text drawn at canvas x (tab stops counted
// from canvas x 0).
float measureTextLine(std::string_view text, float x, const FontGlyph& font, const GafAnimation& pictures);
// Text drawn at canvas x broken into lines of at most width: between words, a word too long for a
// line (a file name) after a slash or before a dot, dash or underscore where it can be, else
// between characters; at most maxLines (at least 1) of them, the last one ending in "..." when
// some are left out; a space ending a line is dropped. The one body of every fitted text: the
// menus' statuses, the score screen's notice and the saving zones' messages.
std::string fitTextLines(std::string_view text, float x, const FontGlyph& font, const GafAnimation& pictures,
                         float width, size_t maxLines);

// A text and the place it is drawn from.
struct PlacedText {
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
};
inline constexpr float kScreenTextMargin = 8.0f;     // kept clear at every edge of the screen
inline constexpr float kScreenTextMinWidth = 320.0f; // the narrowest a text is wrapped to

// A text that would be drawn at (x, y) on a screen of screenWidth x screenHeight canvas units,
// placed to be read whole there: fitted (fitTextLines) to the room from x to the right margin, or
// to kScreenTextMinWidth (the screen's width inside its margins at most) where that room is
// narrower, then moved left, right, up or down only as far as it takes for every line to lie
// inside the margins (a line taken as one line step tall, above or below its y). A text that
// fits stays as it is, where it is.
PlacedText placeTextOnScreen(std::string_view text, float x, float y, const FontGlyph& font,
                             const GafAnimation& pictures, float screenWidth, float screenHeight);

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
