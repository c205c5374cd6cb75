// The game thread's share of a background save and of a level entry's retry write, in thread CPU
// time: from the start of the save (or of the level-start record) to the task having been started;
// the task itself runs outside the timing, on the largest map with the world's 100,000 actors after
// a second of play. No window: no thumbnail is read.
// Reads the sample world the build generates (run from the build folder, or set KAVEL_BINARY_DIR).

#include "app/app.h"
#include "app/session/save_game.h"
#include "content/content_loading.h"
#include "content/resource_store.h"
#include "world/records/state_ranges.h"
#include "writers/content_writer.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const ResourceStore* sampleStore() {
    static ResourceStore store;
    static const bool opened = [] {
        const char* binary = std::getenv("KAVEL_BINARY_DIR");
        return store.open((std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world" / "tree").string());
    }();
    return opened ? &store : nullptr;
}

void openMap(Level& level) {
    level.width = 1024;
    level.height = 2048;
    level.pixelWidth = 1024 * 64;
    level.pixelHeight = 2048 * 32;
}

// The largest map with the world's most actors: copies of eight sample placements.
bool loadLargest(App& app, ContentFileReader& reader, std::string& error) {
    const ResourceStore* store = sampleStore();
    if (store == nullptr) {
        error = "no sample world";
        return false;
    }
    static ContentSetBuilder objects;
    static ContentFileTexts written;
    if (written.empty()) {
        objects.levelPath = "BENCH/LARGEST.3DG";
        objects.addObject("Kavel", 6400.0f, 6400.0f);
        const char* kinds[] = {"Tank", "Drone", "Barrel", "Turret", "Scout", "Burner", "Energy-Pack", "Money-Bag"};
        for (int i = 1; i < 9; ++i) {
            objects.addObject(kinds[i % 8], 200.0f + 96.0f * static_cast<float>(i), 200.0f);
        }
        const std::string base = objects.basePath();
        written = {{base + ".3DO", objects.objectFileText()}, {base + ".3DP", objects.pathFileText()}};
    }
    const ContentFileReader own = contentReaderOver(written);
    reader = [store, own](const std::string& name, std::vector<uint8_t>& bytes) {
        return own(name, bytes) || store->read(name, bytes);
    };
    openMap(app.level);
    if (!loadSceneContent(reader, objects.levelPath, app.content, error)) {
        return false;
    }
    std::vector<ContentObject>& placed = app.content.objects;
    const size_t models = placed.size();
    const auto actors = static_cast<int64_t>(state_ranges::kActors);
    for (int64_t i = static_cast<int64_t>(models); i < actors; ++i) {
        ContentObject copy = placed[1 + static_cast<size_t>(i) % (models - 1)];
        copy.index = static_cast<uint32_t>(i);
        copy.position = {200.0f + 96.0f * static_cast<float>(i % 512), 200.0f + 48.0f * static_cast<float>(i / 512)};
        placed.push_back(std::move(copy));
    }
    return true;
}

struct Session {
    std::unique_ptr<App> app = std::make_unique<App>();
    std::filesystem::path folder;
    std::string error;

    Session() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavel-save-thread-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = "mkdtemp failed";
            return;
        }
        folder = pattern;
        App& a = *app;
        a.options.saveProfile = "Bench";
        a.saveSlotPath = (folder / "slot1.kvs").string();
        a.slotIsDefault = false;
        a.retryEnabled = true;
        ContentFileReader reader;
        if (!loadLargest(a, reader, error)) {
            return;
        }
        a.world.resourceReader = reader;
        if (!a.world.load(a.content, a.level, error, 1) || !a.scene.load(a.content, reader, error)) {
            return;
        }
        a.world.content = &a.content;
        a.world.level = &a.level;
        for (int t = 0; t < 60; ++t) {
            a.world.tick(1.0f / 60.0f, WorldInput{});
        }
        if (!a.scene.sync(a.content, error)) {
            return;
        }
        a.sceneReady = true;
        a.levelStartPath = toUpperPath(a.content.levelPath);
        a.levelStartProfile = currentSaveProfile(a);
        SavedLevel start;
        if (!captureSaveState(a, start, error)) {
            return;
        }
        a.levelStart = std::move(start);
        error.clear();
    }
    ~Session() {
        finishSaveTaskAtShutdown(*app);
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void waitForTask(App& app) {
    if (saveTaskPending(app)) {
        app.saveFuture.wait();
        pollSaveTasks(app, true);
    }
}

// A save from its request to its task started.
void BM_SaveGameThread(benchmark::State& state) {
    Session session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    App& app = *session.app;
    for (auto _ : state) {
        std::string error;
        const double start = threadSeconds();
        const bool started = startAsyncSave(app, 0, error);
        state.SetIterationTime(threadSeconds() - start);
        if (!started) {
            state.SkipWithError(error.c_str());
            return;
        }
        waitForTask(app);
    }
}
BENCHMARK(BM_SaveGameThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A level entry's own part after the load: the level-start record taken and its retry write
// started, as a level change does.
void BM_LevelEntryGameThread(benchmark::State& state) {
    Session session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    App& app = *session.app;
    for (auto _ : state) {
        const double start = threadSeconds();
        app.levelStart = SavedLevel{app.world.captureCheckpoint(), app.scene.captureRenderState()};
        app.levelStartJudged = false;
        storeRetrySession(app);
        state.SetIterationTime(threadSeconds() - start);
        if (!saveTaskPending(app)) {
            state.SkipWithError("no retry task");
            return;
        }
        waitForTask(app);
    }
}
BENCHMARK(BM_LevelEntryGameThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace kavel
