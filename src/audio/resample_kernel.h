#pragma once

// Windowed-sinc tables for converting one source rate to the output rate.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavel {

inline constexpr uint32_t kKernelPhases = 129; // fractions 0/128 .. 128/128 of a frame
inline constexpr uint32_t kKernelPhaseSteps = 128;
inline constexpr uint32_t kKernelMinTaps = 16;
inline constexpr uint32_t kKernelMaxTaps = 256;
inline constexpr size_t kKernelCacheLimit = 16;

struct AudioResampleKernel {
    uint32_t taps = 0;   // even, 16..256
    uint32_t centre = 0; // taps / 2 - 1: tap j weighs the frame at offset j - centre
    std::vector<float> coefficients; // kKernelPhases x taps, phase-major; every phase sums to 1

    AudioResampleKernel(uint32_t sourceRate, uint32_t outputRate);

    const float* phase(uint32_t p) const { return coefficients.data() + static_cast<size_t>(p) * taps; }
};

} // namespace kavel
