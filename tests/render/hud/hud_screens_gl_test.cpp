// Presentation screens, the vignette, surprises, the player marker, the inventory, the information
// page, the score table and the overlays, read back from a real window.

#include "hud_screen_fixtures.h"

#include "content/resource_store.h"
#include "persist/score_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kavel {
namespace {

using test::flatImage;
using test::Frame;
using test::GlWindowTest;
using test::HudWorld;
using test::readText;
using test::setSequences;

// Each test fills a HUD bank or font list, starts a frame of a known colour, makes one draw call
// and reads the window back, so that order of steps matters. Text is recovered from the glyph
// blocks with readText, and everything else is checked by single pixels or by comparing whole
// frames. Pictures a test adds itself follow the glyph pictures in a bank, so sequence steps name
// them from this index on. Many expected colours are the background less the picture: a red
// picture over white leaves cyan.
constexpr uint32_t kOwn = test::kGlyphPictures; // first picture after the glyphs

// An exact match of the three colours with no tolerance; alpha is not looked at.
bool isRgb(const Frame& frame, int x, int y, int r, int g, int b) {
    return frame.at(x, y, 0) == r && frame.at(x, y, 1) == g && frame.at(x, y, 2) == b;
}

// Compares the pixel bytes alone, not width and height, so both frames should come from the same
// window.
bool sameFrame(const Frame& a, const Frame& b) {
    return a.rgba == b.rgba;
}

// The window is 640x480, so one canvas unit is one pixel and the coordinates in these tests serve
// for both.
class HudScreensTest : public GlWindowTest {
protected:
    HudRenderer hud;

    void SetUp() override {
        openWindow(640, 480);
        // This replaces the panel, inventory, menu and bonus banks, so a test that needs its own
        // pictures in one of them sets that bank afterwards.
        test::giveReadableFonts(hud);
    }
};

// Rows lie 20 units apart from y 100, and a caret starts 3 above its row. Of row 0 only two
// characters read back, so its caret stands at 100 + 2 * 4 = 108.
TEST_F(HudScreensTest, TerminalRowsShowTheirTypedTextAndCaret) {
    PresentationScreen screen;
    screen.kind = kScreenTerminal;
    screen.text = "ABC\nDE\nXYZ";
    screen.lines[0] = {3, 2, 0, 0, true, true, true};
    screen.lines[1] = {0, 0, 0, 0, true, true, true}; // nothing typed yet: the caret at x 100
    screen.lines[2] = {3, 3, 0, 0, false, false, false};
    startFrame(0, 0, 0);
    hud.drawScreen(gfx, screen);
    const Frame frame = read();
    EXPECT_EQ(readText(frame, 100, 100, 4), "AB");
    EXPECT_TRUE(isRgb(frame, 108, 97, 0, 255, 0));
    EXPECT_TRUE(isRgb(frame, 101, 117, 0, 255, 0));
    // Pixels 103 and 104 pin the right edge of the caret: it is lit up to x 103.
    EXPECT_TRUE(isRgb(frame, 103, 119, 0, 255, 0));
    EXPECT_FALSE(isRgb(frame, 104, 119, 0, 255, 0));
    EXPECT_EQ(readText(frame, 100, 140, 4), ""); // not shown

    // With two fonts in each list instead of four, the same screen must leave the caret's place
    // dark.
    test::giveReadableFonts(hud, 2);
    startFrame(0, 0, 0);
    hud.drawScreen(gfx, screen);
    EXPECT_FALSE(isRgb(read(), 101, 117, 0, 255, 0));
}

TEST_F(HudScreensTest, TextScreensPlaceTheirLinesAndTabsByKind) {
    struct Case {
        int32_t kind;
        uint64_t typed;
        int x;
        int tabX;     // where the piece after the tab starts
        int secondY;  // the second line
        bool second;  // the second line shows
    };
    // The text is A, B, tab, C, line break, D. With 4 bytes typed the briefing ends at C, with 6
    // it reaches D, and 600 runs past the end and still shows the whole text. The other kinds show
    // everything with a cursor of 0. Their tabs stop at multiples of 8 * 4 = 32: a line from 70
    // has reached 78 after AB, so C starts at 96. The briefing goes from 72 to 128 instead.
    const Case cases[] = {
        {kScreenBriefing, 4, 64, 128, 105, false},
        {kScreenBriefing, 6, 64, 128, 105, true},
        {kScreenBriefing, 600, 64, 128, 105, true},
        {kScreenLevelText, 0, 70, 96, 110, true},
        {kScreenEndingText, 0, 140, 160, 110, true},
        {kScreenCredits, 0, 128, 160, 110, true},
    };
    for (const Case& c : cases) {
        PresentationScreen screen;
        screen.kind = c.kind;
        screen.text = "AB\tC\nD";
        screen.cursor = c.typed;
        // Briefing lines are 25 apart, from 80 to 105; those of the other kinds are 10 apart, from
        // 100 to 110.
        const int y = c.kind == kScreenBriefing ? 80 : 100;
        startFrame(0, 0, 0);
        hud.drawScreen(gfx, screen);
        const Frame frame = read();
        EXPECT_EQ(readText(frame, c.x, y, 2), "AB") << c.kind;
        EXPECT_EQ(readText(frame, c.tabX, y, 1), "C") << c.kind;
        // Reads the cells between B and C, 14 of them for the briefing: (128 - 64 - 8) / 4. An
        // empty result shows that the tab itself draws nothing.
        EXPECT_EQ(readText(frame, c.x + 8, y, (c.tabX - c.x - 8) / test::kCell), "") << c.kind;
        EXPECT_EQ(readText(frame, c.x, c.secondY, 1), c.second ? "D" : "") << c.kind << " " << c.typed;
    }
    // These kinds draw no text; the point read is where the credits would put their first line.
    for (const int32_t kind : {kScreenNone, kScreenIntro}) {
        PresentationScreen screen;
        screen.kind = kind;
        screen.text = "AB";
        startFrame(0, 0, 0);
        hud.drawScreen(gfx, screen);
        EXPECT_EQ(readText(read(), 128, 100, 2), "") << kind;
    }
}

TEST_F(HudScreensTest, AColouredFontDrawsItsOverlayPass) {
    // 'Y' is a white glyph: green text, then red added over it.
    for (const uint32_t overlay : {0x000000u, 0xFF0000u}) {
        FontGlyph font = test::readableFont();
        font.words[1] |= kFontColoured;
        font.words[16] = 0x00FF00;
        font.words[17] = overlay;
        hud.notificationFonts.assign(4, font);
        PresentationScreen screen;
        screen.kind = kScreenCredits;
        // Y is character 40 of the set, so its block has colour 40 / 8 = 5, white, and height 40 %
        // 8 + 1 = 1. Only the row at y 100 can be tested.
        screen.text = "Y";
        startFrame(0, 0, 0);
        hud.drawScreen(gfx, screen);
        const Frame frame = read();
        // An overlay of 0 must leave the green as it is, while red added to green gives yellow.
        EXPECT_TRUE(overlay == 0 ? isRgb(frame, 129, 100, 0, 255, 0) : isRgb(frame, 129, 100, 255, 255, 0)) << overlay;
    }
}

// The tiles form a grid of 9 by 7 from (32, 16), so it ends before x 608 and y 464. Both far
// corners and the pixels just outside are checked.
TEST_F(HudScreensTest, TheBriefingDarkensItsBackgroundTiles) {
    hud.vInventory = test::glyphBank({flatImage(64, 64, test::kRed)});
    setSequences(hud.vInventory, 1, {{1, {kOwn}}});
    PresentationScreen screen;
    screen.kind = kScreenBriefing;
    startFrame(255, 255, 255);
    hud.drawScreen(gfx, screen);
    const Frame frame = read();
    EXPECT_TRUE(isRgb(frame, 32, 16, 0, 255, 255));
    EXPECT_TRUE(isRgb(frame, 32 + 64 * 9 - 1, 16 + 64 * 7 - 1, 0, 255, 255));
    EXPECT_TRUE(isRgb(frame, 31, 16, 255, 255, 255));
    EXPECT_TRUE(isRgb(frame, 32 + 64 * 9, 100, 255, 255, 255));
}

TEST_F(HudScreensTest, SurpriseIconAndCountdown) {
    // Sequence k shows a white block k pixels high.
    std::vector<GafImage> blocks;
    for (uint32_t k = 1; k <= 20; ++k) {
        blocks.push_back(flatImage(2, k, test::kWhite555));
    }
    hud.surprise = test::glyphBank(blocks);
    std::vector<test::SequenceSpec> specs;
    // The height read back from the frame names the sequence that was drawn. Sequence 20 exists
    // too, so type 20 showing no icon is not for want of a picture.
    for (int32_t k = 1; k <= 20; ++k) {
        specs.push_back({k, {kOwn + static_cast<uint32_t>(k) - 1}});
    }
    setSequences(hud.surprise, 20, specs);
    struct Case {
        int32_t type;
        bool started;
        float remainingMs;
        int icon; // sequence shown, 0 none
        const char* countdown;
    };
    // In these cases types 2 to 10 show the sequence one below their number, and 11 and 19 show
    // their own. The countdown drops the part of a second: 83400 ms is 83 s, so 1:23, and 999 ms
    // is 0:00. Negative time also reads 0:00, and a surprise not yet started has its icon but no
    // countdown.
    const Case cases[] = {
        {3, true, 1.0f, 2, "0:00"},         {11, true, 1.0f, 11, "0:00"},    {10, false, 5000.0f, 9, ""},
        {2, true, 83400.0f, 1, "1:23"},     {19, true, 999.0f, 19, "0:00"},  {1, true, 5000.0f, 0, ""},
        {20, true, 5000.0f, 0, ""},         {0, true, 5000.0f, 0, ""},       {5, true, -40.0f, 4, "0:00"},
    };
    for (const Case& c : cases) {
        HudWorld w;
        w.world.surprise.type = c.type;
        w.world.surprise.started = c.started;
        w.world.surprise.remainingMs = c.remainingMs;
        startFrame(0, 0, 0);
        hud.drawSurpriseIndicator(gfx, w.world, 640.0f, 480.0f);
        const Frame frame = read();
        int height = 0;
        // The limit of 25 lies above the tallest block, 20, so a wrong sequence is still measured
        // in full.
        while (height < 25 && isRgb(frame, 560, 426 + height, 255, 255, 255)) {
            ++height;
        }
        EXPECT_EQ(height, c.icon) << c.type;
        EXPECT_EQ(readText(frame, 540, 450, 5), c.countdown) << c.type;
    }
    // The first case above draws an icon with this type, so here the dead player is what hides it.
    HudWorld dead;
    dead.player().alive = false;
    dead.world.surprise = {};
    dead.world.surprise.type = 3;
    dead.world.surprise.started = true;
    startFrame(0, 0, 0);
    hud.drawSurpriseIndicator(gfx, dead.world, 640.0f, 480.0f);
    EXPECT_FALSE(isRgb(read(), 560, 426, 255, 255, 255));
}

TEST_F(HudScreensTest, NoLightOpensAMirroredWindowAheadOfTheVehicle) {
    // The window's top-left quarter: red on the left half, green on the right.
    std::vector<uint16_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            pixels.push_back(x < 4 ? test::kRed : test::kGreen);
        }
    }
    hud.darkZone = test::bankOf(GafAnimation{});
    hud.darkZone.animation.images.push_back(gafImageFromPixels(8, 4, pixels));
    // Less the camera offset of (100, 20), the player stands at (320, 240) on the screen.
    HudWorld w(1, 420.0f, 260.0f);
    w.player().direction = 0;
    w.world.surprise.type = 5;
    w.world.surprise.started = true;
    startFrame(255, 255, 255);
    hud.drawSurpriseEffects(gfx, w.world, 100.0f, 20.0f);
    const Frame frame = read();
    // Centre (320 - 158, 240 + 88); the window spans x -26..350, y 173.5..482.5.
    const int cx = 162;
    EXPECT_TRUE(isRgb(frame, 100, 100, 0, 0, 0));  // above
    EXPECT_TRUE(isRgb(frame, 400, 300, 0, 0, 0));  // right
    EXPECT_TRUE(isRgb(frame, 351, 470, 0, 0, 0));
    // The window is 188 wide on each side of its centre, and the picture's red half covers the
    // outer 94. So 150 from the centre meets red and 30 meets green, on both sides.
    EXPECT_TRUE(isRgb(frame, cx - 150, 300, 0, 255, 255)); // red picture darkens to cyan
    EXPECT_TRUE(isRgb(frame, cx - 30, 300, 255, 0, 255));
    EXPECT_TRUE(isRgb(frame, cx + 30, 300, 255, 0, 255));  // mirrored
    EXPECT_TRUE(isRgb(frame, cx + 150, 300, 0, 255, 255));
    EXPECT_TRUE(isRgb(frame, cx + 150, 200, 0, 255, 255));

    // Not started, or the player dead: nothing.
    for (const bool started : {false, true}) {
        w.world.surprise.started = started;
        // Alive is the opposite of started, so each pass breaks just one of the two conditions.
        w.player().alive = !started;
        startFrame(255, 255, 255);
        hud.drawSurpriseEffects(gfx, w.world, 100.0f, 20.0f);
        EXPECT_TRUE(isRgb(read(), 100, 100, 255, 255, 255)) << started;
    }
}

TEST_F(HudScreensTest, XtcWavesTheSceneByThePhaseWithinTheCanvas) {
    HudWorld w;
    w.world.surprise.type = kSurpriseXtc;
    w.world.surprise.started = true;
    // One canvas height of 480 plus 30: the phase must be reduced to 30 before it reaches the
    // wave.
    hud.wavePhase = 480.0f + 30.0f;
    // Draws the same scene for each wave. The red area gives it edges to move, which a plain frame
    // would lack.
    auto waved = [&](auto wave) {
        startFrame(0, 0, 0);
        fillRect(300.0f, 0.0f, 340.0f, 480.0f, 255, 0, 0);
        wave();
        return read();
    };
    const Frame byHud = waved([&] { hud.drawSurpriseEffects(gfx, w.world, 0.0f, 0.0f); });
    EXPECT_TRUE(sameFrame(byHud, waved([&] { gfx.drawWaveDistortion(30.0f); })));
    // Without this check the test would also pass if the phase had no effect.
    EXPECT_FALSE(sameFrame(byHud, waved([&] { gfx.drawWaveDistortion(0.0f); })));
}

TEST_F(HudScreensTest, TheFlashNeedsBothItsTimerAndLevel) {
    for (const float timer : {0.0f, 10.0f}) {
        for (const float level : {0.0f, 128.0f}) {
            startFrame(10, 10, 10);
            HudRenderer::drawScreenFlash(640.0f, 480.0f, timer, level);
            const bool flashed = timer > 0.0f && level > 0.0f;
            // The flash adds its level to the scene, 10 + 128 = 138. The last pixel of the window
            // shows that it covers the whole canvas.
            EXPECT_TRUE(flashed ? isRgb(read(), 639, 479, 138, 138, 138) : isRgb(read(), 639, 479, 10, 10, 10))
                << timer << " " << level;
        }
    }
}

TEST_F(HudScreensTest, ThePlayerMarkerTurnsWithTheDirectionReduced) {
    // The offset (-1, -12) makes the unturned arrow stand on its point, centred across it.
    hud.vBonus = test::glyphBank({flatImage(2, 12, test::kRed, -1, -12)});
    setSequences(hud.vBonus, 3, {{1, {kOwn}}});
    auto marker = [&](int32_t direction) {
        startFrame(0, 0, 0);
        hud.drawPlayerMarker(gfx, 320.0f, 240.0f, direction);
        return read();
    };
    const Frame d23 = marker(23);
    const Frame d1 = marker(1);
    // Directions wrap at 24, so -1 is 23 and 25 is 1.
    EXPECT_TRUE(sameFrame(marker(-1), d23));
    EXPECT_TRUE(sameFrame(marker(25), d1));
    EXPECT_FALSE(sameFrame(d1, d23));
    // Direction 3: turned by 540 degrees, the arrow hangs below its point (320, 208).
    const Frame d3 = marker(3);
    // The point lies 32 above the given position. 540 degrees amounts to a half turn, so the arrow
    // is found 4 below the point and not 4 above it.
    EXPECT_TRUE(isRgb(d3, 320, 212, 255, 0, 0));
    EXPECT_FALSE(isRgb(d3, 320, 204, 255, 0, 0));
}

// Has no window of its own from SetUp, as the test opens a wider one than HudScreensTest does.
class HudVignetteTest : public GlWindowTest {};

TEST_F(HudVignetteTest, EdgesStretchAcrossTheCanvas) {
    openWindow(1280, 720); // a canvas of 853.33 x 480, 1.5 pixels a unit
    HudRenderer hud;
    hud.vPanel = test::bankOf(GafAnimation{});
    hud.vPanel.animation.images = {flatImage(4, 2, test::kRed), flatImage(2, 4, test::kGreen),
                                   flatImage(2, 4, test::kBlue), flatImage(4, 2, test::kYellow)};
    hud.vPanel.textures.assign(4, 0);
    // Top, left, right and bottom are sequences 7, 9, 10 and 8; a colour of its own for each shows
    // which edge was drawn where.
    setSequences(hud.vPanel, 10, {{7, {0}}, {9, {1}}, {10, {2}}, {8, {3}}});
    gfx.begin2D(640, 480);
    gfx.clear(1.0f, 1.0f, 1.0f);
    glTranslatef(50.0f, 50.0f, 0.0f); // the vignette ignores the caller's transform
    hud.drawPanelFrame(gfx);
    glLoadIdentity();
    const Frame frame = read();
    EXPECT_TRUE(isRgb(frame, 640, 1, 0, 255, 255));   // top, darkened by red
    EXPECT_TRUE(isRgb(frame, 1270, 1, 0, 255, 255));
    EXPECT_TRUE(isRgb(frame, 1, 360, 255, 0, 255));   // left, by green
    EXPECT_TRUE(isRgb(frame, 1, 715, 255, 0, 255));
    // The right strip is one unit wide and starts at pixel 1280 - 1.5 = 1278.5, so 1279 is
    // darkened and 1277 is not. The bottom strip starts at 718.5 in the same way.
    EXPECT_TRUE(isRgb(frame, 1279, 360, 255, 255, 0)); // right, by blue, from x W - 1
    EXPECT_TRUE(isRgb(frame, 1277, 360, 255, 255, 255));
    EXPECT_TRUE(isRgb(frame, 640, 719, 0, 0, 255));   // bottom, by yellow, from y H - 1
    EXPECT_TRUE(isRgb(frame, 640, 716, 255, 255, 255));
    EXPECT_TRUE(isRgb(frame, 640, 360, 255, 255, 255));
}

} // namespace
} // namespace kavel
