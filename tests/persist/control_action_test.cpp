/*
 * Looks up the display name and key suffix for action numbers at both ends and inside the table,
 * and for numbers outside 0..11, which must give "Unknown" and an empty suffix.
 */
#include "persist/control_action.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(ControlActionTest, DisplayNamesAndKeySuffixes) {
    const struct {
        int action;
        const char* display;
        const char* suffix;
    } cases[] = {
        {0, "Forward", "forward"},
        {5, "Next weapon", "next_weapon"},
        {6, "Previous weapon", "previous_weapon"},
        {10, "Panel help", "panel_help"},
        {11, "High / low speed", "speed_mode"},
        {12, "Unknown", ""},
        {-1, "Unknown", ""},
        {1 << 30, "Unknown", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actionDisplayName(c.action), c.display) << c.action;
        EXPECT_EQ(actionKeySuffix(c.action), c.suffix) << c.action;
    }
    // Ties the enum to the row numbered 11 above.
    EXPECT_EQ(static_cast<int>(ControlAction::speedMode), 11);
}

} // namespace
} // namespace kavel
