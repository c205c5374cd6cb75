// The shell's small helpers: level paths, number texts and the nearest display mode.

#include "app/shell_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

TEST(ShellUtils, UpperPathTouchesOnlyAsciiLettersAndBackslashes) {
    EXPECT_EQ(toUpperPath("Underground\\T1U1.3dg"), "UNDERGROUND/T1U1.3DG");
    // Latin-1 and UTF-8 bytes stay as they are.
    EXPECT_EQ(toUpperPath("caf\xe9/\xc3\xa9t\xc3\xa9"), "CAF\xe9/\xc3\xa9T\xc3\xa9");
    // The explicit length keeps the zero byte inside the string; a plain literal would end at it.
    EXPECT_EQ(toUpperPath(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(toUpperPath(""), "");
}

// One closing semicolon is allowed, but not two and not one after a space. 1e39 is refused because
// it exceeds the largest float, about 3.4e38, while -0 passes because it is not below zero.
TEST(ShellUtils, NonNegativeNumbers) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"12.5", true},  {"12.5;", true}, {"0", true},      {"1e3", true},    {"12.5;;", false},
        {"12.5 ;", false}, {"-1", false},  {"inf", false},   {"nan", false},   {"", false},
        {"abc", false},  {";", false},    {"1e39", false},  {"-0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNonNegativeNumber(c.text), c.expected) << c.text;
    }
}

TEST(ShellUtils, NearestAspectModeTakesTheEarlierOnATie) {
    const std::vector<DisplayModeSize> modes{{640, 480}, {800, 600}, {1280, 720}};
    EXPECT_EQ(*nearestAspectMode(modes, 1.7777778f), (DisplayModeSize{1280, 720}));
    // 640 by 480 and 800 by 600 are both 4:3, so the distance is equal and index 0 must win.
    const auto four = nearestAspectMode(modes, 1.3333334f);
    EXPECT_EQ(four - std::span<const DisplayModeSize>(modes).begin(), 0);
    // With no modes the result is the end iterator, which a caller must check before
    // dereferencing.
    const std::span<const DisplayModeSize> none;
    EXPECT_EQ(nearestAspectMode(none, 1.0f), none.end());
}

} // namespace
} // namespace kavel
