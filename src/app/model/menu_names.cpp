// Display names of mouse and controller buttons.

#include "app/model/menu_names.h"

#include <array>

namespace kavel {

namespace {

// Indexed directly by SDL's game controller button number, so the order is fixed. A missing name
// would leave a null pointer, which cannot become a std::string.
constexpr std::array<const char*, kControllerButtonNameCount> kControllerButtonNames = {
    "A",        "B",        "X",          "Y",          "Back",        "Guide",    "Start",
    "LS click", "RS click", "LB",         "RB",         "D-pad Up",    "D-pad Down", "D-pad Left",
    "D-pad Right", "Misc",  "Paddle 1",   "Paddle 2",   "Paddle 3",    "Paddle 4", "Touchpad",
};

constexpr std::array<const char*, 5> kMouseButtonNames = {"Left", "Middle", "Right", "X1", "X2"};

} // namespace

// Button numbers start at 1 and the table at 0: button 3 reads index 2, "Right".
std::string mouseButtonName(int button) {
    if (button < 1 || button > static_cast<int>(kMouseButtonNames.size())) {
        return "Unbound";
    }
    return kMouseButtonNames[static_cast<size_t>(button - 1)];
}

std::string controllerButtonName(int button) {
    // Tested while still signed, since -1 cast to size_t would index far outside the table.
    if (button < 0 || button >= kControllerButtonNameCount) {
        return "Unbound";
    }
    return kControllerButtonNames[static_cast<size_t>(button)];
}

} // namespace kavel
