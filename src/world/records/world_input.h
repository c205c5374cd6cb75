#pragma once

// The input of one tick, from keyboard, mouse, controller, a recorded demo or a script.

#include <cstdint>

namespace kavel {

// Turn command bits of WorldInput::commands.
inline constexpr int32_t kCommandTurnA = 0x10;
inline constexpr int32_t kCommandTurnB = 0x20;
inline constexpr int32_t kCommandNoTurn = 0xC0;

struct WorldInput {
    float thrust = 0.0f; // forward minus backward: > 0 forward, < 0 reverse
    float turn = 0.0f;   // right minus left
    bool aimPresent = false;
    float aimX = 0.0f; // aim vector from the view centre
    float aimY = 0.0f;
    bool fire = false;
    int32_t weaponCycle = 0; // 0 none; below 1 the previous weapon, else the next
    int32_t reserved = 0;    // not read by the world
    // Read only while placeDirect is set, by whoever sets it.
    int32_t commands = 0;
    float placeX = 0.0f;
    float placeY = 0.0f;
    int32_t placeDirection = 0; // 0..23
    bool placeDirect = false;
};

} // namespace kavel
