/*
 * Answers an action index with its menu name or its options-key suffix from one table, and gives a
 * fixed fallback when the index lies outside the table.
 */
#include "persist/control_action.h"

#include <array>

namespace kavel {
namespace {

struct ActionNames {
    std::string_view suffix;
    std::string_view display;
};

// The row number is the action, so rows must keep the order of ControlAction: index 5 is
// nextWeapon and yields "next_weapon" and "Next weapon".
constexpr std::array<ActionNames, kControlActionCount> kActionNames = {{
    {"forward", "Forward"},
    {"reverse", "Reverse"},
    {"left", "Left"},
    {"right", "Right"},
    {"fire", "Fire"},
    {"next_weapon", "Next weapon"},
    {"previous_weapon", "Previous weapon"},
    {"map", "Map"},
    {"inventory", "Inventory"},
    {"pause", "Pause"},
    {"panel_help", "Panel help"},
    {"speed_mode", "High / low speed"},
}};

bool validAction(int action) {
    return action >= 0 && static_cast<size_t>(action) < kControlActionCount;
}

} // namespace

std::string_view actionDisplayName(int action) {
    return validAction(action) ? kActionNames[static_cast<size_t>(action)].display : "Unknown";
}

std::string_view actionKeySuffix(int action) {
    return validAction(action) ? kActionNames[static_cast<size_t>(action)].suffix : std::string_view();
}

} // namespace kavel
