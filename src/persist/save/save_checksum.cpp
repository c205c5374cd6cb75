#include "persist/save/save_checksum.h"

#include "content/fnv1a.h"

#include <array>
#include <bit>
#include <cstring>

#include <zlib.h>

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

// Adler-32 over whole 64-byte blocks, in vector lanes. Over a block of bytes b[0..63] that starts
// from the sums (a, s), a grows by the bytes' total and s by 64 a plus the bytes weighted 64 down
// to 1. The lanes keep, from the start of a run: the bytes' total, the total before each block
// (summed, for the 64 a terms) and the weighted bytes. None overflows 32 bits within a run of
// kAdlerRunBlocks blocks; the run then folds into the scalar sums modulo the base.
constexpr uint32_t kAdlerBase = 65521;
constexpr size_t kAdlerRunBlocks = 256;

struct AdlerLanes {
    __m128i total = _mm_setzero_si128();
    __m128i totalsBefore = _mm_setzero_si128();
    __m128i weighted = _mm_setzero_si128();
    size_t blocks = 0;

    void add(const __m128i (&lanes)[4]) {
        const __m128i zero = _mm_setzero_si128();
        alignas(16) static constexpr int16_t kWeights[8][8] = {
            {64, 63, 62, 61, 60, 59, 58, 57}, {56, 55, 54, 53, 52, 51, 50, 49}, {48, 47, 46, 45, 44, 43, 42, 41},
            {40, 39, 38, 37, 36, 35, 34, 33}, {32, 31, 30, 29, 28, 27, 26, 25}, {24, 23, 22, 21, 20, 19, 18, 17},
            {16, 15, 14, 13, 12, 11, 10, 9},  {8, 7, 6, 5, 4, 3, 2, 1}};
        totalsBefore = _mm_add_epi32(totalsBefore, total);
        const __m128i sums = _mm_add_epi32(_mm_add_epi32(_mm_sad_epu8(lanes[0], zero), _mm_sad_epu8(lanes[1], zero)),
                                           _mm_add_epi32(_mm_sad_epu8(lanes[2], zero), _mm_sad_epu8(lanes[3], zero)));
        total = _mm_add_epi32(total, sums);
        __m128i products = zero;
        for (unsigned i = 0; i < 4; ++i) {
            const auto* low = reinterpret_cast<const __m128i*>(kWeights[2 * i]);
            const auto* high = reinterpret_cast<const __m128i*>(kWeights[2 * i + 1]);
            products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpacklo_epi8(lanes[i], zero), _mm_load_si128(low)));
            products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpackhi_epi8(lanes[i], zero), _mm_load_si128(high)));
        }
        weighted = _mm_add_epi32(weighted, products);
        ++blocks;
    }

    static uint64_t laneSum(__m128i value) {
        alignas(16) uint32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(parts), value);
        return uint64_t{parts[0]} + parts[1] + parts[2] + parts[3];
    }

    // Folds the run into the scalar sums and starts a new one.
    uint32_t fold(uint32_t adler) {
        const uint64_t a = adler & 0xffffu;
        const uint64_t s = adler >> 16;
        const uint64_t newA = (a + laneSum(total)) % kAdlerBase;
        const uint64_t newS = (s + kBlockBytes * blocks * a + kBlockBytes * laneSum(totalsBefore) + laneSum(weighted)) %
                              kAdlerBase;
        *this = AdlerLanes{};
        return static_cast<uint32_t>(newS << 16 | newA);
    }
};

#endif

// zlib's own sum; it answers 1 for a null pointer whatever the sum so far, so no bytes add nothing.
uint32_t zlibAdler32(uint32_t adler, const uint8_t* bytes, size_t size) {
    return size == 0 ? adler : static_cast<uint32_t>(adler32_z(adler, bytes, size));
}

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

uint32_t continueAdler32(uint32_t adler, std::span<const uint8_t> bytes) {
#if defined(__SSE2__)
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t at = 0;
    AdlerLanes lanes;
    for (; size - at >= kBlockBytes; at += kBlockBytes) {
        __m128i block[4];
        loadBlock(data + at, block);
        lanes.add(block);
        if (lanes.blocks == kAdlerRunBlocks) {
            adler = lanes.fold(adler);
        }
    }
    return zlibAdler32(lanes.fold(adler), data + at, size - at);
#else
    return zlibAdler32(adler, bytes.data(), bytes.size());
#endif
}

// The checksum's chain of multiplications waits on each product; the Adler-32's vector work needs
// no result of it, so it runs in the chain's shadow while the block is at hand.
void continueBothSums(uint64_t& checksum, uint32_t& adler, std::span<const uint8_t> bytes) {
#if defined(__SSE2__)
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t at = 0;
    uint64_t state = checksum;
    uint32_t sum = adler;
    AdlerLanes lanes;
    for (; size - at >= kBlockBytes; at += kBlockBytes) {
        __m128i block[4];
        loadBlock(data + at, block);
        lanes.add(block);
        state = checksumBlock(state, data + at, nonZeroBytes(block));
        if (lanes.blocks == kAdlerRunBlocks) {
            sum = lanes.fold(sum);
        }
    }
    checksum = fnv1a64(state, data + at, size - at);
    adler = zlibAdler32(lanes.fold(sum), data + at, size - at);
#else
    checksum = continueSaveChecksum(checksum, bytes);
    adler = continueAdler32(adler, bytes);
#endif
}

} // namespace kavel
