/*
 * Keeps one SDL controller open and turns its raw state into button answers, movement and aim.
 * Device events pass through handleDeviceEvent, which closes a lost pad and lets ensureOpen pick
 * the next; the input queries then poll the handle and treat a detached pad as idle. readSticks
 * fetches the axes and hands them to filterSticks, where the dead zone comes first, then the
 * movement curve and the aim's turn limit. aimActive and aimAngle carry the aim between ticks, so
 * filterSticks should run once per tick with that tick's length.
 */
#include "app/input/controller/controller_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

int32_t openInstance(SDL_GameController* handle) {
    if (handle == nullptr) {
        return -1;
    }
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
}

bool attached(SDL_GameController* handle) {
    return handle != nullptr && SDL_GameControllerGetAttached(handle) == SDL_TRUE;
}

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
// The rotation limit turns at most this many degrees per second per point of aim sensitivity.
constexpr float kAimDegreesPerSecondPerPoint = 9.0f;
constexpr float kMaxAimStep = 0.1f;

bool triggerPulled(SDL_GameController* handle, SDL_GameControllerAxis trigger) {
    return SDL_GameControllerGetAxis(handle, trigger) > kTriggerPressedThreshold;
}

// The vehicle's heading as an angle in screen coordinates.
float headingAngle(int heading) {
    // Heading 0 lies at 135 degrees and each step takes off 15, so heading 3 gives 90, straight
    // down on the screen, and heading 9 gives 0, to the right.
    return 3.0f * kPi / 4.0f - static_cast<float>(heading % 24) * kPi / 12.0f;
}

} // namespace

StickAxes applyRadialDeadZone(int rawX, int rawY, float deadZone) {
    const float nx = std::max(static_cast<float>(rawX) / 32767.0f, -1.0f);
    const float ny = std::max(static_cast<float>(rawY) / 32767.0f, -1.0f);
    const float m = std::hypot(nx, ny);
    // The cap keeps the divisor below at about 0.05 or more, and a centred stick returns before
    // the division by m.
    deadZone = std::clamp(deadZone, 0.0f, 0.95f);
    if (m <= deadZone) {
        return {};
    }
    // Length is capped at 1 because a corner can measure 1.41, while direction is kept. With a
    // dead zone of 0.22, raw (20000, 0) gives m = 0.61 and comes out at (0.50, 0).
    const float scale = (std::min(m, 1.0f) - deadZone) / (1.0f - deadZone) / m;
    return {nx * scale, ny * scale};
}

void ControllerInput::ensureOpen() {
    if (handle != nullptr) {
        if (attached(handle)) {
            return;
        }
        // A pad that was unplugged is closed before the search, which tries the next index
        // whenever an open fails and leaves handle null if none succeeds.
        close();
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index) == SDL_TRUE) {
            handle = SDL_GameControllerOpen(index);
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
    // Taken first, since close() below clears the handle this id is read from.
    const int32_t before = openInstance(handle);
    // Added events carry a device index, removed and remapped ones an instance id.
    const bool remapped = event.type == SDL_CONTROLLERDEVICEREMAPPED && before != -1 && event.cdevice.which == before;
    if (event.type == SDL_CONTROLLERDEVICEREMOVED && before != -1 && event.cdevice.which == before) {
        close();
    }
    if (event.type != SDL_CONTROLLERDEVICEREMAPPED || remapped) {
        ensureOpen();
    }
    // A remap keeps the same instance id, so comparing ids alone would miss it.
    const bool changed = openInstance(handle) != before || remapped;
    if (changed) {
        aimActive = false;
    }
    return changed;
}

bool ControllerInput::isActiveInstance(int32_t joystickInstance) const {
    // Without the null test, an event id of -1 would match the -1 that openInstance gives for no
    // pad.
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
    // Both triggers must be let go here, though only the right one counts in fireDown and
    // anyInputHeld.
    for (SDL_GameControllerAxis trigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        if (triggerPulled(handle, trigger)) {
            return false;
        }
    }
    const float deadZone = static_cast<float>(deadZonePercent) / 100.0f;
    const auto stickHeld = [&](SDL_GameControllerAxis x, SDL_GameControllerAxis y) {
        const StickAxes v =
            applyRadialDeadZone(SDL_GameControllerGetAxis(handle, x), SDL_GameControllerGetAxis(handle, y), deadZone);
        return v.x != 0.0f || v.y != 0.0f;
    };
    return !stickHeld(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY) &&
           !stickHeld(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY);
}

bool ControllerInput::isAttached() const {
    return attached(handle);
}

bool ControllerInput::buttonDown(int button) const {
    return button >= 0 && button < kControllerButtonCount && attached(handle) &&
           SDL_GameControllerGetButton(handle, static_cast<SDL_GameControllerButton>(button)) != 0;
}

bool ControllerInput::fireDown(int button) const {
    return attached(handle) && (triggerPulled(handle, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) || buttonDown(button));
}

bool ControllerInput::anyInputHeld() const {
    if (!attached(handle)) {
        return false;
    }
    for (int button = 0; button < kControllerButtonCount; ++button) {
        if (buttonDown(button)) {
            return true;
        }
    }
    return triggerPulled(handle, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
}

void ControllerInput::configure(int moveSensitivityValue, int aimSensitivityValue, int deadZoneValue) {
    const int aim = std::clamp(aimSensitivityValue, 10, 100);
    const int deadZone = std::clamp(deadZoneValue, 0, 95);
    // Compared after clamping, so asking for 5 when 10 is stored keeps the running aim. The move
    // sensitivity is left out because no state between ticks depends on it.
    if (aim != aimSensitivity || deadZone != deadZonePercent) {
        aimActive = false;
    }
    moveSensitivity = std::clamp(moveSensitivityValue, 10, 100);
    aimSensitivity = aim;
    deadZonePercent = deadZone;
}

StickState ControllerInput::readSticks(float step, int heading, bool resetAim) {
    if (!attached(handle)) {
        return {};
    }
    RawSticks raw;
    raw.leftX = SDL_GameControllerGetAxis(handle, SDL_CONTROLLER_AXIS_LEFTX);
    raw.leftY = SDL_GameControllerGetAxis(handle, SDL_CONTROLLER_AXIS_LEFTY);
    raw.rightX = SDL_GameControllerGetAxis(handle, SDL_CONTROLLER_AXIS_RIGHTX);
    raw.rightY = SDL_GameControllerGetAxis(handle, SDL_CONTROLLER_AXIS_RIGHTY);
    return filterSticks(raw, step, heading, resetAim);
}

StickState ControllerInput::filterSticks(const RawSticks& raw, float step, int heading, bool resetAim) {
    const float deadZone = static_cast<float>(deadZonePercent) / 100.0f;
    StickAxes move = applyRadialDeadZone(raw.leftX, raw.leftY, deadZone);
    const float moveLength = std::hypot(move.x, move.y);
    // At setting 50 the exponent is 2, so a deflection of 0.5 becomes 0.25 while full deflection
    // stays 1; the length test also guards the divisions.
    if (moveSensitivity < 100 && moveLength > 0.0f) {
        // A softer response near the centre for low settings.
        const float curved = std::pow(std::min(moveLength, 1.0f), 100.0f / static_cast<float>(moveSensitivity));
        move.x = move.x / moveLength * curved;
        move.y = move.y / moveLength * curved;
    }

    const StickAxes aim = applyRadialDeadZone(raw.rightX, raw.rightY, deadZone);
    const float r = std::hypot(aim.x, aim.y);
    if (resetAim) {
        aimActive = false;
    }
    StickState out;
    if (r > 0.0f) {
        const float angle = std::atan2(aim.y, aim.x);
        const bool limited = aimSensitivity < 100;
        // With a negative heading there is nothing to start from, so the first tick takes the
        // stick's angle as it is.
        if (!aimActive && heading >= 0 && limited) {
            // The aim turns from where the vehicle points, not from the stick's first direction.
            aimActive = true;
            aimAngle = headingAngle(heading);
        }
        float next = angle;
        if (limited && aimActive) {
            // A long or non-finite tick can't swing the aim far: at setting 50, 0.02 s allows 9
            // degrees and anything from 0.1 s up allows 45.
            const float seconds = std::isfinite(step) ? std::clamp(step, 0.0f, kMaxAimStep) : 0.0f;
            const float most =
                static_cast<float>(aimSensitivity) * kAimDegreesPerSecondPerPoint * kPi / 180.0f * seconds;
            // The remainder picks the shorter way round: from 170 to -170 degrees it is +20, not
            // -340.
            const float turn = std::clamp(std::remainder(angle - aimAngle, kTwoPi), -most, most);
            next = std::remainder(aimAngle + turn, kTwoPi);
        }
        aimAngle = next;
        aimActive = true;
        if (limited) {
            out.aimX = std::cos(aimAngle) * r;
            out.aimY = std::sin(aimAngle) * r;
        } else {
            out.aimX = aim.x;
            out.aimY = aim.y;
        }
    } else {
        // Centring the stick ends the aim, so the next push of a limited aim starts from the
        // heading again.
        aimActive = false;
    }
    out.moveForward = -move.y;
    out.moveSide = move.x;
    out.aiming = out.aimX != 0.0f || out.aimY != 0.0f;
    return out;
}

} // namespace kavel
