// Terrain metadata from placements (.3DI) and terrain text (.3DX). Input: u16 map width, u16 map
// height, u32 length of the .3DI part, the .3DI bytes, then the .3DX text.
// sample-world:
#include "content/level.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) {
        return 0;
    }
    const std::span<const uint8_t> input(data, size);
    kavel::Level level;
    level.width = data[0] | (data[1] << 8);
    level.height = data[2] | (data[3] << 8);
    const size_t placementBytes = static_cast<size_t>(data[4]) | (static_cast<size_t>(data[5]) << 8) |
                                  (static_cast<size_t>(data[6]) << 16) | (static_cast<size_t>(data[7]) << 24);
    const std::span<const uint8_t> rest = input.subspan(8);
    if (placementBytes > rest.size()) {
        return 0;
    }
    if (kavel::loadTerrainMetadata(rest.first(placementBytes), rest.subspan(placementBytes), level)) {
        kavel::SweepContacts contacts;
        const float w = static_cast<float>(level.width * 64);
        const float h = static_cast<float>(level.height * 32);
        (void)level.isGroundAt(w * 0.5f, h * 0.5f);
        (void)level.isSegmentClear(1.0f, 1.0f, w * 0.7f, h * 0.3f, 4.0f);
        (void)level.sweepCircle(w * 0.5f, h * 0.5f, 30.0f, -9.0f, 6.0f, &contacts, true);
    }
    return 0;
}
