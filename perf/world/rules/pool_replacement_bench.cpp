// The load's rebuild of the actor pool (GameWorld::reconstructNativePoolForReplacement) on a world
// at the object limit of 100,000: the player and stones on a 400 x 400 map, the player holding none,
// 4 or 64 items. Own items are stones of this level as a pick-up leaves them (dead, their held bodies
// sharing their handles); foreign ones were carried from another level, as copies of an earlier
// visit are, and wait for their holder, which comes last, for a handle. The rebuild should cost the
// same for each actor whatever the player holds: the counter time_per_actor shows what each actor
// adds.

#include "bench_runs.h"
#include "content/content_loading.h"
#include "content/level.h"
#include "world/game_world.h"
#include "writers/content_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace kavel {
namespace {

struct LargeWorld {
    SceneContent content;
    Level level;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
};

// The player and stones up to `actors`, one a cell, 380 to a row; the player then holds `held`
// items: the first stones, or copies of them carried from another level.
bool loadHolding(int64_t actors, int64_t held, bool foreign, LargeWorld& out, std::string& error) {
    ContentSetBuilder set;
    set.addClass("THING", "Hero").statements = {textAssign("Bounding-box-size", {"24"})};
    set.addClass("THING", "Stone").statements = {textAssign("Bounding-box-size", {"10"})};
    set.addObject("Hero", 12800.0f, 10000.0f, "player");
    set.addObject("Stone", 200.0f, 200.0f);
    if (!loadSceneContent(set.reader(), set.levelPath, out.content, error)) {
        return false;
    }
    const ContentObject first = out.content.objects.back();
    for (int64_t i = 1; static_cast<int64_t>(out.content.objects.size()) < actors; ++i) {
        ContentObject copy = first;
        copy.index = static_cast<uint32_t>(out.content.objects.size());
        copy.position = {200.0f + 64.0f * static_cast<float>(i % 380), 200.0f + 32.0f * static_cast<float>(i / 380)};
        out.content.objects.push_back(std::move(copy));
    }
    out.level.width = 400;
    out.level.height = 400;
    GameWorld& world = *out.world;
    if (!world.load(out.content, out.level, error, 1)) {
        return false;
    }
    world.setEnemyAIEnabled(false);
    for (int64_t k = 0; k < held; ++k) {
        const auto stone = static_cast<size_t>(1 + k);
        world.addHeldItem(stone, false);
        if (foreign) {
            HeldItem& item = world.heldItems.back();
            item.levelPath = "OTHER/LEVEL.3DG";
            item.actor.poolHandle = kNoIndex; // its handle was the other level's
            item.actor.generation = 0;
            world.actors[stone].isHeld = false;
            continue;
        }
        world.actors[stone].alive = false;
        world.updateActorCell(stone, true);
    }
    return true;
}

void BM_PoolRebuild(benchmark::State& state) {
    LargeWorld loaded;
    std::string error;
    if (!loadHolding(benchSize<int64_t>(100000, 1000), state.range(0), state.range(1) != 0, loaded, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GameWorld& world = *loaded.world;
    // The old world's pool, as a save's load rebuilds the new world's from it.
    const NativePoolReplacementContext context = world.nativePoolReplacementContext();
    for (auto _ : state) {
        if (!world.reconstructNativePoolForReplacement(context, error, true)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["actors"] = static_cast<double>(world.actors.size());
    state.counters["time_per_actor"] =
        benchmark::Counter(static_cast<double>(world.actors.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Held items (none, 4, 64), own or foreign.
BENCHMARK(BM_PoolRebuild)
    ->ArgNames({"held", "foreign"})
    ->Args({0, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchIterations(5));

} // namespace
} // namespace kavel
