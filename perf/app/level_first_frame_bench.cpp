// The pieces of the first frame with --shot that do not depend on the level: reading the
// 1280 x 960 framebuffer in each pixel layout and the whole screenshot write into tmpfs. Needs a
// display: run it under tests/render/with_display.sh from the build folder (or set
// KAVEL_BINARY_DIR).

#include "app/app.h"
#include "app/screens/overlays.h"
#include "bench_app.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

App* sharedApp() {
    static const std::unique_ptr<App> app = perf::openBenchApp("first frame bench", kWidth, kHeight, false);
    return app.get();
}

// A frame with something in it, so that the read is not of a cleared buffer alone.
void drawSomething(App& app) {
    app.gfx.begin2D(640, 480);
    app.gfx.clear(0.2f, 0.4f, 0.6f);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 0.5f, 0.25f, 1.0f);
    glBegin(GL_TRIANGLES);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(640.0f, 0.0f);
    glVertex2f(0.0f, 480.0f);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glFinish();
}

void BM_ReadPixels(benchmark::State& state) {
    App* app = sharedApp();
    if (app == nullptr) {
        state.SkipWithError("no window or GL context");
        return;
    }
    drawSomething(*app);
    const bool bgra = state.range(0) != 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state) {
        glReadPixels(0, 0, kWidth, kHeight, bgra ? GL_BGRA : GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    state.SetLabel(bgra ? "BGRA" : "RGB");
}
BENCHMARK(BM_ReadPixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteScreenshot(benchmark::State& state) {
    App* app = sharedApp();
    if (app == nullptr) {
        state.SkipWithError("no window or GL context");
        return;
    }
    drawSomething(*app);
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::string path = (base / "ostra-first-frame-bench.ppm").string();
    for (auto _ : state) {
        if (!perf::silenced([&] { return writeScreenshot(path, kWidth, kHeight); })) {
            state.SkipWithError("the screenshot was not written");
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}
BENCHMARK(BM_WriteScreenshot)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
