/*
 * Computes windowed-sinc dot products over 16-bit PCM, singly and as runs of many output frames. A
 * run locates the frames and phase row for each position, adds the weighted result to the stereo
 * buffer, and stops before a frame whose window leaves the clip or that lies in the end fade;
 * position and the returned index tell the caller where to go on. On x86 there are SSE2 and AVX2
 * versions, chosen by a processor check made at start-up; elsewhere plain loops stand in. The
 * caller must check the window for a single dot product itself.
 */
#include "audio/sinc_vector.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVEL_SINC_X86 1
#endif

namespace kavel {

namespace {

// Maps -32768..32767 to -1.0 up to just below 1.0.
constexpr float kSampleScale = 1.0f / 32768.0f;

// Copies the bytes because the PCM data need not be aligned for a 16-bit read.
int16_t sampleAt(const uint8_t* p) {
    int16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The run loop, written out once per instruction set so that its dot product inlines there.
#define KAVEL_SINC_RUN_BODY(MONO, STEREO)                                                                     \
    const auto count = static_cast<double>(run.frameCount);                                                   \
    const auto centre = static_cast<int64_t>(run.centre);                                                     \
    const uint64_t frameBytes = static_cast<uint64_t>(run.channels) * 2;                                      \
    double p = position;                                                                                      \
    while (k < frames) {                                                                                      \
        if (p >= count || (run.endFade && count - p < run.endFadeFrames)) {                                   \
            break;                                                                                            \
        }                                                                                                     \
        const auto i = static_cast<uint64_t>(p);                                                              \
        const int64_t first = static_cast<int64_t>(i) - centre;                                               \
        if (first < 0 || static_cast<uint64_t>(first) + run.readFrames > run.frameCount) {                    \
            break;                                                                                            \
        }                                                                                                     \
        const auto t = static_cast<float>(p - static_cast<double>(i));                                        \
        const float* row = run.coefficients + static_cast<size_t>(nearestPhase(t, run.phaseSteps)) * run.taps; \
        const uint8_t* frame = run.pcm + static_cast<uint64_t>(first) * frameBytes;                           \
        float out[2];                                                                                         \
        if (run.channels == 2) {                                                                              \
            STEREO(frame, row, run.taps, out);                                                                \
        } else {                                                                                              \
            MONO(frame, row, run.taps, out);                                                                  \
        }                                                                                                     \
        buffer[2 * k] += out[0] * run.gainLeft;                                                               \
        buffer[2 * k + 1] += out[1] * run.gainRight;                                                          \
        ++k;                                                                                                  \
        p += run.ratio;                                                                                       \
    }                                                                                                         \
    position = p;                                                                                             \
    return k;

#if KAVEL_SINC_X86

// Lanes a, b, c, d fold to a+c and b+d, which are then added in lane 0.
float horizontalSum(__m128 v) {
    const __m128 high = _mm_movehl_ps(v, v);
    const __m128 pair = _mm_add_ps(v, high);
    const __m128 odd = _mm_shuffle_ps(pair, pair, 0x55);
    return _mm_cvtss_f32(_mm_add_ss(pair, odd));
}

// Takes four taps at a time, then the rest one by one, so it reads exactly taps samples. The
// single result goes to both sides.
inline __attribute__((always_inline)) void mono16Sse2(const uint8_t* first, const float* coefficients, uint32_t taps, float out[2]) {
    __m128 acc = _mm_setzero_ps();
    const __m128i zero = _mm_setzero_si128();
    uint32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + j * 2));
        // Each sample lands in the high half of a 32-bit lane above zeros; the arithmetic shift
        // brings it down with its sign. 0xFFFE becomes 0xFFFE0000, then -2.
        const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(zero, raw), 16);
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_loadu_ps(coefficients + j)));
    }
    float sum = horizontalSum(acc);
    for (; j < taps; ++j) {
        sum += static_cast<float>(sampleAt(first + j * 2)) * coefficients[j];
    }
    out[0] = out[1] = sum * kSampleScale;
}

// As mono16Sse2, with 4 bytes per frame and one sum for each side.
inline __attribute__((always_inline)) void stereo16Sse2(const uint8_t* first, const float* coefficients, uint32_t taps, float out[2]) {
    __m128 left = _mm_setzero_ps();
    __m128 right = _mm_setzero_ps();
    uint32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        // Each 32-bit lane holds one frame: left in the low half, right in the high half.
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + j * 4));
        const __m128 c = _mm_loadu_ps(coefficients + j);
        // Shifting left by 16 drops the right sample, and shifting back extends the left one's
        // sign. The right sample already sits on top and needs one shift.
        left = _mm_add_ps(left, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(raw, 16), 16)), c));
        right = _mm_add_ps(right, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(raw, 16)), c));
    }
    float l = horizontalSum(left);
    float r = horizontalSum(right);
    for (; j < taps; ++j) {
        l += static_cast<float>(sampleAt(first + j * 4)) * coefficients[j];
        r += static_cast<float>(sampleAt(first + j * 4 + 2)) * coefficients[j];
    }
    out[0] = l * kSampleScale;
    out[1] = r * kSampleScale;
}

// Lanes 0..n-1 set: loads only the coefficients of the last, partial group of taps.
__attribute__((target("avx2,fma"))) __m256i tailMask(uint32_t n) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lanes compare as n > index: n = 4 sets lanes 0 to 3 and clears 4 to 7.
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), lanes);
}

__attribute__((target("avx2,fma"))) float horizontalSum256(__m256 v) {
    return horizontalSum(_mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
}

// With 20 taps, the group at j = 16 loads four weights and zeros for the rest. A full load would
// pick up the next phase's weights, or run past the table on the last row.
__attribute__((target("avx2,fma"))) __m256 coefficientGroup(const float* coefficients, uint32_t j, uint32_t taps) {
    return j + 8 <= taps ? _mm256_loadu_ps(coefficients + j) : _mm256_maskload_ps(coefficients + j, tailMask(taps - j));
}

// Samples are loaded eight at a time even for a partial group, so up to seven frames past the last
// tap are read and weighed by zero. The caller must make sure they lie inside the clip, as
// renderVoice does with readFrames.
inline __attribute__((always_inline, target("avx2,fma"))) void mono16Avx2(const uint8_t* first, const float* coefficients, uint32_t taps,
                                                    float out[2]) {
    __m256 acc = _mm256_setzero_ps();
    for (uint32_t j = 0; j < taps; j += 8) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + j * 2));
        const __m256 samples = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(raw));
        acc = _mm256_fmadd_ps(samples, coefficientGroup(coefficients, j, taps), acc);
    }
    out[0] = out[1] = horizontalSum256(acc) * kSampleScale;
}

// Reads 32 bytes, eight frames, per group, with the same reach past the last tap as mono16Avx2.
inline __attribute__((always_inline, target("avx2,fma"))) void stereo16Avx2(const uint8_t* first, const float* coefficients, uint32_t taps,
                                                      float out[2]) {
    __m256 left = _mm256_setzero_ps();
    __m256 right = _mm256_setzero_ps();
    for (uint32_t j = 0; j < taps; j += 8) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + j * 4));
        const __m256 c = coefficientGroup(coefficients, j, taps);
        left = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(raw, 16), 16)), c, left);
        right = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(raw, 16)), c, right);
    }
    out[0] = horizontalSum256(left) * kSampleScale;
    out[1] = horizontalSum256(right) * kSampleScale;
}

uint64_t runSse2(const SincRun& run, double& position, float* buffer, uint64_t k, uint64_t frames) {
    KAVEL_SINC_RUN_BODY(mono16Sse2, stereo16Sse2)
}

// The target must match runAvx2's for these helpers to be inlined into it.
#define KAVEL_AVX2 inline __attribute__((always_inline, target("avx2,fma")))

// Like mono16Avx2 but returns the eight partial sums unreduced, so that runAvx2 can fold two
// frames together. whole and mask are worked out once per run, not per group.
KAVEL_AVX2 __m256 monoSums(const uint8_t* frame, const float* row, uint32_t taps, uint32_t whole, __m256i mask) {
    __m256 acc = _mm256_setzero_ps();
    for (uint32_t j = 0; j < taps; j += 8) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + j * 2));
        const __m256 c = j < whole ? _mm256_loadu_ps(row + j) : _mm256_maskload_ps(row + j, mask);
        acc = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(raw)), c, acc);
    }
    return acc;
}

// Left and right partial sums of a stereo frame, paired: left 0+1, 2+3, right 0+1, 2+3 in each half.
KAVEL_AVX2 __m128 stereoSums(const uint8_t* frame, const float* row, uint32_t taps, uint32_t whole, __m256i mask) {
    __m256 left = _mm256_setzero_ps();
    __m256 right = _mm256_setzero_ps();
    for (uint32_t j = 0; j < taps; j += 8) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + j * 4));
        const __m256 c = j < whole ? _mm256_loadu_ps(row + j) : _mm256_maskload_ps(row + j, mask);
        left = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(raw, 16), 16)), c, left);
        right = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(raw, 16)), c, right);
    }
    // hadd works within each 128-bit half, so the halves still have to be added; the result holds
    // two left sums, then two right.
    const __m256 halves = _mm256_hadd_ps(left, right);
    return _mm_add_ps(_mm256_castps256_ps128(halves), _mm256_extractf128_ps(halves, 1));
}

// The AVX2 run renders two frames per step where it can, sharing their reductions and their store;
// the arithmetic per tap is that of stereo16Avx2 and mono16Avx2.
__attribute__((target("avx2,fma"))) uint64_t runAvx2(const SincRun& run, double& position, float* buffer,
                                                     uint64_t k, uint64_t frames) {
    const auto count = static_cast<double>(run.frameCount);
    const auto centre = static_cast<int64_t>(run.centre);
    const uint64_t frameBytes = static_cast<uint64_t>(run.channels) * 2;
    const uint32_t taps = run.taps;
    // 20 taps give whole = 16 and a mask of four lanes; with a multiple of 8 the mask is empty and
    // unused.
    const uint32_t whole = taps / 8 * 8;
    const __m256i mask = tailMask(taps - whole);
    const __m128 gains = _mm_setr_ps(run.gainLeft, run.gainRight, run.gainLeft, run.gainRight);
    const __m128 scale = _mm_set1_ps(kSampleScale);
    const bool stereo = run.channels == 2;
    // The first frame read and the phase row for position p, or false where the run must stop.
    const auto locate = [&](double p, const uint8_t*& frame, const float*& row) {
        // This loop applies no fade, so it hands the fade zone back to the caller along with the
        // clip's end.
        if (p >= count || (run.endFade && count - p < run.endFadeFrames)) {
            return false;
        }
        const auto i = static_cast<uint64_t>(p);
        const int64_t first = static_cast<int64_t>(i) - centre;
        // Checks the rounded-up window, since the last group may load more frames than there are
        // taps to weigh.
        if (first < 0 || static_cast<uint64_t>(first) + run.readFrames > run.frameCount) {
            return false;
        }
        const auto t = static_cast<float>(p - static_cast<double>(i));
        row = run.coefficients + static_cast<size_t>(nearestPhase(t, run.phaseSteps)) * taps;
        frame = run.pcm + static_cast<uint64_t>(first) * frameBytes;
        return true;
    };
    double p = position;
    while (k < frames) {
        const uint8_t* frameA = nullptr;
        const float* rowA = nullptr;
        if (!locate(p, frameA, rowA)) {
            break;
        }
        // Positions advance by repeated addition, as in the one-frame loop, so pairing frames does
        // not change where they fall.
        const double next = p + run.ratio;
        const uint8_t* frameB = nullptr;
        const float* rowB = nullptr;
        float* out = buffer + 2 * k;
        // Pairs only when a second frame fits both the block and the clip; otherwise frame A goes
        // alone and the next turn decides whether to stop.
        if (k + 1 < frames && locate(next, frameB, rowB)) {
            __m128 both; // left A, right A, left B, right B
            if (stereo) {
                // The last hadd joins each frame's two left and two right sums, giving the lane
                // order noted above.
                both = _mm_hadd_ps(stereoSums(frameA, rowA, taps, whole, mask),
                                   stereoSums(frameB, rowB, taps, whole, mask));
            } else {
                // Within each half this gives two sums of A, then two of B; adding the halves
                // leaves A, A, B, B still to be paired.
                const __m256 sums = _mm256_hadd_ps(monoSums(frameA, rowA, taps, whole, mask),
                                                   monoSums(frameB, rowB, taps, whole, mask));
                const __m128 quad = _mm_add_ps(_mm256_castps256_ps128(sums), _mm256_extractf128_ps(sums, 1));
                const __m128 pair = _mm_hadd_ps(quad, quad);               // A, B, A, B
                both = _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(1, 1, 0, 0)); // A, A, B, B
            }
            _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(_mm_mul_ps(both, scale), gains)));
            k += 2;
            p = next + run.ratio;
            continue;
        }
        __m128 pair; // left, right, ...
        if (stereo) {
            const __m128 quad = stereoSums(frameA, rowA, taps, whole, mask);
            // Gives left, right, left, right; the low two lanes are the ones stored.
            pair = _mm_hadd_ps(quad, quad);
        } else {
            const __m256 acc = monoSums(frameA, rowA, taps, whole, mask);
            const __m128 quad = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
            const __m128 twos = _mm_hadd_ps(quad, quad);
            // Two folds bring the whole sum into every lane, so left and right get the same mono
            // value.
            pair = _mm_hadd_ps(twos, twos);
        }
        // Loads 8 bytes, one stereo frame, with the upper lanes zero. A 16-byte access could reach
        // past the end of the buffer when this is the last frame.
        const __m128 before = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(out)));
        const __m128 after = _mm_add_ps(before, _mm_mul_ps(_mm_mul_ps(pair, scale), gains));
        _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(after));
        ++k;
        p = next;
    }
    position = p;
    return k;
}

const SincKernels kSse2{"sse2", mono16Sse2, stereo16Sse2, runSse2};
const SincKernels kAvx2{"avx2+fma", mono16Avx2, stereo16Avx2, runAvx2};

// The AVX2 functions are built for both features, so both must be present. The init call is needed
// because this runs during static initialisation, possibly before the compiler runtime has filled
// in its processor data.
bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// False until its initialiser runs, so a call of sincKernels from an earlier static initialiser
// gets the SSE2 set.
const bool kHasAvx2 = hasAvx2();

#else

void mono16Plain(const uint8_t* first, const float* coefficients, uint32_t taps, float out[2]) {
    float sum = 0.0f;
    for (uint32_t j = 0; j < taps; ++j) {
        sum += static_cast<float>(sampleAt(first + j * 2)) * coefficients[j];
    }
    out[0] = out[1] = sum * kSampleScale;
}

// Frames are interleaved: left at byte 0 and right at byte 2 of each 4.
void stereo16Plain(const uint8_t* first, const float* coefficients, uint32_t taps, float out[2]) {
    float l = 0.0f;
    float r = 0.0f;
    for (uint32_t j = 0; j < taps; ++j) {
        l += static_cast<float>(sampleAt(first + j * 4)) * coefficients[j];
        r += static_cast<float>(sampleAt(first + j * 4 + 2)) * coefficients[j];
    }
    out[0] = l * kSampleScale;
    out[1] = r * kSampleScale;
}

uint64_t runPlain(const SincRun& run, double& position, float* buffer, uint64_t k, uint64_t frames) {
    KAVEL_SINC_RUN_BODY(mono16Plain, stereo16Plain)
}

const SincKernels kPlain{"plain", mono16Plain, stereo16Plain, runPlain};

#endif

} // namespace

#if KAVEL_SINC_X86

const SincKernels& sincKernels() {
    return kHasAvx2 ? kAvx2 : kSse2;
}
const SincKernels* sincKernelsSse2() {
    return &kSse2;
}
// Null tells the caller that this processor cannot run the AVX2 set.
const SincKernels* sincKernelsAvx2() {
    return kHasAvx2 ? &kAvx2 : nullptr;
}

#else

const SincKernels& sincKernels() {
    return kPlain;
}
// Null when built for other processors, where the plain set is the one in use.
const SincKernels* sincKernelsSse2() {
    return nullptr;
}
const SincKernels* sincKernelsAvx2() {
    return nullptr;
}

#endif

} // namespace kavel
