// The inventory panel and its animations, the information page, the score table and the
// overlays, read back from a real window.

#include "hud_screen_fixtures.h"

#include "content/resource_store.h"
#include "persist/atomic_file.h"
#include "persist/score_table.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kavel {
namespace {

using sample_levels::sampleWorldTree;

using test::flatImage;
using test::Frame;
using test::GlWindowTest;
using test::glyphColourIndex;
using test::HudWorld;
using test::readText;
using test::setSequences;

constexpr uint32_t kOwn = test::kGlyphPictures;

bool isRgb(const Frame& frame, int x, int y, int r, int g, int b) {
    return frame.at(x, y, 0) == r && frame.at(x, y, 1) == g && frame.at(x, y, 2) == b;
}

// Weapon icons: a cyan block, two steps of 14 ms each; the cursors show the first.
void giveWeaponIcons(HudRenderer& hud) {
    for (size_t i = 0; i < kWeaponIconCount; ++i) {
        GafAnimation animation;
        animation.images.push_back(flatImage(3, 3, test::kCyan));
        animation.sequences.resize(1);
        animation.sequences[0].steps = {gafStep(0, 1), gafStep(0, 1)};
        animation.sequences[0].flags = kGafSequenceLoop;
        animation.sequences[0].loopTarget = 1;
        hud.weaponIcons[i] = test::bankOf(std::move(animation));
        startAnimationCursor(hud.weaponIconCursors[i], hud.weaponIcons[i].animation.sequences[0], {});
    }
}

// Scroll arrows: vBonus sequences 2 (red) and 3 (green), two steps each.
void giveArrows(HudRenderer& hud) {
    hud.vBonus = test::glyphBank({flatImage(4, 4, test::kRed), flatImage(4, 4, test::kGreen)});
    setSequences(hud.vBonus, 3, {{2, {kOwn, kOwn}}, {3, {kOwn + 1, kOwn + 1}}});
    startAnimationCursor(hud.scrollArrowCursors[0], hud.vBonus.animation.sequences[1], {});
    startAnimationCursor(hud.scrollArrowCursors[1], hud.vBonus.animation.sequences[2], {});
}

// `count` stocked weapons named "A (1/9)", "B (1/9)", ...
void giveWeapons(ActorState& actor, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        WeaponSlot slot;
        slot.weaponClass = std::string(1, static_cast<char>('A' + i));
        slot.ammoName = "ammo" + std::to_string(i);
        actor.weapons.push_back(slot);
        actor.ammoStocks.push_back({slot.ammoName, 1, 9});
    }
}

class HudInventoryTest : public GlWindowTest {
protected:
    HudRenderer hud;

    void SetUp() override {
        openWindow(640, 480);
        test::giveReadableFonts(hud);
        giveWeaponIcons(hud);
        giveArrows(hud);
    }

    Frame drawInventory(HudWorld& w, int64_t first) {
        InventoryScroll view;
        view.open = true;
        view.firstLine = first;
        startFrame(0, 0, 0);
        hud.drawInventory(gfx, w.world, view, 640, 480, "I");
        return read();
    }
};

TEST_F(HudInventoryTest, TwelveLinesFromTheThirdFillTheRows) {
    HudWorld w;
    giveWeapons(w.player(), 12);
    const Frame frame = drawInventory(w, 3);
    EXPECT_EQ(readText(frame, 64, 66, 10), "INVENTORY");
    for (int r = 0; r < 9; ++r) {
        const std::string expected = std::string(1, static_cast<char>('D' + r)) + " (1/9)";
        EXPECT_EQ(readText(frame, 114, 88 + 40 * r, 10), expected) << r;
    }
    EXPECT_TRUE(isRgb(frame, 65, 97, 0, 255, 255));         // weapon slot 3's icon
    EXPECT_TRUE(isRgb(frame, 65, 97 + 40 * 5, 0, 255, 255)); // slot 8
    EXPECT_FALSE(isRgb(frame, 65, 97 + 40 * 6, 0, 255, 255)); // slot 9 has no icon
    // Lines 3..11 are the last ones: the up arrow only.
    EXPECT_TRUE(isRgb(frame, 593, 65, 255, 0, 0));
    EXPECT_FALSE(isRgb(frame, 593, 417, 0, 255, 0));
    EXPECT_EQ(readText(frame, 64, 444, 45), "UP/DOWN OR WHEEL - SCROLL     I/ESC - CLOSE");
    EXPECT_EQ(readText(frame, 553, 444, 6), "4/12");
    EXPECT_EQ(readText(frame, 114, 88 + 40 * 9, 10), ""); // no tenth row

    const Frame earlier = drawInventory(w, 2);
    EXPECT_TRUE(isRgb(earlier, 593, 65, 255, 0, 0));
    EXPECT_TRUE(isRgb(earlier, 593, 417, 0, 255, 0));
    EXPECT_EQ(readText(earlier, 553, 444, 6), "3/12");
}

TEST_F(HudInventoryTest, AnEmptyInventoryAndRowsWithoutPictures) {
    HudWorld w;
    Frame frame = drawInventory(w, 0);
    EXPECT_EQ(readText(frame, 114, 88, 20), "INVENTORY EMPTY");
    EXPECT_EQ(readText(frame, 553, 444, 6), "1/1");
    EXPECT_FALSE(isRgb(frame, 593, 65, 255, 0, 0));
    EXPECT_FALSE(isRgb(frame, 593, 417, 0, 255, 0));

    // An icon cursor that shows no step, and a carried item whose bank never loaded.
    giveWeapons(w.player(), 1);
    hud.weaponIconCursors[0] = {};
    HeldClassEntry key;
    key.id = 4;
    key.source = CarriedItem{};
    key.source->object.body = {"OBJECT/ITEM/NONE.GAF", 1};
    w.player().heldClasses.push_back(key);
    frame = drawInventory(w, 0);
    EXPECT_EQ(readText(frame, 114, 88, 10), "K   #4"); // lower case has no glyph
    EXPECT_EQ(readText(frame, 114, 168, 10), "A (1/9)");
    EXPECT_FALSE(isRgb(frame, 65, 97, 0, 255, 255));
    EXPECT_FALSE(isRgb(frame, 65, 177, 0, 255, 255));

    // Closed: nothing.
    InventoryScroll closed;
    startFrame(0, 0, 0);
    hud.drawInventory(gfx, w.world, closed, 640, 480, "I");
    EXPECT_EQ(readText(read(), 64, 66, 10), "");
}

TEST_F(HudInventoryTest, TheLinesShowInMixedCase) {
    HudWorld w;
    w.player().heldClassIds = {5};
    hud.language = kHudLanguageFrench;
    // Lower-case letters have no glyph in the test font: "Clef" reads as "C" and blanks.
    EXPECT_EQ(readText(drawInventory(w, 0), 114, 88, 10), "C    #5");
}

TEST_F(HudInventoryTest, AdvancingMovesTheShownIconsAndArrows) {
    HudWorld w;
    giveWeapons(w.player(), 12);
    InventoryScroll view;
    view.firstLine = 5;
    hud.advanceInventory(20.0, w.world, view);
    for (size_t i = 0; i < kWeaponIconCount; ++i) {
        EXPECT_EQ(hud.weaponIconCursors[i].number, i >= 5 ? 2u : 1u) << i;
    }
    EXPECT_EQ(hud.scrollArrowCursors[0].number, 2u);
    EXPECT_EQ(hud.scrollArrowCursors[1].number, 1u); // 5 + 9 is not below 12

    view.firstLine = 0;
    hud.advanceInventory(20.0, w.world, view);
    EXPECT_EQ(hud.scrollArrowCursors[0].number, 2u);
    EXPECT_EQ(hud.scrollArrowCursors[1].number, 2u);

    w.world.player = 7;
    EXPECT_THROW(hud.advanceInventory(20.0, w.world, view), std::out_of_range);
}

TEST_F(HudInventoryTest, TheInformationPageScrollsNineRows) {
    std::vector<InfoRow> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back({std::string(1, static_cast<char>('A' + i)), i == 3 ? 2 : i == 4 ? -1 : i == 5 ? 9 : -1});
    }
    startFrame(0, 0, 0);
    hud.drawInformationPage(gfx, rows, 3);
    const Frame frame = read();
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(readText(frame, 114, 88 + 40 * k, 2), std::string(1, static_cast<char>('D' + k))) << k;
    }
    EXPECT_TRUE(isRgb(frame, 65, 97, 0, 255, 255)); // icon 2
    EXPECT_FALSE(isRgb(frame, 65, 137, 0, 255, 255));
    EXPECT_FALSE(isRgb(frame, 65, 177, 0, 255, 255));
    EXPECT_TRUE(isRgb(frame, 593, 65, 255, 0, 0));
    EXPECT_FALSE(isRgb(frame, 593, 417, 0, 255, 0));
    EXPECT_EQ(readText(frame, 64, 444, 60), "UP/DOWN OR WHEEL - SCROLL    ESC/SPACE/RETURN - CLOSE");

    startFrame(0, 0, 0);
    hud.drawInformationPage(gfx, rows, 0);
    const Frame top = read();
    EXPECT_FALSE(isRgb(top, 593, 65, 255, 0, 0));
    EXPECT_TRUE(isRgb(top, 593, 417, 0, 255, 0));
}

TEST_F(HudInventoryTest, ScoreRowsFadeFromWhiteToBlue) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sampleWorldTree().string())) << store.error;
    ScoreTable table;
    std::string path;
    loadScoreTable(table, path, "/nonexistent-folder/slot1.kvs", store);
    startFrame(0, 0, 0);
    hud.drawScoreTable(gfx, table);
    const Frame frame = read();
    // '#' is a green glyph and the rank's first digit a red one: the row colour shows through.
    struct Row {
        int row;
        int red;
        int green;
    };
    for (const Row r : {Row{0, 255, 255}, Row{10, 188, 205}, Row{19, 128, 160}}) {
        const int y = 110 + 18 * r.row;
        EXPECT_EQ(frame.at(41, y, 1), r.green) << r.row;
        EXPECT_EQ(frame.at(45, y, 0), r.red) << r.row;
    }
}

TEST_F(HudInventoryTest, ScoreCellsAlignInTheirColumns) {
    // A proportional menu font: '~' has no glyph and takes the cell advance of 10, '%' its width 3.
    FontGlyph font = test::readableFont();
    font.words[1] |= kFontProportional;
    font.words[6] = 10;
    hud.menuFonts.assign(4, font);
    ScoreTable table;
    table[0].hours = 0;
    table[0].minutes = 5;
    table[0].seconds = 7;
    table[0].tower = 3;
    startFrame(0, 0, 0);
    hud.drawScoreTable(gfx, table);
    const Frame frame = read();
    // Right-aligned "00" ends at 430; ":05" is centred on 440; ":07" starts at 450.
    EXPECT_NE(test::glyphColourIndex(frame, 424, 110), -1);
    EXPECT_EQ(test::glyphColourIndex(frame, 421, 110), -1);
    EXPECT_NE(test::glyphColourIndex(frame, 435, 110), -1);
    EXPECT_NE(test::glyphColourIndex(frame, 451, 110), -1);
    // "Hit~" is measured with byte 126 (33 wide, from 303.5) and drawn with the '%' glyph.
    EXPECT_GT(frame.at(304, 80, 2), 0);
    EXPECT_GT(frame.at(327, 80, 1), 0);

    test::giveReadableFonts(hud, 3);
    startFrame(0, 0, 0);
    hud.drawScoreTable(gfx, table);
    EXPECT_EQ(test::glyphColourIndex(read(), 41, 110), -1);
}

// Readable glyphs set by their baseline, as the game's fonts are: every glyph's top 7 above the
// line's y, so a line at y draws on y - 7 .. y + 1; cells of `advance`.
FontGlyph baselineFont(int32_t advance) {
    FontGlyph font = test::readableFont();
    font.words[6] = static_cast<uint32_t>(advance);
    for (FontCharacter& c : font.characters) {
        c.y = -7;
    }
    return font;
}

// The text of the cells of `cell` pixels from x on the glyph row `top`, trailing blanks dropped.
std::string readCells(const Frame& frame, int x, int top, int cell) {
    std::string text;
    for (int column = x + 1; column < frame.width; column += cell) {
        const int colour = glyphColourIndex(frame, column, top);
        if (colour < 0) {
            text.push_back(' ');
            continue;
        }
        int height = 1;
        while (height < 8 && glyphColourIndex(frame, column, top + height) == colour) {
            ++height;
        }
        const size_t k = static_cast<size_t>(colour) * 8 + static_cast<size_t>(height - 1);
        text.push_back(k < test::kReadableCharset.size() ? test::kReadableCharset[k] : '?');
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// What happened to the score file reads whole between the last row (#20, its glyphs on 445..452)
// and the picture's frame line at 470, and no pixel of a row changes. As in the game, the table's
// font 4 (cells of 8) stands 9 high (one glyph a row higher, as a shadow would) and font 5 (cells
// of 7) 8 high, so the 17 free rows hold one line of font 4 or two of font 5. The longest notice
// the game writes (a refused file that could not be kept, with the system's longest reason) needs
// two lines: it takes font 5, its lines 9 apart (its line step is 10); a short notice stands on
// one line of font 4, centred.
TEST_F(HudInventoryTest, TheScoreNoticeReadsWholeBelowAFullTable) {
    FontGlyph tableFont = baselineFont(8);
    setFontCharacter(tableFont, '|', 7, 0, -8);
    hud.menuFonts = {tableFont, tableFont, tableFont, tableFont, baselineFont(7)};
    ScoreTable table;
    for (size_t r = 0; r < table.size(); ++r) {
        table[r] = makeScoreEntry("QUERY(JP) " + std::to_string(r), 3, 11, 4000000, 4000000000u, 99999999, 999999, 1);
    }
    const std::string longestReason = test::longestSystemErrorText();
    const auto readable = test::readableText;
    const std::string longest =
        readable(unsavedScoreNotice("the refused score file could not be kept (" + longestReason + ")"));
    const std::string shortest = readable(unsavedScoreNotice(systemErrorText(ENOSPC)));
    ASSERT_GT(longest.size() * 8, 580u) << longest;

    startFrame(0, 0, 0);
    hud.drawScoreTable(gfx, table);
    const Frame plain = read();
    // The band the notice may use holds nothing of the rows.
    constexpr int kBandTop = 453;
    constexpr int kFrameLine = 470;
    const auto black = [](const Frame& f, int x, int y) { return isRgb(f, x, y, 0, 0, 0); };
    const auto same = [&](const Frame& drawn, int x, int y) {
        return drawn.at(x, y, 0) == plain.at(x, y, 0) && drawn.at(x, y, 1) == plain.at(x, y, 1) &&
               drawn.at(x, y, 2) == plain.at(x, y, 2);
    };
    const auto outsideTheBandUnchanged = [&](const Frame& drawn) {
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                const bool band = y >= kBandTop && y < kFrameLine;
                if (band ? !black(plain, x, y) : !same(drawn, x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    const auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = 40; x < 600; ++x) {
                if (!black(plain, x, y)) {
                    return true;
                }
            }
        }
        return false;
    };
    ASSERT_TRUE(inked(445, 453));  // row #20
    ASSERT_FALSE(inked(453, 480)); // nothing below it

    startFrame(0, 0, 0);
    hud.drawScoreTable(gfx, table, longest);
    Frame frame = read();
    EXPECT_TRUE(outsideTheBandUnchanged(frame));
    const std::string first = readCells(frame, 40, kBandTop, 7);
    const std::string second = readCells(frame, 40, kBandTop + 9, 7);
    EXPECT_EQ(first + " " + second, longest);
    EXPECT_LE(first.size() * 7, 580u);
    EXPECT_LE(second.size() * 7, 580u);

    startFrame(0, 0, 0);
    hud.drawScoreTable(gfx, table, shortest);
    frame = read();
    EXPECT_TRUE(outsideTheBandUnchanged(frame));
    EXPECT_EQ(readCells(frame, 40, kBandTop + 5, 8), shortest);
}

TEST_F(HudInventoryTest, OverlaysTintBlinkAndPoint) {
    hud.failed = test::bankOf(GafAnimation{});
    startFrame(0, 0, 0);
    hud.drawFailedOverlay(gfx);
    Frame frame = read();
    EXPECT_TRUE(isRgb(frame, 0, 0, 80, 0, 0));
    EXPECT_TRUE(isRgb(frame, 639, 479, 80, 0, 0));

    hud.coins = test::bankOf(GafAnimation{});
    hud.coins.animation.images.push_back(flatImage(6, 6, test::kYellow));
    hud.coins.textures.assign(1, 0);
    setSequences(hud.coins, 2, {{1, {0}}});
    for (const bool blink : {false, true}) {
        hud.blinkOn = blink;
        startFrame(0, 0, 0);
        hud.drawDemoBanner(gfx);
        EXPECT_EQ(isRgb(read(), 322, 242, 255, 255, 0), !blink) << blink;
    }

    hud.cursor = test::bankOf(GafAnimation{});
    hud.cursor.animation.images.push_back(flatImage(5, 5, test::kGreen, 1, 1));
    hud.cursor.textures.assign(1, 0);
    setSequences(hud.cursor, 1, {{1, {0}}});
    startFrame(0, 0, 0);
    hud.drawMouseCursor(gfx, 100.0f, 50.0f);
    frame = read();
    EXPECT_TRUE(isRgb(frame, 101, 51, 0, 255, 0));
    EXPECT_FALSE(isRgb(frame, 100, 50, 0, 255, 0));
}

} // namespace
} // namespace kavel
