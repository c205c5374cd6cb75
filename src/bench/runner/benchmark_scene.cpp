// One benchmark scene: the level loaded into a fresh App, the player placed and invulnerable, then
// warm-up and measured steps of exactly the game's per-step work, timed part by part.

#include "bench/runner/benchmark_runner.h"

#include "app/app.h"
#include "app/session/frame_render.h"
#include "app/session/level_load.h"
#include "app/screens/overlays.h"
#include "app/session/scene_step.h"
#include "app/session/screen_helpers.h"
#include "bench/timing_stats.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "world/content_readings/classification.h"
#include "world/records/world_input.h"

#include <SDL.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kavel {

namespace {

// A generator tour refuses to start unless the level has exactly this many generators.
constexpr int32_t kGeneratorCount = 35;
// At 60 steps a second this is 10 seconds, so a tour needs 35 * 600 = 21000 steps, warm-up
// included, to give every generator its full stay.
constexpr int64_t kPlacementPeriod = 600;   // steps between ammunition refills and generator visits
// A full turn takes 24 * 120 = 2880 steps.
constexpr int64_t kDirectionPeriod = 120;   // steps per facing of the 24
constexpr int64_t kMemorySamplePeriod = 120; // steps between resident-memory samples
constexpr float kGeneratorOffsetX = 100.0f;
constexpr float kGeneratorOffsetY = 50.0f;
// The square of 1000 world units, compared with a squared distance so that no root is needed.
constexpr double kNearbyEnemyDistanceSquared = 1000000.0;
constexpr double kRecentFireMs = 100.0;
// The same 60 Hz step that the world tick gets in seconds; the two must change together or
// animation drifts from the world.
constexpr double kStepMs = 1000.0 / 60.0;

// The steady clock never runs backwards, so a later reading minus an earlier one is never
// negative, even when the system time is changed.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double elapsedMs(int64_t from, int64_t to) {
    return static_cast<double>(to - from) / 1e6;
}

// The positions of the level's generators, in actor order.
std::vector<ContentPosition> generatorPositions(const App& app) {
    std::vector<ContentPosition> positions;
    const std::vector<ActorState>& actors = app.world.actors;
    // Actor i and content object i describe the same thing; the double bound keeps the index valid
    // when the two lists differ in length.
    for (size_t i = 0; i < actors.size() && i < app.content.objects.size(); ++i) {
        if (!actors[i].generatorEntries.empty()) {
            positions.push_back(app.content.objects[i].position);
        }
    }
    return positions;
}

// Living enemies within 1000 units of the player, the limit included: an offset of 600 by 800
// gives exactly 1000000 and counts.
uint64_t nearbyEnemies(const App& app) {
    const ContentPosition player = app.world.playerPosition();
    uint64_t count = 0;
    const std::vector<ActorState>& actors = app.world.actors;
    for (size_t i = 0; i < actors.size() && i < app.content.objects.size(); ++i) {
        if (!actors[i].alive || !actors[i].isEnemy) {
            continue;
        }
        const ContentPosition& at = app.content.objects[i].position;
        const double dx = static_cast<double>(at.x - player.x);
        const double dy = static_cast<double>(at.y - player.y);
        if (dx * dx + dy * dy <= kNearbyEnemyDistanceSquared) {
            ++count;
        }
    }
    return count;
}

// Burners alive whose weapon fired within the last 100 ms of the world clock.
uint64_t burnersFiringRecently(const GameWorld& world) {
    uint64_t count = 0;
    for (const ActorState& actor : world.actors) {
        if (!actor.alive || actor.kind != static_cast<int32_t>(ActorKind::Burner)) {
            continue;
        }
        for (const WeaponSlot& slot : actor.weapons) {
            const std::optional<uint64_t>& last = slot.state.lastFireMs;
            // A slot that never fired has no time, and a time ahead of the clock is ignored. At
            // clock 5000 a shot at 4901 counts, one at 4900 does not.
            if (last && static_cast<double>(*last) <= world.clockMs &&
                world.clockMs - static_cast<double>(*last) < kRecentFireMs) {
                ++count;
                // One recent weapon is enough; without the break a burner with two firing weapons
                // would count as two.
                break;
            }
        }
    }
    return count;
}

uint64_t liveActors(const GameWorld& world) {
    uint64_t count = 0;
    for (const ActorState& actor : world.actors) {
        count += actor.alive ? 1 : 0;
    }
    return count;
}

// Plain play: no screen, no menu, no pause, the player invulnerable with full ammunition.
void resetToPlay(App& app) {
    resetPresentationScreen(app.screen);
    app.screen.typingFinished = false;
    app.screen.skipNextTypingStep = false;
    app.screen.inputArmed = false;
    app.screen.stepsAfterTyping = 0;
    app.screen.nextLineDelayMs = 0.0;
    app.menu.close(app.paused);
    // Set after the menu closes, so play is unpaused whatever the close leaves in the flag.
    app.paused = false;
    app.inGame = true;
    app.world.godMode = true;
    app.world.fillAllAmmo();
}

// Enemies cannot be destroyed, so the burners keep firing for the whole scene.
void makeEnemiesIndestructible(App& app) {
    // The flag is set by way of a checkpoint: capture the world, change the copy, restore it. A
    // refused restore ends the scene with the world's own error text.
    WorldCheckpoint checkpoint = app.world.captureCheckpoint();
    for (ActorState& actor : checkpoint.actors) {
        if (actor.isEnemy) {
            actor.indestructible = true;
        }
    }
    std::string error;
    if (!app.world.restoreCheckpoint(checkpoint, error)) {
        throw std::runtime_error(error);
    }
    app.world.godMode = true; // the restore brought the captured flag back
    // The step loop does not turn the player in this scene, so this facing is set once here.
    app.world.setPlayerDirection(0);
}

void sampleMemory(std::optional<double>& peak) {
    const std::optional<double> now = residentMemoryMib();
    // A missing reading leaves the peak as it was; the peak stays empty until the first reading
    // succeeds.
    if (now && (!peak || *now > *peak)) {
        peak = now;
    }
}

// One entry per measured step in each series. The first three are parts of cpuUpdateTotal but do
// not add up to it, since it also covers the camera, the position copies and the feedback to the
// world. A frame is cpuUpdateTotal plus renderPresent.
struct StepTimes {
    std::vector<double> world;
    std::vector<double> animation;
    std::vector<double> audio;
    std::vector<double> cpuUpdateTotal;
    std::vector<double> renderPresent;
    std::vector<double> frame;

    // Allocates room for every measured step up front, so that no series has to grow and copy
    // itself while the scene is being measured.
    void reserve(size_t n) {
        for (std::vector<double>* series : all()) {
            series->reserve(n);
        }
    }
    // The order here is also the order of the probe's finalCapacities. The pointers refer to this
    // object's members and are valid only while it lives in place.
    std::array<std::vector<double>*, 6> all() {
        return {&world, &animation, &audio, &cpuUpdateTotal, &renderPresent, &frame};
    }
};

} // namespace

BenchmarkSceneProbe* benchmarkSceneProbe = nullptr;

// The first two numbers of statm are the total and the resident size in pages, so both must be
// read to reach the second. 25600 resident pages of 4096 bytes give 100 MiB.
std::optional<double> residentMemoryMib() {
    std::ifstream statm("/proc/self/statm");
    uint64_t sizePages = 0;
    uint64_t residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) {
        return std::nullopt;
    }
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pageBytes <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(residentPages) * static_cast<double>(pageBytes) / (1024.0 * 1024.0);
}

std::string benchmarkMapFingerprint(App& app, const std::string& map) {
    std::vector<uint8_t> bytes;
    if (!app.resources.read(map, bytes)) {
        throw std::runtime_error("Cannot fingerprint benchmark map");
    }
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const uint8_t byte : bytes) {
        // The byte is mixed in before the multiplication; the other order is a different hash and
        // would change every fingerprint. The product wraps at 64 bits by design.
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    // Sixteen digits and the terminating zero; the format pads small values with leading zeros.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// Stops at the first cancelling event and leaves those behind it in the queue.
bool pollBenchmarkEvents(App& app, BenchmarkReport& report) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // The controller sees each event taken before it is examined here, including the one that
        // cancels.
        app.controller.handleDeviceEvent(event);
        if (event.type == SDL_WINDOWEVENT && app.window != nullptr &&
            event.window.windowID == SDL_GetWindowID(app.window) &&
            (event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            int width = 0;
            int height = 0;
            SDL_GetWindowSize(app.window, &width, &height);
            // A size of zero is ignored, so the graphics state keeps its last usable size.
            if (width > 0 && height > 0) {
                app.gfx.windowWidth = width;
                app.gfx.windowHeight = height;
            }
            int drawableWidth = 0;
            int drawableHeight = 0;
            SDL_GL_GetDrawableSize(app.window, &drawableWidth, &drawableHeight);
            // Compared with the size recorded at window set-up, which is not updated here: once a
            // change is reported, resizing back does not withdraw the reason.
            if (drawableWidth != report.drawableWidth || drawableHeight != report.drawableHeight) {
                report.addNonstandardReason(kReasonDrawableChanged);
            }
        } else if (event.type == SDL_QUIT) {
            // The flag is what tells a closed window from a plain cancel, since both return true.
            benchmarkWindowClosed = true;
            return true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && event.key.keysym.sym == SDLK_ESCAPE) {
            return true;
        } else if (event.type == SDL_CONTROLLERBUTTONDOWN && event.cbutton.button == SDL_CONTROLLER_BUTTON_B) {
            return true;
        }
    }
    return false;
}

// Needs an App already through initBenchmarkWindow, which also fills the drawable size the event
// polling compares with. The level is loaded, reset to play and populated first, then one loop
// runs warm-up and measured steps alike, and only a scene that reaches the end is added to the
// report.
bool runBenchmarkScene(App& app, const BenchmarkScene& scene, size_t index, BenchmarkReport& report) {
    const std::string map(scene.map);
    if (!loadLevelData(app, map, nullptr, false, false, false, 1, nullptr, false)) {
        throw std::runtime_error(app.loadError);
    }
    resetToPlay(app);

    // Copies of the starting positions, so the tour's stops stay fixed for the whole scene.
    const std::vector<ContentPosition> generators = generatorPositions(app);
    if (scene.generatorTour) {
        // This check also guarantees that the first element and the modulo by the list's size
        // below are valid.
        if (generators.size() != static_cast<size_t>(kGeneratorCount)) {
            throw std::runtime_error("Generator workload requires the original 35 stations");
        }
        app.world.placePlayer(generators[0].x + kGeneratorOffsetX, generators[0].y + kGeneratorOffsetY);
    } else {
        app.world.placePlayer(scene.x, scene.y);
    }
    // Done after the player is placed, because the checkpoint round trip must carry that
    // placement.
    if (scene.burnerCrossfire) {
        makeEnemiesIndestructible(app);
    }

    BenchmarkSceneResult result;
    result.id = std::string(scene.id);
    result.map = map;
    result.burnerCrossfire = scene.burnerCrossfire;
    result.mapFingerprint = benchmarkMapFingerprint(app, map);
    // Read back from the world, so the report holds where the player really stands, not the
    // coordinates asked for.
    const ContentPosition start = app.world.playerPosition();
    result.x = start.x;
    result.y = start.y;
    // Counts every actor, dead ones too; only finalLive leaves the dead out.
    result.initialRows = app.world.actors.size();
    result.nearbyEnemiesAtStart = nearbyEnemies(app);

    app.audio.engine.setPaused(false);

    const int64_t warmup = report.warmupSteps;
    // With 300 warm-up and 1200 measured steps, j runs from 0 to 1499 and samples are kept from
    // 300 on.
    const int64_t total = warmup + report.measuredSteps;
    StepTimes times;
    times.reserve(static_cast<size_t>(report.measuredSteps));
    result.startupRssMib = residentMemoryMib();
    int64_t measuredStart = 0;

    for (int64_t j = 0; j < total; ++j) {
        // Starts the wall time at the first measured step, before its event polling, so it also
        // covers the work between the frame samples.
        if (j == warmup) {
            measuredStart = nowNs();
        }
        // Polled before the step's first time stamp, so event handling is in no sample. A cancel
        // drops everything gathered for this scene.
        if (pollBenchmarkEvents(app, report)) {
            return false;
        }
        // Also true at step 0. Warm-up steps count too: step 1200 gives 1200 / 600 = 2, the third
        // generator, and after the last the tour starts over.
        if (j % kPlacementPeriod == 0) {
            app.world.fillAllAmmo();
            if (scene.generatorTour) {
                const ContentPosition& at = generators[static_cast<size_t>(j / kPlacementPeriod) % generators.size()];
                app.world.placePlayer(at.x + kGeneratorOffsetX, at.y + kGeneratorOffsetY);
            }
        }
        if (!scene.burnerCrossfire) {
            // Step 250 faces direction 2; step 2880 is back at 0.
            app.world.setPlayerDirection(static_cast<int32_t>((j / kDirectionPeriod) % 24));
        }
        WorldInput input;
        input.fire = !scene.burnerCrossfire;
        // Step 0 is left out, so the scene begins with the weapon it was loaded with and changes
        // it at each later refill.
        input.weaponCycle = (j > 0 && j % kPlacementPeriod == 0 && !scene.burnerCrossfire) ? 1 : 0;
        benchmarkStatusText = benchmarkStatusLine(index, scene.map, j, warmup, total);

        const int64_t t0 = nowNs();
        // The positions must be copied before the tick moves the objects; entry i belongs to
        // object i.
        app.previousPositions.clear();
        for (const ContentObject& object : app.content.objects) {
            app.previousPositions.push_back(Vec2{object.position.x, object.position.y});
        }
        updateCamera(app);
        const int64_t t1 = nowNs();
        app.world.tick(1.0f / 60.0f, input);
        const int64_t t2 = nowNs();
        const ContentPosition player = app.world.playerPosition();
        app.playerPosition = Vec2{player.x, player.y};
        // The remainder keeps the sign, so -3 stays -3 and becomes 21 on the next line; the
        // heading is always 0 to 23.
        const int32_t direction = app.world.playerActor().direction % 24;
        app.playerHeading = direction < 0 ? direction + 24 : direction;
        const int64_t t3 = nowNs();
        advanceSceneAnimation(app, kStepMs, app.world.clockMs);
        app.hud.advance(kStepMs, &app.world);
        const int64_t t4 = nowNs();
        dispatchFrameSounds(app);
        app.audio.playDueVoices();
        app.audio.updateMusic();
        const int64_t t5 = nowNs();
        // Inside cpuUpdateTotal but in none of the three named parts.
        feedSceneBackToWorld(app);
        const int64_t t6 = nowNs();
        render(app, 1.0f);
        const int64_t t7 = nowNs();

        // Checked before any sample is stored, so a failed frame never reaches the series.
        if (app.renderFailed) {
            throw std::runtime_error("Scene animation or rendering failed");
        }
        // Runs after the last time stamp, so the overlay's update is not part of the frame time it
        // is given.
        updateFpsOverlay(app, elapsedMs(t0, t7));
        if (j >= warmup) {
            times.world.push_back(elapsedMs(t1, t2));
            times.animation.push_back(elapsedMs(t3, t4));
            times.audio.push_back(elapsedMs(t4, t5));
            times.cpuUpdateTotal.push_back(elapsedMs(t0, t6));
            times.renderPresent.push_back(elapsedMs(t6, t7));
            times.frame.push_back(elapsedMs(t0, t7));
            result.maxProjectiles = std::max<uint64_t>(result.maxProjectiles, app.world.projectiles.size());
            if (scene.burnerCrossfire) {
                const uint64_t firing = burnersFiringRecently(app.world);
                result.maxBurnersFiringRecent100ms = std::max(result.maxBurnersFiringRecent100ms, firing);
                result.stepsWithTwoBurnersFiring += firing >= 2 ? 1 : 0;
            }
        }
        // Warm-up steps are sampled as well, so the peak covers the whole scene.
        if (j % kMemorySamplePeriod == 0) {
            sampleMemory(result.sampledPeakRssMib);
        }
    }

    // Must come before the series are moved into the statistics below, which takes their contents
    // and capacity away.
    if (benchmarkSceneProbe != nullptr) {
        benchmarkSceneProbe->measuredWallMs = elapsedMs(measuredStart, nowNs());
        benchmarkSceneProbe->frameSumMs = 0.0;
        for (const double sample : times.frame) {
            benchmarkSceneProbe->frameSumMs += sample;
        }
        benchmarkSceneProbe->reservedCapacity = static_cast<size_t>(report.measuredSteps);
        benchmarkSceneProbe->finalCapacities.clear();
        for (std::vector<double>* series : times.all()) {
            benchmarkSceneProbe->finalCapacities.push_back(series->capacity());
        }
    }
    result.finalRows = app.world.actors.size();
    result.finalLive = liveActors(app.world);
    // Each call throws when a sample is not above zero, which ends the scene without a result.
    result.world = benchmarkTimingStats(std::move(times.world));
    result.animation = benchmarkTimingStats(std::move(times.animation));
    result.audio = benchmarkTimingStats(std::move(times.audio));
    result.cpuUpdateTotal = benchmarkTimingStats(std::move(times.cpuUpdateTotal));
    result.renderPresent = benchmarkTimingStats(std::move(times.renderPresent));
    result.frame = benchmarkTimingStats(std::move(times.frame));
    if (scene.burnerCrossfire && result.stepsWithTwoBurnersFiring == 0) {
        report.addNonstandardReason(kReasonNoOverlappingFire);
    }
    // The rate comes from the mean frame time: 4 ms gives 250 fps. Printed before the result is
    // moved into the report, because it reads the id.
    std::printf("BENCH scene=%s fps=%.2f world=%.3f render=%.3f rows=%zu live=%zu\n", result.id.c_str(),
                1000.0 / result.frame.meanMs, result.world.meanMs, result.renderPresent.meanMs,
                static_cast<size_t>(result.finalRows), static_cast<size_t>(result.finalLive));
    std::fflush(stdout);
    report.scenes.push_back(std::move(result));
    return true;
}

} // namespace kavel
