// The cost of one tick of a world at the object limit of 100,000: the player and 99,999 stones on
// a 400 x 400 map, the player below them, the enemy AI off. In the quiet world the stones rest
// outside the active set, and the tick should cost little beyond the player's step whatever the
// number of actors; in the busy one every stone is managed, so it stays in the active set and is
// stepped at every tick. The counter time_per_actor shows what each actor of the world adds.

#include "content/content_loading.h"
#include "stone_copies.h"
#include "tick_cases.h"
#include "world/game_world.h"
#include "writers/content_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace kavel {
namespace {

using bench_levels::kStep;
constexpr int64_t kActors = 100000;

bool loadLargeWorld(bool managed, bench_levels::Loaded& out, std::string& error) {
    ContentSetBuilder set;
    set.addClass("THING", "Hero").statements = {textAssign("Bounding-box-size", {"24"})};
    ContentClassSpec& stone = set.addClass("THING", "Stone");
    stone.statements = {textAssign("Bounding-box-size", {"10"})};
    if (managed) {
        stone.statements.push_back(textAssign("managed", {"yes"}));
    }
    set.addObject("Hero", 12800.0f, 10000.0f, "player"); // below the stones
    set.addObject("Stone", 200.0f, 200.0f);
    if (!loadSceneContent(set.reader(), set.levelPath, out.content, error)) {
        return false;
    }
    // One a cell, 380 to a row.
    return bench_levels::loadWithStoneCopies(out, static_cast<size_t>(kActors), 380, error);
}

void BM_LargeWorldTick(benchmark::State& state) {
    const bool managed = state.range(0) != 0;
    bench_levels::Loaded loaded;
    std::string error;
    if (!loadLargeWorld(managed, loaded, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GameWorld& world = *loaded.world;
    // The first tick settles what a freshly loaded world does once.
    world.tick(kStep, WorldInput{});
    bench_levels::tickTurningOnTheSpot(state, world);
    state.counters["active"] = static_cast<double>(world.activeSet.size());
}
// 0: the quiet world; 1: every stone managed and active.
BENCHMARK(BM_LargeWorldTick)->ArgName("every_actor_active")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
