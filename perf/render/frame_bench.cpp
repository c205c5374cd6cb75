// Frame cost of the renderer on the machine's GL (run under xvfb-run for Mesa's llvmpipe):
// 2,000 alpha-blended 32x32 sprites in a 640x480 window, alone, with every pass, and each pass's
// share. Mesa's llvmpipe uses LP_NUM_THREADS threads (default: one per core).

#include "render/gfx.h"

#include "bench_frame_parts.h"
#include "bench_runs.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Measures how long the same crowd of blended sprites takes to draw alone, with the effect passes,
// and split into steps. The window, GL objects and sprite positions are built on the first call of
// scene() and shared by the three benchmarks. A benchmark calls prepare before its timed loop,
// because the pass switches sit in the shared Gfx and keep the values the previous benchmark gave
// them.
constexpr int kSprites = 2000;
constexpr int kTextures = 16;
// Has to equal bench::kDiscSize, because the buffer from discSprite is uploaded with this width
// and height.
constexpr int kSpriteSize = 32;

struct Scene {
    SDL_Window* window = nullptr;
    Gfx gfx;
    std::array<uint32_t, kTextures> textures{};
    std::vector<std::array<float, 2>> positions;
    bool ready = false;
    std::string error;
};

Scene& scene()
{
    // Built once; a failure is kept too, so later calls get the same unready scene and its error
    // instead of a new attempt.
    static Scene s = [] {
        Scene made;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            made.error = SDL_GetError();
            return made;
        }
        // SDL uses these attributes when it creates the window and context, so they have to be set
        // first.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        made.window = SDL_CreateWindow("frame bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                       SDL_WINDOW_OPENGL);
        if (made.window == nullptr || !made.gfx.init(made.window)) {
            made.error = SDL_GetError();
            return made;
        }
        for (int t = 0; t < kTextures; ++t) {
            // Red climbs to 40 + 15 * 13 = 235 and green falls to 85, both within a byte; blue is
            // masked, so t = 4 gives 284 & 255 = 28.
            const std::vector<uint8_t> disc = bench::discSprite(
                {static_cast<uint8_t>(40 + t * 13), static_cast<uint8_t>(250 - t * 11), static_cast<uint8_t>((t * 71) & 255)},
                200);
            made.textures[static_cast<size_t>(t)] = made.gfx.createTexture(disc.data(), kSpriteSize, kSpriteSize, false);
        }
        std::mt19937 random(20240611);
        std::uniform_real_distribution<float> across(0.0f, 640.0f - kSpriteSize);
        std::uniform_real_distribution<float> down(0.0f, 480.0f - kSpriteSize);
        for (int i = 0; i < kSprites; ++i)
            made.positions.push_back({across(random), down(random)});
        made.ready = true;
        return made;
    }();
    return s;
}

void drawSprites(Scene& s)
{
    s.gfx.begin2D(640, 480);
    s.gfx.clear(0.03f, 0.03f, 0.05f);
    // 2000 / 16 is 125 sprites per texture with nothing left over; counts that do not divide
    // evenly would leave the last positions undrawn.
    const size_t perTexture = s.positions.size() / kTextures;
    for (size_t t = 0; t < kTextures; ++t) {
        s.gfx.beginQuads(s.textures[t], false, nullptr);
        for (size_t i = t * perTexture; i < (t + 1) * perTexture; ++i) {
            const float x = s.positions[i][0];
            const float y = s.positions[i][1];
            const float size = kSpriteSize;
            s.gfx.emitQuad(x, y, 0, 0, x + size, y, 1, 0, x + size, y + size, 1, 1, x, y + size, 0, 1);
        }
        s.gfx.endQuads();
    }
}

// Sets the passes of the full chain on or off.
bool configure(Scene& s, bool all, std::string& error)
{
    s.gfx.sceneFilters.useBloom = all ? 1 : 0;
    s.gfx.sceneFilters.useSharpen = all ? 1 : 0;
    s.gfx.crt.retroWarm = 2;
    s.gfx.brightness = all ? 75 : 50;
    return s.gfx.smaa.setEnabled(all, error) && s.gfx.sceneFilters.setEnabled(all, error) &&
           s.gfx.crt.setEnabled(all, error);
}

bool prepare(benchmark::State& state, bool all)
{
    Scene& s = scene();
    // A copy, so a configure failure is reported for this run without marking the shared scene as
    // broken.
    std::string error = s.error;
    if (!s.ready || !configure(s, all, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_SpriteFrame(benchmark::State& state)
{
    if (!prepare(state, false))
        return;
    Scene& s = scene();
    for (auto _ : state) {
        drawSprites(s);
        s.gfx.present();
        // Waits until GL has finished, so the time covers the rendering and not just handing over
        // the commands.
        glFinish();
    }
}
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond)->MinTime(kavel::benchMinTime(2.0));

void BM_FullChainFrame(benchmark::State& state)
{
    if (!prepare(state, true))
        return;
    Scene& s = scene();
    for (auto _ : state) {
        drawSprites(s);
        s.gfx.applySceneEffects();
        s.gfx.present();
        glFinish();
    }
}
BENCHMARK(BM_FullChainFrame)->Unit(benchmark::kMillisecond)->MinTime(kavel::benchMinTime(2.0));

// Each pass timed alone, with glFinish between passes; counters are milliseconds per frame.
void BM_PassShares(benchmark::State& state)
{
    if (!prepare(state, true))
        return;
    Scene& s = scene();
    // The waits between steps keep the passes from overlapping, so the shares need not add up to
    // the time of BM_FullChainFrame.
    bench::timePassShares(state, s.gfx, s.window, "sprites_ms", [&] { drawSprites(s); });
}
BENCHMARK(BM_PassShares)->Unit(benchmark::kMillisecond)->MinTime(kavel::benchMinTime(2.0));

} // namespace
} // namespace kavel
