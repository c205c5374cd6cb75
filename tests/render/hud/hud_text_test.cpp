// How HUD text is read and laid out, and the HUD frame, without a GL context.

#include "hud_fixtures.h"

#include "render/gfx.h"
#include "render/hud/hud_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kavel {
namespace {

using test::fixtureAnimation;
using test::fixtureFont;

// Checks the HUD text helpers from single bytes up to whole lines, and then the frame the HUD is
// laid out in, by comparing returned values with tables of cases. Bytes are first sorted into
// glyphs, spaces, tabs, breaks and stops; line layout gives the same bytes their effect on tabs,
// wrapping and the end of the text. Measuring a width works differently and takes each byte as it
// stands. No GL context is needed, since the Gfx used for the frame only carries the window size
// and the chosen aspect.
TEST(HudTextTest, ClassifiesBytesAsTheGlyphRunReadsThem) {
    struct Case {
        uint8_t byte;
        FontCharClass kind;
        uint8_t code;
    };
    // Some bytes are drawn with another glyph's code, such as '~' as '%' and 0xE9 as 0x82, while
    // 0xF1 and 0xC9 keep their own. Of the control bytes, tab, line break and carriage return have
    // a class of their own; the others tried here stop the run.
    const Case cases[] = {
        {'a', FontCharClass::Glyph, 'a'},       {'~', FontCharClass::Glyph, '%'},
        {0xE9, FontCharClass::Glyph, 0x82},     {0xE0, FontCharClass::Glyph, 0x85},
        {0xFC, FontCharClass::Glyph, 0x81},     {0xF1, FontCharClass::Glyph, 0xF1},
        {0xC9, FontCharClass::Glyph, 0xC9},     {127, FontCharClass::Glyph, 127},
        {9, FontCharClass::Tab, 9},             {10, FontCharClass::LineBreak, 10},
        {13, FontCharClass::Ignored, 13},       {32, FontCharClass::Space, 32},
        {0, FontCharClass::Stop, 0},            {1, FontCharClass::Stop, 1},
        {31, FontCharClass::Stop, 31},
    };
    for (const Case& c : cases) {
        const FontChar got = classifyFontChar(c.byte);
        EXPECT_EQ(got.kind, c.kind) << int{c.byte};
        EXPECT_EQ(got.code, c.code) << int{c.byte};
    }
}

TEST(HudTextTest, TabStopsCountFromCanvasZero) {
    struct Case {
        int32_t advance;
        float from;
        float to;
    };
    // Stops are 8 advances apart, so 48 for an advance of 6. A position already on a stop moves to
    // the next one, 48 to 96, and a negative one goes to the first stop after zero. With an
    // advance of 0 there are no stops and only the fraction is dropped.
    const Case cases[] = {{6, 37.0f, 48.0f}, {6, 48.0f, 96.0f}, {6, 47.9f, 48.0f}, {8, 293.0f, 320.0f},
                          {0, 37.7f, 37.0f}, {6, -5.0f, 48.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(fontTabStop(makeFont(false, c.advance, 10), c.from), c.to) << c.advance << " " << c.from;
    }
}

TEST(HudTextTest, TextWidthTakesEveryByteAsItIs) {
    const GafAnimation pictures = fixtureAnimation(3, 1); // pictures 4 wide
    FontGlyph proportional = fixtureFont(true, 10, 12, 3);
    proportional.words[3] = 2; // character gap
    // Gives '%' a picture of its own, so measuring '~' as '%' would yield 6 instead of 10 and be
    // noticed.
    setFontCharacter(proportional, '%', 0);
    HudBank bank = test::bankOf(pictures);
    // 'A' 4 + 2; space 10; '~' has no entry of its own (cell advance) although it draws as '%'.
    EXPECT_EQ(HudRenderer::textWidth(proportional, bank, "A ~"), 6.0f + 10.0f + 10.0f);
    EXPECT_EQ(HudRenderer::textWidth(fixtureFont(false, 10, 12, 3), bank, "AB Z"), 40.0f);
    // The length is passed because the literal would otherwise end at the zero byte. That byte
    // counts as a full cell of 10 here, although a glyph run stops at it.
    EXPECT_EQ(HudRenderer::textWidth(proportional, bank, std::string("A\0B", 3)), 6.0f + 10.0f + 6.0f);
}

TEST(HudTextTest, LinesWrapBreakAndDropAsTheMenuLaysThemOut) {
    const GafAnimation pictures = fixtureAnimation(26, 1);
    const FontGlyph font = fixtureFont(false, 10, 12, 26);
    struct Case {
        const char* name;
        std::string text;
        bool wrap;
        std::vector<std::string> lines;
    };
    // At 60 units a line holds six cells of 10. A space that still fits stays at the end of its
    // line, while one that falls on the break is dropped. A control byte ends the text, so CD is
    // lost; its literal is split because the hex escape would otherwise take in the C and D. Empty
    // text still gives one line.
    const std::vector<Case> cases = {
        {"two words", "ABCD EFGH", true, {"ABCD ", "EFGH"}},
        {"no wrap", "ABCD EFGH", false, {"ABCD EFGH"}},
        {"long word", "ABCDEFGH", true, {"ABCDEF", "GH"}},
        {"space on the break", "ABCDEF GHI", true, {"ABCDEF", "GHI"}},
        {"carriage return", "A\r\nB", true, {"A", "B"}},
        {"control byte", "AB\x01" "CD", true, {"AB"}},
        {"line breaks", "\nA\n", false, {"", "A", ""}},
        {"empty", "", true, {""}},
        {"tab stays with its word", "A\tB", false, {"A\tB"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layoutTextLines(c.text, 0.0f, font, pictures, 60.0f, c.wrap), c.lines) << c.name;
    }
    // The tab at 293 reaches 320: 27 units, so a 40-unit line has no room for the word after it.
    const FontGlyph eight = fixtureFont(false, 8, 12, 26);
    EXPECT_EQ(layoutTextLines("\tAB", 293.0f, eight, pictures, 40.0f, true), (std::vector<std::string>{"\t", "AB"}));
    // The tab's 27 and two letters of 8 make 43, so a line that is filled exactly does not wrap.
    EXPECT_EQ(layoutTextLines("\tAB", 293.0f, eight, pictures, 43.0f, true), (std::vector<std::string>{"\tAB"}));
}

TEST(HudTextTest, HudFrameFitsTheChosenAspect) {
    struct Case {
        int32_t width;
        int32_t height;
        int32_t aspect;
        HudFrame frame;
    };
    const float wide = 480.0f * 16.0f / 9.0f;
    // Position is in canvas units and size in frame units, joined by the scale. For 16:9 in a
    // 640x480 window the scale is 640 / 853.33 = 0.75, the height 480 * 0.75 = 360, and y (480 -
    // 360) / 2 = 60. Aspects 12 and -1 give the same frame as 0, which follows the window.
    const Case cases[] = {
        {640, 480, 6, {0.0f, 60.0f, wide, 480.0f, 0.75f}},
        {640, 480, 0, {0.0f, 0.0f, 640.0f, 480.0f, 1.0f}},
        {640, 480, 12, {0.0f, 0.0f, 640.0f, 480.0f, 1.0f}},
        {640, 480, -1, {0.0f, 0.0f, 640.0f, 480.0f, 1.0f}},
        {1280, 720, 0, {0.0f, 0.0f, wide, 480.0f, 1.0f}},
        {1280, 720, 2, {(wide - 640.0f) / 2.0f, 0.0f, 640.0f, 480.0f, 1.0f}},
        {640, 480, 1, {80.0f, 0.0f, 640.0f, 640.0f, 0.75f}},
        {0, 0, 0, {0.0f, 0.0f, 640.0f, 640.0f, 1.0f}}, // sides below 2 read as 1
    };
    for (const Case& c : cases) {
        Gfx gfx;
        gfx.windowWidth = c.width;
        gfx.windowHeight = c.height;
        gfx.hudAspect = c.aspect;
        const HudFrame got = hudLayoutFrame(gfx);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " aspect " + std::to_string(c.aspect));
        EXPECT_NEAR(got.x, c.frame.x, 1e-3);
        EXPECT_NEAR(got.y, c.frame.y, 1e-3);
        EXPECT_NEAR(got.width, c.frame.width, 1e-3);
        EXPECT_NEAR(got.height, c.frame.height, 1e-3);
        EXPECT_NEAR(got.scale, c.frame.scale, 1e-6);
    }
    // The first case relies on entry 6 being 16:9, so a reordered table shows up here by name.
    EXPECT_STREQ(kHudAspects[6].name, "16:9");
}

} // namespace
} // namespace kavel
