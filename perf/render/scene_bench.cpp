// The scene's frame at 640 x 480 on the machine's GL (run under xvfb-run for Mesa's llvmpipe, which
// uses LP_NUM_THREADS threads): the CPU side (sync and the frame as data: entries, sprites and their
// order) and the GPU side (emission to glFinish) apart, on the sample world's first level with the
// camera on the player and warm textures; the first frame with cold uploads; a generated level with
// 1,000 actors in view; and a trail of 10,000 points. Reads the sample world the build generates
// (run from the build folder, or set KAVEL_BINARY_DIR).

#include "content/content_loading.h"
#include "content/level.h"
#include "render/gfx.h"
#include "render/scene/scene_draw.h"
#include "sample_world/bench_levels.h"
#include "sample_world/sample_level_loading.h"
#include "world/infrastructure/actor_pool.h"
#include "world/game_world.h"
#include "world/records/world_input.h"
#include "writers/content_writer.h"
#include "writers/gaf_writer.h"

#include <SDL.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using Clock = std::chrono::steady_clock;

// Times the building of a scene frame as data and its drawing through GL. A SceneDrawArgs points
// at the content, level and actors; buildFrame() turns it into a SceneFrame, and emit() draws the
// sprites of that frame and waits for GL. The window and the sample level are made on first use
// and shared by the benchmarks that need them, so the sample scene's texture cache lives on from
// one to the next. Generated scenes belong to a single run and are cleared at its end.
struct Window {
    SDL_Window* window = nullptr;
    Gfx gfx;
    std::string error;
};

// The static is set up once, and so is a failure: it is not tried again, and each caller must
// check error before using gfx.
Window& window() {
    static Window w = [] {
        Window made;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            made.error = SDL_GetError();
            return made;
        }
        // SDL reads the context attributes when the window and context are made, so they must be
        // set before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        made.window = SDL_CreateWindow("scene bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                       SDL_WINDOW_OPENGL);
        // The order matters: gfx.init only runs when there is a window to give it.
        if (made.window == nullptr || !made.gfx.init(made.window)) {
            made.error = std::string("no GL window: ") + SDL_GetError();
            return made;
        }
        made.gfx.swapOnPresent = false;
        return made;
    }();
    return w;
}

// The sample world's first level, its world ticked for half a second in the game's order.
struct SampleFrame {
    sample_levels::LoadedLevel loaded;
    // These references are bound when the struct is constructed, before load() runs, so loaded
    // must stay declared above them and loading has to fill the existing GameWorld, not put
    // another in its place. They and the pointers in args refer into this object, so it must not
    // be copied or moved.
    Level& level = loaded.level;
    SceneContent& content = loaded.content;
    GameWorld& world = *loaded.world;
    SceneRenderer scene;
    SceneDrawArgs args;
    std::string error;
    // Set as the last step of load(), so it stays false after a failure at any point, with the
    // reason in error.
    bool ready = false;

    // Loads the level and its scene, runs 30 ticks of 1/60 s to bring world and scene to a state
    // in mid-play, then fills args from where the player ended up. The content must have a player
    // object, as playerObject is dereferenced without a check.
    bool load() {
        const ResourceStore* store = bench_levels::sampleStore();
        if (store == nullptr) {
            error = "cannot open the sample world (run from the build folder)";
            return false;
        }
        if (!sample_levels::loadLevel(*store, "UNDERGROUND/T1U1.3DG", loaded, error)) {
            error = "cannot read the level: " + error;
            return false;
        }
        if (!scene.load(content, sample_levels::storeReader(*store), error) ||
            !scene.loadTerrain(*world.nativeTiles, error, world.nativeRandoms[1])) {
            return false;
        }
        scene.loadEffectBanks(content);
        scene.phaseDriven = true;
        for (int i = 0; i < 30; ++i) {
            // Kept from before the tick, because the scene is advanced by the time the world's
            // clock really moved.
            const double before = world.clockMs;
            world.tick(1.0f / 60.0f, WorldInput{});
            // Read after the tick, so the view follows the player's newest position.
            const ContentPosition p = content.objects[*content.playerObject].position;
            EnemyAnimationView view;
            view.x = -static_cast<int32_t>(p.x - 320.0f);
            view.y = -static_cast<int32_t>(p.y - 240.0f);
            view.width = 640;
            view.height = 480;
            view.columns = world.cells.width;
            view.rows = world.cells.height;
            view.cells = &world.cells;
            view.sceneShown = 1;
            // Whole milliseconds passed by the clock, for the two phases. From 0 to 16.67 it is
            // 16, from 16.67 to 33.33 it is 33 - 16 = 17, so the fractions are carried over and
            // not lost over many ticks.
            const double whole = std::floor(world.clockMs) - std::floor(before);
            scene.advance(world.clockMs - before, &world.actors, world.clockMs, &world.surprise, world.revision);
            if (!scene.sync(content, error)) {
                return false;
            }
            scene.advancePhase(whole, &world.actors, view, EnemyAnimationPhase::Tick);
            scene.advancePhase(whole, &world.actors, view, EnemyAnimationPhase::Frame);
            scene.takeSoundCues();
        }
        const ContentPosition p = content.objects[*content.playerObject].position;
        args.content = &content;
        args.level = &level;
        // Unlike the view above, the camera is the corner itself, not negated, and is floored to a
        // whole pixel: a player at x = 1000.5 gives 680.
        args.cameraX = std::floor(p.x - 320.0f);
        args.cameraY = std::floor(p.y - 240.0f);
        args.playerX = p.x;
        args.playerY = p.y;
        args.playerDirection = world.actors[*content.playerObject].direction;
        args.actors = &world.actors;
        args.surprise = &world.surprise;
        args.revision = world.revision;
        ready = true;
        return true;
    }
};

// Loads the sample on the first call only. The benchmark library may call a function several times
// while it settles the number of iterations, and those calls reuse the same frame.
SampleFrame* sampleFrame(benchmark::State& state) {
    static std::unique_ptr<SampleFrame> frame;
    if (!frame) {
        frame = std::make_unique<SampleFrame>();
        // The return value can be dropped, since ready and error keep the outcome for this and
        // later calls.
        frame->load();
    }
    if (!frame->ready) {
        state.SkipWithError(frame->error.c_str());
        return nullptr;
    }
    return frame.get();
}

// Draws a built frame back to front as frame.order gives it, which must come from the same
// buildFrame() call as the sprites it indexes. Entries that are not sprites are passed over, so
// the "ordered" counter can be higher than the number drawn.
void emit(Gfx& gfx, SceneRenderer& scene, const SceneFrame& frame, const SceneDrawArgs& args) {
    gfx.begin2D(640, 480);
    gfx.clear(0.0f, 0.0f, 0.0f);
    for (const DrawOrderEntry& item : frame.order) {
        if (item.isSprite) {
            // One index serves both lists: commands and sprites run in parallel.
            drawSprite(gfx, scene.textureCache, frame.commands[item.sprite], frame.sprites[item.sprite], args.cameraX,
                       args.cameraY);
        }
    }
    // Trimmed after the last sprite, so this call drops no texture between two sprites of a frame.
    // Its cost falls within the timed part.
    trimTextureCache(scene.textureCache, kTextureCacheMaxBytes, kTextureCacheMaxCount, gfx);
    // GL may queue commands and return early; glFinish blocks until they are done, so the caller's
    // clock covers the drawing itself.
    glFinish();
}

void reportFrame(benchmark::State& state, const SceneFrame& frame) {
    state.counters["entries"] = static_cast<double>(frame.entries.size());
    state.counters["sprites"] = static_cast<double>(frame.sprites.size());
    state.counters["ordered"] = static_cast<double>(frame.order.size());
}

// Needs no window, so it can run where no GL context can be made. The world is not ticked between
// iterations, so each one builds from the same state.
void BM_SceneCpuFrame(benchmark::State& state) {
    SampleFrame* sample = sampleFrame(state);
    if (sample == nullptr) {
        return;
    }
    SceneFrame frame;
    for (auto _ : state) {
        if (!sample->scene.sync(sample->content, sample->error)) {
            state.SkipWithError(sample->error.c_str());
            return;
        }
        sample->scene.buildFrame(sample->args, frame);
        benchmark::DoNotOptimize(frame.order.data());
    }
    reportFrame(state, frame);
}
BENCHMARK(BM_SceneCpuFrame)->Unit(benchmark::kMicrosecond);

// Emission to glFinish with warm textures; the frame's data is built outside the timing.
void BM_SceneGpuFrame(benchmark::State& state) {
    Window& w = window();
    // The sample is loaded only when there is a window. A null sample therefore has two causes: a
    // window error, reported below, or a load error that sampleFrame() has already reported.
    SampleFrame* sample = w.error.empty() ? sampleFrame(state) : nullptr;
    if (sample == nullptr) {
        if (!w.error.empty()) {
            state.SkipWithError(w.error.c_str());
        }
        return;
    }
    SceneFrame frame;
    sample->scene.buildFrame(sample->args, frame);
    emit(w.gfx, sample->scene, frame, sample->args); // warm
    for (auto _ : state) {
        sample->scene.buildFrame(sample->args, frame);
        const auto start = Clock::now();
        emit(w.gfx, sample->scene, frame, sample->args);
        // SetIterationTime expects seconds, which duration<double> gives. UseManualTime on the
        // registration makes this the reported time, so buildFrame above stays out of it.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    reportFrame(state, frame);
}
BENCHMARK(BM_SceneGpuFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first frame after the textures were released: every picture is uploaded again.
void BM_SceneColdFrame(benchmark::State& state) {
    Window& w = window();
    SampleFrame* sample = w.error.empty() ? sampleFrame(state) : nullptr;
    if (sample == nullptr) {
        if (!w.error.empty()) {
            state.SkipWithError(w.error.c_str());
        }
        return;
    }
    SceneFrame frame;
    for (auto _ : state) {
        // Released before the clock starts, so freeing the textures is not counted. Building the
        // frame is counted here, unlike in BM_SceneGpuFrame.
        sample->scene.releaseTextures(w.gfx);
        const auto start = Clock::now();
        sample->scene.buildFrame(sample->args, frame);
        emit(w.gfx, sample->scene, frame, sample->args);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // Counted after emit() has trimmed the cache, so it shows what the last frame left there.
    state.counters["textures"] = static_cast<double>(sample->scene.textureCache.lru.size());
}
BENCHMARK(BM_SceneColdFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// A generated level of 1,000 crates inside one 640 x 480 view, or one trail of 10,000 points.
struct GeneratedFrame {
    SceneContent content;
    Level level;
    std::vector<ActorState> actors;
    std::map<std::string, std::vector<uint8_t>> banks;
    SceneRenderer scene;
    SceneDrawArgs args;
    std::string error;
};

// All 576 pixels share one value and both steps are equal, so a crate looks the same at either
// step.
std::vector<uint8_t> crateBank() {
    GafAnimation bank;
    bank.images.push_back(gafImageFromPixels(24, 24, std::vector<uint16_t>(24 * 24, 0x2A4A)));
    GafSequence sequence;
    sequence.flags = kGafSequenceLoop;
    sequence.loopTarget = 1;
    sequence.steps = {gafStep(0, 4), gafStep(0, 4)};
    bank.sequences = {sequence};
    const ByteVector bytes = writeGaf(bank);
    return {bytes.begin(), bytes.end()};
}

// Fills out in place: args ends up pointing into it, so out must stay at the same address while
// args is used.
bool generate(GeneratedFrame& out, size_t crates, bool trail) {
    ContentSetBuilder set;
    set.addClass("THING", "Crate").statements = {textAssign("Sub-type", {"thing"}), textAssign("gaf-name", {"CRATE.GAF"}),
                                                 textAssign("gaf-index", {"1"})};
    for (size_t i = 0; i < crates; ++i) {
        // Scatters the crates without a random source. Crate 20 stands at x = 20 + 740 % 600 = 160
        // and y = 20 + 1060 % 440 = 200. The ranges are 20 to 619 and 20 to 459, and a position
        // first repeats after 6,600 crates, so 1,000 of them all differ.
        set.addObject("Crate", 20.0f + static_cast<float>((i * 37) % 600), 20.0f + static_cast<float>((i * 53) % 440));
    }
    if (!loadSceneContent(set.reader(), set.levelPath, out.content, out.error)) {
        return false;
    }
    out.banks["common/data/crate.gaf"] = crateBank();
    out.banks[kTimeWarpBankPath] = crateBank();
    const ContentFileReader reader = [&out](const std::string& path, std::vector<uint8_t>& bytes) {
        const auto found = out.banks.find(normalizeResourcePath(path));
        if (found == out.banks.end()) {
            return false;
        }
        bytes = found->second;
        return true;
    };
    if (!out.scene.load(out.content, reader, out.error)) {
        return false;
    }
    out.actors.resize(out.content.objects.size());
    for (ActorState& actor : out.actors) {
        actor.visible = true;
    }
    // Changes object 0 and its actor directly, after the scene has loaded, so it needs at least
    // one crate.
    if (trail) {
        // 500 pixels at 0.05: 10,000 points, all in view.
        out.content.objects[0].position = {560.0f, 240.0f};
        out.actors[0].createTrail = CreateTrail{60.0f, 240.0f, 0.05f};
    }
    out.level.width = 20;
    out.level.height = 30;
    // 600 is 20 x 30, one entry for each cell in both layers; it must change with the width and
    // height.
    out.level.layers.assign(2, std::vector<uint32_t>(600, 0));
    out.args.content = &out.content;
    out.args.level = &out.level;
    out.args.actors = &out.actors;
    return true;
}

// The content is generated before the window is asked for, so a content error is reported first.
// The scene is never synced in the loop, so cpu_ms is the cost of buildFrame() alone.
void BM_SceneGenerated(benchmark::State& state, size_t crates, bool trail) {
    auto generated = std::make_unique<GeneratedFrame>();
    if (!generate(*generated, crates, trail)) {
        state.SkipWithError(generated->error.c_str());
        return;
    }
    Window& w = window();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    SceneFrame frame;
    generated->scene.buildFrame(generated->args, frame);
    // An untimed first frame, so the uploads of new textures stay out of the averages.
    emit(w.gfx, generated->scene, frame, generated->args);
    double cpu = 0.0;
    double gpu = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        generated->scene.buildFrame(generated->args, frame);
        // One reading ends the build and starts the drawing, so the two parts add up to the
        // iteration time.
        const auto built = Clock::now();
        emit(w.gfx, generated->scene, frame, generated->args);
        const auto done = Clock::now();
        cpu += std::chrono::duration<double>(built - start).count();
        gpu += std::chrono::duration<double>(done - built).count();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    // The sums are in seconds; times 1000 and divided by the iterations they become mean
    // milliseconds. The lower bound of 1 keeps the division valid when no iteration ran.
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["cpu_ms"] = cpu * 1000.0 / n;
    state.counters["gpu_ms"] = gpu * 1000.0 / n;
    reportFrame(state, frame);
    // The scene dies with this call while the window lives on, so its textures are given back
    // through the shared Gfx first. The early returns above come before anything is drawn.
    generated->scene.clear(w.gfx);
}
BENCHMARK_CAPTURE(BM_SceneGenerated, crowded_1000, size_t{1000}, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneGenerated, trail_10000, size_t{1}, true)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
