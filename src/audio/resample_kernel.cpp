/*
 * Builds the table of windowed-sinc weights that renderVoice reads for one rate pair: a row per
 * fraction of a frame, from 0 to 128/128, each weighing the source frames around the position.
 */
#include "audio/resample_kernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavel {

AudioResampleKernel::AudioResampleKernel(uint32_t sourceRate, uint32_t outputRate) {
    const double s = sourceRate;
    const double d = outputRate;
    // Rounded down to even: 44100 to 48000 Hz gives ceil(22.05) = 23, then 22; 96000 to 48000
    // gives 48.
    const auto wanted = static_cast<uint64_t>(std::ceil(s * 24.0 / d)) & ~uint64_t{1};
    taps = static_cast<uint32_t>(std::clamp<uint64_t>(wanted, kKernelMinTaps, kKernelMaxTaps));
    centre = taps / 2 - 1;
    const double cutoff = std::min(1.0, d / s) * 0.94;
    const double pi = std::numbers::pi;
    const double width = taps;

    coefficients.assign(static_cast<size_t>(kKernelPhases) * taps, 0.0f);
    for (uint32_t p = 0; p < kKernelPhases; ++p) {
        float* row = coefficients.data() + static_cast<size_t>(p) * taps;
        double sum = 0.0;
        for (uint32_t j = 0; j < taps; ++j) {
            const double x = static_cast<double>(j) - static_cast<double>(centre) - p / double(kKernelPhaseSteps);
            const double window = std::abs(x) < width * 0.5
                                      ? 0.42 + 0.5 * std::cos(2.0 * pi * x / width) + 0.08 * std::cos(4.0 * pi * x / width)
                                      : 0.0;
            // The limit of the sinc at x = 0, where the quotient would be 0/0.
            const double sinc = std::abs(x) < 1e-12 ? cutoff : std::sin(cutoff * pi * x) / (pi * x);
            row[j] = static_cast<float>(sinc * window);
            sum += sinc * window;
        }
        for (uint32_t j = 0; j < taps; ++j) {
            // Dividing by the row's sum keeps a constant signal at its level whichever phase is
            // read.
            row[j] = static_cast<float>(row[j] / sum);
        }
    }
}

} // namespace kavel
