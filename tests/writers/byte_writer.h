/*
 * Appends numbers, text and raw blocks to one growing vector, building each integer from shifts so
 * the output does not depend on the host's byte order.
 */
#pragma once

// Little-endian byte output for the format writers.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace kavel {

struct ByteWriter {
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    void u8(uint8_t v) { bytes.push_back(v); }
    // Low byte first: 0x1234 is written as 34 12.
    void u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) {
        uint32_t bits = 0;
        // Copies the bit pattern without converting the value, so 1.0f comes out as 00 00 80 3F.
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void raw(std::span<const uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // Writes neither a terminator nor a length.
    void text(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    // Overwrites a u32 written earlier (sizes known only later).
    void patchU32(size_t offset, uint32_t v) {
        // The four bytes from offset must already exist, since this does not grow the vector.
        for (int i = 0; i < 4; ++i) {
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
};

} // namespace kavel
