/*
 * Joins the pad to the app's tick: stick movement becomes menu events, and held buttons and sticks
 * are reported for play. controllerHeld gates most of it: resetForControllerChange sets it, and
 * until releaseControllerHold finds the pad fully let go, presses are dropped, actions read as up
 * and sticks as zero. applyMenuStick rewrites the event it is given, so it must run before
 * whatever reads D-pad presses.
 */
#include "app/input/controller_tick.h"

#include "app/app.h"
#include "app/input/options_input.h"
#include "app/input/tick_input.h"

#include <SDL.h>

namespace kavel {

namespace {

constexpr int kFireAction = 4;

// Keeps small wobbles from repeating a press: once pushed past 18000, a fall to 15000 still counts
// as pushed, while 15000 reached from rest counts as nothing.
int stickDirection(int value, int previous) {
    if (value > kMenuStickPush) {
        return 1;
    }
    if (value < -kMenuStickPush) {
        return -1;
    }
    if (value >= -kMenuStickRelease && value <= kMenuStickRelease) {
        return 0;
    }
    return previous;
}

uint8_t dpadButton(bool xAxis, int direction) {
    if (xAxis) {
        return static_cast<uint8_t>(direction < 0 ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    }
    return static_cast<uint8_t>(direction < 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP : SDL_CONTROLLER_BUTTON_DPAD_DOWN);
}

} // namespace

void resetForControllerChange(App& app) {
    app.fireLatched = true;
    app.controllerHeld = true;
    resetOptionsRepeat(app);
    app.menuStickX = 0;
    app.menuStickY = 0;
    app.mouseAimActive = false;
    app.lastStickAim = Vec2{};
    app.aimAssistOffset = Vec2{};
    app.aimAssistTarget = -1;
    app.aimAssistLock = -1;
    app.screen.inputArmed = false;
    // Only live play is interrupted; with a page or screen open, a demo running or the level's end
    // counting down, the menu is not opened here.
    if (app.inGame && app.menu.page == 0 && app.screen.kind == kScreenNone && !app.demoActive &&
        !(app.world.levelEndCountdownMs > 0.0)) {
        app.menu.open(app.paused, false);
    }
}

void applyMenuStick(App& app, SDL_Event& event, bool menuOwnsInput) {
    if (event.type != SDL_CONTROLLERAXISMOTION || !menuOwnsInput || app.controllerHeld ||
        (app.optionsEditMode != kOptionsEditNone && app.optionsEditMode != kOptionsEditName) ||
        !app.controller.isActiveInstance(event.caxis.which)) {
        return;
    }
    const bool xAxis = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
    if (!xAxis && event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) {
        return;
    }
    int& stored = xAxis ? app.menuStickX : app.menuStickY;
    const int previous = stored;
    const int direction = stickDirection(event.caxis.value, previous);
    if (direction == previous) {
        return;
    }
    stored = direction;
    // A swing straight from left to right sends a press but no release, so the bit of the side
    // being left is cleared here.
    if (xAxis) {
        app.optionsHeldDirections &= ~(previous < 0 ? kOptionsHeldLeftPad : previous > 0 ? kOptionsHeldRightPad : 0);
    }
    app.menuPointerMode = false;

    // Saved before the event is overwritten, as both kinds share one union.
    const SDL_JoystickID which = event.caxis.which;
    const uint32_t timestamp = event.caxis.timestamp;
    const bool press = direction != 0;
    event = SDL_Event{};
    event.type = press ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.timestamp = timestamp;
    event.cbutton.which = which;
    // A release has direction 0, so the button comes from the previous direction.
    event.cbutton.button = dpadButton(xAxis, press ? direction : previous);
    event.cbutton.state = press ? SDL_PRESSED : SDL_RELEASED;
}

bool droppedControllerPress(const App& app, const SDL_Event& event) {
    return event.type == SDL_CONTROLLERBUTTONDOWN &&
           (!app.controller.isActiveInstance(event.cbutton.which) || app.controllerHeld);
}

void releaseControllerHold(App& app) {
    if (app.windowFocused && app.controllerHeld && app.controller.allReleased()) {
        app.controllerHeld = false;
    }
}

bool controllerActionHeld(const App& app, int action) {
    if (app.controllerHeld || action < 0 || action >= kHeldActionCount) {
        return false;
    }
    const int button = app.options.buttons[static_cast<size_t>(action)];
    if (action == kFireAction) {
        return app.controller.buttonDown(button) || app.controller.fireDown(button);
    }
    return app.controller.buttonDown(button);
}

StickState liveSticks(App& app, float step) {
    if (app.controllerHeld) {
        return {};
    }
    const GameWorld& world = app.world;
    // Brings a direction of -1 to 23; -1 as a result means there is no player to take a heading
    // from.
    const int heading =
        world.player < world.actors.size() ? ((world.actors[world.player].direction % 24) + 24) % 24 : -1;
    return app.controller.readSticks(step, heading, app.mouseAimActive);
}

} // namespace kavel
