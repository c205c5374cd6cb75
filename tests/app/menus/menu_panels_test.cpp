// The texts beside the menus: controls, new game, restart and the benchmark page, and the rows
// of the information screen.

#include "app/app.h"
#include "app/menus/menu_panels.h"

#include "persist/game_options.h"
#include "persist/save/save_catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace kavel {
namespace {

// Checks the menu's text builders by comparing their whole output or its start and end, mostly
// without an App. Options and plain numbers go in, and out-of-range values must come back as the
// nearest name or limit. The information rows are the exception, since they are appended to a list
// in the App.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size check has to come first: for a shorter text the subtraction would wrap around and
// compare would throw.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(MenuPanels, ControlsTextOfTheDefaultBindings) {
    const GameOptions options;
    const std::string text = controlsPanelText(options, false);
    EXPECT_TRUE(startsWith(text, "Forward: W / D-pad Up\nReverse: S / D-pad Down\n")) << text;
    EXPECT_NE(text.find("\nMouse: aim / Left fire / Right forward\nPad: LS move / RS aim / RT fire\n"),
              std::string::npos);
    EXPECT_TRUE(endsWith(text, "\nWheel: weapon; arrows: movement aliases\nEsc or Start/B: menu")) << text;
    // Unbound buttons and keys read "Unbound"; the debug key ends the last line.
    GameOptions unbound;
    // Keys and the mouse button use 0 for unbound, but pad buttons use -1.
    unbound.keys[0] = 0;
    unbound.buttons[0] = -1;
    unbound.mouseFire = 0;
    const std::string debug = controlsPanelText(unbound, true);
    EXPECT_TRUE(startsWith(debug, "Forward: Unbound / Unbound\n")) << debug;
    EXPECT_NE(debug.find("Mouse: aim / Unbound fire"), std::string::npos);
    EXPECT_TRUE(endsWith(debug, "Esc or Start/B: menu; F2: debug"));
}

TEST(MenuPanels, NameTablesClamp) {
    // Indexes below the table give its first name and those above it the last, so -4 reads as Easy
    // and 9 as Insane.
    EXPECT_STREQ(difficultyName(-4), "Easy");
    EXPECT_STREQ(difficultyName(1), "Normal");
    EXPECT_STREQ(difficultyName(2), "Hard");
    EXPECT_STREQ(difficultyName(9), "Insane");
    EXPECT_STREQ(filteringName(-1), "NEAREST");
    EXPECT_STREQ(filteringName(1), "BILINEAR");
    EXPECT_STREQ(filteringName(7), "TRILINEAR");
    EXPECT_EQ(benchmarkSettingsPanelText(GameOptions{}), "1280 X 960\nNEAREST FILTERING\nSAVED VIDEO EFFECTS");
}

TEST(MenuPanels, RestartTextConvertsWithoutOverflow) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    // The clock's upper limit is the largest uint64_t taken as seconds, split into hours, minutes
    // and seconds. The expected text is computed the same way instead of being written out.
    const std::string largest = "(" + std::to_string(kMax / 3600) + ":" + std::to_string((kMax / 60) % 60) + ":" +
                                std::to_string(kMax % 60) + ")";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        double clockMs;
        float energy;
        float shield;
        int difficulty;
        std::string want; // after the level name
    };
    // The cases cover both limits and the rounding. 99.9 becomes 99 and -0.5 becomes 0, since
    // fractions are cut off, and 999 ms is not yet a second. NaN counts as 0, and energies of 1e20
    // and -1e20 stop at the int limits. A clock of 1.9e22 ms is 1.9e19 s, just above the uint64_t
    // maximum of about 1.84e19, so it shows the same time as infinity.
    const Case cases[] = {
        {3725000.0, 100.0f, 50.0f, 1, "   (1:2:5)\nEnergy : 100\nShield : 50\nDifficulty : Normal ...\n"},
        {-5000.0, 99.9f, -0.5f, 3, "   (0:0:0)\nEnergy : 99\nShield : 0\nDifficulty : Insane ...\n"},
        {std::nan(""), nan, nan, -2, "   (0:0:0)\nEnergy : 0\nShield : 0\nDifficulty : Easy ...\n"},
        {std::numeric_limits<double>::infinity(), 1e20f, -1e20f, 7,
         "   " + largest + "\nEnergy : 2147483647\nShield : -2147483648\nDifficulty : Insane ...\n"},
        {1.9e22, 0.0f, 0.0f, 0, "   " + largest + "\nEnergy : 0\nShield : 0\nDifficulty : Easy ...\n"},
        {999.0, 0.0f, 0.0f, 0, "   (0:0:0)\nEnergy : 0\nShield : 0\nDifficulty : Easy ...\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restartPanelText("Tower 1", c.clockMs, c.energy, c.shield, c.difficulty), "Tower 1" + c.want)
            << c.clockMs;
    }
}

TEST(MenuPanels, InfoRowsJoinLabelAndValue) {
    auto app = std::make_unique<App>();
    // The slot number travels with the row but does not appear in its text; -1 is stored
    // unchanged.
    addInfoRow(*app, "Energy", "100", -1);
    addInfoRow(*app, "Laser", "12/40", 2);
    // An assertion that stops the test, because the lines below index both rows.
    ASSERT_EQ(app->scrollLines.size(), 2u);
    EXPECT_EQ(app->scrollLines[0].text, "Energy : 100");
    EXPECT_EQ(app->scrollLines[0].weaponSlot, -1);
    EXPECT_EQ(app->scrollLines[1].text, "Laser : 12/40");
    EXPECT_EQ(app->scrollLines[1].weaponSlot, 2);
}

} // namespace
} // namespace kavel
