#pragma once

// The display names of mouse and controller buttons, as the controls text and the options page
// show them.

#include <string>

namespace kavel {

inline constexpr int kControllerButtonNameCount = 21;

// 1 "Left", 2 "Middle", 3 "Right", 4 "X1", 5 "X2", anything else "Unbound".
std::string mouseButtonName(int button);
// The name of a controller button by its number 0..20; "Unbound" outside (the unbound value -1).
std::string controllerButtonName(int button);

} // namespace kavel
