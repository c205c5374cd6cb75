/*
 * Checks the sinc coefficient table and the mixer's cache of such tables, which is keyed by source
 * rate. The first test rebuilds the windowed sinc by hand and compares it with the table; the
 * others call prepareKernel to fill the cache and kernelFor to see which slots receive a kernel.
 * Filling the cache and handing out a kernel are separate steps with separate conditions.
 */
#include "audio/audio_mixer.h"
#include "audio/resample_kernel.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kavel {
namespace {

TEST(ResampleKernel, TapsCentreAndUnitGainPerPhase) {
    struct Case {
        uint32_t source;
        uint32_t output;
        uint32_t taps;
        // 0.94 when the rate goes up. When it goes down this is scaled by output / source, and
        // more taps are needed: 48000 to 22050 gives 0.4318 and 52 taps.
        double cutoff;
    };
    const Case cases[] = {
        {11025, 48000, 16, 0.94},  {22050, 48000, 16, 0.94},  {44100, 48000, 22, 0.94},
        {48000, 22050, 52, 0.94 * 22050.0 / 48000.0}, {384000, 11025, 256, 0.94 * 11025.0 / 384000.0},
        {1000, 384000, 16, 0.94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.output));
        const AudioResampleKernel kernel(c.source, c.output);
        EXPECT_EQ(kernel.taps, c.taps);
        EXPECT_EQ(kernel.centre, c.taps / 2 - 1);
        // 129 rows, phases 0 to 128 inclusive, so a fraction that rounds up to a whole frame still
        // has a row.
        ASSERT_EQ(kernel.coefficients.size(), size_t{129} * c.taps);
        for (uint32_t p = 0; p < kKernelPhases; ++p) {
            double sum = 0.0;
            for (uint32_t j = 0; j < kernel.taps; ++j) {
                sum += kernel.phase(p)[j];
            }
            // Rows summing to 1 keep a constant signal at its level whatever the fraction.
            EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << p;
        }
        // Phase 0 peaks on the current frame: sinc(0) = cutoff times window(0) = 1, before normalising.
        const float* zero = kernel.phase(0);
        EXPECT_EQ(std::max_element(zero, zero + kernel.taps) - zero, kernel.centre);
        double raw = 0.0;
        for (uint32_t j = 0; j < kernel.taps; ++j) {
            const double x = static_cast<double>(j) - kernel.centre;
            const double w = 0.42 + 0.5 * std::cos(2 * M_PI * x / kernel.taps) + 0.08 * std::cos(4 * M_PI * x / kernel.taps);
            // At x = 0 the sine quotient would be 0/0, so its limit, the cutoff, is used. The
            // weights w form a Blackman window.
            raw += (x == 0 ? c.cutoff : std::sin(c.cutoff * M_PI * x) / (M_PI * x)) * w;
        }
        EXPECT_NEAR(zero[kernel.centre], c.cutoff / raw, 1e-6);
        // Phase 128 is phase 0 moved one frame on.
        EXPECT_NEAR(kernel.phase(128)[kernel.centre + 1], zero[kernel.centre], 1e-6);
    }
}

std::shared_ptr<const AudioClip> clipAt(uint32_t rate, uint64_t frames = 100) {
    return test::dcClip(0.1, frames, rate);
}

TEST(ResampleKernel, CacheHoldsSixteenRatesAndEvictsTheLowest) {
    AudioMixer mixer;
    mixer.applyMixSettings({.resampling = true});
    for (uint32_t i = 0; i < 16; ++i) {
        mixer.prepareKernel(clipAt(8000 + i * 1000), false);
    }
    ASSERT_EQ(mixer.kernels.size(), 16u);
    // Holds its own reference, so it stays usable after the cache drops the entry.
    const auto kept = mixer.kernels.at(8000);
    // 15000 is already cached from i = 7, so the full cache does not change.
    mixer.prepareKernel(clipAt(15000), false);
    EXPECT_EQ(mixer.kernels.size(), 16u);
    EXPECT_TRUE(mixer.kernels.contains(8000)) << "a cached rate evicts nothing";
    // A seventeenth rate forces out the lowest key, 8000, although it is not the lowest in any
    // order of use.
    mixer.prepareKernel(clipAt(30000), false);
    EXPECT_FALSE(mixer.kernels.contains(8000));
    EXPECT_TRUE(mixer.kernels.contains(9000));
    EXPECT_EQ(mixer.kernels.size(), 16u);
    EXPECT_EQ(kept->taps, 16u) << "a slot's own reference outlives eviction";
}

TEST(ResampleKernel, WhichSlotsGetAKernel) {
    AudioMixer mixer;
    AudioVoice slot;
    slot.clip = clipAt(22050);
    EXPECT_FALSE(mixer.kernelFor(slot)) << "resampling off";
    mixer.prepareKernel(slot.clip, false);
    EXPECT_TRUE(mixer.kernels.empty());
    mixer.prepareKernel(slot.clip, true);
    EXPECT_EQ(mixer.kernels.size(), 1u) << "forced";

    mixer.applyMixSettings({.resampling = true});
    EXPECT_TRUE(mixer.kernelFor(slot));
    slot.clip = clipAt(22050, 10);
    EXPECT_FALSE(mixer.kernelFor(slot)) << "fewer frames than taps";
    // Exactly as many frames as taps is enough; the limit excludes only shorter clips.
    slot.clip = clipAt(22050, 16);
    EXPECT_TRUE(mixer.kernelFor(slot));
    slot.clip = clipAt(48000);
    EXPECT_FALSE(mixer.kernelFor(slot)) << "already at the output rate";
    // Forcing overrides the resampling setting but not the rate check.
    mixer.prepareKernel(slot.clip, true);
    EXPECT_FALSE(mixer.kernels.contains(48000));
}

} // namespace
} // namespace kavel
