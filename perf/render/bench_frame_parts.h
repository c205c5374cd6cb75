#pragma once

// Pieces shared by the frame benchmarks: a disc sprite and the per-pass timing of a frame.

#include "render/gfx.h"

#include <SDL.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel::bench {

inline constexpr int kDiscSize = 32;

// A 32x32 RGBA sprite of one colour: a disc of the given alpha on a transparent square.
inline std::vector<uint8_t> discSprite(const std::array<uint8_t, 3>& colour, uint8_t alpha)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kDiscSize * kDiscSize * 4));
    for (int y = 0; y < kDiscSize; ++y) {
        for (int x = 0; x < kDiscSize; ++x) {
            const float dx = static_cast<float>(x) - 15.5f;
            const float dy = static_cast<float>(y) - 15.5f;
            uint8_t* p = &pixels[static_cast<size_t>((y * kDiscSize + x) * 4)];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = dx * dx + dy * dy <= 15.5f * 15.5f ? alpha : 0;
        }
    }
    return pixels;
}

// Times each step of a frame with the passes of the full chain, glFinish after each; the counters
// are milliseconds per frame, the first one named by firstName.
template <typename DrawScene>
void timePassShares(benchmark::State& state, Gfx& gfx, SDL_Window* window, const char* firstName,
                    DrawScene&& drawScene)
{
    using Clock = std::chrono::steady_clock;
    std::array<double, 6> totals{};
    const auto timed = [&](size_t slot, auto&& work) {
        const auto start = Clock::now();
        work();
        glFinish();
        totals[slot] += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::string error;
    for (auto _ : state) {
        timed(0, drawScene);
        timed(1, [&] { gfx.smaa.apply(gfx.drawableWidth, gfx.drawableHeight, 640.0f, 480.0f, error); });
        timed(2, [&] { gfx.sceneFilters.apply(gfx.drawableWidth, gfx.drawableHeight, 640.0f, 480.0f, error); });
        timed(3, [&] { gfx.applyBrightness(); });
        timed(4, [&] { gfx.applyCrt(); });
        timed(5, [&] { SDL_GL_SwapWindow(window); });
    }
    const char* names[6] = {firstName, "smaa_ms", "filters_ms", "brightness_ms", "crt_ms", "swap_ms"};
    for (size_t i = 0; i < totals.size(); ++i)
        state.counters[names[i]] = benchmark::Counter(totals[i], benchmark::Counter::kAvgIterations);
}

} // namespace kavel::bench
