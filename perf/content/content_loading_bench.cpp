// Content loading against the bytes it reads: the sample levels, a large level, the most
// placements the token limit allows, a long derived chain, a class property of many values, a
// class whose blocks every placement refines, long classes placed many times, and an input whose
// loading would cost a product of its sizes. Memory is measured by counting the bytes requested through operator new (the
// allocator's own overhead is not included): peak live bytes during one load, above the bytes
// live before it. The goal for every legal input: peak heap at most 16 times the file bytes plus
// 32 MB and at most 0.5 s of load time per MB; the counters give the ratio to each (1 or less
// meets it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "content/content_loading.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/levels_content.h"
#include "sample_world/levels_terrain.h"
#include "writers/content_shapes.h"
#include "content/requested_heap.h"

namespace {

using kavel::requested_heap::liveBytes;
using kavel::requested_heap::peakBytes;
using kavel::requested_heap::totalBytes;

constexpr double kMegabyte = 1024.0 * 1024.0;

// Loads the shape once per iteration; `expectLoad` false for inputs that must be refused.
void runLoad(benchmark::State& state, const kavel::ContentShape& shape, bool expectLoad) {
    const size_t fileBytes = shape.fileBytes();
    const kavel::ContentFileReader reader = shape.reader();
    size_t peakAboveBaseline = 0;
    double bestSeconds = 1e30;
    double firstLoadSeconds = -1.0;
    size_t objects = 0;
    std::string error;
    for (auto _ : state) {
        const size_t baseline = liveBytes.load();
        peakBytes.store(baseline);
        const auto start = std::chrono::steady_clock::now();
        bool loaded = false;
        {
            kavel::SceneContent content;
            loaded = kavel::loadSceneContent(reader, shape.levelPath, content, error);
            if (firstLoadSeconds < 0.0) {
                // A player loads a level once in a process: the first load, before any is freed.
                firstLoadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            objects = content.objects.size();
            benchmark::DoNotOptimize(content);
        }
        bestSeconds = std::min(bestSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakAboveBaseline = peakBytes.load() - baseline;
        if (loaded != expectLoad) {
            state.SkipWithError((loaded ? std::string("loaded an input it must refuse") : error).c_str());
            return;
        }
    }
    const double goalBytes = 16.0 * static_cast<double>(fileBytes) + 32.0 * kMegabyte;
    const double secondsPerMegabyte = bestSeconds / (static_cast<double>(fileBytes) / kMegabyte);
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["peak_heap_bytes"] = static_cast<double>(peakAboveBaseline);
    state.counters["peak_per_file_byte"] = static_cast<double>(peakAboveBaseline) / static_cast<double>(fileBytes);
    state.counters["heap_goal_ratio"] = static_cast<double>(peakAboveBaseline) / goalBytes;
    state.counters["s_per_MB"] = secondsPerMegabyte;
    state.counters["first_load_ms"] = firstLoadSeconds * 1000.0;
    state.counters["time_goal_ratio"] = secondsPerMegabyte / 0.5;
    if (!expectLoad) {
        state.SetLabel(error.substr(error.find_last_of(':') == std::string::npos ? 0 : error.find_last_of(':') + 2));
    }
}

void registerShape(const std::string& name, std::function<kavel::ContentShape()> make, bool expectLoad = true) {
    benchmark::RegisterBenchmark(("BM_LoadContent/" + name).c_str(),
                                 [make, expectLoad](benchmark::State& state) {
                                     const kavel::ContentShape shape = make();
                                     runLoad(state, shape, expectLoad);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kavel::benchIterations(3));
}

kavel::ContentShape sampleLevelShape(size_t index) {
    const auto& catalogue = kavel::sampleLevelCatalogue();
    const kavel::SampleLevelSpec& sheet = catalogue[index];
    const kavel::SampleLevelSpec& next = catalogue[(index + 1) % catalogue.size()];
    return kavel::contentShapeOf(kavel::sampleLevelContent(sheet, next, kavel::planTerrain(sheet)));
}

// Shapes whose cost grows with a product of their sizes unless loading shares and indexes once.
kavel::ContentShape longClassShape(size_t classStatements, size_t placements, size_t assignments) {
    kavel::ContentSetBuilder set = kavel::repeatedClassContent(classStatements, 1, placements);
    for (kavel::ContentObjectSpec& object : set.objects) {
        for (size_t a = 0; a < assignments; ++a) {
            object.statements.push_back(kavel::textAssign("p" + std::to_string(2 + a), {"2"}));
        }
    }
    return kavel::contentShapeOf(set);
}

// One class of one-word bare statements placed `placements` times.
kavel::ContentShape bareWordClassShape(size_t words, size_t placements) {
    kavel::ContentSetBuilder set;
    kavel::ContentClassSpec& cls = set.addClass("THING", "Words");
    for (size_t i = 0; i < words; ++i) {
        cls.statements.push_back(kavel::textBare("w" + std::to_string(i)));
    }
    for (size_t i = 0; i < placements; ++i) {
        set.addObject("Words", static_cast<float>(i % 640), static_cast<float>(i / 640));
    }
    return kavel::contentShapeOf(set);
}

// A class whose energy block holds `children` statements, each placement refining one of them.
kavel::ContentShape wideEnergyShape(size_t children, size_t placements) {
    kavel::ContentSetBuilder set;
    kavel::ContentClassSpec& cls = set.addClass("THING", "Wide");
    std::vector<kavel::TextNode> energy;
    for (size_t i = 0; i < children; ++i) {
        energy.push_back(kavel::textAssign("e" + std::to_string(i), {"1"}));
    }
    cls.statements = {kavel::textBlock("energy", {}, std::move(energy))};
    for (size_t i = 0; i < placements; ++i) {
        kavel::ContentObjectSpec& object =
            set.addObject("Wide", static_cast<float>(i % 640), static_cast<float>(i / 640));
        object.statements = {
            kavel::textBlock("energy", {}, {kavel::textAssign("e" + std::to_string(i % children), {"2"})})};
    }
    return kavel::contentShapeOf(set);
}

// One class of `blocks` "type patrol" blocks placed `placements` times.
kavel::ContentShape patrolClassShape(size_t blocks, size_t placements) {
    kavel::ContentSetBuilder set = kavel::repeatedClassContent(blocks, 1, placements);
    for (kavel::TextNode& statement : set.commonClassFiles["THING"].classes[0].statements) {
        statement = kavel::textBlock("type", {"patrol"}, {});
    }
    return kavel::contentShapeOf(set);
}

const bool registered = [] {
    const auto& catalogue = kavel::sampleLevelCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i) {
        registerShape("sample_" + catalogue[i].name, [i] { return sampleLevelShape(i); });
    }
    registerShape("large_level_5000_objects", kavel::largeLevelShape);
    registerShape("token_limit_placements", kavel::tokenLimitLevelShape);
    registerShape("derived_chain_1500", [] { return kavel::derivedChainShape(1500); });
    registerShape("many_values_200000x330", [] { return kavel::manyValuesShape(200000, 330); });
    registerShape("refined_blocks_1020x64", [] { return kavel::refinedBlocksShape(1020, 64, 5); });
    registerShape("refined_blocks_1020x150_long", [] { return kavel::refinedBlocksShape(1020, 150, 24); });
    // About 800 KB of placements of a long class, each ending in an override directive that
    // removes nothing.
    registerShape("override_removing_nothing_1000x9000",
                  [] { return kavel::overridePlacementsShape(1000, 9000, false); });
    // Hostile shapes at their full sizes, or a small size of each shape in the smoke run.
    const size_t scale = kavel::benchSize<size_t>(1, 16);
    registerShape("long_class_1022x" + std::to_string(8192 / scale),
                  [scale] { return longClassShape(1022, 8192 / scale, 0); });
    registerShape("long_class_1022x" + std::to_string(8192 / scale) + "_nine_assignments",
                  [scale] { return longClassShape(1022, 8192 / scale, 9); });
    registerShape("bare_word_class_4000x" + std::to_string(2000 / scale),
                  [scale] { return bareWordClassShape(4000, 2000 / scale); });
    registerShape("wide_energy_10000x" + std::to_string(800 / scale),
                  [scale] { return wideEnergyShape(10000, 800 / scale); });
    registerShape("derived_chain_" + std::to_string(5000 / scale),
                  [scale] { return kavel::derivedChainShape(5000 / scale); });
    // A class of 60,000 statements placed 20,000 times: the placements share the class's list.
    registerShape("shared_60000x" + std::to_string(20000 / scale),
                  [scale] { return kavel::contentShapeOf(kavel::repeatedClassContent(60000, 1, 20000 / scale)); });
    // The same class of patrol blocks: each placed object keeps a reference per block, so the
    // references grow as the product of the two and the load is refused.
    registerShape("patrol_product_60000x" + std::to_string(20000 / scale) + "_refused",
                  [scale] { return patrolClassShape(60000, 20000 / scale); }, false);
    // The same placements removing the class's one "object" statement: each builds its list
    // again, so the lists grow as the product of the two and the load is refused.
    registerShape("override_removing_1000x" + std::to_string(9000 / scale) + (scale == 1 ? "_refused" : ""),
                  [scale] { return kavel::overridePlacementsShape(1000, 9000 / scale, true); }, scale != 1);
    // About a megabyte of bare words, one statement a line, in one class placed once.
    registerShape("bare_words_" + std::to_string(150000 / scale) + "_class",
                  [scale] { return bareWordClassShape(150000 / scale, 1); });
    return true;
}();

// A snapshot of every object (what a saved level state keeps) must share the property lists:
// the same list pointers, and far fewer bytes than the lists themselves hold.
void BM_SnapshotSharesPropertyLists(benchmark::State& state) {
    const kavel::ContentShape shape = kavel::largeLevelShape();
    kavel::SceneContent content;
    std::string error;
    if (!kavel::loadSceneContent(shape.reader(), shape.levelPath, content, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t snapshotBytes = 0;
    size_t sharedLists = 0;
    size_t distinctLists = 0;
    for (auto _ : state) {
        const size_t before = totalBytes.load();
        const std::vector<kavel::ContentObject> snapshot = content.objects;
        snapshotBytes = totalBytes.load() - before;
        std::set<const kavel::TextNodeList*> lists;
        sharedLists = 0;
        for (size_t i = 0; i < snapshot.size(); ++i) {
            lists.insert(snapshot[i].properties.get());
            sharedLists += snapshot[i].properties.get() == content.objects[i].properties.get() ? 1 : 0;
        }
        distinctLists = lists.size();
        benchmark::DoNotOptimize(snapshot);
    }
    // Bytes a deep copy of the lists would need, for comparison.
    const size_t before = totalBytes.load();
    {
        std::vector<kavel::TextNodeList> deep;
        deep.reserve(content.objects.size());
        for (const kavel::ContentObject& object : content.objects) {
            deep.push_back(kavel::textNodesOrEmpty(object.properties));
        }
        benchmark::DoNotOptimize(deep);
    }
    state.counters["snapshot_bytes"] = static_cast<double>(snapshotBytes);
    state.counters["deep_list_copy_bytes"] = static_cast<double>(totalBytes.load() - before);
    state.counters["lists_shared"] = static_cast<double>(sharedLists);
    state.counters["distinct_lists"] = static_cast<double>(distinctLists);
}
BENCHMARK(BM_SnapshotSharesPropertyLists)->Unit(benchmark::kMillisecond);

} // namespace
