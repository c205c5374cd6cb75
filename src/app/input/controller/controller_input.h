#pragma once

// The one game controller the program reads: opening and closing it, following hot-plugging, the
// button, trigger and hold queries, and the two sticks turned into movement and aim.

#include <cstdint>

struct _SDL_GameController;
union SDL_Event;

namespace kavel {

// Raw stick values above this count a trigger as pressed.
inline constexpr int kTriggerPressedThreshold = 8192;
// SDL's game-controller buttons 0..20.
inline constexpr int kControllerButtonCount = 21;

struct StickAxes {
    float x = 0.0f;
    float y = 0.0f;
};

// A raw stick through a radial dead zone (0..0.95 of full deflection): zero inside it, rescaled so
// that its edge maps to 0 and full deflection to 1 outside it.
StickAxes applyRadialDeadZone(int rawX, int rawY, float deadZone);

// The sticks of one tick.
struct StickState {
    float moveForward = 0.0f; // left stick up is positive
    float moveSide = 0.0f;    // left stick right is positive
    bool aiming = false;      // the aim vector is not zero
    float aimX = 0.0f;        // right stick, length 0..1, screen coordinates (y down)
    float aimY = 0.0f;
};

// Raw values of the four stick axes: left X, left Y, right X, right Y.
struct RawSticks {
    int leftX = 0;
    int leftY = 0;
    int rightX = 0;
    int rightY = 0;
};

struct ControllerInput {
    _SDL_GameController* handle = nullptr; // null when none is open
    int moveSensitivity = 100;             // 10..100
    int aimSensitivity = 100;              // 10..100; 100 is no rotation limit
    int deadZonePercent = 22;              // 0..95
    bool aimActive = false;
    float aimAngle = 0.0f;

    // Keeps an attached open controller; otherwise closes it and opens the first joystick that
    // SDL reports as a game controller, if any.
    void ensureOpen();
    // Closes the open controller, if any. Safe to call twice.
    void close();
    // Follows controller added, removed and remapped events. True when the open controller
    // changed or was remapped; false for every other event.
    bool handleDeviceEvent(const SDL_Event& event);
    bool isActiveInstance(int32_t joystickInstance) const;
    // A controller is open and still connected.
    bool isAttached() const;
    // True when no controller is open or attached, or nothing on it is held: no button, no
    // trigger above the threshold, both sticks inside the dead zone.
    bool allReleased() const;

    // An attached controller has button 0..20 down; any other number (-1 unbound) is never down.
    bool buttonDown(int button) const;
    // The button is down, or the right trigger is pulled: that trigger always fires.
    bool fireDown(int button) const;
    // Any button or the right trigger on an attached controller (a confirm input is held).
    bool anyInputHeld() const;
    // Stores the settings clamped (10..100, 10..100, 0..95). A change of the aim sensitivity or of the
    // dead zone drops the running aim.
    void configure(int moveSensitivityValue, int aimSensitivityValue, int deadZoneValue);
    // The sticks of an attached controller through the dead zone, the response curve and the aim's
    // rotation limit; zeros, with nothing changed, without one. `step` is the tick in seconds,
    // `heading` the player's 0..23 (negative for none), `resetAim` drops the running aim first.
    StickState readSticks(float step, int heading, bool resetAim);
    // The same over given raw axes, without SDL.
    StickState filterSticks(const RawSticks& raw, float step, int heading, bool resetAim);
};

} // namespace kavel
