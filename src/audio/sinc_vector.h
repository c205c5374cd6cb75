#pragma once

// Hand-written vector dot products of one sinc phase with 16-bit frames, chosen once at start-up
// by what the processor offers (AVX2 with FMA, else SSE2). The renderer uses them where every tap
// reads a frame of an in-memory clip directly.

#include <cstdint>

namespace kavel {

// The kernels read taps rounded up to a multiple of this many frames (the surplus weighs 0).
inline constexpr uint32_t kSincReadFrames = 8;

// first: the 16-bit frame under tap 0; coefficients: one phase row of taps values.
// Writes left and right as -1..1 (mono: the same value twice).
using SincDot = void (*)(const uint8_t* first, const float* coefficients, uint32_t taps, float out[2]);

struct SincKernels {
    const char* name = "";
    SincDot mono16 = nullptr;
    SincDot stereo16 = nullptr;
};

// The set chosen for this processor.
const SincKernels& sincKernels();
// A particular set, or nullptr when this processor (or build) lacks it: for tests and benchmarks.
const SincKernels* sincKernelsSse2();
const SincKernels* sincKernelsAvx2();

} // namespace kavel
