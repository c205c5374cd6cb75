#pragma once

// Fonts carried by a GAF file (its FNT_ chunks): tables of characters that name pictures of the GAF.

#include "content/gaf.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

inline constexpr uint32_t kFontMaxFonts = 100000;
inline constexpr uint32_t kFontMaxCharacters = 256;
inline constexpr size_t kFontHeadBytes = 36;
inline constexpr uint32_t kFontShortRecordBytes = 64;
inline constexpr uint32_t kFontLongRecordBytes = 72;
inline constexpr uint32_t kFontCharacterRecordBytes = 24;
inline constexpr size_t kFontRecordWords = 18;
// Must be clear in word 1 of a 64-byte font record.
inline constexpr uint32_t kFontShortRecordForbiddenBit = 0x2;
inline constexpr uint32_t kFontProportional = 0x1;
// Set only in 72-byte records: words 16 and 17 give the text and overlay colours.
inline constexpr uint32_t kFontColoured = 0x2;
inline constexpr uint32_t kFontAdditiveBlend = 7;

struct FontCharacter {
    uint32_t image = kGafNoImage;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t secondImage = kGafNoImage;
    int32_t secondX = 0;
    int32_t secondY = 0;

    bool operator==(const FontCharacter&) const = default;
};

// One font: its record's words as stored (16 or 18; the missing ones 0) and its characters.
struct FontGlyph {
    std::array<uint32_t, kFontRecordWords> words{};
    std::vector<FontCharacter> characters; // entry k is character code k + 1

    uint32_t characterCount() const { return words[0]; }
    bool proportional() const { return (words[1] & kFontProportional) != 0; }
    int32_t extraLineSpacing() const { return static_cast<int32_t>(words[2]); }
    int32_t characterGap() const { return static_cast<int32_t>(words[3]); }
    int32_t fixedAdvance() const { return static_cast<int32_t>(words[6]); }
    int32_t lineHeight() const { return static_cast<int32_t>(words[7]); }
    // Blend mode 7 draws additively with the alpha test; anything else with alpha blending.
    uint32_t blendMode() const { return words[8] & 0xFF; }
    bool hasColours() const { return (words[1] & kFontColoured) != 0; }
    // 0xRRGGBB; the overlay colour 0 means no overlay.
    uint32_t textColour() const { return words[16] & 0xFFFFFF; }
    uint32_t overlayColour() const { return words[17] & 0xFFFFFF; }
    // The presentation screens' vertical text offset; no word of the record holds it.
    int32_t topOffset() const { return 0; }

    bool operator==(const FontGlyph&) const = default;
};

// Reads the fonts of a GAF file that holds imageCount pictures. A file without FNT_
// chunks gives an empty list. Returns false and leaves `out` untouched on malformed data.
bool decodeFont(std::span<const uint8_t> bytes, uint32_t imageCount, std::vector<FontGlyph>& out);

} // namespace kavel
