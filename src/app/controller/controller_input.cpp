/*
 * Keeps at most one SDL game controller open and answers whether anything on it is held. Device
 * events lead to close and ensureOpen, so an unplugged controller is replaced by the first other
 * one that opens. Controllers are told apart by SDL instance id, compared before and after each
 * event to detect a change. Stick readings pass through the radial dead zone before they count as
 * held.
 */
#include "app/controller/controller_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// SDL's real instance ids are never negative, so -1 can stand for no controller in comparisons.
int32_t openInstance(SDL_GameController* handle) {
    if (handle == nullptr) {
        return -1;
    }
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
}

bool attached(SDL_GameController* handle) {
    return handle != nullptr && SDL_GameControllerGetAttached(handle) == SDL_TRUE;
}

} // namespace

StickAxes applyRadialDeadZone(int rawX, int rawY, float deadZone) {
    const float nx = std::max(static_cast<float>(rawX) / 32767.0f, -1.0f);
    const float ny = std::max(static_cast<float>(rawY) / 32767.0f, -1.0f);
    const float m = std::hypot(nx, ny);
    deadZone = std::clamp(deadZone, 0.0f, 0.95f);
    if (m <= deadZone) {
        return {};
    }
    const float scale = (std::min(m, 1.0f) - deadZone) / (1.0f - deadZone) / m;
    return {nx * scale, ny * scale};
}

void ControllerInput::ensureOpen() {
    if (handle != nullptr) {
        if (attached(handle)) {
            return;
        }
        // A detached handle must be released first, or the scan below would overwrite it.
        close();
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index) == SDL_TRUE) {
            handle = SDL_GameControllerOpen(index);
            // A controller that fails to open is passed over and the next index tried.
            if (handle != nullptr) {
                return;
            }
        }
    }
}

void ControllerInput::close() {
    if (handle != nullptr) {
        SDL_GameControllerClose(handle);
        handle = nullptr;
    }
    aimActive = false;
}

bool ControllerInput::handleDeviceEvent(const SDL_Event& event) {
    if (event.type != SDL_CONTROLLERDEVICEADDED && event.type != SDL_CONTROLLERDEVICEREMOVED &&
        event.type != SDL_CONTROLLERDEVICEREMAPPED) {
        return false;
    }
    const int32_t before = openInstance(handle);
    // Added events carry a device index, removed and remapped ones an instance id.
    const bool remapped = event.type == SDL_CONTROLLERDEVICEREMAPPED && before != -1 && event.cdevice.which == before;
    if (event.type == SDL_CONTROLLERDEVICEREMOVED && before != -1 && event.cdevice.which == before) {
        close();
    }
    // A remap of some other controller leaves the open one alone.
    if (event.type != SDL_CONTROLLERDEVICEREMAPPED || remapped) {
        ensureOpen();
    }
    // If id 3 is unplugged and id 5 takes over, or nothing does, the id differs and the result is
    // true. A second controller arriving while one is attached changes nothing.
    const bool changed = openInstance(handle) != before || remapped;
    if (changed) {
        aimActive = false;
    }
    return changed;
}

bool ControllerInput::isActiveInstance(int32_t joystickInstance) const {
    // Without the null test, -1 would match when no controller is open.
    return handle != nullptr && openInstance(handle) == joystickInstance;
}

bool ControllerInput::allReleased() const {
    if (!attached(handle)) {
        return true;
    }
    for (int button = 0; button < kControllerButtonCount; ++button) {
        if (SDL_GameControllerGetButton(handle, static_cast<SDL_GameControllerButton>(button)) != 0) {
            return false;
        }
    }
    for (SDL_GameControllerAxis trigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        if (SDL_GameControllerGetAxis(handle, trigger) > kTriggerPressedThreshold) {
            return false;
        }
    }
    const float deadZone = static_cast<float>(deadZonePercent) / 100.0f;
    const auto stickHeld = [&](SDL_GameControllerAxis x, SDL_GameControllerAxis y) {
        const StickAxes v =
            applyRadialDeadZone(SDL_GameControllerGetAxis(handle, x), SDL_GameControllerGetAxis(handle, y), deadZone);
        // Comparing with exact zero works because the dead zone returns exact zeros inside it.
        return v.x != 0.0f || v.y != 0.0f;
    };
    return !stickHeld(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY) &&
           !stickHeld(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY);
}

} // namespace kavel
