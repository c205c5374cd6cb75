// Fonts of GAF files, read with the image count of the GAF decoded from the same bytes.
// sample-world: .gaf .fnt

#include "content/font.h"
#include "gaf_exercise.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const uint32_t imageCount = kavel::fuzzing::exerciseGaf(bytes);
    // The count is the bound for the image checks below: with 0 only kGafNoImage can pass, and
    // with 0xFFFFFFFF almost any index does. The decoded count is itself 0 when no mode could read
    // the bytes.
    for (uint32_t count : {imageCount, 0u, 0xFFFFFFFFu}) {
        std::vector<kavel::FontGlyph> fonts;
        if (!kavel::decodeFont(bytes, count, fonts)) {
            continue;
        }
        for (const kavel::FontGlyph& font : fonts) {
            if (font.characters.size() != font.words[0] || font.characters.size() > kavel::kFontMaxCharacters) {
                std::abort();
            }
            for (const kavel::FontCharacter& c : font.characters) {
                // kGafNoImage is tested first because it marks a missing picture and is not an
                // index to compare with count.
                if ((c.image != kavel::kGafNoImage && c.image >= count) ||
                    (c.secondImage != kavel::kGafNoImage && c.secondImage >= count)) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
