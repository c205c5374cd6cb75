#pragma once

// The rotate-multiply random stream of the world (three of them) and of the HUD.

#include <bit>
#include <cstdint>

namespace kavel {

inline constexpr uint32_t kNativeRandomSeedValue = 0xFEABCEFEu;
inline constexpr int32_t kNativeRandomSeedCounter = static_cast<int32_t>(0xABCDEFDAu);

struct NativeRandomState {
    uint32_t value = kNativeRandomSeedValue;
    int32_t counter = kNativeRandomSeedCounter;

    // p = value * counter (wrapping), computed from the state before the draw; then the counter
    // grows by one (wrapping) and the value rotates left by the low five bits of p. Callers bound p
    // themselves: (p * n) >> 32 in 64 bits, or p mod n, as their rule says.
    uint32_t draw() {
        const uint32_t p = value * static_cast<uint32_t>(counter);
        counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
        value = std::rotl(value, static_cast<int>(p & 31u));
        return p;
    }
    bool operator==(const NativeRandomState&) const = default;
};

} // namespace kavel
