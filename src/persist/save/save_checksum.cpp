#include "persist/save/save_checksum.h"

#include "content/fnv1a.h"

#include <array>
#include <bit>
#include <cstring>

namespace kavel {

namespace {

constexpr size_t kBlockBytes = 64;

constexpr std::array<uint64_t, kBlockBytes + 1> primePowers() {
    std::array<uint64_t, kBlockBytes + 1> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i) {
        powers[i] = powers[i - 1] * kFnv1a64Prime;
    }
    return powers;
}

constexpr std::array<uint64_t, kBlockBytes + 1> kPrimePowers = primePowers();

// Bit k is set when byte k of the 64 bytes is not zero.
uint64_t nonZeroBytes(const uint8_t* block) {
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kGather = 0x0002040810204081ull; // moves the eight high bits into the top byte
    uint64_t mask = 0;
    for (size_t word = 0; word < kBlockBytes / 8; ++word) {
        uint64_t value = 0;
        std::memcpy(&value, block + 8 * word, 8);
        if constexpr (std::endian::native == std::endian::big) {
            value = __builtin_bswap64(value);
        }
        const uint64_t flags = (((value & kLow7) + kLow7) | value) & kHigh;
        mask |= ((flags * kGather) >> 56) << (8 * word);
    }
    return mask;
}

} // namespace

// Every stored number takes eight bytes, so most payload bytes are zero. A zero byte leaves the
// xor out and only multiplies by the prime, so a byte followed by k zeros is one multiplication by
// the prime to the power k + 1: the serial chain of multiplications runs once per non-zero byte.
uint64_t continueSaveChecksum(uint64_t state, std::span<const uint8_t> bytes) {
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t at = 0;
    for (; size - at >= kBlockBytes; at += kBlockBytes) {
        uint64_t pending = nonZeroBytes(data + at);
        // state times prime^(next - last) is the true state before byte `next`.
        unsigned last = 0;
        while (pending != 0) {
            const auto next = static_cast<unsigned>(__builtin_ctzll(pending));
            pending &= pending - 1;
            state = (state * kPrimePowers[next - last]) ^ data[at + next];
            last = next;
        }
        state *= kPrimePowers[kBlockBytes - last];
    }
    return fnv1a64(state, data + at, size - at);
}

uint64_t saveChecksum(std::span<const uint8_t> payload) {
    return continueSaveChecksum(kFnv1a64Offset, payload);
}

} // namespace kavel
