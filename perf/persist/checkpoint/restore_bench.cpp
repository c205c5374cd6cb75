// Restore of the level-start checkpoint on UNDERGROUND/T1U1 and on the crowded open map of 5,000
// actors, and the resident memory one restore adds to a freshly loaded world beside the size of
// the data it restores (the world's actor and object lists and the cell grid keep room for 100,000
// entries each, reserved address space until spawning fills it; the restore's working copy of the
// actors is exact and moves into that room).

#include "persist/checkpoint/world_checkpoint.h"
#include "persist/played_levels.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace kavel {
namespace {

using bench_levels::Loaded;
using bench_levels::loadRangeLevel;

// Resident bytes of the process.
double residentBytes() {
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0.0;
    }
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = 0;
    }
    std::fclose(statm);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

template <typename T> double bytesOf(const std::vector<T>& v) { return static_cast<double>(v.size() * sizeof(T)); }

// The data a restore takes in: the records and the derived structures the checkpoint holds.
double checkpointBytes(const WorldCheckpoint& c) {
    double bytes = bytesOf(c.objects) + bytesOf(c.actors) + bytesOf(c.projectiles) + bytesOf(c.heldItems) +
                   static_cast<double>(c.randomState.size());
    if (c.cellGrid) {
        bytes += bytesOf(c.cellGrid->cellHeads) + bytesOf(c.cellGrid->nextInCell) + bytesOf(c.cellGrid->cellOf) +
                 bytesOf(c.cellGrid->stampOf);
    }
    if (c.navGraph) {
        bytes += bytesOf(c.navGraph->objects) + bytesOf(c.navGraph->axisU.endpoints) +
                 bytesOf(c.navGraph->axisV.endpoints);
    }
    if (c.actorPool) {
        bytes += bytesOf(c.actorPool->dense) + bytesOf(c.actorPool->generations) + bytesOf(c.actorPool->bodies);
    }
    if (c.activeSet) {
        bytes += bytesOf(c.activeSet->active) + bytesOf(c.activeSet->actorSlots);
    }
    return bytes + bytesOf(c.bareAmmoCells.cellHeads);
}

void BM_RestoreLevelStart(benchmark::State& state) {
    Loaded loaded;
    if (!loadRangeLevel(state, loaded)) {
        return;
    }
    const WorldCheckpoint start = loaded.world->captureCheckpoint();
    std::string error;
    for (auto _ : state) {
        if (!loaded.world->restoreCheckpoint(start, error)) {
            state.SkipWithError(("restore: " + error).c_str());
            return;
        }
    }
    state.counters["actors"] = static_cast<double>(loaded.world->actors.size());
}
BENCHMARK(BM_RestoreLevelStart)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// One restore into a world just loaded: the resident memory it adds, and that figure over the size
// of the data restored.
void BM_RestoreResidentMemory(benchmark::State& state) {
    double added = 0.0;
    double data = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Loaded source;
        Loaded target;
        if (!loadRangeLevel(state, source) || !loadRangeLevel(state, target)) {
            return;
        }
        const WorldCheckpoint start = source.world->captureCheckpoint();
        data = checkpointBytes(start);
        std::string error;
        const double before = residentBytes();
        state.ResumeTiming();
        const bool ok = target.world->restoreCheckpoint(start, error);
        state.PauseTiming();
        added = residentBytes() - before;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(("restore: " + error).c_str());
            return;
        }
    }
    state.counters["resident_added_kib"] = added / 1024.0;
    state.counters["data_kib"] = data / 1024.0;
    state.counters["added_over_data"] = data > 0.0 ? added / data : 0.0;
}
BENCHMARK(BM_RestoreResidentMemory)->Arg(0)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
