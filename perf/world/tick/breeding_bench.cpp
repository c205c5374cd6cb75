// The cost of a tick in which a generator's newborns breed at once, each born on the same spot and
// giving birth in the tick it is born, until the object limit of 100,000 stops them. Stones placed
// far away fill the rest of the limit, so the tick holds the number of births asked. The counter
// time_per_birth shows whether a birth costs the same however many came before it on that spot.

#include "bench_runs.h"
#include "content/content_loading.h"
#include "sample_world/bench_levels.h"
#include "stone_copies.h"
#include "world/game_world.h"
#include "writers/content_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace kavel {
namespace {

using bench_levels::kStep;
constexpr int64_t kObjectLimit = 100000;

bool loadNursery(int64_t births, bench_levels::Loaded& out, std::string& error) {
    ContentSetBuilder set;
    set.addClass("THING", "Hero").statements = {textAssign("Bounding-box-size", {"24"})};
    set.addClass("THING", "Stone");
    set.addClass("THING", "Nest").statements = {
        textAssign("managed", {"yes"}), textAssign("Bounding-box-size", {"10"}),
        textBlock("type", {"Generator"},
                  {textAssign("Product", {"Nest"}), textAssign("Active", {"yes"}), textAssign("Birth-delay", {"14"}),
                   textAssign("Max-births", {"1"})})};
    set.addObject("Hero", 12000.0f, 6000.0f, "player");
    // The first birth waits 20 ms, so the births all fall in the second tick, after the first has
    // settled what a freshly loaded world does once.
    set.addObject("Nest", 200.0f, 200.0f).statements = {
        textBlock("type", {"Generator"}, {textAssign("Birth-delay", {"20"})})};
    set.addObject("Stone", 1000.0f, 1000.0f);
    if (!loadSceneContent(set.reader(), set.levelPath, out.content, error)) {
        return false;
    }
    if (!bench_levels::loadWithStoneCopies(out, static_cast<size_t>(kObjectLimit - births), 300, error)) {
        return false;
    }
    out.world->tick(kStep, WorldInput{});
    if (out.world->actors.size() != static_cast<size_t>(kObjectLimit - births)) {
        error = "the nest gave birth in the first tick";
        return false;
    }
    return true;
}

void BM_BreedingTick(benchmark::State& state) {
    const int64_t births = state.range(0);
    bench_levels::Loaded pristine;
    std::string error;
    if (!loadNursery(births, pristine, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t born = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SceneContent content = pristine.content;
        auto world = std::make_unique<GameWorld>(*pristine.world);
        world->content = &content;
        // Room for every object the limit allows, as a loaded world has; a copy has none to spare.
        world->actors.reserve(kObjectLimit);
        content.objects.reserve(kObjectLimit);
        world->cells.nextInCell.reserve(kObjectLimit);
        world->cells.cellOf.reserve(kObjectLimit);
        world->cells.stampOf.reserve(kObjectLimit);
        const size_t before = world->actors.size();
        state.ResumeTiming();
        world->tick(kStep, WorldInput{});
        state.PauseTiming();
        born = world->actors.size() - before;
        world.reset();
        state.ResumeTiming();
    }
    if (born != static_cast<size_t>(births)) {
        state.SkipWithError(("born " + std::to_string(born) + ", not " + std::to_string(births)).c_str());
        return;
    }
    state.counters["births"] = static_cast<double>(born);
    state.counters["time_per_birth"] = benchmark::Counter(
        static_cast<double>(born), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 99,997 births: the player, the first nest and one stone fill the rest of the limit. The two
// largest only at full sizes.
BENCHMARK(BM_BreedingTick)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        bench->Arg(1000)->Arg(4000)->Arg(16000);
        if (benchFullSizes()) {
            bench->Arg(64000)->Arg(99997);
        }
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchIterations(2));

} // namespace
} // namespace kavel
