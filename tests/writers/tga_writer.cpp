/*
 * Encodes RGBA pictures as TGA, plain or run-length encoded. Pixels are first packed into words in
 * file order at the chosen depth, and the packets are then formed from those words, so equality
 * means equal stored bytes rather than equal source colours. The header and single-pixel functions
 * share the same layout for files assembled by hand.
 */
#include "writers/tga_writer.h"

#include "writers/byte_writer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kavel {

namespace {

// The smallest 5-bit value that the decoder's c * 255 / 31 maps to at least v: exact for every
// value the decoder can produce.
unsigned toFiveBits(uint8_t v) {
    // Adding 254 rounds the division up: 8 gives 502 / 255 = 1, which decodes to 8 again, where
    // rounding down would give 0.
    return (static_cast<unsigned>(v) * 31u + 254u) / 255u;
}

// The stored bytes of one pixel, little-endian in a word.
uint32_t packPixel(const uint8_t rgba[4], uint8_t bitsPerPixel) {
    const uint32_t r = rgba[0];
    const uint32_t g = rgba[1];
    const uint32_t b = rgba[2];
    // One bit is left for alpha, so 128 and above count as opaque.
    if (bitsPerPixel == 16) {
        return (rgba[3] >= 128 ? 0x8000u : 0u) | (toFiveBits(rgba[0]) << 10) | (toFiveBits(rgba[1]) << 5) |
               toFiveBits(rgba[2]);
    }
    // At 24 bits alpha is cleared, so pixels that differ only in alpha compare equal and can share
    // a run.
    const uint32_t alpha = bitsPerPixel == 24 ? 0u : static_cast<uint32_t>(rgba[3]) << 24;
    return b | (g << 8) | (r << 16) | alpha;
}

} // namespace

std::vector<uint8_t> writeTgaHeader(uint16_t width, uint16_t height, uint8_t imageType, uint8_t bitsPerPixel,
                                    uint8_t descriptor, uint8_t idLength, uint8_t colourMapType) {
    ByteWriter w;
    w.u8(idLength);
    w.u8(colourMapType);
    w.u8(imageType);
    // Covers the colour map specification (5 bytes) and the image origin (4 bytes).
    w.zeros(9);
    w.u16(width);
    w.u16(height);
    w.u8(bitsPerPixel);
    w.u8(descriptor);
    return std::move(w.bytes);
}

std::vector<uint8_t> encodeTgaPixel(const uint8_t rgba[4], uint8_t bitsPerPixel) {
    const uint32_t packed = packPixel(rgba, bitsPerPixel);
    std::vector<uint8_t> bytes(bitsPerPixel / 8u);
    for (size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<uint8_t>(packed >> (8 * k));
    }
    return bytes;
}

std::vector<uint8_t> writeTga(const RgbaImage& image, const TgaOptions& options) {
    // Bit 0x20 marks top-down rows; the low bits give the number of alpha bits per pixel.
    uint8_t descriptor = options.topDown ? 0x20 : 0x00;
    if (options.bitsPerPixel == 32) {
        descriptor |= 8; // alpha bits
    } else if (options.bitsPerPixel == 16) {
        descriptor |= 1;
    }
    ByteWriter w;
    w.raw(writeTgaHeader(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), options.imageType,
                         options.bitsPerPixel, descriptor, static_cast<uint8_t>(options.imageId.size())));
    w.raw(options.imageId);

    // Stored pixels in file order, each packed little-endian into a word.
    const size_t bytesPerPixel = options.bitsPerPixel / 8u;
    std::vector<uint32_t> stored;
    stored.reserve(static_cast<size_t>(image.width) * image.height);
    for (uint32_t i = 0; i < image.height; ++i) {
        // Bottom-up files start with the last image row: at height 3 the order is 2, 1, 0.
        const uint32_t row = options.topDown ? i : image.height - 1 - i;
        for (uint32_t x = 0; x < image.width; ++x) {
            stored.push_back(
                packPixel(&image.pixels[(static_cast<size_t>(row) * image.width + x) * 4], options.bitsPerPixel));
        }
    }
    auto emit = [&](uint32_t packed) {
        for (size_t k = 0; k < bytesPerPixel; ++k) {
            w.u8(static_cast<uint8_t>(packed >> (8 * k)));
        }
    };

    if (options.imageType != 10) {
        for (const uint32_t pixel : stored) {
            emit(pixel);
        }
        return std::move(w.bytes);
    }
    size_t i = 0;
    while (i < stored.size()) {
        size_t run = 1;
        // The packet header has seven bits for the length minus one, hence at most 128 pixels.
        while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) {
            ++run;
        }
        if (run >= 2) {
            // The high bit marks a run: five equal pixels give 0x84 and a single stored pixel.
            w.u8(static_cast<uint8_t>(0x80 | (run - 1)));
            emit(stored[i]);
            i += run;
            continue;
        }
        // Raw packet: up to the next pair of equal pixels.
        size_t count = 1;
        // For A B C C this stops at two pixels, leaving C C for a run packet. The last pixel has
        // no successor to compare with, so it joins the raw packet if there is room.
        while (i + count < stored.size() && count < 128 &&
               !(i + count + 1 < stored.size() && stored[i + count] == stored[i + count + 1])) {
            ++count;
        }
        w.u8(static_cast<uint8_t>(count - 1));
        for (size_t k = 0; k < count; ++k) {
            emit(stored[i + k]);
        }
        i += count;
    }
    return std::move(w.bytes);
}

} // namespace kavel
