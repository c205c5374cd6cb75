// Cost of the full-screen passes against the plain frame they follow, at 640x480 and 1280x960 (run
// under tests/render/with_display.sh for Mesa's llvmpipe; LP_NUM_THREADS sets its threads). The
// frame is a game-like one: opaque 32x32 terrain tiles over the whole canvas and 300 alpha-blended
// sprites. Each pass is timed alone and in the full chain; the ratios within one run are what
// count on a busy machine.
//
// KAVEL_POST_FRAMES=DIR writes one frame of each pass and size to DIR (binary PPM, bottom row
// first) before timing, for comparing two builds pixel by pixel.

#include "render/gfx.h"

#include "bench_frame_parts.h"
#include "bench_runs.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Draws one fixed tile-and-sprite frame at two window sizes and times it with chosen effect
// passes. scene(width) keeps one window and GL context per width and makes the asked one current,
// so a benchmark has to call it before touching GL. prepare then sets the pass switches, which
// stay in that scene's Gfx until the next configure. Besides the whole frame, there are benchmarks
// for the chain's separate steps and for copying the drawable into a texture.
constexpr int kTileSize = 32;
constexpr int kTileKinds = 8;
constexpr int kSprites = 300;
constexpr int kSpriteKinds = 8;

// The order has to match kPassNames, which these values index. A new pass goes before kPassCount,
// with a name in the same place, and into the argument list of BM_PostFrame; writeFrames picks it
// up by itself.
enum Pass : int64_t { kPlain, kSmaa, kBloom, kSharpen, kBrightness, kCrt, kChain, kPassCount };
constexpr const char* kPassNames[kPassCount] = {"plain", "smaa", "bloom", "sharpen", "brightness", "crt", "chain"};

struct Scene {
    SDL_Window* window = nullptr;
    Gfx gfx;
    std::array<uint32_t, kTileKinds> tiles{};
    std::array<uint32_t, kSpriteKinds> sprites{};
    std::vector<std::array<float, 3>> spritePlaces; // x, y, kind
    bool ready = false;
    std::string error;
};

// Blocks of flat colour with a few bright ones: edges for the anti-aliasing, highlights for the glow.
std::vector<uint8_t> tilePixels(std::mt19937& random)
{
    std::uniform_int_distribution<int> channel(20, 180);
    std::uniform_int_distribution<int> chance(0, 9);
    std::vector<uint8_t> pixels(kTileSize * kTileSize * 4);
    for (int by = 0; by < kTileSize; by += 8) {
        for (int bx = 0; bx < kTileSize; bx += 8) {
            const bool bright = chance(random) == 0;
            // Braced values are evaluated left to right, so the random draws go to red, green and
            // blue in a fixed order.
            const std::array<int, 3> colour = bright ? std::array<int, 3>{250, 240, 200}
                                                     : std::array<int, 3>{channel(random), channel(random),
                                                                          channel(random)};
            for (int y = by; y < by + 8; ++y) {
                for (int x = bx; x < bx + 8; ++x) {
                    uint8_t* p = &pixels[static_cast<size_t>((y * kTileSize + x) * 4)];
                    p[0] = static_cast<uint8_t>(colour[0]);
                    p[1] = static_cast<uint8_t>(colour[1]);
                    p[2] = static_cast<uint8_t>(colour[2]);
                    p[3] = 255;
                }
            }
        }
    }
    return pixels;
}

void makeCurrent(Scene& s)
{
    SDL_GL_MakeCurrent(s.window, s.gfx.glContext);
}

Scene& scene(int width)
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& slot = scenes[width];
    if (slot) {
        makeCurrent(*slot);
        return *slot;
    }
    // The slot is filled before the setup runs, so a scene that failed stays in the map with ready
    // false and its error, and is not built again.
    slot = std::make_unique<Scene>();
    Scene& made = *slot;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        made.error = SDL_GetError();
        return made;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    made.window = SDL_CreateWindow("post pass bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                   width * 3 / 4, SDL_WINDOW_OPENGL);
    if (made.window == nullptr || !made.gfx.init(made.window)) {
        made.error = SDL_GetError();
        return made;
    }
    // Without this a swap could wait for the display and hide the cost of the passes. A failure
    // here is not fatal, and the error text is cleared below.
    made.gfx.setVSync(false, made.error);
    // Seeded anew for each scene, so both widths show the same tiles and sprites.
    std::mt19937 random(20261215);
    for (uint32_t& tile : made.tiles)
        tile = made.gfx.createTexture(tilePixels(random).data(), kTileSize, kTileSize, false);
    for (int kind = 0; kind < kSpriteKinds; ++kind)
        made.sprites[static_cast<size_t>(kind)] =
            made.gfx.createTexture(bench::discSprite({static_cast<uint8_t>(40 + kind * 26),
                                                      static_cast<uint8_t>(250 - kind * 20),
                                                      static_cast<uint8_t>((kind * 71) & 255)},
                                                     220)
                                       .data(),
                                   bench::kDiscSize, bench::kDiscSize, false);
    std::uniform_real_distribution<float> across(0.0f, 640.0f - kTileSize);
    std::uniform_real_distribution<float> down(0.0f, 480.0f - kTileSize);
    for (int i = 0; i < kSprites; ++i)
        made.spritePlaces.push_back({across(random), down(random), static_cast<float>(i % kSpriteKinds)});
    made.error.clear();
    made.ready = true;
    return made;
}

void drawFrame(Scene& s)
{
    // The canvas stays 640x480 units at both window sizes, so the geometry is the same and the
    // larger window has four times the pixels.
    s.gfx.begin2D(640, 480);
    s.gfx.clear(0.03f, 0.03f, 0.05f);
    constexpr float size = kTileSize;
    // One batch per texture: each kind scans all 20 x 15 tiles and draws its own. Tile (3, 2)
    // gives 21 + 6 = 27, and 27 % 8 = 3, so it is drawn in the batch of kind 3.
    for (size_t kind = 0; kind < kTileKinds; ++kind) {
        s.gfx.beginQuads(s.tiles[kind], false, nullptr);
        for (int ty = 0; ty < 480 / kTileSize; ++ty) {
            for (int tx = 0; tx < 640 / kTileSize; ++tx) {
                if (static_cast<size_t>((tx * 7 + ty * 3) % kTileKinds) != kind)
                    continue;
                const float x = static_cast<float>(tx) * size;
                const float y = static_cast<float>(ty) * size;
                s.gfx.emitQuad(x, y, 0, 0, x + size, y, 1, 0, x + size, y + size, 1, 1, x, y + size, 0, 1);
            }
        }
        s.gfx.endQuads();
    }
    for (size_t kind = 0; kind < kSpriteKinds; ++kind) {
        s.gfx.beginQuads(s.sprites[kind], false, nullptr);
        for (const auto& [x, y, k] : s.spritePlaces) {
            if (static_cast<size_t>(k) == kind)
                s.gfx.emitQuad(x, y, 0, 0, x + size, y, 1, 0, x + size, y + size, 1, 1, x, y + size, 0, 1);
        }
        s.gfx.endQuads();
    }
}

bool configure(Scene& s, int64_t pass, std::string& error)
{
    const bool chain = pass == kChain;
    s.gfx.sceneFilters.useFxaa = 0;
    s.gfx.sceneFilters.useBloom = chain || pass == kBloom ? 1 : 0;
    s.gfx.sceneFilters.useSharpen = chain || pass == kSharpen ? 1 : 0;
    s.gfx.crt.retroWarm = 2;
    s.gfx.brightness = chain || pass == kBrightness ? 75 : 50;
    // Bloom and sharpen share sceneFilters, which is enabled when either is wanted.
    const bool filters = s.gfx.sceneFilters.useBloom != 0 || s.gfx.sceneFilters.useSharpen != 0;
    // Stops at the first failure, leaving the passes after it as they were; the callers then skip
    // this pass.
    return s.gfx.smaa.setEnabled(chain || pass == kSmaa, error) && s.gfx.sceneFilters.setEnabled(filters, error) &&
           s.gfx.crt.setEnabled(chain || pass == kCrt, error);
}

void renderFrame(Scene& s)
{
    drawFrame(s);
    s.gfx.applySceneEffects();
    s.gfx.present();
    glFinish();
}

// One frame of each pass and size, read back before the swap.
void writeFrames(const char* folder)
{
    for (int width : {640, 1280}) {
        Scene& s = scene(width);
        std::string error;
        if (!s.ready)
            continue;
        for (int64_t pass = 0; pass < kPassCount; ++pass) {
            if (!configure(s, pass, error)) {
                std::fprintf(stderr, "%s: %s\n", kPassNames[pass], error.c_str());
                continue;
            }
            // After a swap the back buffer's contents are undefined, so present must not swap
            // before the pixels are read; the swap is done by hand afterwards.
            s.gfx.swapOnPresent = false;
            drawFrame(s);
            s.gfx.applySceneEffects();
            s.gfx.present();
            s.gfx.swapOnPresent = true;
            const int w = s.gfx.drawableWidth;
            const int h = s.gfx.drawableHeight;
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
            // The buffer has exactly w * 3 bytes a row. With GL's default alignment of 4, a width
            // of 643 would take 1932 bytes a row instead of 1929 and overrun it.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            SDL_GL_SwapWindow(s.window);
            const std::string path =
                std::string(folder) + "/" + kPassNames[pass] + "_" + std::to_string(width) + ".ppm";
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                continue;
            }
            std::fprintf(file, "P6\n%d %d\n255\n", w, h);
            std::fwrite(pixels.data(), 1, pixels.size(), file);
            std::fclose(file);
        }
    }
}

bool prepare(benchmark::State& state, Scene& s, int64_t pass)
{
    std::string error = s.error;
    if (!s.ready || !configure(s, pass, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    state.SetLabel(kPassNames[pass]);
    return true;
}

// Arguments: window width, pass.
void BM_PostFrame(benchmark::State& state)
{
    // The library may call this function several times; the static makes the frames be written
    // once per process.
    static const bool written = [] {
        if (const char* folder = std::getenv("KAVEL_POST_FRAMES"))
            writeFrames(folder);
        return true;
    }();
    (void)written;
    // Has to follow writeFrames, which can leave the 1280 context current and another pass
    // configured.
    Scene& s = scene(static_cast<int>(state.range(0)));
    if (!prepare(state, s, state.range(1)))
        return;
    // One untimed frame, so first-use work stays out of the measurement.
    renderFrame(s);
    for (auto _ : state)
        renderFrame(s);
}
// Wall time is used because GL may work on other threads, whose time is not in this thread's CPU
// time.
BENCHMARK(BM_PostFrame)
    ->ArgsProduct({{640, 1280}, {kPlain, kSmaa, kBloom, kSharpen, kBrightness, kCrt, kChain}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kavel::benchMinTime(1.0))
    ->UseRealTime();

// Where the full chain's time goes: each step with glFinish after it; counters are milliseconds per
// frame. Argument: window width.
void BM_ChainShares(benchmark::State& state)
{
    Scene& s = scene(static_cast<int>(state.range(0)));
    // The whole chain is configured first, since timePassShares calls the passes directly instead
    // of going through applySceneEffects.
    if (!prepare(state, s, kChain))
        return;
    bench::timePassShares(state, s.gfx, s.window, "frame_ms", [&] { drawFrame(s); });
}
BENCHMARK(BM_ChainShares)
    ->Arg(640)
    ->Arg(1280)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kavel::benchMinTime(1.0))
    ->UseRealTime();

// A copy of the drawable into a texture, by internal format (0 RGB, 1 RGBA). Argument: width, format.
void BM_DrawableCopy(benchmark::State& state)
{
    Scene& s = scene(static_cast<int>(state.range(0)));
    if (!prepare(state, s, kPlain))
        return;
    // Not presented, so the frame stays in the back buffer that the copies read.
    drawFrame(s);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint format = state.range(1) == 0 ? GL_RGB : GL_RGBA;
    const int w = s.gfx.drawableWidth;
    const int h = s.gfx.drawableHeight;
    // Storage is allocated once, without data, so the loop times the copying alone.
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, static_cast<GLenum>(format), GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
        glFinish();
    }
    glDeleteTextures(1, &texture);
    // The glBindTexture above bypassed Gfx, and deleting the bound texture set GL's binding to 0;
    // this brings Gfx's record in line.
    s.gfx.boundTexture = 0;
    // Replaces the pass name that prepare set as the label.
    state.SetLabel(state.range(1) == 0 ? "rgb" : "rgba");
}
BENCHMARK(BM_DrawableCopy)
    ->ArgsProduct({{640, 1280}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kavel::benchMinTime(0.5))
    ->UseRealTime();

} // namespace
} // namespace kavel
