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

// lroundf of a non-negative phase position: the nearest of the 129 phases, ties away from zero.
inline uint32_t nearestPhase(float t, uint32_t steps) {
    const float x = t * static_cast<float>(steps);
    const auto whole = static_cast<uint32_t>(x);
    return whole + (x - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
}

// A run of output frames of one in-memory 16-bit voice whose gains have settled: every frame reads
// its taps straight from the clip and adds them, scaled by the gains, into the buffer.
struct SincRun {
    const uint8_t* pcm = nullptr;
    uint64_t frameCount = 0;
    uint32_t channels = 1;
    const float* coefficients = nullptr; // phase-major, taps per phase
    uint32_t taps = 0;
    uint32_t centre = 0;
    uint32_t phaseSteps = 128;
    uint64_t readFrames = 0; // taps rounded up to kSincReadFrames
    bool endFade = false;    // stop where the last millisecond's fade begins
    double endFadeFrames = 0.0;
    double ratio = 1.0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
};

// Renders from frame k while the run's conditions hold (position inside the clip and short of the
// end fade, every tap inside the clip); returns the new k and advances position.
using SincRunFn = uint64_t (*)(const SincRun& run, double& position, float* buffer, uint64_t k, uint64_t frames);

struct SincKernels {
    const char* name = "";
    SincDot mono16 = nullptr;
    SincDot stereo16 = nullptr;
    SincRunFn run = nullptr;
};

// The set chosen for this processor.
const SincKernels& sincKernels();
// A particular set, or nullptr when this processor (or build) lacks it: for tests and benchmarks.
const SincKernels* sincKernelsSse2();
const SincKernels* sincKernelsAvx2();

} // namespace kavel
