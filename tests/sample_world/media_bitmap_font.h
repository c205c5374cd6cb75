#pragma once

// A small hand-drawn 5x8 bitmap font: printable ASCII and the code page 437 accented lower-case
// letters that the HUD draws for the Latin-1 letters of the French texts.

#include <array>
#include <cstdint>
#include <vector>

namespace kavel {

inline constexpr int kBitmapGlyphWidth = 5;
inline constexpr int kBitmapGlyphHeight = 8; // row 7 holds the descenders
inline constexpr int kBitmapBaselineRow = 7; // letters stand on the top of this row

struct BitmapGlyph {
    std::array<uint8_t, kBitmapGlyphHeight> rows{}; // bit 4 is the leftmost column
    int width = 0;                                  // ink width, pushed to the left edge
    int left = 0;                                   // the ink's first column in the 5-column cell
};

// False for a code the font does not draw. The space is an empty glyph 3 columns wide.
bool bitmapGlyph(uint8_t code, BitmapGlyph& out);
// Every code with ink: '!'..'~' and the accented letters.
std::vector<uint8_t> bitmapFontCodes();
// The glyph code the HUD draws for a Latin-1 byte (the byte itself when it has no mapping).
uint8_t accentedGlyphCode(uint8_t latin1);

} // namespace kavel
