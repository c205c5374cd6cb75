#include "content/tga.h"

#include "content/byte_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace kavel {

namespace {

// R in the lowest byte: the output's byte order R, G, B, A on any host.
void storeRgba(uint8_t* dst, uint32_t rgba) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(rgba), static_cast<uint8_t>(rgba >> 8),
                              static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 24)};
    std::memcpy(dst, bytes, 4);
}

// Converts count stored pixels to RGBA; the caller has checked both ranges. Each pixel is built
// in a register and stored once, so the byte pointers need not be re-read after every store.
void convertPixels(const uint8_t* src, size_t count, unsigned bytesPerPixel, uint8_t* dst) {
    switch (bytesPerPixel) {
    case 2:
        for (size_t i = 0; i < count; ++i, src += 2, dst += 4) {
            const uint32_t word = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8);
            const uint32_t rgba = kFiveBitTo8[(word >> 10) & 0x1F] | (kFiveBitTo8[(word >> 5) & 0x1F] << 8) |
                                  (kFiveBitTo8[word & 0x1F] << 16) | ((word & 0x8000) != 0 ? 0xFF000000u : 0u);
            storeRgba(dst, rgba);
        }
        break;
    case 3:
        for (size_t i = 0; i < count; ++i, src += 3, dst += 4) {
            storeRgba(dst, static_cast<uint32_t>(src[2]) | (static_cast<uint32_t>(src[1]) << 8) |
                               (static_cast<uint32_t>(src[0]) << 16) | 0xFF000000u);
        }
        break;
    default:
        for (size_t i = 0; i < count; ++i, src += 4, dst += 4) {
            storeRgba(dst, static_cast<uint32_t>(src[2]) | (static_cast<uint32_t>(src[1]) << 8) |
                               (static_cast<uint32_t>(src[0]) << 16) | (static_cast<uint32_t>(src[3]) << 24));
        }
        break;
    }
}

// Walks the output in stored pixel order: columns from the left, rows from the top or bottom.
struct PixelCursor {
    uint8_t* pixels;
    size_t width;
    size_t height;
    bool topDown;
    size_t storedRow = 0;
    size_t column = 0;

    uint8_t* at() const {
        const size_t row = topDown ? storedRow : height - 1 - storedRow;
        return pixels + (row * width + column) * 4;
    }
    // Room left in the current row.
    size_t rowLeft() const { return width - column; }
    void advance(size_t count) {
        column += count;
        if (column == width) {
            column = 0;
            ++storedRow;
        }
    }
};

void placeConverted(PixelCursor& cursor, const uint8_t* src, size_t count, unsigned bytesPerPixel) {
    while (count > 0) {
        const size_t n = std::min(count, cursor.rowLeft());
        convertPixels(src, n, bytesPerPixel, cursor.at());
        cursor.advance(n);
        src += n * bytesPerPixel;
        count -= n;
    }
}

void placeRun(PixelCursor& cursor, const uint8_t rgba[4], size_t count) {
    uint32_t value = 0;
    std::memcpy(&value, rgba, 4);
    while (count > 0) {
        const size_t n = std::min(count, cursor.rowLeft());
        uint8_t* dst = cursor.at();
        for (size_t i = 0; i < n; ++i, dst += 4) {
            std::memcpy(dst, &value, 4);
        }
        cursor.advance(n);
        count -= n;
    }
}

} // namespace

bool decodeTga(std::span<const uint8_t> bytes, RgbaImage& out) {
    ByteReader reader(bytes);
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;
    if (!reader.readU8(idLength) || !reader.readU8(colourMapType) || !reader.readU8(imageType) || !reader.skip(9) ||
        !reader.readU16(width) || !reader.readU16(height) || !reader.readU8(bitsPerPixel) ||
        !reader.readU8(descriptor)) {
        return false;
    }
    if (colourMapType != 0 || (imageType != kTgaTypeTrueColour && imageType != kTgaTypeRleTrueColour)) {
        return false;
    }
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        return false;
    }
    if (width == 0 || width > kTgaMaxDimension || height == 0 || height > kTgaMaxDimension) {
        return false;
    }
    // At least one byte must follow the header and the image ID.
    if (!reader.skip(idLength) || reader.atEnd()) {
        return false;
    }

    const unsigned bytesPerPixel = bitsPerPixel / 8u;
    const size_t pixelCount = static_cast<size_t>(width) * height;
    // Reject before allocating what the remaining bytes could never fill: uncompressed needs every
    // pixel's bytes, and an RLE packet of at least 1 + bytesPerPixel bytes yields at most 128 pixels.
    if (imageType == kTgaTypeTrueColour) {
        if (reader.remaining() < pixelCount * bytesPerPixel) {
            return false;
        }
    } else {
        const size_t maxPackets = reader.remaining() / (1 + bytesPerPixel);
        if (maxPackets * kTgaMaxPacketPixels < pixelCount) {
            return false;
        }
    }

    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(pixelCount * 4, 0);
    PixelCursor cursor{image.pixels.data(), width, height, (descriptor & kTgaDescriptorTopDown) != 0};

    if (imageType == kTgaTypeTrueColour) {
        const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
        for (size_t row = 0; row < height; ++row) {
            std::span<const uint8_t> stored;
            if (!reader.readSpan(rowBytes, stored)) {
                return false;
            }
            placeConverted(cursor, stored.data(), width, bytesPerPixel);
        }
    } else {
        size_t placed = 0;
        while (placed < pixelCount) {
            uint8_t packet = 0;
            if (!reader.readU8(packet)) {
                return false;
            }
            // Pixels past the end of the picture are ignored, so only those placed must be present.
            const size_t count = std::min<size_t>((packet & 0x7Fu) + 1u, pixelCount - placed);
            std::span<const uint8_t> stored;
            if ((packet & 0x80u) != 0) {
                if (!reader.readSpan(bytesPerPixel, stored)) {
                    return false;
                }
                uint8_t rgba[4];
                convertPixels(stored.data(), 1, bytesPerPixel, rgba);
                placeRun(cursor, rgba, count);
            } else {
                if (!reader.readSpan(count * bytesPerPixel, stored)) {
                    return false;
                }
                placeConverted(cursor, stored.data(), count, bytesPerPixel);
            }
            placed += count;
        }
    }

    out = std::move(image);
    return true;
}

} // namespace kavel
