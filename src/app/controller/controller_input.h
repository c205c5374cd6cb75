#pragma once

// The one game controller the program reads: opening and closing it, following hot-plugging, and
// the hold and release queries the screens before the game need.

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
    // True when no controller is open or attached, or nothing on it is held: no button, no
    // trigger above the threshold, both sticks inside the dead zone.
    bool allReleased() const;
};

} // namespace kavel
