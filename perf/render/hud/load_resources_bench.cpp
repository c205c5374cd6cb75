// Loading the HUD of a level from the sample world the build generates (run from the build folder,
// or set KAVEL_BINARY_DIR): every bank, font and weapon icon, once per level load. No GL is made.

#include "content/resource_store.h"
#include "render/hud/hud_renderer.h"
#include "sample_world/sample_world_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kavel {
namespace {

const ResourceStore* sampleStore() {
    static ResourceStore store;
    static const bool opened = store.open(sample_levels::sampleWorldTree().string());
    return opened ? &store : nullptr;
}

void BM_LoadHudResources(benchmark::State& state, const char* world) {
    const ResourceStore* store = sampleStore();
    if (store == nullptr) {
        state.SkipWithError("cannot open the sample world");
        return;
    }
    const HudResourceReader reader = [store](const std::string& name, std::vector<uint8_t>& bytes) {
        return store->read(name, bytes);
    };
    for (auto _ : state) {
        HudRenderer hud;
        std::string error;
        if (!hud.loadResources(reader, world, error)) {
            state.SkipWithError(("loadResources: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(hud.panel.animation.images.data());
    }
}
BENCHMARK_CAPTURE(BM_LoadHudResources, cave, "CAVE")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadHudResources, underground, "UNDERGROUND")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
