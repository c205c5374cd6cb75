// One in-game HUD frame on the sample world's UNDERGROUND/T1U1 in a 640x480 window (run under
// xvfb-run for Mesa's llvmpipe, from the build folder or with KAVEL_BINARY_DIR set): the messages,
// the panel HUD with its radar over the level's actors, the surprise corner, the open inventory
// and the help legend. "submit" is the CPU time to hand the frame to GL; "finished" waits for GL
// with glFinish. Both with 16 and 256 messages on screen; quad_draws counts the textured draws of a
// frame.

#include "render/gfx.h"
#include "render/hud/hud_renderer.h"
#include "sample_world/bench_levels.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"

#include <SDL.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace kavel {
namespace {

struct HudScene {
    SDL_Window* window = nullptr;
    Gfx gfx;
    sample_levels::LoadedLevel loaded;
    Level& level = loaded.level;
    SceneContent& content = loaded.content;
    GameWorld& world = *loaded.world;
    HudRenderer hud;
    InventoryScroll inventory;
    std::string error;
};

bool loadScene(HudScene& s) {
    const ResourceStore* store = bench_levels::sampleStore();
    if (store == nullptr) {
        s.error = "cannot open the sample world";
        return false;
    }
    const std::string levelPath = "UNDERGROUND/T1U1.3DG";
    // Read without the animated terrain, as this benchmark has always read it.
    if (!sample_levels::loadLevel(*store, levelPath, s.loaded, s.error, {.animatedTerrain = false})) {
        s.error = "cannot read " + levelPath + ": " + s.error;
        return false;
    }
    if (!s.hud.loadResources(sample_levels::storeReader(*store), "UNDERGROUND", s.error)) {
        return false;
    }
    s.hud.prepareLevelMap(s.level);
    s.inventory.open = true;
    return true;
}

HudScene& scene() {
    static const std::unique_ptr<HudScene> made = [] {
        auto s = std::make_unique<HudScene>();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            s->error = SDL_GetError();
            return s;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        s->window = SDL_CreateWindow("hud bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                     SDL_WINDOW_OPENGL);
        if (s->window == nullptr || !s->gfx.init(s->window)) {
            s->error = SDL_GetError();
            return s;
        }
        s->gfx.swapOnPresent = false;
        loadScene(*s);
        return s;
    }();
    return *made;
}

void setMessages(GameWorld& world, size_t count) {
    world.messages.entries.clear();
    for (size_t i = 0; i < count; ++i) {
        WorldMessage message;
        message.text = "MESSAGE NUMBER " + std::to_string(i) + " OF THE FEED";
        message.x = 20.0f;
        message.y = static_cast<float>(60 + (i * 20) % 360);
        message.font = 1;
        message.colour = 0xFFFFFF;
        world.messages.entries.push_back(std::move(message));
    }
}

void drawFrame(HudScene& s) {
    s.gfx.begin2D(640, 480);
    s.gfx.clear(0.03f, 0.03f, 0.05f);
    s.hud.drawMessages(s.gfx, s.world, 0.0f, 0.0f);
    s.hud.drawHud(s.gfx, s.world, s.content, false, 640.0f, 480.0f);
    s.hud.drawSurpriseIndicator(s.gfx, s.world, 640.0f, 480.0f);
    s.hud.drawInventory(s.gfx, s.world, s.inventory, 640, 480, "I");
    s.hud.drawHelpLegend(s.gfx);
}

void BM_HudFrame(benchmark::State& state, bool finished) {
    HudScene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    setMessages(s.world, static_cast<size_t>(state.range(0)));
    drawFrame(s); // textures made outside the timing
    glFinish();
    const uint64_t drawsBefore = s.gfx.quadDraws;
    for (auto _ : state) {
        drawFrame(s);
        if (finished) {
            glFinish();
        } else {
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
    }
    // Textured-quad draws per frame (the radar, lines and the map picture come on top).
    state.counters["quad_draws"] =
        static_cast<double>(s.gfx.quadDraws - drawsBefore) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK_CAPTURE(BM_HudFrame, submit, false)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HudFrame, finished, true)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
