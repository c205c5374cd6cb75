#pragma once

// The twelve control actions in their fixed order: the index of the binding arrays of
// GameOptions and of the key.<action> and controller.<action> lines of the options file.

#include <cstddef>
#include <string_view>

namespace kavel {

enum class ControlAction : int {
    forward = 0,
    reverse,
    left,
    right,
    fire,
    nextWeapon,
    previousWeapon,
    map,
    inventory,
    pause,
    panelHelp,
    speedMode,
};

inline constexpr size_t kControlActionCount = 12;

// The name shown in menus; "Unknown" for any index outside 0..11.
std::string_view actionDisplayName(int action);

// The suffix of the action's key.<suffix> and controller.<suffix> option keys; empty outside 0..11.
std::string_view actionKeySuffix(int action);

} // namespace kavel
