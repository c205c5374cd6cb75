#pragma once

// Writer of TGA pictures in the subset the decoder reads: the exact inverse of decodeTga for
// pictures whose colours the chosen depth can hold.

#include "content/rgba_image.h"

#include <cstdint>
#include <vector>

namespace kavel {

struct TgaOptions {
    uint8_t imageType = 2;     // 2 uncompressed, 10 run-length encoded
    uint8_t bitsPerPixel = 32; // 16, 24 or 32
    bool topDown = true;       // descriptor bit 0x20; false stores the bottom row first
    std::vector<uint8_t> imageId = {};
};

// The 18-byte header alone, for hand-made files.
std::vector<uint8_t> writeTgaHeader(uint16_t width, uint16_t height, uint8_t imageType, uint8_t bitsPerPixel,
                                    uint8_t descriptor, uint8_t idLength = 0, uint8_t colourMapType = 0);

// One stored pixel at the given depth (B, G, R[, A], or the 16-bit ARRRRRGGGGGBBBBB word).
std::vector<uint8_t> encodeTgaPixel(const uint8_t rgba[4], uint8_t bitsPerPixel);

// A whole picture. Type 10 uses run packets for two or more equal stored pixels and raw packets
// otherwise, with packets running across row ends.
std::vector<uint8_t> writeTga(const RgbaImage& image, const TgaOptions& options = {});

} // namespace kavel
