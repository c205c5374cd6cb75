#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavel {

inline constexpr size_t kLzssRingSize = 4096;
inline constexpr size_t kLzssRingStart = 0xFEE;
// Output is never reserved beyond what the input can produce, nor beyond this.
inline constexpr size_t kLzssMaxOutput = 256u * 1024u * 1024u;

// At most unpackedSize bytes; shorter when the input runs out (callers compare the length).
std::vector<uint8_t> decodeLzss(const uint8_t* input, size_t length, size_t unpackedSize);

} // namespace kavel
