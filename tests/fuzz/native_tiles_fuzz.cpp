// Native tile sections from placements (.3DI) and terrain text (.3DX). Input: u32 length of the
// .3DI part, the .3DI bytes, then the .3DX text.
// sample-world:
#include "world/content_readings/native_tiles.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::span<const uint8_t> input(data, size);
    const size_t placementBytes = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8) |
                                  (static_cast<size_t>(data[2]) << 16) | (static_cast<size_t>(data[3]) << 24);
    const std::span<const uint8_t> rest = input.subspan(4);
    if (placementBytes > rest.size()) {
        return 0;
    }
    kavel::NativeTileSections sections;
    std::string error;
    if (kavel::loadNativeTiles(rest.first(placementBytes), rest.subspan(placementBytes), sections, error)) {
        for (size_t slot = 0; slot < kavel::kNativeTileSlots; ++slot) {
            (void)sections.source(sections.sourceAt(sections.width - 1, sections.height - 1, slot));
        }
    }
    return 0;
}
