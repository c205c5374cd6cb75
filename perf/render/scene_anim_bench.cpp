// The scene's per-tick work: advance, sync and both phase passes, on the sample world's first level
// and on generated levels of 1,000 and 5,000 objects with about 100 in view; and the scene's load
// with its terrain on two sample-world levels. Reads the sample world the build generates (run from
// the build folder, or set KAVEL_BINARY_DIR).

#include "content/content_loading.h"
#include "content/level.h"
#include "render/scene/scene_renderer.h"
#include "sample_world/bench_levels.h"
#include "sample_world/sample_level_loading.h"
#include "world/infrastructure/actor_pool.h"
#include "world/game_world.h"
#include "writers/content_writer.h"
#include "writers/gaf_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Times the scene renderer on inputs that stay the same from tick to tick. The tick benchmarks
// prepare a content set, actors, a cell grid and a loaded scene, then hand them to runTicks(),
// which moves only the clock and the revision and never ticks a world. One set comes from a level
// read out of the resource store; the other is written in memory by generateLevel() and served
// through a reader over its own banks. Scene loading is timed apart, with a new scene for each
// iteration over a level read once.
constexpr double kTickMs = 1000.0 / 60.0;

using bench_levels::sampleStore;
using sample_levels::LoadedLevel;
using sample_levels::storeReader;

bool readLevel(const ResourceStore& store, const std::string& levelPath, LoadedLevel& out, std::string& error) {
    if (!sample_levels::loadLevel(store, levelPath, out, error)) {
        error = "cannot read " + levelPath + ": " + error;
        return false;
    }
    return true;
}

// Terrain is loaded only once the content has loaded, since && stops at the first failure.
bool loadScene(SceneRenderer& scene, const LoadedLevel& level, const ContentFileReader& reader, std::string& error) {
    return scene.load(level.content, reader, error) &&
           scene.loadTerrain(*level.world->nativeTiles, error, level.world->nativeRandoms[1]);
}

// The camera view of the level loader, centred on (x, y).
EnemyAnimationView viewAround(float x, float y, const ActorCellGrid& grid) {
    EnemyAnimationView view;
    // The view takes the negated top left corner, half a screen back from the centre: x = 4160
    // gives -(4160 - 320) = -3840. A centre closer than 320 to the left edge gives a positive
    // value.
    view.x = -static_cast<int32_t>(x - 320.0f);
    view.y = -static_cast<int32_t>(y - 240.0f);
    view.width = 640;
    view.height = 480;
    view.columns = grid.width;
    view.rows = grid.height;
    // Only the address is kept, so the grid must outlive the view.
    view.cells = &grid;
    view.sceneShown = 1;
    return view;
}

// Shared by both tick benchmarks. The steps keep the order of a game tick: advance, sync, then the
// Tick phase before the Frame phase. A failed sync ends the run before the counters are set.
void runTicks(benchmark::State& state, SceneRenderer& scene, const SceneContent& content,
              const std::vector<ActorState>& actors, const EnemyAnimationView& view, const SurpriseState* surprise) {
    std::string error;
    double clock = 0.0;
    uint64_t revision = 1;
    for (auto _ : state) {
        clock += kTickMs;
        // The revision is raised before it is passed, so the first tick gets 2 and no two ticks of
        // a run share a number.
        scene.advance(kTickMs, &actors, clock, surprise, ++revision);
        if (!scene.sync(content, error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError does not leave a range-for loop by itself, so the return is needed.
            return;
        }
        // The phases take whole milliseconds, here a fixed 16, while advance takes the fractional
        // tick of about 16.67.
        scene.advancePhase(16.0, &actors, view, EnemyAnimationPhase::Tick);
        scene.advancePhase(16.0, &actors, view, EnemyAnimationPhase::Frame);
        // Taken inside the loop, so its cost is part of the tick; the result is not used.
        scene.takeSoundCues();
    }
    state.counters["objects"] = static_cast<double>(content.objects.size());
    state.counters["channels"] = static_cast<double>(scene.channels.size());
    state.counters["terrain"] = static_cast<double>(scene.terrainChannels.size());
}

void BM_SceneTickSample(benchmark::State& state) {
    const ResourceStore* store = sampleStore();
    if (store == nullptr) {
        state.SkipWithError("cannot open the sample world (run from the build folder)");
        return;
    }
    auto level = std::make_unique<LoadedLevel>();
    std::string error;
    SceneRenderer scene;
    if (!readLevel(*store, "UNDERGROUND/T1U1.3DG", *level, error) || !loadScene(scene, *level, storeReader(*store), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const GameWorld& world = *level->world;
    const ContentPosition player = world.playerPosition();
    runTicks(state, scene, level->content, world.actors, viewAround(player.x, player.y, world.cells), &world.surprise);
}
BENCHMARK(BM_SceneTickSample)->Unit(benchmark::kMicrosecond);

// A generated level: enemies, things and items spread evenly so that about 100 stand in the view.
struct GeneratedLevel {
    SceneContent content;
    std::vector<ActorState> actors;
    ActorCellGrid grid;
    std::map<std::string, std::vector<uint8_t>> banks;
};

// Builds a GAF file in memory around a single 2 x 2 image. Every sequence loops and has the same
// steps, so the arguments change the amount of animation data and not the pictures: 25 sequences
// of 8 steps make 200 steps.
std::vector<uint8_t> bankBytes(uint32_t sequences, uint32_t steps) {
    GafAnimation bank;
    bank.images.push_back(gafImageFromPixels(2, 2, {1, 2, 3, 4}));
    for (uint32_t s = 0; s < sequences; ++s) {
        GafSequence sequence;
        sequence.flags = kGafSequenceLoop;
        sequence.loopTarget = 1;
        for (uint32_t i = 0; i < steps; ++i) {
            sequence.steps.push_back(gafStep(0, 2));
        }
        bank.sequences.push_back(sequence);
    }
    const ByteVector bytes = writeGaf(bank);
    return {bytes.begin(), bytes.end()};
}

// Builds the content first, then one actor for each loaded object at the same index, then the cell
// grid from the loaded positions. On failure error holds the reason and the banks, actors and grid
// are left unfilled.
bool generateLevel(size_t objects, GeneratedLevel& out, std::string& error) {
    ContentSetBuilder set;
    const auto addClass = [&set](const char* name, const char* subType, const char* gaf) {
        // Picture and shadow name the same GAF, so one bank for each class is enough.
        set.addClass("THING", name).statements = {textAssign("Sub-type", {subType}), textAssign("gaf-name", {gaf}),
                                                 textAssign("gaf-index", {"1"}), textAssign("shadow-gaf", {gaf}),
                                                 textAssign("shadow-index", {"1"})};
    };
    addClass("Jeep", "jeep", "JEEP.GAF");
    addClass("Crate", "thing", "CRATE.GAF");
    addClass("Gem", "item", "GEM.GAF");
    // About 100 objects in a window of 13 × 20 cells.
    const int32_t columns = 130;
    // 1,000 objects give 1000 * 260 / 100 / 130 + 1 = 21 rows and 5,000 give 101, so the map grows
    // with the count while the density stays near one object in 2.7 cells.
    const int32_t rows = static_cast<int32_t>(objects * 260 / 100 / 130) + 1;
    const char* classes[] = {"Jeep", "Crate", "Gem"};
    for (size_t i = 0; i < objects; ++i) {
        // Spreads the objects evenly over the cells, row by row. With 1,000 objects on 130 x 21 =
        // 2,730 cells, object 1 goes to cell 2, at (160, 16), and object 999 to cell 2727, column
        // 127 of row 20. There are more cells than objects, so no two share one.
        const size_t cell = i * static_cast<size_t>(columns) * static_cast<size_t>(rows) / objects;
        const float x = static_cast<float>(cell % static_cast<size_t>(columns)) * 64.0f + 32.0f;
        const float y = static_cast<float>(cell / static_cast<size_t>(columns)) * 32.0f + 16.0f;
        set.addObject(classes[i % 3], x, y);
    }
    if (!loadSceneContent(set.reader(), set.levelPath, out.content, error)) {
        return false;
    }
    out.banks["common/data/jeep.gaf"] = bankBytes(25, 8);
    out.banks["common/data/crate.gaf"] = bankBytes(1, 8);
    out.banks["common/data/gem.gaf"] = bankBytes(1, 8);
    // None of the three classes names this bank, so it is added under its own path.
    out.banks[kTimeWarpBankPath] = bankBytes(1, 2);
    out.actors.resize(out.content.objects.size());
    out.grid.width = columns;
    out.grid.height = rows;
    // cellHeads has one entry for each cell and nextInCell one for each actor; kNoIndex marks an
    // empty cell or the end of a chain.
    out.grid.cellHeads.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), kNoIndex);
    out.grid.nextInCell.assign(out.actors.size(), kNoIndex);
    for (size_t i = 0; i < out.actors.size(); ++i) {
        ActorState& actor = out.actors[i];
        actor.visible = true;
        // Classes repeat every 3 objects and directions every 24, so the jeeps get the multiples
        // of 3 from 0 to 21.
        actor.direction = static_cast<int32_t>(i % 24);
        actor.animMoved = true;
        const ContentPosition& p = out.content.objects[i].position;
        // The grid is indexed column by column, unlike the row order used for placing: (160, 16)
        // is column 2, row 0, so cell 2 * 21 + 0 = 42 when there are 21 rows.
        const size_t cell = static_cast<size_t>(p.x / 64.0f) * static_cast<size_t>(rows) + static_cast<size_t>(p.y / 32.0f);
        // The old head must be saved before it is replaced, or the actor would link to itself.
        out.grid.nextInCell[i] = out.grid.cellHeads[cell];
        out.grid.cellHeads[cell] = i;
    }
    return true;
}

void BM_SceneTickGenerated(benchmark::State& state) {
    GeneratedLevel level;
    std::string error;
    if (!generateLevel(static_cast<size_t>(state.range(0)), level, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SceneRenderer scene;
    const ContentFileReader reader = [&level](const std::string& path, std::vector<uint8_t>& bytes) {
        // The keys of banks must already be in the form normalizeResourcePath returns, or the
        // lookup misses and the read fails.
        const auto found = level.banks.find(normalizeResourcePath(path));
        if (found == level.banks.end()) {
            return false;
        }
        bytes = found->second;
        return true;
    };
    if (!scene.load(level.content, reader, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Half of a cell's 64 x 32 size, which puts the view on the middle of the map: (4160, 336) for
    // 130 x 21 cells.
    const float middleX = static_cast<float>(level.grid.width) * 32.0f;
    const float middleY = static_cast<float>(level.grid.height) * 16.0f;
    runTicks(state, scene, level.content, level.actors, viewAround(middleX, middleY, level.grid), nullptr);
}
BENCHMARK(BM_SceneTickGenerated)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_SceneLoad(benchmark::State& state, const char* levelPath) {
    const ResourceStore* store = sampleStore();
    if (store == nullptr) {
        state.SkipWithError("cannot open the sample world (run from the build folder)");
        return;
    }
    auto level = std::make_unique<LoadedLevel>();
    std::string error;
    if (!readLevel(*store, levelPath, *level, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        // Built and destroyed inside the loop, so each iteration starts from an empty scene and
        // its teardown is timed too.
        SceneRenderer scene;
        if (!loadScene(scene, *level, storeReader(*store), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(scene.banks.size());
    }
}
BENCHMARK_CAPTURE(BM_SceneLoad, T1U1, "UNDERGROUND/T1U1.3DG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, T2H2, "HITEK/T2H2.3DG")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
