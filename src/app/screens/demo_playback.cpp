#include "app/screens/demo_playback.h"

#include "app/app.h"
#include "app/program/application.h"
#include "app/session/level_load.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"
#include "app/session/screen_helpers.h"
#include "app/input/tick_input.h"
#include "world/records/world_input.h"

#include <SDL.h>

#include <stdexcept>

namespace kavel {

namespace {

bool playerAlive(const App& app) {
    return app.world.player < app.world.actors.size() && app.world.actors[app.world.player].alive;
}

void takePlayerPlace(App& app) {
    const ContentPosition position = app.world.playerPosition();
    app.playerPosition = Vec2{position.x, position.y};
    const int32_t direction = app.world.playerActor().direction % 24;
    app.playerHeading = direction < 0 ? direction + 24 : direction;
}

void dropLevelStart(App& app) {
    app.levelStart.reset();
    app.levelStartPath.clear();
    app.levelStartProfile.clear();
}

WorldInput demoWorldInput(const DemoStep& step) {
    const uint32_t flags = step.flags;
    WorldInput input;
    input.thrust = (flags & kDemoFlagForward) != 0 ? 1.0f : (flags & kDemoFlagReverse) != 0 ? -1.0f : 0.0f;
    input.turn = (flags & kDemoFlagTurnRight) != 0 ? 1.0f : (flags & kDemoFlagTurnLeft) != 0 ? -1.0f : 0.0f;
    input.fire = (flags & kDemoFlagFire) != 0;
    input.aimPresent = false;
    input.weaponCycle = 0;
    input.reserved = static_cast<int32_t>(step.record.time);
    input.commands = static_cast<int32_t>(step.started ? step.flags : step.record.flags);
    input.placeX = step.record.x;
    input.placeY = step.record.y;
    input.placeDirection = static_cast<int32_t>(step.record.direction);
    // Placement repeats the last record every tick; thrust, turn and fire only act on a tick at
    // which a record falls due.
    input.placeDirect = step.started;
    return input;
}

} // namespace

bool startOriginalDemo(App& app) {
    std::vector<uint8_t> bytes;
    std::vector<DemoRecord> records;
    std::string error;
    if (!app.resources.read(kDemoRecordingPath, bytes)) {
        app.loadError = kDemoMissingText;
        return false;
    }
    if (!readDemoFile(bytes, records, error)) {
        app.loadError = error;
        return false;
    }
    if (!loadLevelData(app, kDemoLevelPath, nullptr, false, false, false, -1, nullptr, false)) {
        return false;
    }

    app.demo.records = std::move(records);
    app.demo.nextIndex = 0;
    app.demo.elapsedMs = 0.0;
    app.demo.ended = false;
    app.demo.current = DemoRecord{};
    app.demo.started = false;

    app.demoActive = true;
    app.inGame = true;
    app.hud.resetBlink();
    app.restartRequested = false;
    // The demo level is no restart point: the loader kept its start, the menu must not offer it.
    dropLevelStart(app);
    app.menu.close(app.paused);
    app.inventory = InventoryScroll{};
    app.fireLatched = true;

    // Every record sharing the first one's time is consumed at once.
    const DemoStep step = app.demo.advance(0.0);
    try {
        if (step.started) {
            app.world.placePlayer(step.record.x, step.record.y);
            app.world.setPlayerDirection(static_cast<int32_t>(step.record.direction));
            app.playerPosition = Vec2{step.record.x, step.record.y};
            app.playerHeading = static_cast<int>(step.record.direction);
        }
        if (step.hasWeapon) {
            app.world.selectWeapon(static_cast<uint32_t>(step.weapon));
        }
    } catch (const std::out_of_range& failure) {
        reportGameplayFailure(app, failure.what());
    }
    app.previousPositions.clear();
    return true;
}

void endDemo(App& app) {
    app.demoActive = false;
    app.demo.nextIndex = 0;
    app.demo.elapsedMs = 0.0;
    app.demo.ended = false;
    app.demo.started = false;

    app.inGame = false;
    app.restartRequested = false;
    dropLevelStart(app);

    app.pendingMenuCommand = 0;
    app.inventory = InventoryScroll{};

    resetPresentationScreen(app.screen);

    app.audio.reset();
    app.audio.engine.stopAllVoices(0);

    // The demo's world stays under the menu until the next load; the profile's stored retry
    // session is read again (the loader forgot its path), so the menu can offer it.
    app.retryProfile.clear();
    refreshRetrySession(app);

    app.menu.open(app.paused, true);
    app.menu.canRestart = app.levelStart.has_value();

    app.fireLatched = true;
    app.previousPositions.clear();
}

bool handleDemoEvent(App& app, const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        app.quitRequested = 1;
        return false;
    case SDL_KEYDOWN:
        // A key held since the menu repeats; only a new press ends the demo.
        if (event.key.repeat != 0) {
            return false;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        // A button of another pad, or of one still held from before, acts nowhere.
        if (!app.controller.isActiveInstance(event.cbutton.which) || app.controllerHeld) {
            return false;
        }
        break;
    default:
        return false;
    }
    endDemo(app);
    return true;
}

void runDemoTick(App& app) {
    app.hud.advanceBlink(kDemoTickMs);
    updateCamera(app);
    const DemoStep step = app.demo.advance(kDemoTickMs);
    // The records consumed by the last advance are not applied.
    if (step.ended || !playerAlive(app)) {
        endDemo(app);
        return;
    }
    try {
        if (step.hasWeapon) {
            app.world.selectWeapon(static_cast<uint32_t>(step.weapon));
        }
        app.world.tick(kTickSeconds, demoWorldInput(step));
        takePlayerPlace(app);
    } catch (const std::out_of_range& failure) {
        reportGameplayFailure(app, failure.what());
        return;
    }
    if (app.world.pendingTransition.has_value() || !playerAlive(app)) {
        endDemo(app);
    }
}

bool runAttractMode(App& app) {
    // A save still being written freezes the count; a finished one whose result waits does not.
    if (saveTaskRunning(app)) {
        return false;
    }
    const bool idleMainMenu = app.screen.kind == kScreenNone && app.menu.page == static_cast<int>(MenuPage::Main) &&
                              !app.menu.canRestart && !app.demoActive;
    if (!idleMainMenu) {
        app.lastInputMs = 0;
        return false;
    }
    const uint64_t now = shellTicksMs();
    // An input stamped later than now (a clock that went back) starts the count afresh.
    if (app.lastInputMs == 0 || app.lastInputMs > now) {
        app.lastInputMs = now;
    }
    if (now - app.lastInputMs < kAttractIdleMs) {
        return false;
    }
    app.lastInputMs = now;
    // A failure is silent; the next try comes after another idle period.
    return startOriginalDemo(app);
}

} // namespace kavel
