#pragma once

#include <cstdint>
#include <vector>

namespace kavel {

// Decoded PCM: interleaved little-endian samples, unsigned at 8 bits and signed at 16 bits;
// the bytes always hold a whole number of frames.
struct PcmData {
    uint32_t sampleRate = 0;    // Hz
    uint16_t channels = 0;      // 1 or 2
    uint16_t bitsPerSample = 0; // 8 or 16
    std::vector<uint8_t> bytes;
};

} // namespace kavel
