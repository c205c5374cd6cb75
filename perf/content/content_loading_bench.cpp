// Loading a large level's content: ~200 classes (a third derived) and 5,000 placed objects.
// Memory is measured by counting the bytes requested through operator new (the allocator's own
// overhead is not included): peak live bytes during one load, above the bytes live before it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "writers/content_writer.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
std::atomic<size_t> totalBytes{0};

void noteAllocation(size_t size) {
    const size_t live = liveBytes.fetch_add(size) + size;
    totalBytes.fetch_add(size);
    size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
}

// Each block carries its size in front so that delete can subtract it.
constexpr size_t kHeader = alignof(std::max_align_t);

void* countedNew(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<size_t*>(block) = size;
    noteAllocation(size);
    return static_cast<char*>(block) + kHeader;
}

void countedDelete(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    void* block = static_cast<char*>(p) - kHeader;
    liveBytes.fetch_sub(*static_cast<size_t*>(block));
    std::free(block);
}

constexpr int kClasses = 200;
constexpr int kObjects = 5000;
constexpr int kPaths = 40;

kavel::ContentFileBytes makeLevel(std::string& levelPath) {
    using namespace kavel;
    ContentSetBuilder set;
    set.commonClassFiles["THING"].header = {
        textBlock("default-property", {}, {textAssign("z-shadow", {"no"}), textAssign("gaf-index", {"1"})})};
    for (int i = 0; i < kClasses; ++i) {
        const std::string category(kClassCategories[1 + static_cast<size_t>(i) % (kClassCategoryCount - 1)]);
        const std::string name = "Class" + std::to_string(i);
        // Every third class derives from one defined before it in an earlier or the same file.
        const std::string base = (i >= 30 && i % 3 == 0) ? "Class" + std::to_string(i - 30) : std::string();
        ContentClassSpec& cls = set.addClass(category, name, base);
        cls.statements = {textAssign("sub-type", {i % 2 == 0 ? "cop" : "thing"}),
                          textAssign("gaf-name", {"foes/c" + std::to_string(i) + ".gaf"}),
                          textAssign("speed", {std::to_string(i % 7)}),
                          textAssign("behaviour", {i % 4 == 0 ? "Patrol Seeker" : "Random"}),
                          textBlock("weight", {}, {textAssign("mass", {"3"}), textAssign("drag", {"0.5"})}),
                          textBlock("type", {"weapon"}, {textAssign("ammo", {"bullet"}), textAssign("rate", {"2"})}),
                          textBlock("type", {"seeker"}, {textAssign("Target", {"Class0"})}),
                          textAssign("invisible", {"no"})};
    }
    for (int p = 0; p < kPaths; ++p) {
        set.addPath(p, {{0, 0}, {100, 50}, {200, 0}, {100, -50}});
    }
    for (int i = 0; i < kObjects; ++i) {
        ContentObjectSpec& object = set.addObject("Class" + std::to_string(i % kClasses), static_cast<float>(i % 640),
                                                  static_cast<float>(i / 640), i == 0 ? "Player" : "");
        object.statements = {textAssign("energy", {std::to_string(i % 100)})};
        if (i % 4 == 0) {
            object.statements.push_back(
                textBlock("type", {"patrol"},
                          {textAssign("path-id", {std::to_string(i % kPaths)}), textAssign("point-id", {"1"})}));
        }
    }
    levelPath = set.levelPath;
    return set.files();
}

void BM_LoadSceneContent(benchmark::State& state) {
    std::string levelPath;
    const kavel::ContentFileBytes files = makeLevel(levelPath);
    size_t fileBytes = 0;
    for (const auto& [path, bytes] : files) {
        fileBytes += bytes.size();
    }
    const kavel::ContentFileReader reader = kavel::contentReaderOver(files);
    size_t peakAboveBaseline = 0;
    size_t objects = 0;
    size_t classes = 0;
    for (auto _ : state) {
        const size_t baseline = liveBytes.load();
        peakBytes.store(baseline);
        kavel::SceneContent content;
        std::string error;
        if (!kavel::loadSceneContent(reader, levelPath, content, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        peakAboveBaseline = peakBytes.load() - baseline;
        objects = content.objects.size();
        classes = content.classes.size();
        benchmark::DoNotOptimize(content);
    }
    state.counters["classes"] = static_cast<double>(classes);
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
    state.counters["peak_heap_bytes"] = static_cast<double>(peakAboveBaseline);
}
BENCHMARK(BM_LoadSceneContent)->Unit(benchmark::kMillisecond);

// A snapshot of every object (what a saved level state keeps) must share the property lists:
// the same list pointers, and far fewer bytes than the lists themselves hold.
void BM_SnapshotSharesPropertyLists(benchmark::State& state) {
    std::string levelPath;
    const kavel::ContentFileBytes files = makeLevel(levelPath);
    kavel::SceneContent content;
    std::string error;
    if (!kavel::loadSceneContent(kavel::contentReaderOver(files), levelPath, content, error)) {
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

void* operator new(size_t size) {
    return countedNew(size);
}
void* operator new[](size_t size) {
    return countedNew(size);
}
void operator delete(void* p) noexcept {
    countedDelete(p);
}
void operator delete[](void* p) noexcept {
    countedDelete(p);
}
void operator delete(void* p, size_t) noexcept {
    countedDelete(p);
}
void operator delete[](void* p, size_t) noexcept {
    countedDelete(p);
}
