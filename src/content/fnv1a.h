#pragma once

// 64-bit FNV-1a, the system's one hash of files and content: offset basis 0xcbf29ce484222325,
// prime 0x100000001b3, each byte xored in before the multiplication.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kavel {

inline constexpr uint64_t kFnv1a64Basis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnv1a64Prime = 0x100000001b3ull;

// Continues `hash` over the bytes; start from kFnv1a64Basis.
inline uint64_t fnv1a64(std::span<const uint8_t> bytes, uint64_t hash = kFnv1a64Basis) {
    for (const uint8_t byte : bytes) {
        hash ^= byte;
        hash *= kFnv1a64Prime;
    }
    return hash;
}

inline uint64_t fnv1a64(std::string_view text, uint64_t hash = kFnv1a64Basis) {
    return fnv1a64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), hash);
}

} // namespace kavel
