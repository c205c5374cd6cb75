// The in-game HUD, the map screen and the help legend, read back from a real window. Glyphs of
// the test font read back as text; panel pictures are flat colours placed by their sequences.

#include "hud_screen_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace kavel {
namespace {

using test::flatImage;
using test::Frame;
using test::GlWindowTest;
using test::HudWorld;
using test::readText;
using test::setSequences;

// Draws the in-game HUD, the map screen and the help legend into a real window and compares the
// pixels and texts read back. A case sets up a HudWorld, draws on a black frame and reads it. The
// HudRenderer lives through a whole test, so its language, banks and cached map data carry over
// from one frame to the next, and some checks depend on that.
constexpr float W = 640.0f;
constexpr float H = 480.0f;
constexpr uint32_t kBig = test::kGlyphPictures; // first picture after the glyphs

// The pen x after a label of the test font.
int labelEnd(const std::string& text, int x) {
    // Holds only for a font whose cells are all equally wide, as the pen moves one kCell for each
    // byte.
    return x + test::kCell * static_cast<int>(text.size());
}

// The match is exact, without tolerance, which suits flat colours; alpha is not compared.
bool isRgb(const Frame& frame, int x, int y, int r, int g, int b) {
    return frame.at(x, y, 0) == r && frame.at(x, y, 1) == g && frame.at(x, y, 2) == b;
}

class HudPanelTest : public GlWindowTest {
protected:
    HudRenderer hud;

    void SetUp() override {
        openWindow(640, 480);
        test::giveReadableFonts(hud);
    }

    // The frame is cleared to black first, so a black pixel or an empty text in the result means
    // that nothing was drawn there.
    Frame drawHud(HudWorld& w, bool pauseHint = false) {
        startFrame(0, 0, 0);
        hud.drawHud(gfx, w.world, w.content, pauseHint, W, H);
        return read();
    }
};

TEST_F(HudPanelTest, CountersReadAsFormatted) {
    struct Case {
        const char* name;
        int64_t money;
        double clockMs;
        float x;
        float y;
        const char* moneyText;
        const char* clockText;
        const char* xText;
        const char* yText;
    };
    // 3725000 ms are 3725 s, that is 1 h, 2 min and 5 s, while 999 ms still show as zero and a
    // negative clock stops at zero. The sign takes one of the eight money places. Coordinates lose
    // their fraction towards zero, so -3.7 gives -003, and 12345.9 outgrows its four places
    // without being cut.
    const Case cases[] = {
        {"positive", 1234, 3725000.0, 500.0f, 400.0f, "00001234 $", "01:02:05", "0500", "0400"},
        {"negative", -5, 999.0, -3.7f, 12345.9f, "-0000005 $", "00:00:00", "-003", "12345"},
        {"negative clock", 0, -5000.0, 0.0f, 0.5f, "00000000 $", "00:00:00", "0000", "0000"},
    };
    for (const Case& c : cases) {
        HudWorld w(3, c.x, c.y);
        w.player().money = c.money;
        w.world.clockMs = c.clockMs;
        w.world.killCount = 17;
        // Two enemies with one of them dead must give ENEMY 1: only the living count.
        w.world.actors[1].isEnemy = true;
        w.world.actors[2].isEnemy = true;
        w.world.actors[2].alive = false;
        const Frame frame = drawHud(w);
        EXPECT_EQ(readText(frame, 36, 30), c.moneyText) << c.name;
        EXPECT_EQ(readText(frame, 640 - 108, 480 - 41), c.clockText) << c.name;
        // The x and y texts share a row, 35 pixels apart, so the reading of x is limited to keep y
        // out of it.
        EXPECT_EQ(readText(frame, 640 - 108, 480 - 71, 8), c.xText) << c.name;
        EXPECT_EQ(readText(frame, 640 - 73, 480 - 71), c.yText) << c.name;
        EXPECT_EQ(readText(frame, 640 - 108, 480 - 61), "KILLED 17") << c.name;
        EXPECT_EQ(readText(frame, 640 - 108, 480 - 51), "ENEMY 1") << c.name;
    }
}

TEST_F(HudPanelTest, ASurpriseHidesTheCornerLinesAndFrenchNamesTheKills) {
    HudWorld w;
    hud.language = kHudLanguageFrench;
    Frame frame = drawHud(w);
    EXPECT_EQ(readText(frame, 640 - 108, 480 - 61), "TUES 0");
    EXPECT_EQ(readText(frame, 640 - 108, 480 - 51), "ENNEMIS 0");
    // The four corner rows go as soon as a surprise has a type, whether or not it has started.
    for (const bool started : {false, true}) {
        w.world.surprise.type = kSurpriseTrap;
        w.world.surprise.started = started;
        frame = drawHud(w);
        for (const int y : {71, 61, 51, 41}) {
            EXPECT_EQ(readText(frame, 640 - 108, 480 - y), "") << y;
        }
        EXPECT_EQ(readText(frame, 36, 30), "00000000 $"); // the rest still shows
    }
}

TEST_F(HudPanelTest, TheCentrePieceBlinksOnlyWhileTheShieldIsLow) {
    // Sequence 1: a red step, then the green step that panel cursor 0 shows.
    hud.panel = test::glyphBank({flatImage(8, 8, test::kRed), flatImage(8, 8, test::kGreen)});
    // Sequences count from 1 and the HUD asks for numbers up to 26, so the bank gets 26 of them;
    // those not listed have no steps.
    setSequences(hud.panel, 26, {{1, {kBig, kBig + 1}}});
    // Steps count from 1 too, so 2 is the green one. A steady centre piece ignores the cursor and
    // stays on the red first step.
    hud.panelCursors[0].number = 2;
    struct Case {
        float shield;
        float maximum;
        bool blinks;
    };
    // With a maximum of 100 the limit is 1: 0.99 blinks and 1.0 does not. A maximum of zero never
    // counts as low, even with no shield left.
    for (const Case c : {Case{0.99f, 100.0f, true}, Case{1.0f, 100.0f, false}, Case{0.0f, 100.0f, true},
                         Case{0.0f, 0.0f, false}, Case{-3.0f, 100.0f, true}}) {
        HudWorld w;
        w.player().shield = c.shield;
        w.player().shieldMax = c.maximum;
        const Frame frame = drawHud(w);
        EXPECT_TRUE(c.blinks ? isRgb(frame, 324, 4, 0, 255, 0) : isRgb(frame, 324, 4, 255, 0, 0))
            << c.shield << " of " << c.maximum;
    }
}

TEST_F(HudPanelTest, GaugesShowTheClampedShareOfTheirMaximum) {
    // The second picture sits 4 pixels lower, so the two gauges can be counted on rows of their
    // own, 0 and 4.
    hud.panel = test::glyphBank({flatImage(40, 2, test::kBlue), flatImage(40, 2, test::kYellow, 0, 4)});
    setSequences(hud.panel, 26, {{11, {kBig}}, {12, {kBig + 1}}});
    struct Case {
        float value;
        float maximum;
        int width;
    };
    // Half of the maximum shows 20 of the 40 columns; 150 of 100 stops at 40 and -5 at none. A
    // maximum of zero gives an empty gauge instead of a division.
    for (const Case c : {Case{50.0f, 100.0f, 20}, Case{150.0f, 100.0f, 40}, Case{-5.0f, 100.0f, 0},
                         Case{5.0f, 0.0f, 0}, Case{100.0f, 100.0f, 40}}) {
        HudWorld w;
        w.player().shield = c.value;
        w.player().shieldMax = c.maximum;
        w.player().energy = c.value;
        w.player().energyMax = c.maximum;
        const Frame frame = drawHud(w);
        int shield = 0;
        int energy = 0;
        // The scan runs 10 columns past the 40 of a full gauge, so one drawn too wide would be
        // counted as well.
        for (int x = 320; x < 370; ++x) {
            shield += isRgb(frame, x, 0, 0, 0, 255) ? 1 : 0;
            energy += isRgb(frame, x, 4, 255, 255, 0) ? 1 : 0;
        }
        EXPECT_EQ(shield, c.width) << c.value << " of " << c.maximum;
        EXPECT_EQ(energy, c.width) << c.value << " of " << c.maximum;
    }
}

TEST_F(HudPanelTest, TheAmmunitionLampCountAndIcon) {
    // The empty lamp (sequence 6) hangs left of the right edge; the weapon icon is cyan.
    hud.panel = test::glyphBank({flatImage(6, 6, test::kYellow, -20, 30)});
    // Measured from the right edge at 640, the offset of -20 puts the lamp on columns 620 to 625
    // and rows 30 to 35, around the pixel tested below.
    setSequences(hud.panel, 26, {{6, {kBig}}});
    for (HudBank& icon : hud.weaponIcons) {
        GafAnimation animation;
        animation.images.push_back(flatImage(3, 3, test::kCyan));
        animation.sequences.resize(1);
        animation.sequences[0].steps.push_back(gafStep(0, 1));
        icon = test::bankOf(std::move(animation));
    }
    // A cursor at 0 shows no step, and the icon would stay away for the wrong reason.
    for (AnimationCursorState& c : hud.weaponIconCursors) {
        c.number = 1;
    }
    struct Case {
        const char* name;
        size_t weapons;
        int32_t count;
        uint64_t current;
        bool lamp;
        const char* text;
        bool icon;
    };
    // The lamp lights whenever there is nothing to fire. An index past the weapons, 5 with two
    // slots, reads as a count of 0 without an icon, whereas having no weapons leaves the count
    // blank.
    const Case cases[] = {
        {"no weapons", 0, 0, 0, true, "", false},
        {"empty stock", 2, 0, 1, true, "0", true},
        {"stocked", 2, 7, 1, false, "7", true},
        {"current outside the weapons", 2, 7, 5, true, "0", false},
    };
    for (const Case& c : cases) {
        HudWorld w;
        for (size_t i = 0; i < c.weapons; ++i) {
            WeaponSlot slot;
            slot.ammoName = "shell" + std::to_string(i);
            w.player().weapons.push_back(slot);
            w.player().ammoStocks.push_back({slot.ammoName, c.count, 50});
        }
        w.player().currentWeapon = c.current;
        const Frame frame = drawHud(w);
        EXPECT_EQ(isRgb(frame, 621, 32, 255, 255, 0), c.lamp) << c.name;
        EXPECT_EQ(readText(frame, 640 - 108, 9, 6), c.text) << c.name;
        EXPECT_EQ(isRgb(frame, 640 - 61 + 1, 71, 0, 255, 255), c.icon) << c.name;
    }
}

TEST_F(HudPanelTest, DebugStatusAndPauseLines) {
    hud.pause = test::bankOf(GafAnimation{});
    hud.pause.animation.images.push_back(flatImage(20, 10, test::kRed));
    // The picture joins the bank after it was made, so its texture entry has to be added by hand;
    // 0 means that no texture exists yet.
    hud.pause.textures.assign(1, 0);
    HudWorld w;
    w.world.godMode = true;
    w.world.enemyAIEnabled = false;
    // The text is 76 bytes long and ends in two different letters, so the last letter read tells
    // exactly where it was cut.
    w.world.statusText = std::string(74, 'A') + "BC";
    Frame frame = drawHud(w, false);
    EXPECT_EQ(readText(frame, 16, 480 - 20, 80), std::string(74, 'A') + "B"); // 75 bytes
    // The pause hint starts only 4 pixels above the status row, so the status text has to go
    // before the hint can be read.
    w.world.statusText.clear();
    frame = drawHud(w, true);
    EXPECT_EQ(readText(frame, 16, 52, 30), "DEBUG  GOD ON  ENEMY AI OFF");
    EXPECT_TRUE(isRgb(frame, 320, 240, 255, 0, 0)); // the pause picture, centred
    // A picture of 20 by 10 centred on (320, 240) begins at (310, 235), so column 309 must stay
    // black.
    EXPECT_TRUE(isRgb(frame, 310, 235, 255, 0, 0));
    EXPECT_FALSE(isRgb(frame, 309, 235, 255, 0, 0));
    EXPECT_EQ(readText(frame, 320 - 92, 480 - 24, 30), "P - RESUME    ESC - MENU");

    // With showInfo off and the player dead, a frame that asks for the pause hint shows no debug
    // line, no status text and no pause picture.
    hud.showInfo = false;
    w.world.statusText = "ABC";
    w.player().alive = false;
    frame = drawHud(w, true);
    EXPECT_EQ(readText(frame, 16, 52, 30), "");
    EXPECT_EQ(readText(frame, 16, 480 - 20, 10), "");
    EXPECT_FALSE(isRgb(frame, 320, 240, 255, 0, 0));
}

TEST_F(HudPanelTest, AnInvalidPlayerThrowsBeforeDrawing) {
    HudWorld w;
    w.world.player = 3;
    // The steps of the drawHud helper are written out here, because the throw would skip its read
    // and the untouched frame is what matters.
    startFrame(0, 0, 0);
    EXPECT_THROW(hud.drawHud(gfx, w.world, w.content, true, W, H), std::out_of_range);
    const Frame frame = read();
    for (int y = 0; y < 480; y += 7) {
        for (int x = 0; x < 640; x += 7) {
            ASSERT_TRUE(isRgb(frame, x, y, 0, 0, 0)) << x << "," << y;
        }
    }
}

TEST_F(HudPanelTest, RadarDotsByCategoryWithinRange) {
    HudWorld w(5, 1000.0f, 800.0f);
    w.content.objects[1].body.path = "OBJECT/TANK/TANK.GAF";   // an enemy
    w.content.objects[2].body.path = "OBJECT/LIFT/LIFT.GAF";   // a lift
    w.content.objects[3].body.path = "OBJECT/TANK/TANK.GAF";   // too far
    w.content.objects[4].body.path = "OBJECT/TANK/TANK.GAF";   // dead
    w.place(1, 1320.0f, 800.0f);
    w.place(2, 1000.0f, 640.0f);
    w.place(3, 1960.0f, 800.0f);
    w.place(4, 1000.0f, 960.0f);
    w.world.actors[4].alive = false;
    const Frame frame = drawHud(w);
    // The radar's centre is at (72, 421), and one radar pixel covers 32 world pixels: 320 to the
    // right becomes 10, 160 up becomes 5.
    const int cy = 480 - 59;
    EXPECT_TRUE(isRgb(frame, 72, cy, 0, 255, 0));       // the player
    EXPECT_TRUE(isRgb(frame, 72 + 10, cy, 255, 0, 0));  // 320 pixels right
    EXPECT_TRUE(isRgb(frame, 72, cy - 5, 0, 0, 255));   // 160 pixels up
    EXPECT_TRUE(isRgb(frame, 72, cy + 5, 0, 0, 0));     // dead
    EXPECT_TRUE(isRgb(frame, 72 + 30, cy, 0, 0, 0));    // 960 away: outside the radar
    // Every object gets its cache entry, the dead and the distant ones included, although those
    // two draw no dot.
    EXPECT_EQ(hud.markerCache.size(), 5u);
}

TEST_F(HudPanelTest, TheMapScreenStretchesThePictureAndPlacesItsIcons) {
    // Panel sequences 21 (player) red, 23/24 (lift) green/blue, 25/26 (plot) yellow/cyan.
    hud.panel = test::glyphBank({flatImage(3, 3, test::kRed), flatImage(3, 3, test::kGreen),
                                 flatImage(3, 3, test::kBlue), flatImage(3, 3, test::kYellow),
                                 flatImage(3, 3, test::kCyan)});
    // Lifts and plots have one sequence for each language, the even number for language 2; the
    // player's icon is the same in both.
    setSequences(hud.panel, 26,
                 {{21, {kBig}}, {23, {kBig + 1}}, {24, {kBig + 2}}, {25, {kBig + 3}}, {26, {kBig + 4}}});
    hud.minimapWidth = 2;
    hud.minimapHeight = 2;
    hud.minimapPixels.assign(16, 0);
    for (size_t i = 0; i < 4; ++i) {
        hud.minimapPixels[i * 4 + 2] = 128; // dark blue, opaque
        hud.minimapPixels[i * 4 + 3] = 255;
    }
    // The level is squeezed into 640 by 480, x by 0.32 and y by 0.48: the lift at (500, 250) lands
    // on (160, 120) and the plot at (1500, 750) on (480, 360). The checks look one pixel further
    // in, inside the 3 by 3 icons.
    hud.levelPixelWidth = 2000;
    hud.levelPixelHeight = 1000;

    HudWorld w(3, 1000.0f, 500.0f);
    w.world.automapOpen = true;
    w.player().money = 42;
    auto plot = std::make_shared<TextNodeList>();
    TextNode node;
    node.kind = TextNode::kAssignment;
    node.name = "Saving-plot";
    node.values = {"Yes;"};
    plot->push_back(node);
    w.content.objects[1].body.path = "OBJECT/LIFT/LIFT.GAF";
    w.content.objects[2].body.path = "OBJECT/FX/PLOT.GAF";
    w.content.objects[2].properties = plot;
    w.place(1, 500.0f, 250.0f);
    w.place(2, 1500.0f, 750.0f);

    for (const int32_t language : {1, 2}) {
        hud.language = language;
        const Frame frame = drawHud(w);
        EXPECT_TRUE(isRgb(frame, 600, 10, 0, 0, 128)) << language; // the picture fills the frame
        EXPECT_TRUE(isRgb(frame, 321, 241, 255, 0, 0)) << language;
        EXPECT_TRUE(language == 2 ? isRgb(frame, 161, 121, 0, 0, 255) : isRgb(frame, 161, 121, 0, 255, 0))
            << language;
        EXPECT_TRUE(language == 2 ? isRgb(frame, 481, 361, 0, 255, 255) : isRgb(frame, 481, 361, 255, 255, 0))
            << language;
        EXPECT_EQ(readText(frame, 12, 18, 40), "MAP   CREDITS 42   M/ESC - CLOSE") << language;
        EXPECT_EQ(readText(frame, 36, 30), "") << language; // no panel
    }
    // Texture and marker lists are made by the first map frame and kept; a new texture on each
    // draw would change this number.
    const uint32_t texture = hud.minimapTexture;
    EXPECT_NE(texture, 0u);
    EXPECT_TRUE(hud.mapMarkersBuilt);
    EXPECT_EQ(hud.mapMarkers.lifts, std::vector<size_t>{1});
    EXPECT_EQ(hud.mapMarkers.savingPlots, std::vector<size_t>{2});
    drawHud(w);
    EXPECT_EQ(hud.minimapTexture, texture); // made once

    // Without a map picture, or with the player dead, the panel shows instead.
    w.player().alive = false;
    EXPECT_EQ(readText(drawHud(w), 36, 30), "00000042 $");
    w.player().alive = true;
    // The texture still exists at this point, so it is the pixel data that decides whether the map
    // can show.
    hud.minimapPixels.clear();
    EXPECT_EQ(readText(drawHud(w), 36, 30), "00000042 $");
}

// Takes over the window and fonts of HudPanelTest unchanged and only gives the legend tests a
// suite name of their own.
class HelpLegendTest : public HudPanelTest {};

TEST_F(HelpLegendTest, LabelsAndLeaderLinesInBothLanguages) {
    struct Label {
        int x;
        int y;
        const char* english;
        const char* french;
    };
    const int c = 320;
    const Label labels[] = {
        {c - 72, 80, "ENERGY", "ENERGIE"},
        {c + 30, 80, "AMMUNITIONS", "MUNITIONS"},
        {c + 30, 140, "CURRENT WEAPON", "ARME COURANTE"},
        {158, 480 - 170, "RADAR (RED", "RADAR (ROUGE"},
        {c - 72, 480 - 28, "ELAPSED TIME", "TEMPS ECOULE"},
    };
    for (const int32_t language : {1, 2}) {
        hud.language = language;
        startFrame(0, 0, 0);
        // The counter runs on across frames, so it is noted after the frame has started and only
        // the difference is compared.
        const uint64_t draws = gfx.quadDraws;
        hud.drawHelpLegend(gfx);
        EXPECT_EQ(gfx.quadDraws - draws, 1u); // every label in one draw
        const Frame frame = read();
        for (const Label& label : labels) {
            const std::string expected = language == 2 ? label.french : label.english;
            // Reading stops at the expected length because a label may go on, as the radar's does
            // after its opening bracket, and a leader line may follow it.
            EXPECT_EQ(readText(frame, label.x, label.y, static_cast<int>(expected.size())), expected);
        }
        // The dots at the lines' last points.
        EXPECT_TRUE(isRgb(frame, c - 80, 30, 0, 255, 0)) << language;
        EXPECT_TRUE(isRgb(frame, 640 - 110, 8, 0, 255, 0)) << language;
        EXPECT_TRUE(isRgb(frame, 90, 480 - 60, 0, 255, 0)) << language;
        EXPECT_TRUE(isRgb(frame, 640 - 10, 480 - 55, 0, 255, 0)) << language;
        // A line that starts after its label's end.
        const int end = labelEnd(language == 2 ? "MUNITIONS" : "AMMUNITIONS", c + 30);
        // A line at height 80 lies on the border of two pixel rows and may be drawn on either one.
        // Six pixels after the label there must still be a gap.
        EXPECT_TRUE(isRgb(frame, end + 9, 80, 0, 255, 0) || isRgb(frame, end + 9, 79, 0, 255, 0)) << language;
        EXPECT_FALSE(isRgb(frame, end + 6, 80, 0, 255, 0)) << language;
    }

    // With only two fonts the legend gives up as a whole: the lines and dots, which need no
    // glyphs, stay away too.
    test::giveReadableFonts(hud, 2);
    startFrame(0, 0, 0);
    hud.drawHelpLegend(gfx);
    const Frame empty = read();
    EXPECT_FALSE(isRgb(empty, c - 80, 30, 0, 255, 0));
    EXPECT_EQ(readText(empty, c - 72, 80, 6), "");
}

// Built on the plain window fixture, since HudPanelTest would already have opened a window of 640
// by 480.
class HelpLegendWideTest : public GlWindowTest {};

TEST_F(HelpLegendWideTest, AWideHudFrameMovesTheRightHandLines) {
    openWindow(1280, 720);
    HudRenderer hud;
    test::giveReadableFonts(hud);
    gfx.hudAspect = 6; // 16:9: a frame 853 units wide, 1.5 pixels a unit
    gfx.begin2D(640, 480);
    gfx.clear(0.0f, 0.0f, 0.0f);
    hud.drawHelpLegend(gfx);
    const Frame frame = read();
    // Turns HUD units into window pixels, rounded to the nearest: 853 - 110 = 743 units give
    // 1114.5 and so pixel 1115.
    auto pixel = [](int unit) { return static_cast<int>(std::floor(unit * 1.5 + 0.5)); };
    EXPECT_TRUE(isRgb(frame, pixel(853 - 110), pixel(8), 0, 255, 0));
    // The centre is 426, half of 853 rounded down. The radar's dot keeps its 90 units from the
    // left edge, while the right-hand dots count back from 853.
    EXPECT_TRUE(isRgb(frame, pixel(426 - 80), pixel(30), 0, 255, 0));
    EXPECT_TRUE(isRgb(frame, pixel(90), pixel(480 - 60), 0, 255, 0));
    EXPECT_TRUE(isRgb(frame, pixel(853 - 10), pixel(480 - 55), 0, 255, 0));
}

} // namespace
} // namespace kavel
