#include "persist/save/save_checksum.h"

#include "content/fnv1a.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Every stored number takes eight bytes, so most payload bytes are zero. A zero byte leaves the
// xor out and only multiplies by the prime, so a byte followed by k zeros is one multiplication by
// the prime to the power k + 1: the serial chain of multiplications runs once per non-zero byte.
// Bit k of `pending` is set when byte k of the block is not zero.
uint64_t checksumBlock(uint64_t state, const uint8_t* block, uint64_t pending) {
    // state times prime^(next - last) is the true state before byte `next`.
    unsigned last = 0;
    while (pending != 0) {
        const auto next = static_cast<unsigned>(__builtin_ctzll(pending));
        pending &= pending - 1;
        state = (state * kPrimePowers[next - last]) ^ block[next];
        last = next;
    }
    return state * kPrimePowers[kBlockBytes - last];
}

#if defined(__SSE2__)

uint64_t nonZeroBytes(const __m128i (&lanes)[4]) {
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (unsigned i = 0; i < 4; ++i) {
        zeros |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes[i], zero)))} << (16 * i);
    }
    return ~zeros;
}

void loadBlock(const uint8_t* block, __m128i (&lanes)[4]) {
    for (unsigned i = 0; i < 4; ++i) {
        lanes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    }
}

#endif

} // namespace

uint64_t continueSaveChecksum(uint64_t state, std::span<const uint8_t> bytes) {
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t at = 0;
    for (; size - at >= kBlockBytes; at += kBlockBytes) {
#if defined(__SSE2__)
        __m128i lanes[4];
        loadBlock(data + at, lanes);
        state = checksumBlock(state, data + at, nonZeroBytes(lanes));
#else
        uint64_t pending = 0;
        for (size_t i = 0; i < kBlockBytes; ++i) {
            pending |= uint64_t{data[at + i] != 0} << i;
        }
        state = checksumBlock(state, data + at, pending);
#endif
    }
    return fnv1a64(state, data + at, size - at);
}

uint64_t saveChecksum(std::span<const uint8_t> payload) {
    return continueSaveChecksum(kFnv1a64Offset, payload);
}

} // namespace kavel
