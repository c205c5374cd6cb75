#pragma once

// 64-bit FNV-1a, the one hash of the system (import manifest, save checks, fingerprints). It
// streams: the state of one call is the input of the next, starting from kFnv1a64Offset.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kavel {

inline constexpr uint64_t kFnv1a64Offset = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnv1a64Prime = 0x100000001b3ull;

inline uint64_t fnv1a64(uint64_t state, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        state = (state ^ data[i]) * kFnv1a64Prime;
    }
    return state;
}

inline uint64_t fnv1a64(uint64_t state, std::span<const uint8_t> bytes) {
    return fnv1a64(state, bytes.data(), bytes.size());
}

inline uint64_t fnv1a64(uint64_t state, std::string_view text) {
    return fnv1a64(state, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace kavel
