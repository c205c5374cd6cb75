// The game audio's cost per frame on the sample world's first level: the player and 8, 32 or 128
// armed actors firing, scene audio on, the engine open on SDL's dummy driver. Each frame runs
// update, playDueVoices and updateMusic; allocations on this thread are counted by a replaced
// operator new and reported per frame after warm-up. Also the sound bank's first and second load.

#include "audio/game/game_audio.h"
#include "sample_world/bench_levels.h"
#include "sample_world/sample_level_loading.h"
#include "world/content_readings/classification.h"
#include "world/game_world.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

// Measures the time and allocations of GameAudio by routing ordinary operator new through a
// counter and stepping a loaded level frame by frame. BenchLevel holds the level and adds the
// firing tanks; Session opens the audio on it and advances both together. The level has to load
// first, since the sound bank and the tanks are both built from it. The two sound bank cases use a
// BenchLevel alone and open no audio device.
thread_local bool counting = false;
// Per thread, like the flag above, so allocations made on other threads stay out of the figure.
thread_local uint64_t allocations = 0;

} // namespace

namespace {

// Out of line, so that the compiler does not pair an inlined malloc with the replaced delete.
[[gnu::noinline]] void* countedNew(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    // malloc(0) may return null, which would be taken for running out of memory here, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void countedDelete(void* p) noexcept {
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) {
    return countedNew(size);
}
void* operator new[](std::size_t size) {
    return countedNew(size);
}
// Catches the bad_alloc of countedNew, so a nothrow request is counted like the others and still
// reports failure as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedDelete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedDelete(p);
}
void operator delete(void* p) noexcept {
    countedDelete(p);
}
void operator delete[](void* p) noexcept {
    countedDelete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedDelete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedDelete(p);
}

namespace {

using namespace kavel;

// The references are bound while the struct is built, so `loaded` has to be declared before them.
struct BenchLevel {
    const ResourceStore* store = bench_levels::sampleStore();
    sample_levels::LoadedLevel loaded;
    SceneContent& content = loaded.content;
    GameWorld& world = *loaded.world;

    bool load() {
        std::string error;
        return store != nullptr && sample_levels::loadLevel(*store, "UNDERGROUND/T1U1.3DG", loaded, error);
    }

    // Call only after load() returned true: the null store is turned away there and dereferenced
    // here.
    bool loadSounds(GameAudio& audio) {
        std::string error;
        return audio.loadSoundBank(content, sample_levels::storeReader(*store), "ENGLISH", error, &*world.nativeTiles,
                                   "");
    }

    // Copies of a tank around the player, alive, active and firing; the other armed actors keep still.
    void addFiringTanks(int count) {
        uint64_t tank = kNoIndex;
        for (const ContentObject& object : content.objects) {
            if (objectSubType(object) == "tank" && object.index < world.actors.size() &&
                !world.actors[object.index].weapons.empty()) {
                tank = object.index;
                break;
            }
        }
        // This silences the tank being copied as well, leaving its copies and the player as the
        // ones marked firing.
        for (ActorState& actor : world.actors) {
            actor.firedThisStep = false;
        }
        const ContentPosition centre = content.objects[world.player].position;
        for (int k = 0; k < count; ++k) {
            ContentObject object = content.objects[tank];
            // The next free place in objects. The actor pushed below has to land at the same index
            // in world.actors, since one index looks up both lists.
            object.index = static_cast<uint32_t>(content.objects.size());
            // Rows of 16, spaced 40 in x and 30 in y: from the player, k = 0 is at (-320, -120), k
            // = 17 at (-280, -90) and k = 127 at (280, 90).
            object.position = {centre.x + static_cast<float>((k % 16) * 40 - 320),
                               centre.y + static_cast<float>((k / 16) * 30 - 120)};
            content.objects.push_back(object);
            ActorState actor = world.actors[tank];
            actor.alive = true;
            actor.inActiveSet = true;
            actor.activeSlot = static_cast<uint64_t>(k);
            actor.firedThisStep = true;
            world.actors.push_back(std::move(actor));
        }
        world.actors[world.player].firedThisStep = true;
    }
};

struct Session {
    std::unique_ptr<BenchLevel> level = std::make_unique<BenchLevel>();
    std::unique_ptr<GameAudio> audio = std::make_unique<GameAudio>();

    bool open(int tanks) {
        if (!level->load()) {
            return false;
        }
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        // SDL takes the driver name from the environment when audio starts, so the variable has to
        // be set before this call.
        if (!audio->engine.open(AudioFormat{}, error) || !level->loadSounds(*audio)) {
            return false;
        }
        audio->balancedMix = audio->sceneAudio = true;
        level->addFiringTanks(tanks);
        return true;
    }

    void frame() {
        GameWorld& world = level->world;
        // A fixed 60 Hz step of about 16.7 ms, however long the frame really took.
        world.clockMs += 1000.0 / 60.0;
        world.playerStepped = true;
        world.playerFireHeld = true;
        audio->update(world, level->content, {});
        audio->playDueVoices();
        audio->updateMusic();
    }
};

void gameAudioFrame(benchmark::State& state) {
    Session session;
    if (!session.open(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot load the sample world's first level");
        return;
    }
    // 600 frames are 10 seconds of game clock; counting is still off, so their allocations are
    // left out.
    for (int i = 0; i < 600; ++i) {
        session.frame();
    }
    uint64_t frames = 0;
    // The library may call this function several times while it settles the iteration count, and
    // the counter outlives each call.
    allocations = 0;
    for (auto _ : state) {
        counting = true;
        session.frame();
        counting = false;
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["positional_voices"] = static_cast<double>(session.audio->positionalVoices.size());
}
BENCHMARK(gameAudioFrame)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

void soundBankFirstLoad(benchmark::State& state) {
    BenchLevel level;
    if (!level.load()) {
        state.SkipWithError("cannot load the sample world's first level");
        return;
    }
    // Each pass loads into a fresh GameAudio, whose construction and destruction fall inside the
    // timed loop.
    for (auto _ : state) {
        GameAudio audio;
        benchmark::DoNotOptimize(level.loadSounds(audio));
    }
}
BENCHMARK(soundBankFirstLoad)->Unit(benchmark::kMillisecond);

void soundBankSecondLoad(benchmark::State& state) {
    BenchLevel level;
    GameAudio audio;
    if (!level.load() || !level.loadSounds(audio)) {
        state.SkipWithError("cannot load the sample world's first level");
        return;
    }
    // The bank was already loaded into this same GameAudio above, so each timed pass is a repeat
    // load.
    for (auto _ : state) {
        benchmark::DoNotOptimize(level.loadSounds(audio));
    }
}
BENCHMARK(soundBankSecondLoad)->Unit(benchmark::kMicrosecond);

} // namespace
