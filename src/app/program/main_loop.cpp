/*
 * Drives the game frame by frame: startMainLoop prepares the timing state and runMainLoop repeats
 * runFrame until it returns false. A frame adds the elapsed time to an accumulator, spends it in
 * fixed steps through runTick, then handles menu actions, death, saves and level changes, draws,
 * and waits in paceFrame. The order matters: session changes come after the ticks and before the
 * drawing, and such a change empties the accumulator. App carries the game's state and the stop
 * flags quitRequested and renderFailed; MainLoopState carries the clock readings, the last title
 * and the profile samples.
 */
#include "app/program/main_loop.h"

#include "app/app.h"
#include "app/program/application.h"
#include "app/program/command_line.h"
#include "app/screens/demo_playback.h"
#include "app/session/frame_render.h"
#include "app/session/level_load.h"
#include "app/menus/menu_actions.h"
#include "app/menus/options_runtime.h"
#include "app/screens/overlays.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"
#include "app/screens/screens.h"
#include "app/session/level_transition.h"
#include "app/input/tick_input.h"
#include "world/records/world_input.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

#include <SDL.h>

namespace kavel {

ShellSleepHook shellSleepHook = nullptr;

namespace {

// Scene, HUD and inventory animations advance by this step in double precision, while the world
// and the death sequence use loop.step, which is 1/60 rounded to float.
constexpr double kTickStepMs = 1000.0 / 60.0;
constexpr int kDefaultDisplayRate = 60;

// Counts frames for the periodic position print across every session of the process.
int debugPrintCounter = 0;

void shellSleep(ShellSleepKind kind, double ms) {
    if (shellSleepHook != nullptr) {
        shellSleepHook(kind, ms);
        return;
    }
    switch (kind) {
    case ShellSleepKind::delay:
        SDL_Delay(static_cast<uint32_t>(ms));
        break;
    case ShellSleepKind::fineSleep:
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
        break;
    case ShellSleepKind::eventWait:
        // The null event pointer leaves the event that ended the wait in the queue, so the normal
        // event handling still receives it.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
        break;
    }
}

// Works in double, so a large tick count cannot overflow in the multiplication; raising the
// frequency to at least 1 avoids a division by zero. At 10,000,000 ticks a second, 250,000 ticks
// give 25 ms.
double counterMs(uint64_t ticks) {
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(std::max<uint64_t>(shellCounterFrequency(), 1));
}

double msSince(uint64_t start) {
    return counterMs(shellCounter() - start);
}

bool playerAlive(const App& app) {
    return app.world.player < app.world.actors.size() && app.world.actors[app.world.player].alive;
}

// A death screen that has lost the focus does not count as running, which halts its world steps,
// camera and animation in runTick.
bool deathSequenceRunning(const App& app) {
    return app.screen.kind == kScreenDeath && !app.screen.focusLost;
}

// Derives the pause by precedence: the exit sequence keeps the sound on, an open screen pauses it
// only while the focus is lost, and otherwise the game's own pause counts, provided a game is
// running.
void setAudioPause(App& app) {
    bool paused = false;
    if (app.exitSequenceActive) {
        paused = false;
    } else if (app.screen.kind != kScreenNone) {
        paused = app.screen.focusLost;
    } else {
        paused = app.paused && app.inGame;
    }
    app.audio.engine.setPaused(paused);
}

// Falls back to 60 without a window, when SDL cannot name the display or its mode, and when the
// mode reports 0, SDL's value for an unspecified rate.
int displayRate(const App& app) {
    if (app.window == nullptr) {
        return kDefaultDisplayRate;
    }
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(app.window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
        return kDefaultDisplayRate;
    }
    return mode.refresh_rate;
}

void recordPreviousPositions(App& app) {
    const std::vector<ContentObject>& objects = app.content.objects;
    app.previousPositions.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        app.previousPositions[i] = {objects[i].position.x, objects[i].position.y};
    }
}

// One fixed step of the simulation and everything that follows it.
void runTick(App& app, MainLoopState& loop) {
    const uint64_t tickStart = shellCounter();
    recordPreviousPositions(app);
    app.lastWorldTickMs = 0.0;
    processTick(app);

    bool deathRunning = false;
    // The death sequence steps the world here with an empty input, so the player's commands do not
    // reach this step. Whether it still runs is asked again after advancing it, and the steps
    // below rely on that second answer.
    if (deathSequenceRunning(app)) {
        updateCamera(app);
        app.world.tick(static_cast<float>(loop.step), WorldInput{});
        advanceDeathSequence(app, loop.step * 1000.0);
        deathRunning = deathSequenceRunning(app);
    }
    // The positions recorded above are kept only after a tick of live play or of a death sequence
    // still running; a pause or another screen empties the list.
    if (app.paused || (app.screen.kind != kScreenNone && !deathRunning)) {
        app.previousPositions.clear();
    }
    setAudioPause(app);

    const bool noScreen = app.screen.kind == kScreenNone;
    double animationMs = 0.0;
    if (deathRunning || (noScreen && !app.paused && playerAlive(app))) {
        const uint64_t animationStart = shellCounter();
        advanceSceneAndHud(app, kTickStepMs);
        animationMs = msSince(animationStart);
    }
    // Stands outside the test above, so an open inventory keeps animating while the game is
    // paused.
    if (app.inventory.open) {
        app.hud.advanceInventory(kTickStepMs, app.world, app.inventory);
    }

    const double width = static_cast<double>(std::max(app.gfx.drawableWidth, 1));
    const double height = static_cast<double>(std::max(app.gfx.drawableHeight, 1));
    // Half the visible width of a view 480 units high, with the width taken as at least 640. At
    // 1920 x 1080 this is 853.3 / 2, stored as 426; at 800 x 800 the width of 480 is raised to
    // 640, giving 320.
    const double halfWidth = std::max(480.0 * width / height, 640.0) / 2.0;
    app.audio.listenerHalfWidth = static_cast<uint32_t>(std::max(halfWidth, 1.0));

    if (app.inGame && (noScreen || deathRunning)) {
        dispatchFrameSounds(app);
    }
    if (noScreen || deathRunning) {
        app.audio.playDueVoices();
    }
    app.audio.updateMusic();
    feedSceneBackToWorld(app);
    // Charged at the end, so a tick that throws leaves its step in the accumulator; runFrame then
    // drops it with the other whole steps.
    loop.accumulator -= loop.step;

    if (app.profiling) {
        loop.profile.worldTicks.push_back(app.lastWorldTickMs);
        loop.profile.animationTicks.push_back(animationMs);
        loop.profile.ticks.push_back(msSince(tickStart));
    }
}

// The weapon name and stock of the title: the slot's own stock, else the first of its name.
std::pair<std::string, uint32_t> currentWeaponStatus(const ActorState& actor) {
    if (actor.currentWeapon >= actor.weapons.size()) {
        return {"No weapon", 0};
    }
    const WeaponSlot& slot = actor.weapons[actor.currentWeapon];
    const auto stock = actor.findAmmoFor(slot);
    // A missing stock counts as 0, and a negative count is raised to 0 before the unsigned
    // conversion, which would otherwise turn it into a huge number.
    const int32_t count = stock != actor.ammoStocks.end() ? stock->count : 0;
    return {slot.weaponClass, static_cast<uint32_t>(std::max(count, 0))};
}

void updateWindowTitle(App& app, MainLoopState& loop) {
    std::string title = windowTitleText(app);
    if (title != loop.lastTitle) {
        if (app.window != nullptr) {
            SDL_SetWindowTitle(app.window, title.c_str());
        }
        loop.lastTitle = std::move(title);
    }
}

// The exit animation takes precedence, and its end is what requests the quit. On page 0 the menu
// effects are still called, but with no elapsed time; on another page they advance only when no
// screen is open.
void runMenuEffects(App& app, uint64_t frameTicks) {
    const double frameMs = counterMs(frameTicks);
    const uint32_t elapsedMs = static_cast<uint32_t>(std::clamp(frameMs, 0.0, 4294967295.0));
    if (app.exitSequenceActive) {
        app.hud.advanceMenuExit(elapsedMs, displayRate(app),
                                [&app](const std::string& bank, const GafSubframe& step) {
                                    app.audio.playSubframeSound(bank, step);
                                });
        if (!app.hud.menuExit.active) {
            app.quitRequested = 1;
        }
    } else if (app.menu.page == 0) {
        app.hud.advanceMenuEffects(0, 0, displayRate(app), app.menuPointerMode);
    } else if (app.screen.kind == kScreenNone) {
        const uint32_t sparks = app.hud.advanceMenuEffects(app.menu.page, elapsedMs, displayRate(app),
                                                           app.menuPointerMode);
        for (uint32_t i = 0; i < sparks; ++i) {
            app.audio.playUiSound("electric.wav", false);
        }
    }
}

// Draws the frame unless a paused one can stand; true when one was drawn.
bool drawFrame(App& app, MainLoopState& loop, bool reusable) {
    const bool shot = !loop.shotPath.empty();
    // The leftover time as a fraction of a step: 0.005 s of a 0.01667 s step gives about 0.3. A
    // shot uses 1, since no ticks run for it.
    const float alpha = shot ? 1.0f : static_cast<float>(loop.accumulator / loop.step);
    // The last picture can stand only if it was drawn in a reusable state, no forced redraws
    // remain, no shot is wanted and the world's revision has not moved since.
    if (reusable && app.pausedFrameValid && app.redrawFrames == 0 && !shot &&
        app.world.revision == app.renderedRevision) {
        if (app.profiling) {
            ++loop.profile.pausedFramesReused;
        }
        return false;
    }
    app.pausedFrameValid = false;
    const uint64_t renderStart = shellCounter();
    // The shot reads the frame before the swap: the back buffer is undefined after it.
    const bool swapped = app.gfx.swapOnPresent;
    if (shot) {
        app.gfx.swapOnPresent = false;
    }
    try {
        render(app, alpha);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render update failed: %s\n", e.what());
        app.renderFailed = true;
    }
    app.gfx.swapOnPresent = swapped;
    app.pausedFrameValid = reusable;
    if (app.redrawFrames > 0) {
        --app.redrawFrames;
    }
    app.renderedRevision = app.world.revision;
    if (app.profiling) {
        loop.profile.renders.push_back(msSince(renderStart));
        ++loop.profile.presented;
    }
    return true;
}

// Relies on drawFrame having held back the swap: the picture is read first and the buffers are
// swapped afterwards. The quit is requested even when writing failed.
void writeShot(App& app, MainLoopState& loop) {
    if (!writeScreenshot(loop.shotPath, app.gfx.drawableWidth, app.gfx.drawableHeight)) {
        app.renderFailed = true;
    }
    if (app.gfx.swapOnPresent && app.window != nullptr) {
        SDL_GL_SwapWindow(app.window);
    }
    app.quitRequested = 1;
}

} // namespace

MainLoopState startMainLoop(const GameCommandLine& options) {
    MainLoopState loop;
    loop.fps = options.fps;
    loop.fpsGiven = options.has("--fps");
    loop.shotPath = options.has("--shot") ? options.shot : std::string();
    loop.profileFrames = std::max(options.profileFrames, 0);
    loop.profileWarmup = std::max(options.profileWarmup, 0);
    if (loop.profileFrames > 0) {
        const size_t frames = static_cast<size_t>(loop.profileFrames);
        loop.profile.frames.reserve(frames);
        loop.profile.ticks.reserve(2 * frames);
        loop.profile.worldTicks.reserve(2 * frames);
        loop.profile.animationTicks.reserve(2 * frames);
        loop.profile.renders.reserve(frames);
        loop.profile.beforePacing.reserve(frames);
        loop.profile.warmupFrames.reserve(static_cast<size_t>(loop.profileWarmup));
    }
    loop.previousCounter = shellCounter();
    loop.deadline = static_cast<double>(loop.previousCounter);
    return loop;
}

bool runFrame(App& app, MainLoopState& loop) {
    if (app.quitRequested != 0 || app.renderFailed) {
        return false;
    }
    const uint64_t frameStart = shellCounter();
    const uint64_t frameTicks = frameStart - loop.previousCounter;
    app.profiling = loop.profileFrames > 0 && loop.frameIndex >= static_cast<uint64_t>(loop.profileWarmup);
    // After a long stall at most 0.1 s is added, so the game falls behind the wall clock instead
    // of simulating the lost time.
    loop.accumulator += std::min(counterMs(frameTicks) / 1000.0, kMaxFrameSeconds);
    loop.previousCounter = frameStart;

    int ticks = 0;
    try {
        while (loop.accumulator >= loop.step && ticks < kMaxTicksPerFrame && app.quitRequested == 0 &&
               loop.shotPath.empty() && !app.renderFailed) {
            runTick(app, loop);
            ++ticks;
        }
    } catch (const std::out_of_range& failure) {
        // The HUD's and the inventory's steps refuse a player index outside the actors.
        reportGameplayFailure(app, failure.what());
    }
    if (loop.accumulator >= loop.step) {
        // Time beyond the cap is dropped, never caught up later.
        if (app.profiling) {
            loop.profile.droppedTicks += static_cast<int>(std::floor(loop.accumulator / loop.step));
        }
        // Only the fraction of a step survives. From an empty accumulator, 0.09 s runs 4 ticks,
        // leaves about 0.0233 s, drops one step and keeps about 0.0067 s for the next frame.
        loop.accumulator = std::fmod(loop.accumulator, loop.step);
    }
    if (app.profiling && ticks > 1) {
        ++loop.profile.catchupFrames;
    }

    if (app.pendingPlayerDirection >= 0) {
        app.playerHeading = app.pendingPlayerDirection % 24;
    }

    std::string error;
    // Runs after the ticks, so the drawing sees their result; a failure leaves the frame at once,
    // before the menu, save and drawing steps.
    if (!app.scene.sync(app.content, error)) {
        std::fprintf(stderr, "render update failed: %s\n", error.c_str());
        app.renderFailed = true;
        return false;
    }

    bool sessionChanged = runMenuAction(app);
    // Called on its own instead of being joined with ||, so it runs even when the menu action has
    // already changed the session.
    if (runAttractMode(app)) {
        sessionChanged = true;
    }
    // deathSequenceStarted keeps this from repeating while the player stays dead. The index is
    // tested as well because playerAlive is also false for a player outside the actors, which is
    // not a death. Menu, inventory, restart, pause and pending command are cleared before the
    // screen opens, so none of them carries over into it.
    if (!app.demoActive && app.inGame && !playerAlive(app) && !app.deathSequenceStarted &&
        app.screen.kind == kScreenNone && app.world.player < app.world.actors.size()) {
        app.deathSequenceStarted = true;
        app.menu.close(app.paused);
        app.inventory.open = false;
        app.restartRequested = false;
        app.paused = false;
        app.pendingMenuCommand = 0;
        enterScreen(app, kScreenDeath, std::string());
    }
    // Save tasks: a pending one is polled; otherwise the poll may start the save the world asked for.
    bool savedNow = false;
    if (saveTaskPending(app) || (!app.demoActive && app.screen.kind == kScreenNone)) {
        savedNow = pollSaveTasks(app, true);
    }
    if (catalogTaskPending(app)) {
        refreshSaveCatalog(app, false);
    }
    // The level end waits for a save task: it reads the state that the change would replace.
    if (!saveTaskPending(app) && !app.demoActive && app.world.pendingTransition && app.menu.page == 0 &&
        app.screen.kind == kScreenNone) {
        // Copied out first, because the level change may replace the world data that holds the
        // original.
        const LevelTransition transition = *app.world.pendingTransition;
        sessionChanged = runLevelTransition(app, transition) || sessionChanged;
    }
    if (app.restartRequested && !app.demoActive && !saveTaskPending(app)) {
        sessionChanged = restartLevel(app);
        app.restartRequested = false;
    }
    // The time a save took on this thread is not caught up with extra ticks.
    if (sessionChanged || savedNow) {
        app.previousPositions.clear();
        loop.accumulator = 0.0;
        loop.previousCounter = shellCounter();
    }
    setAudioPause(app);
    updateWindowTitle(app, loop);
    runScreenTimers(app);
    // Takes the uncapped frame time, so the menu effects follow real time and not the simulation's
    // limit of 0.1 s.
    runMenuEffects(app, frameTicks);

    showMenuNotice(app);
    const bool reusable = canReusePausedFrame(app);
    const bool drawn = drawFrame(app, loop, reusable);
    switchOffUnsupportedEffects(app);
    // The briefing is left only between two typing steps.
    if (app.screen.skipRequested && !(app.screen.kind == kScreenBriefing && app.screen.skipNextTypingStep)) {
        leaveScreen(app);
    }
    if (!loop.shotPath.empty() && !app.renderFailed) {
        writeShot(app, loop);
    } else if (!loop.shotPath.empty()) {
        app.quitRequested = 1;
    }

    // The counter moves only while both debug switches are on, because && stops before it
    // otherwise; the first print comes with the 120th such frame.
    if (app.debug && app.debugInfoPrint && ++debugPrintCounter % kDebugPrintEveryFrames == 0) {
        const double x = app.playerPosition.x;
        const double y = app.playerPosition.y;
        std::printf("[ESC menu][F1 info] world=(%.0f,%.0f) cell=(%.1f,%.1f)\n", x, y, x / 64.0, y / 32.0);
        std::fflush(stdout);
    }

    const double beforePacingMs = msSince(frameStart);
    paceFrame(app, loop, frameStart, canReusePausedFrame(app));
    const double frameMs = msSince(frameStart);
    if (drawn) {
        updateFpsOverlay(app, frameMs);
    }

    if (loop.profileFrames > 0) {
        if (app.profiling) {
            loop.profile.frames.push_back(frameMs);
            loop.profile.beforePacing.push_back(beforePacingMs);
            if (loop.profile.frames.size() >= static_cast<size_t>(loop.profileFrames)) {
                app.quitRequested = 1;
            }
        } else {
            loop.profile.warmupFrames.push_back(frameMs);
        }
    }
    ++loop.frameIndex;
    return app.quitRequested == 0 && !app.renderFailed;
}

void runMainLoop(App& app, MainLoopState& loop) {
    while (runFrame(app, loop)) {
    }
    if (loop.profileFrames > 0) {
        printProfileReport(app, loop);
    }
}

void paceFrame(App& app, MainLoopState& loop, uint64_t frameStart, bool reusable) {
    const int rate = loop.fpsGiven ? loop.fps : app.options.frameCap;
    // A new rate starts its schedule at this frame, so no deadline of the old rate carries over.
    // lastRate begins at -1, which makes a first rate of 60 count as new.
    if (rate != loop.lastRate) {
        loop.deadline = static_cast<double>(frameStart);
        loop.lastRate = rate;
    }
    const bool quitting = app.quitRequested != 0 || app.renderFailed;
    if (reusable && !quitting) {
        shellSleep(ShellSleepKind::eventWait, kPausedEventWaitMs);
        loop.deadline = static_cast<double>(shellCounter());
        return;
    }
    if (rate <= 0) {
        loop.deadline = static_cast<double>(shellCounter());
        return;
    }
    if (quitting) {
        return;
    }
    const double frequency = static_cast<double>(std::max<uint64_t>(shellCounterFrequency(), 1));
    double now = static_cast<double>(shellCounter());
    // Counts from the previous deadline and not from now, so small oversleeps do not add up. A
    // late frame moves the deadline to now, so later frames are not rushed to win the time back.
    // At 50 frames a second and 10,000,000 ticks a second, one period is 200,000 ticks.
    loop.deadline = std::max(loop.deadline + frequency / static_cast<double>(rate), now);
    while (now < loop.deadline) {
        const double remainingMs = (loop.deadline - now) * 1000.0 / frequency;
        // A delay may overshoot, so the coarse wait aims about 1 ms short: with 5.4 ms left it
        // asks for 4, and the rest is slept finely. The clock is read again after each wait.
        if (remainingMs >= 2.0) {
            shellSleep(ShellSleepKind::delay, std::floor(remainingMs - 1.0));
        } else {
            shellSleep(ShellSleepKind::fineSleep, remainingMs);
        }
        now = static_cast<double>(shellCounter());
    }
}

std::string windowTitleText(const App& app) {
    float energy = 0.0f;
    float shield = 0.0f;
    std::pair<std::string, uint32_t> weapon{"No weapon", 0};
    if (app.world.player < app.world.actors.size()) {
        const ActorState& player = app.world.actors[app.world.player];
        energy = player.energy;
        shield = player.shield;
        weapon = currentWeaponStatus(player);
    }
    char title[kMaxWindowTitle + 1];
    std::snprintf(title, sizeof title, "Ostra | %s | Energy %.0f Shield %.0f | %s %u | %s",
                  app.options.playerName.c_str(), static_cast<double>(energy), static_cast<double>(shield),
                  weapon.first.c_str(), weapon.second, app.world.statusText.c_str());
    return title;
}

size_t profileStatIndex(size_t n, double fraction) {
    if (n == 0) {
        return 0;
    }
    const size_t index = static_cast<size_t>(std::floor(static_cast<double>(n) * fraction));
    // Keeps a fraction of 1 inside the series. With 10 samples, 0.5 gives index 5 and 0.95 gives
    // floor(9.5) = 9, the largest sample.
    return std::min(index, n - 1);
}

// Takes the series by value, so sorting leaves the order of the caller's recorded samples alone.
std::string profileStatsLine(const std::string& label, std::vector<double> series) {
    if (series.empty()) {
        return {};
    }
    std::sort(series.begin(), series.end());
    const size_t n = series.size();
    char line[512];
    std::snprintf(line, sizeof line, "profile %s ms: p50=%.3f p95=%.3f p99=%.3f max=%.3f samples=%zu\n",
                  label.c_str(), series[profileStatIndex(n, 0.5)], series[profileStatIndex(n, 0.95)],
                  series[profileStatIndex(n, 0.99)], series.back(), n);
    return line;
}

void printProfileStats(const std::string& label, const std::vector<double>& series) {
    std::fputs(profileStatsLine(label, series).c_str(), stdout);
}

void printProfileReport(const App& app, const MainLoopState& loop) {
    const LoopProfile& p = loop.profile;
    printProfileStats("warmup frame (excluded)", p.warmupFrames);
    printProfileStats("frame (including present/pacing)", p.frames);
    printProfileStats("simulation/input/animation/audio tick", p.ticks);
    printProfileStats("World tick", p.worldTicks);
    printProfileStats("scene/HUD animation tick", p.animationTicks);
    printProfileStats("render/present", p.renders);
    printProfileStats("frame before software pacing", p.beforePacing);
    std::printf("profile presented=%d paused_frames_reused=%d\n", p.presented, p.pausedFramesReused);
    std::printf("profile level=%s objects=%zu actors=%zu resolution=%dx%d\n", app.content.levelPath.c_str(),
                app.content.objects.size(), app.world.actors.size(), app.options.width, app.options.height);
    const int rate = loop.fpsGiven ? loop.fps : app.options.frameCap;
    // At 60 Hz the budget is 16.67 ms, and a frame counts as over beyond 25 ms. Without a cap the
    // budget is infinite, so no frame does.
    const double budget = rate > 0 ? 1000.0 / rate : std::numeric_limits<double>::infinity();
    const size_t over = static_cast<size_t>(
        std::count_if(p.frames.begin(), p.frames.end(), [budget](double ms) { return ms > 1.5 * budget; }));
    std::printf("profile requested_hz=%d vsync=%d warmup=%zu frames_over_1.5_budget=%zu catchup_frames=%d "
                "dropped_ticks=%d\n",
                rate, app.gfx.vsyncActive ? 1 : 0, p.warmupFrames.size(), over, p.catchupFrames, p.droppedTicks);
    std::fflush(stdout);
}

} // namespace kavel
