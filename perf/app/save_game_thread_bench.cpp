// The game thread's share of a background save and of a level entry's retry write, in thread CPU
// time: from the start of the save (or of the level-start record) to the task having been started;
// the task itself runs outside the timing. Two levels, each after a second of play: the largest map
// with the world's 100,000 actors, and the level at the token limit (content_shapes.h) on the
// largest map. No window: no thumbnail is read.
// Reads the sample world the build generates (run from the build folder, or set KAVEL_BINARY_DIR).

#include "app/app.h"
#include "app/session/save_game.h"
#include "bench_runs.h"
#include "content/content_loading.h"
#include "content/resource_store.h"
#include "sample_world/bench_levels.h"
#include "world/records/state_ranges.h"
#include "content/terrain_metadata.h"
#include "render/scene/scene_renderer.h"
#include "writers/content_shapes.h"
#include "writers/content_writer.h"
#include "writers/gaf_writer.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavel {
namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

using bench_levels::sampleStore;

void openMap(Level& level) {
    level.width = 1024;
    level.height = 2048;
    level.pixelWidth = 1024 * 64;
    level.pixelHeight = 2048 * 32;
}

// The largest map with `actors` actors: copies of eight sample placements.
bool loadLargest(App& app, ContentFileReader& reader, int64_t actors, std::string& error) {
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
    for (int64_t i = static_cast<int64_t>(models); i < actors; ++i) {
        ContentObject copy = placed[1 + static_cast<size_t>(i) % (models - 1)];
        copy.index = static_cast<uint32_t>(i);
        copy.position = {200.0f + 96.0f * static_cast<float>(i % 512), 200.0f + 48.0f * static_cast<float>(i / 512)};
        placed.push_back(std::move(copy));
    }
    return true;
}

// A one-picture bank: the token-limit level names banks no sample file holds, and the scene
// decodes every bank the level names. The player's body plays sequence kPlayerBodySequence.
std::vector<uint8_t> plainBank() {
    GafAnimation bank;
    bank.images.push_back(gafImageFromPixels(2, 2, {0x7fff, 0x7fff, 0x7fff, 0x7fff}));
    GafSequence sequence;
    sequence.steps = {gafStep(0, 2)};
    bank.sequences.assign(kPlayerBodySequence, sequence);
    const ByteVector bytes = writeGaf(bank);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The level at the token limit whose placements are all of one decor class of one statement, on
// the largest map; the sample world supplies what the scene reads beyond the level's own banks.
bool loadTokenLimit(App& app, ContentFileReader& reader, std::string& error) {
    const ResourceStore* store = sampleStore();
    if (store == nullptr) {
        error = "no sample world";
        return false;
    }
    static const ContentShape shape = tokenLimitOneStatementDecorShape(kTerrainMaxColumns, kTerrainMaxRows);
    const ContentFileReader own = shape.reader();
    static const std::vector<uint8_t> bank = plainBank();
    reader = [store, own](const std::string& name, std::vector<uint8_t>& bytes) {
        if (own(name, bytes)) {
            return true;
        }
        const std::string upper = toUpperPath(name);
        for (const std::string_view named : {"HERO/HERO.GAF", "DECOR/PEBBLE.GAF"}) {
            if (upper.ends_with(named)) {
                bytes = bank;
                return true;
            }
        }
        return store->read(name, bytes);
    };
    app.level.width = kTerrainMaxColumns;
    app.level.height = kTerrainMaxRows;
    app.level.pixelWidth = kTerrainMaxColumns * 64;
    app.level.pixelHeight = kTerrainMaxRows * 32;
    return loadSceneContent(reader, shape.levelPath, app.content, error);
}

enum class BenchLevel { Largest, TokenLimit };

// The world's most actors, or 5,000 in the smoke run.
const int64_t kBenchActors = benchSize<int64_t>(state_ranges::kActors, 5000);

struct Session {
    std::unique_ptr<App> app = std::make_unique<App>();
    std::filesystem::path folder;
    std::string error;

    explicit Session(BenchLevel which) {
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
        if (!(which == BenchLevel::Largest ? loadLargest(a, reader, kBenchActors, error)
                                           : loadTokenLimit(a, reader, error))) {
            return;
        }
        a.world.resourceReader = reader;
        if (!a.world.load(a.content, a.level, error, 1) || !a.scene.load(a.content, reader, error)) {
            return;
        }
        a.world.content = &a.content;
        a.world.level = &a.level;
        // A second of play; the smoke run only needs one step of it.
        const int ticks = benchSmokeRun() ? 1 : 60;
        for (int t = 0; t < ticks; ++t) {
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

// Builds whose App keeps no mark of a judged level-start record judge none at entry.
template <typename A>
void markLevelStartUnjudged(A& app) {
    if constexpr (requires { app.levelStartJudged = false; }) {
        app.levelStartJudged = false;
    }
}

// A save from its request to its task started.
void BM_SaveGameThread(benchmark::State& state, BenchLevel which) {
    Session session(which);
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

// A level entry's own part after the load: the level-start record taken and its retry write
// started, as a level change does.
void BM_LevelEntryGameThread(benchmark::State& state, BenchLevel which) {
    Session session(which);
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    App& app = *session.app;
    for (auto _ : state) {
        const double start = threadSeconds();
        app.levelStart = SavedLevel{app.world.captureCheckpoint(), app.scene.captureRenderState()};
        markLevelStartUnjudged(app);
        storeRetrySession(app);
        state.SetIterationTime(threadSeconds() - start);
        if (!saveTaskPending(app)) {
            state.SkipWithError("no retry task");
            return;
        }
        waitForTask(app);
    }
}

// The smoke run's smaller crowd under a name of its own, so that the full sizes are told apart; the
// token-limit level, whose save holds over 100 MB on any map, only at full sizes.
const bool registered = [] {
    const bool full = benchFullSizes();
    std::vector<std::pair<BenchLevel, std::string>> levels = {
        {BenchLevel::Largest, full ? "largest" : "largest_map_5000_actors"}};
    if (full) {
        levels.emplace_back(BenchLevel::TokenLimit, "token_limit");
    }
    for (const auto& [name, run] : {std::pair{"BM_SaveGameThread/", &BM_SaveGameThread},
                                    std::pair{"BM_LevelEntryGameThread/", &BM_LevelEntryGameThread}}) {
        for (const auto& [level, levelName] : levels) {
            benchmark::RegisterBenchmark((name + levelName).c_str(), run, level)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(benchIterations(5));
        }
    }
    return true;
}();

} // namespace
} // namespace kavel
