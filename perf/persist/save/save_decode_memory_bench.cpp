// Decoding against the plain bytes it reads: peak heap and time of one decodeSave for the saves
// whose decoded form costs the most against their bytes (one-byte strings, 16-byte strings, long
// random strings, deep nodes; writers/save_shapes.h), for the legal world whose records build the
// most per stored byte (a level at the token limit of one-statement decor placements) and for the
// 100,000-actor world; and decode against zlib's inflate of the same packed file at 5,000 and
// 100,000 actors.
//
// Heap is what this program's operator new holds, charged as the allocator spends it
// (heap_counting.h): the peak during one decode above what was held before it, plus the file's
// own bytes, which the decode needs beside it. The rule a decode must keep: everything it holds
// and builds, charged as the allocator spends it, never above 1.5 GB; a file that would cost more
// is refused. The bound counter is twice the plain bytes plus 64 MB (at most the ceiling): the
// figure of the hostile shapes, which legal worlds of many records or statements pass.
// Counters: file_bytes, plain_bytes, peak_heap, peak_per_plain, bound and of_bound (peak_heap /
// bound: 1 or less keeps the rule), refused (1 when the decode failed; the label then holds its
// message). Decode against inflate: decode_ms, inflate_ms (processor time) and their ratio (goal: at
// most 3).
// The smoke run decodes each shape at 1 MB and the 5,000-actor save; the big shapes (the sizes of
// the reports that found the fault), the token-limit saves but one and the 100,000-actor saves run
// at full size only outside it (bench_runs.h).
// Reads the sample world the build generates (run from the build folder, or set KAVEL_BINARY_DIR).

#include "bench_runs.h"
#include "content/content_loading.h"
#include "content/terrain_metadata.h"
#include "persist/save/heap_counting.h"
#include "persist/save/save_container.h"
#include "sample_world/bench_levels.h"
#include "world/records/state_ranges.h"
#include "writers/content_shapes.h"
#include "writers/save_shapes.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace kavel {
namespace {

using save_shapes::Shape;

constexpr uint64_t kBoundSlack = 64'000'000;
constexpr uint64_t kBoundCeiling = 1'500'000'000;

uint64_t decodeBound(uint64_t plainBytes) {
    return std::min(2 * plainBytes + kBoundSlack, kBoundCeiling);
}

// Decodes the file once per iteration and reports its peak heap against the bound.
void measureDecode(benchmark::State& state, const std::vector<uint8_t>& file, uint64_t plainBytes) {
    uint64_t peak = 0;
    bool refused = false;
    std::string message;
    for (auto _ : state) {
        state.PauseTiming();
        auto out = std::make_unique<SaveData>();
        std::string error;
        const uint64_t before = heap_counting::restartPeak();
        state.ResumeTiming();
        const bool decoded = decodeSave(file, *out, error);
        state.PauseTiming();
        peak = std::max(peak, heap_counting::peak() - before + heap_counting::blockBytes(file.size()));
        refused = !decoded;
        message = error;
        benchmark::DoNotOptimize(out.get());
        out.reset();
        state.ResumeTiming();
    }
    const uint64_t bound = decodeBound(plainBytes);
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.counters["plain_bytes"] = static_cast<double>(plainBytes);
    state.counters["peak_heap"] = static_cast<double>(peak);
    state.counters["peak_per_plain"] = static_cast<double>(peak) / static_cast<double>(plainBytes);
    state.counters["bound"] = static_cast<double>(bound);
    state.counters["of_bound"] = static_cast<double>(peak) / static_cast<double>(bound);
    state.counters["refused"] = refused ? 1.0 : 0.0;
    if (refused) {
        state.SetLabel("refused: " + message);
    }
}

// range(0): the shape; range(1): its plain size in MB.
void BM_DecodeShape(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    static const int depth = save_shapes::deepestSavableNesting();
    std::vector<uint8_t> file;
    uint64_t plain = 0;
    std::string error;
    if (!save_shapes::shapedFile(shape, static_cast<uint64_t>(state.range(1)) * 1'000'000, depth, file, plain, error)) {
        state.SkipWithError(("encode: " + error).c_str());
        return;
    }
    if (shape == Shape::kDeepNodes) {
        state.counters["nesting"] = depth;
    }
    measureDecode(state, file, plain);
}

void shapeSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"shape", "plain_mb"});
    const auto add = [bench](Shape shape, int64_t megabytes) { bench->Args({static_cast<int64_t>(shape), megabytes}); };
    for (const Shape shape :
         {Shape::kOneByteStrings, Shape::kShortStrings, Shape::kLongRandomStrings, Shape::kDeepNodes}) {
        add(shape, benchSize(16, 1));
    }
    if (benchFullSizes()) {
        // The sizes of the reports: 504 MB of short strings packed to a few MB, 1.06 GB of
        // random strings; the others as large as builds in reasonable time.
        add(Shape::kOneByteStrings, 504);
        add(Shape::kShortStrings, 256);
        add(Shape::kLongRandomStrings, 1060);
        add(Shape::kDeepNodes, 128);
    }
}
BENCHMARK(BM_DecodeShape)->Apply(shapeSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The level at the token limit whose placements are all of one decor class of one statement,
// captured at its start. range(0): 0 on a 100 x 100 map, 1 on the largest; range(1): 1 packed.
void BM_DecodeTokenLimit(benchmark::State& state) {
    const bool largest = state.range(0) != 0;
    const int columns = largest ? kTerrainMaxColumns : 100;
    const int rows = largest ? kTerrainMaxRows : 100;
    std::vector<uint8_t> bytes;
    std::string error;
    {
        SaveData save;
        WorldCheckpoint checkpoint;
        if (!bench_levels::captureTokenLimitLevel(columns, rows, save.currentLevel, checkpoint, error)) {
            state.SkipWithError(("level: " + error).c_str());
            return;
        }
        save.levels[save.currentLevel].world = std::move(checkpoint);
        if (!encodeSave(std::as_const(save), bytes, error)) {
            state.SkipWithError(("encode: " + error).c_str());
            return;
        }
    }
    const uint64_t plain = bytes.size();
    if (state.range(1) != 0 && !packSave(bytes, error)) {
        state.SkipWithError(("pack: " + error).c_str());
        return;
    }
    measureDecode(state, bytes, plain);
}
BENCHMARK(BM_DecodeTokenLimit)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        bench->ArgNames({"largest_map", "packed"});
        bench->Args({0, 1});
        if (benchFullSizes()) {
            bench->Args({0, 0});
            bench->Args({1, 0});
            bench->Args({1, 1});
        }
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

struct ActorSave {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> packed;
};

// The capture of a crowd of `actors` after a second of play: the sample's crowd up to 5,000, the
// largest map beyond.
bool actorSave(benchmark::State& state, int64_t actors, ActorSave& out) {
    const ResourceStore* store = bench_levels::sampleStore();
    std::string error;
    std::vector<uint8_t> bytes;
    {
        bench_levels::Loaded loaded;
        const bool ok = store != nullptr && (actors <= 5000 ? bench_levels::loadCrowd(*store, actors, loaded, error)
                                                             : bench_levels::loadLargest(*store, actors, loaded, error));
        if (!ok) {
            state.SkipWithError(("level: " + error).c_str());
            return false;
        }
        for (int i = 0; i < 60; ++i) {
            loaded.world->tick(bench_levels::kStep, WorldInput{});
        }
        SaveData save;
        save.currentLevel = loaded.content.levelPath;
        save.levels[save.currentLevel].world = loaded.world->captureCheckpoint();
        if (!encodeSave(std::as_const(save), bytes, error)) {
            state.SkipWithError(("encode: " + error).c_str());
            return false;
        }
    }
    out.plain = bytes;
    if (!packSave(bytes, error)) {
        state.SkipWithError(("pack: " + error).c_str());
        return false;
    }
    out.packed = std::move(bytes);
    return true;
}

int64_t actorsOf(int64_t range) {
    return range == 0 ? static_cast<int64_t>(state_ranges::kActors) : range;
}

// Peak heap and time of decoding the packed 100,000-actor save (range 0 = the world's most actors;
// the smoke run takes 5,000).
void BM_DecodeActors(benchmark::State& state) {
    ActorSave saved;
    if (!actorSave(state, actorsOf(state.range(0)), saved)) {
        return;
    }
    const uint64_t plain = saved.plain.size();
    saved.plain = {};
    measureDecode(state, saved.packed, plain);
}
BENCHMARK(BM_DecodeActors)
    ->Apply([](benchmark::internal::Benchmark* bench) { bench->Arg(benchSize<int64_t>(0, 5000)); })
    ->Iterations(benchIterations(3))
    ->Unit(benchmark::kMillisecond);

// Decode of the packed save against one inflate of the same bytes into a buffer of the plain size,
// timed in turn in each iteration, in the thread's processor time: on a loaded machine the wall
// clock also counts the time other processes took.
void BM_DecodeAgainstInflate(benchmark::State& state) {
    ActorSave saved;
    if (!actorSave(state, actorsOf(state.range(0)), saved)) {
        return;
    }
    const auto now = [] {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    };
    double decoding = 0.0;
    double inflating = 0.0;
    std::vector<uint8_t> inflated(saved.plain.size());
    // Once first, untimed: the first decode also pays for the pages the process takes from the
    // system, which later ones reuse as inflate reuses its buffer.
    {
        SaveData warm;
        std::string error;
        if (!decodeSave(saved.packed, warm, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (auto _ : state) {
        auto out = std::make_unique<SaveData>();
        std::string error;
        const double start = now();
        if (!decodeSave(saved.packed, *out, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double decoded = now();
        benchmark::DoNotOptimize(out.get());
        out.reset();
        const double released = now();
        uLongf size = static_cast<uLongf>(inflated.size());
        if (uncompress(inflated.data(), &size, saved.packed.data() + kPackHeaderBytes,
                       static_cast<uLong>(saved.packed.size() - kPackHeaderBytes)) != Z_OK) {
            state.SkipWithError("inflate");
            break;
        }
        benchmark::DoNotOptimize(inflated.data());
        decoding += decoded - start;
        inflating += now() - released;
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["plain_bytes"] = static_cast<double>(saved.plain.size());
    state.counters["file_bytes"] = static_cast<double>(saved.packed.size());
    state.counters["decode_ms"] = decoding * 1000.0 / n;
    state.counters["inflate_ms"] = inflating * 1000.0 / n;
    state.counters["ratio"] = inflating > 0.0 ? decoding / inflating : 0.0;
}
BENCHMARK(BM_DecodeAgainstInflate)->Arg(5000)->Iterations(benchIterations(20))->Unit(benchmark::kMillisecond);
// The largest world only outside the smoke run, and a few times: one decode takes seconds.
const bool kLargestAgainstInflate = [] {
    if (benchFullSizes()) {
        benchmark::RegisterBenchmark("BM_DecodeAgainstInflate", BM_DecodeAgainstInflate)
            ->Arg(0)
            ->Iterations(benchIterations(3))
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
} // namespace kavel
