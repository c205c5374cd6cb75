// The HUD's drawing primitives and text in a real window, read back pixel by pixel. Fixture pictures
// are flat full-intensity colours, so positions, widths and clipping read back exactly.

#include "hud_screen_fixtures.h"

#include "persist/atomic_file.h"
#include "world/records/saving_zone.h"

#include "render/gl_window.h"
#include "world/game_world.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace kavel {
namespace {

using test::bankOf;
using test::flatImage;
using test::Frame;
using test::GlWindowTest;

// One letter per fixture colour, '.' for black and '?' for anything else.
char colourAt(const Frame& frame, int x, int y) {
    // A position outside the frame gets a mark of its own instead of an index outside the pixel
    // vector.
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) {
        return '!';
    }
    const int r = frame.at(x, y, 0);
    const int g = frame.at(x, y, 1);
    const int b = frame.at(x, y, 2);
    struct Named {
        int r, g, b;
        char name;
    };
    // Matches are exact, so a pixel changed by filtering, blending or a tint reads as '?' and
    // fails the comparison.
    constexpr Named kNames[] = {{0, 0, 0, '.'},       {255, 0, 0, 'R'},   {0, 255, 0, 'G'},   {0, 0, 255, 'B'},
                                {255, 255, 0, 'Y'},   {0, 255, 255, 'C'}, {255, 255, 255, 'W'}};
    for (const Named& n : kNames) {
        if (r == n.r && g == n.g && b == n.b) {
            return n.name;
        }
    }
    return '?';
}

// The colours of `count` cells of `step` pixels from (x, y), each read one pixel in.
std::string cells(const Frame& frame, int x, int y, int count, int step) {
    // The one-pixel inset applies to both axes. With a step of 1, a row that should begin at
    // column 10 is therefore asked for from x = 9, and y = 10 reads row 11.
    std::string out;
    for (int i = 0; i < count; ++i) {
        out.push_back(colourAt(frame, x + i * step + 1, y + 1));
    }
    return out;
}

// Pictures: 0 red, 1 green, 2 blue, 3 yellow, 4 cyan, 5 white, all 4x4.
GafAnimation colourPictures() {
    GafAnimation animation;
    for (const uint16_t colour : {test::kRed, test::kGreen, test::kBlue, test::kYellow, test::kCyan, test::kWhite555}) {
        animation.images.push_back(flatImage(4, 4, colour));
    }
    return animation;
}

// 'A' red, 'B' green, '%' blue, 'C' yellow, 'D' cyan, 0x82 white, 0xE9 yellow, 0xF1 cyan; cells of 6,
// lines of 8. 'E' is red with green over its right half; 'F' red moved by (1, 2).
FontGlyph glyphFont() {
    // Pictures 4 wide in cells of 6 leave two blank columns, which keeps neighbouring glyphs
    // apart. Small letters have no glyph, so unconverted text shows as gaps. 0xE9 has a glyph in
    // another colour than 0x82, which tells the two apart when accents are converted.
    FontGlyph font = makeFont(false, 6, 8);
    setFontCharacter(font, 'A', 0);
    setFontCharacter(font, 'B', 1);
    setFontCharacter(font, '%', 2);
    setFontCharacter(font, 'C', 3);
    setFontCharacter(font, 'D', 4);
    setFontCharacter(font, 0x82, 5);
    setFontCharacter(font, 0xE9, 3);
    setFontCharacter(font, 0xF1, 4);
    setFontCharacter(font, 'E', 0, 0, 0, 1, 2, 0);
    setFontCharacter(font, 'F', 0, 1, 2);
    return font;
}

class HudDrawingTest : public GlWindowTest {
protected:
    // TearDown closes gfx and the window before this member is destroyed, so its destruction comes
    // after the GL context has been shut down.
    HudRenderer hud;
};

// A fraction shows the left part of a picture at its true size. The width is rounded down: 0.5 of
// 15 is 7.5 and shows 7 columns, and 0.06 of 15 is 0.9 and shows none. Fractions above 1 show the
// whole picture; zero, negative values and NaN show nothing.
TEST_F(HudDrawingTest, BankPicturesShowTheirLeftPartCutAtAWholePixel) {
    openWindow(640, 480);
    // 15 pixels wide: columns 0..6 red, 7..14 green, so a squeezed picture would show green.
    std::vector<uint16_t> pixels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 15; ++x) {
            pixels.push_back(x < 7 ? test::kRed : test::kGreen);
        }
    }
    HudBank bank;
    bank.animation.images.push_back(gafImageFromPixels(15, 2, pixels));
    struct Case {
        float fraction;
        std::string row; // columns 10..25
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.5f, "RRRRRRR........."}, {1.0f, "RRRRRRRGGGGGGGG."}, {1.7f, "RRRRRRRGGGGGGGG."},
        {0.0f, "................"}, {-1.0f, "................"}, {nan, "................"},
        {0.06f, "................"}, // less than one whole pixel
    };
    for (const Case& c : cases) {
        startFrame(0, 0, 0);
        HudRenderer::drawBankImage(gfx, bank, 0, 10.0f, 10.0f, c.fraction);
        // The bank has one picture, so index 1 lies just past the end and must leave row 21 black.
        HudRenderer::drawBankImage(gfx, bank, 1, 10.0f, 20.0f, 1.0f); // no such picture
        const Frame frame = read();
        // Columns 10 to 25 are one more than the picture's width, so the last cell also proves
        // that nothing is drawn past it.
        EXPECT_EQ(cells(frame, 9, 10, 16, 1), c.row) << c.fraction;
        EXPECT_EQ(colourAt(frame, 12, 12), '.') << c.fraction; // two rows high
        EXPECT_EQ(colourAt(frame, 12, 21), '.') << c.fraction;
    }
}

// Small pictures of a bank are packed into one atlas texture on the first draw, which lets them be
// drawn without a change of texture. Pictures that are too large, or have no pixels at that time,
// are left out and get a texture of their own when they can.
TEST_F(HudDrawingTest, ABanksPicturesShareOneUntrackedNearestTexture) {
    openWindow(640, 480);
    GafAnimation pictures = colourPictures();
    pictures.images.push_back(flatImage(kHudAtlasMaxPicture + 1, 2, test::kGreen)); // 6: too wide to share
    pictures.images.push_back(flatImage(4, 4, test::kYellow));                       // 7: loses its pixels
    // Cleared after the picture was made, so its size still says 4x4 while there is nothing to
    // upload.
    pictures.images[7].pixels.clear();
    HudBank bank = bankOf(pictures);
    bank.textures.clear(); // a bank built by hand gets its slots on first draw
    startFrame(0, 0, 0);
    HudRenderer::drawBankImage(gfx, bank, 2, 0.0f, 0.0f, 1.0f);
    HudRenderer::drawBankImage(gfx, bank, 2, 8.0f, 0.0f, 1.0f);
    const uint32_t atlas = bank.atlasTexture;
    ASSERT_NE(atlas, 0u);
    ASSERT_EQ(bank.atlasPlaces.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        // The six colours are packed; 6 and 7 keep a place in the list, marked as not packed, so
        // indices into the list stay picture numbers.
        EXPECT_EQ(bank.atlasPlaces[i].packed, i < 6) << i;
    }
    // The atlas is not in the texture list of gfx, so whoever holds the bank has to delete it.
    EXPECT_EQ(gfx.textures.count(atlas), 0u);
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, atlas);
    // The bind above went straight to GL, so the record gfx keeps of the bound texture is brought
    // in line with it. A stale record could make a later draw use the wrong texture.
    gfx.boundTexture = atlas;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(cells(read(), 0, 0, 2, 8), "BB");

    // Each shared picture is ringed by copies of its edge texels, as a texture of its own would clamp.
    std::vector<uint8_t> texels(static_cast<size_t>(bank.atlasWidth) * bank.atlasHeight * 4);
    // Reads the atlas back from the texture still bound above. Four bytes per texel keep the rows
    // free of padding under the usual pack alignment.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const HudAtlasPlace red = bank.atlasPlaces[0];
    // The picture covers 0 to 3 on both axes, so -1 and 4 are the ring around it: two corners and
    // one point on the left, right and lower sides.
    for (const auto& [dx, dy] : {std::pair{-1, -1}, std::pair{-1, 2}, std::pair{4, 0}, std::pair{2, 4}, std::pair{4, 4}}) {
        // The place is turned into an int before the offset is added, because -1 added to an
        // unsigned value would wrap around.
        const size_t at = (static_cast<size_t>(static_cast<int>(red.y) + dy) * bank.atlasWidth +
                           static_cast<size_t>(static_cast<int>(red.x) + dx)) * 4;
        EXPECT_EQ(texels[at], 255) << dx << "," << dy;
        EXPECT_EQ(texels[at + 1], 0) << dx << "," << dy;
        EXPECT_EQ(texels[at + 3], 255) << dx << "," << dy;
    }

    // The wide picture keeps a texture of its own; one without pixels draws nothing until it has some.
    startFrame(0, 0, 0);
    HudRenderer::drawBankImage(gfx, bank, 6, 0.0f, 0.0f, 1.0f);
    HudRenderer::drawBankImage(gfx, bank, 7, 0.0f, 10.0f, 1.0f);
    EXPECT_NE(bank.textures[6], 0u);
    EXPECT_NE(bank.textures[6], atlas);
    EXPECT_EQ(bank.textures[7], 0u);
    Frame frame = read();
    // Column 256 still shows green, so the wide picture is drawn that far without being cut or
    // squeezed.
    EXPECT_EQ(colourAt(frame, 256, 1), 'G');
    EXPECT_EQ(colourAt(frame, 1, 11), '.');
    // Once pixels exist, the next draw uploads them to a separate texture. The atlas keeps its
    // name, so it was not built again for the latecomer.
    bank.animation.images[7] = flatImage(4, 4, test::kYellow);
    HudRenderer::drawBankImage(gfx, bank, 7, 0.0f, 10.0f, 1.0f);
    EXPECT_NE(bank.textures[7], 0u);
    EXPECT_EQ(colourAt(read(), 1, 11), 'Y');
    EXPECT_EQ(bank.atlasTexture, atlas);
}

// An open batch gathers quads as long as the texture stays the same and draws them when it changes
// or the batch closes. Order is kept across textures, so overlapping pictures cover one another as
// if drawn singly.
TEST_F(HudDrawingTest, BatchedQuadsDrawOnceATextureChangesAndKeepTheirOrderAndColours) {
    openWindow(640, 480);
    // Two banks with equal pictures but separate atlases, so that going from one to the other is a
    // real change of texture.
    HudBank a = bankOf(colourPictures());
    HudBank b = bankOf(colourPictures());
    startFrame(0, 0, 0);
    uint64_t draws = gfx.quadDraws;
    gfx.openQuadBatch();
    HudRenderer::drawBankImage(gfx, a, 0, 0.0f, 0.0f, 1.0f); // red 0..3
    HudRenderer::drawBankImage(gfx, a, 1, 8.0f, 0.0f, 1.0f); // green 8..11
    HudRenderer::drawBankImage(gfx, b, 3, 2.0f, 0.0f, 1.0f); // yellow over red's right half
    HudRenderer::drawBankImage(gfx, a, 4, 4.0f, 0.0f, 1.0f); // cyan over yellow's right half
    // White pictures take the colour current when each was gathered.
    gfx.setQuadColour(255, 0, 0, 255);
    HudRenderer::drawBankImage(gfx, a, 5, 0.0f, 8.0f, 1.0f);
    gfx.setQuadColour(0, 0, 255, 255);
    HudRenderer::drawBankImage(gfx, a, 5, 4.0f, 8.0f, 1.0f);
    gfx.setQuadColour(255, 255, 255, 255);
    // Yellow from b forces out the first a quads, and cyan from a forces out b. The quads gathered
    // since then are still pending.
    EXPECT_EQ(gfx.quadDraws - draws, 2u); // a, then b, while a gathers again
    gfx.closeQuadBatch();
    EXPECT_EQ(gfx.quadDraws - draws, 3u);
    const Frame frame = read();
    // Red covers 0 to 3, yellow 2 to 5, cyan 4 to 7 and green 8 to 11; where two overlap the later
    // one wins. Starting at -1 makes the first cell column 0.
    EXPECT_EQ(cells(frame, -1, 0, 12, 1), "RRYYCCCCGGGG");
    EXPECT_EQ(cells(frame, -1, 8, 8, 1), "RRRRBBBB");

    // Without a batch each quad is drawn at once.
    draws = gfx.quadDraws;
    HudRenderer::drawBankImage(gfx, a, 0, 0.0f, 20.0f, 1.0f);
    HudRenderer::drawBankImage(gfx, a, 1, 8.0f, 20.0f, 1.0f);
    EXPECT_EQ(gfx.quadDraws - draws, 2u);
}

// A run walks its bytes from left to right in cells of 6. A newline goes back to the left edge 8
// lower, a carriage return takes no room, and another control byte ends the run. '~' is drawn with
// the glyph of '%', and 0xE9 with that of 0x82, while 0xF1 keeps its own.
TEST_F(HudDrawingTest, GlyphRunsReadTheirBytesAsTheFontDraws) {
    openWindow(640, 480);
    HudBank pictures = bankOf(colourPictures());
    const FontGlyph font = glyphFont();
    struct Case {
        const char* name;
        std::string text;
        float x;
        bool upperCase;
        float maxWidth;
        std::string line1; // six cells from x at y 20
        std::string line2; // six cells from x at y 28
    };
    // With a limit of 13, 'B' ends at 12 and fits, but 'C' would end at 18. With a limit of 8, 'B'
    // already fails, and the run stops there: the second line is not drawn either. Tabs go to
    // multiples of 48, eight cells of 6, counted from the canvas edge and not from the start of
    // the text.
    const Case cases[] = {
        {"upper-cased", "ab~", 20, true, 1000, "RGB...", "......"},
        {"mixed case", "ab~", 20, false, 1000, "..B...", "......"},
        {"accents", "\xE9\xF1", 20, false, 1000, "WC....", "......"},
        {"control byte", "AB\x01" "CD", 20, false, 1000, "RG....", "......"},
        {"newline", "AB\nCD", 20, false, 1000, "RG....", "YC...."},
        {"carriage return", "A\rB", 20, false, 1000, "RG....", "......"},
        {"space", "A B", 20, false, 1000, "R.G...", "......"},
        {"glyph past maxWidth", "ABCD", 20, false, 13, "RG....", "......"},
        {"later lines end too", "AB\nCD", 20, false, 8, "R.....", "......"},
        {"tab from 37", "\tA", 37, false, 1000, "..R...", "......"},  // 48 = 37 + 11
        {"tab from 48", "\tA", 48, false, 1000, "......", "......"},  // to 96
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFrame(0, 0, 0);
        HudRenderer::drawGlyphRun(gfx, c.text, c.x, 20.0f, font, pictures, c.upperCase, c.x, c.maxWidth);
        const Frame frame = read();
        const int x = static_cast<int>(c.x);
        // The tab from 37 lands on 48, which is no multiple of 6 away from the start. The cell
        // grid would miss the glyph, so both sides of its left edge are read directly.
        if (c.x == 37.0f) {
            EXPECT_EQ(colourAt(frame, 49, 21), 'R');
            EXPECT_EQ(colourAt(frame, 47, 21), '.');
            continue;
        }
        EXPECT_EQ(cells(frame, x, 20, 6, 6), c.line1);
        EXPECT_EQ(cells(frame, x, 28, 6, 6), c.line2);
        // From 48 the tab goes to 96, beyond the six cells compared above, so the glyph itself
        // needs its own check.
        if (c.x == 48.0f) {
            EXPECT_EQ(colourAt(frame, 97, 21), 'R');
        }
    }

    // Two pictures per character, and the character's own offsets.
    startFrame(0, 0, 0);
    HudRenderer::drawGlyphRun(gfx, "EF", 20.0f, 20.0f, font, pictures, false, 20.0f, 1000.0f);
    const Frame frame = read();
    // 'E' puts red at 20 to 23 and green from 22 on, so green hides red's right half. 'F' has its
    // cell at 26 and its offset of (1, 2) moves the picture to columns 27 to 30 and rows 22 to 25.
    EXPECT_EQ(cells(frame, 19, 20, 7, 1), "RRGGGG.");
    EXPECT_EQ(colourAt(frame, 26, 21), '.');
    EXPECT_EQ(colourAt(frame, 27, 22), 'R');
    EXPECT_EQ(colourAt(frame, 30, 25), 'R');
    EXPECT_EQ(colourAt(frame, 31, 25), '.');
}

// 70 white glyphs of 6 pixels in 10-unit cells: 700 units of text.
struct AlignedFixture {
    // Glyphs of 6 in cells of 10 leave gaps of 4, so a start that is off by a few units reads
    // black where colour is expected.
    FontGlyph font = makeFont(false, 10, 8);
    std::string text = std::string(70, 'A');

    // Puts the white pictures into the given hud's menu bank, which the text is drawn from. White
    // lets the requested colour read back unchanged.
    explicit AlignedFixture(HudRenderer& hud) {
        GafAnimation pictures;
        pictures.images.push_back(flatImage(6, 4, test::kWhite555));
        hud.vMenu = bankOf(pictures);
        setFontCharacter(font, 'A', 0);
    }
};

TEST_F(HudDrawingTest, AlignedTextPlacesAndCutsItsLine) {
    openWindow(1280, 720); // canvas 853.33 x 480, 1.5 pixels a unit
    const AlignedFixture fixture(hud);
    // In a 645-unit box the 700-unit text starts 55 units left of it (right) or 27.5 (centre); no
    // glyph passes x = 640.
    struct Case {
        // Right: the text starts at 645 - 700 = -55, so the glyph at 5 is the first in view. The
        // one at 625 ends its cell at 635, and the next would end at 645, past 640. Centre: the
        // start is -27.5, which gives 2.5 and 622.5. On the left the cell at 630 ends exactly at
        // 640 and is still drawn.
        int32_t alignment;
        float firstVisible; // canvas x of the first glyph at or after 0
        float last;         // canvas x of the last glyph drawn
    };
    for (const Case c : {Case{kAlignRight, 5.0f, 625.0f}, Case{kAlignCentre, 2.5f, 622.5f}, Case{0, 0.0f, 630.0f}}) {
        SCOPED_TRACE(c.alignment);
        startFrame(0, 0, 0);
        hud.drawAlignedText(gfx, fixture.font, fixture.text, 0.0f, 100.0f, 645.0f, c.alignment, 0x00FF00);
        const Frame frame = read();
        auto at = [&](float canvasX) { return colourAt(frame, static_cast<int>(canvasX * 1.5f) + 1, 151); };
        EXPECT_EQ(at(c.firstVisible), 'G');
        // The left-aligned line starts at 0, where two units further left would fall outside the
        // frame.
        if (c.firstVisible >= 2.0f) {
            EXPECT_EQ(at(c.firstVisible - 2.0f), '.');
        }
        EXPECT_EQ(at(c.firstVisible + 7.0f), '.');
        EXPECT_EQ(at(c.last), 'G');
        // The cell after the last glyph stays black although the text has more letters: whole
        // glyphs are dropped, none is cut in half.
        EXPECT_EQ(at(c.last + 10.0f), '.');
        GLfloat colour[4] = {0, 0, 0, 0};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // Four channels at 1 show that the colour is white again. Together with the blend and
        // alpha-test checks this makes sure that the green text does not tint or alter whatever is
        // drawn next.
        EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
        GLint source = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    }
}

// A notification font and a panel font of 4x4 red glyphs, both with the letters 'A'..'C'.
void setMessageFonts(HudRenderer& hud) {
    // The pictures are white, so the colour that reads back is the message's own.
    GafAnimation pictures;
    pictures.images.push_back(flatImage(4, 4, test::kWhite555));
    hud.vBonus = bankOf(pictures);
    hud.panel = bankOf(pictures);
    FontGlyph font = makeFont(false, 6, 8);
    for (const char c : {'A', 'B', 'C'}) {
        setFontCharacter(font, static_cast<uint8_t>(c), 0);
    }
    // Two notification fonts against one panel font. Message font numbers count from 1, so 1 and 2
    // are valid for notifications and 3 is already outside.
    hud.notificationFonts.assign(2, font);
    hud.panelFonts.assign(1, font);
}

WorldMessage message(const char* text, float x, float y, uint32_t colour) {
    WorldMessage m;
    m.text = text;
    m.x = x;
    m.y = y;
    m.font = 1;
    m.colour = static_cast<int32_t>(colour);
    return m;
}

// Messages are placed in a layout frame fitted into the window, then scaled and shifted by kind,
// font family and anchoring. Messages anchored in the world skip the frame and follow the camera.
TEST_F(HudDrawingTest, WorldMessagesRevealTypeAndFollowTheirFrame) {
    openWindow(640, 480);
    setMessageFonts(hud);

    // A typewriter message 120 ms old shows two characters.
    WorldMessage typed = message("ABC", 100.0f, 100.0f, 0xFF0000);
    typed.typewriter = true;
    typed.elapsedMs = 120.0;
    startFrame(0, 0, 0);
    hud.drawWorldMessage(gfx, typed, 0.0f, 0.0f, hudLayoutFrame(gfx));
    // The third cell must stay black: the reveal cuts the text and does not merely fade it in.
    EXPECT_EQ(cells(read(), 100, 100, 3, 6), "RR.");

    struct Case {
        const char* name;
        int32_t aspect;
        int32_t kind;
        bool panelFont;
        bool world;
        int x; // window pixel of the first glyph's corner
        int y;
    };
    // With the frame at (80, 0) and scale 0.75, x is 80 + 0.75 * 100 = 155, and y is 0.75 * (100 +
    // 80) = 135, or 0.75 * (100 + 160) = 195 for kind 0. With the frame at (0, 60), panel kind 7
    // gets 0.75 * (100 + 213.33) = 235, and a notification moves by half that room, 0.75 * (100 +
    // 106.67) = 155. The world message stands at 100 - 50 on both axes.
    const Case cases[] = {
        // 1:1 in 4:3: frame (80, 0) at 0.75, 640 x 640: notifications move down by 80, kind 0 by 160.
        {"notification", 1, 4, false, false, 155, 135},
        {"notification kind 0", 1, 0, false, false, 155, 195},
        // 16:9 in 4:3: frame (0, 60) at 0.75, 853.33 x 480: kind 7 of the panel moves right by 213.33.
        {"panel kind 7", 6, 7, true, false, 235, 135},
        {"panel kind 4", 6, 4, true, false, 75, 135},
        {"notification centred", 6, 4, false, false, 155, 135},
        // Anchored in the world, the camera alone moves it.
        {"world", 6, 4, false, true, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx.hudAspect = c.aspect;
        WorldMessage m = message("A", 100.0f, 100.0f, 0x00FF00);
        m.kind = c.kind;
        m.spot = c.panelFont;
        m.worldSpace = c.world;
        // Screen messages get an absurd camera position; if it were used, they would leave the
        // window.
        const float cameraX = c.world ? 50.0f : 999.0f;
        startFrame(0, 0, 0);
        hud.drawWorldMessage(gfx, m, cameraX, 50.0f, hudLayoutFrame(gfx));
        const Frame frame = read();
        EXPECT_EQ(colourAt(frame, c.x + 1, c.y + 1), 'G');
        // One pixel left of the corner and one above it must be black, which fixes the corner
        // exactly and not just roughly.
        EXPECT_EQ(colourAt(frame, c.x - 1, c.y + 1), '.');
        EXPECT_EQ(colourAt(frame, c.x + 1, c.y - 1), '.');
    }
    // Back to the default before the remaining checks, whose positions are plain window pixels.
    gfx.hudAspect = 0;

    // Drift moves it per 14 ms of age; a font number outside the list hides it.
    WorldMessage rising = message("A", 100.0f, 100.0f, 0x0000FF);
    rising.drift = -2.0f;
    rising.elapsedMs = 140.0;
    startFrame(0, 0, 0);
    hud.drawWorldMessage(gfx, rising, 0.0f, 0.0f, hudLayoutFrame(gfx));
    EXPECT_EQ(colourAt(read(), 101, 81), 'B');
    for (const int32_t font : {0, 3, -1}) {
        WorldMessage hidden = message("A", 100.0f, 100.0f, 0xFF0000);
        hidden.font = font;
        startFrame(0, 0, 0);
        hud.drawWorldMessage(gfx, hidden, 0.0f, 0.0f, hudLayoutFrame(gfx));
        EXPECT_EQ(colourAt(read(), 101, 101), '.') << font;
    }
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A depth of 1 is the bare stack: each matrix pushed for a message was popped, also for the
    // hidden ones that draw nothing.
    EXPECT_EQ(depth, 1);
}

TEST_F(HudDrawingTest, DrawMessagesShowsLivePromptsThenTheFeed) {
    openWindow(640, 480);
    setMessageFonts(hud);
    GameWorld world;
    struct Prompt {
        bool visible;
        bool blinkHidden;
        double elapsed;
        float x;
    };
    // One live prompt, one not visible, one in the dark half of its blink, and one whose age
    // equals its duration. That last one counts as expired, so the limit itself is excluded.
    for (const Prompt p : {Prompt{true, false, 0.0, 10.0f}, Prompt{false, false, 0.0, 30.0f},
                           Prompt{true, true, 0.0, 50.0f}, Prompt{true, false, 2000.0, 70.0f}}) {
        SavePrompt prompt;
        prompt.visible = p.visible;
        prompt.blinkHidden = p.blinkHidden;
        prompt.message = message("A", p.x, 10.0f, 0xFFFF00);
        prompt.message.durationMs = 2000.0;
        prompt.message.elapsedMs = p.elapsed;
        world.messages.savePrompts.push_back(prompt);
    }
    // The prompt at 10 is drawn first: the feed's messages cover it, the later one on top.
    world.messages.entries.push_back(message("A", 10.0f, 10.0f, 0xFF0000));
    world.messages.entries.push_back(message("A", 12.0f, 10.0f, 0x0000FF));
    startFrame(0, 0, 0);
    const uint64_t draws = gfx.quadDraws;
    hud.drawMessages(gfx, world, 0.0f, 0.0f);
    // The prompt and both feed messages use the same bank, so batching them must not cost the
    // drawing order checked next.
    EXPECT_EQ(gfx.quadDraws - draws, 1u); // every glyph of one bank and blending in one draw
    const Frame frame = read();
    // Red at 10 to 13 hides the yellow prompt completely, and blue at 12 to 15 covers red's right
    // half.
    EXPECT_EQ(cells(frame, 9, 10, 6, 1), "RRBBBB");
    EXPECT_EQ(colourAt(frame, 31, 11), '.');
    EXPECT_EQ(colourAt(frame, 51, 11), '.');
    EXPECT_EQ(colourAt(frame, 71, 11), '.');

    world.messages.entries.clear();
    startFrame(0, 0, 0);
    hud.drawMessages(gfx, world, 0.0f, 0.0f);
    // With the feed gone the yellow shows, so the prompt was drawn before and merely covered.
    EXPECT_EQ(colourAt(read(), 11, 11), 'Y');
}

// A saving zone's "Cannot save: <reason>" stands 150 left of its terminal, which is near the
// middle of the screen; with the longest reason the save gives it is wrapped to the room on its
// right and read whole there, every line inside the screen's margins. A terminal near an edge
// moves the message in; a message that fits is drawn as it is, where it is.
TEST_F(HudDrawingTest, ASavingZonesRefusalReadsWholeOnTheScreen) {
    openWindow(640, 480);
    // In this font the colour and the height of a glyph together encode its character, so the text
    // can be read back from the pixels.
    test::giveReadableFonts(hud, 6);
    FontGlyph wide = test::readableFont();
    wide.words[6] = 8; // cells of 8, as wide as the game's letters
    hud.notificationFonts.assign(6, wide);
    const std::string longestReason = test::longestSystemErrorText();
    const auto readable = test::readableText;
    // The expected text goes through the same conversion as the drawn one, since the font knows a
    // limited set of characters.
    const std::string longest = readable(std::string(kZoneSaveFailedPrefix) + "Cannot create save directory: " +
                                         longestReason);
    const std::string refused = readable(std::string(kZoneSaveFailedPrefix) + std::string(kZoneSaveRefusedReason));
    struct Case {
        const char* what;
        const std::string* text;
        float screenX; // the message's x on the screen: the terminal's less 150
        size_t lines;
        int x; // where its lines start; -1: wherever its widest line ends at the right margin
    };
    // At 170 the message stays and wraps into the room on its right. At 600 there is too little
    // room, so it moves left until its widest line meets the margin. At -60 it is pushed in to the
    // left margin of 8. The short refusal keeps its place and stays on one line.
    const Case cases[] = {
        {"terminal in the middle", &longest, 170.0f, 2, 170},
        {"terminal at the right edge", &longest, 600.0f, 3, -1},
        {"terminal past the left edge", &longest, -60.0f, 2, 8},
        {"a refusal that fits", &refused, 170.0f, 1, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldMessage m;
        m.kind = kMessageSavingZone;
        m.worldSpace = true;
        m.text = *c.text;
        m.x = 1000.0f + c.screenX;
        m.y = 2200.0f;
        m.font = 6;
        m.colour = 0xFFFFFF;
        startFrame(0, 0, 0);
        hud.drawWorldMessage(gfx, m, 1000.0f, 2000.0f, hudLayoutFrame(gfx));
        const Frame frame = read();
        // Every drawn pixel inside the margins.
        int left = frame.width;
        int right = -1;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (colourAt(frame, x, y) != '.') {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GE(left, 8);
        EXPECT_LT(right, 632);
        if (c.x >= 0) {
            EXPECT_EQ(left, c.x);
        } else {
            // The last cell is 8 wide and its glyph need not fill it, so the end may lie up to 8
            // pixels short of the margin.
            EXPECT_GT(right, 632 - 8); // its widest line ends at the margin
        }
        // Read back line by line, cells of 8 from where the lines start: the whole text.
        std::string whole;
        for (size_t line = 0; line < c.lines; ++line) {
            std::string text;
            const int top = 200 + 10 * static_cast<int>(line);
            for (int column = left; column < frame.width; column += 8) {
                const int colour = test::glyphColourIndex(frame, column, top);
                // Measures how far the colour runs down, from 1 to 8 pixels. A cell with no
                // fixture colour skips the loop and counts as a space.
                int height = 1;
                while (colour >= 0 && height < 8 && test::glyphColourIndex(frame, column, top + height) == colour) {
                    ++height;
                }
                // Eight heights per colour: colour 2 at height 3 is character 2 * 8 + 2 = 18 of
                // the set.
                const size_t glyph = static_cast<size_t>(colour) * 8 + static_cast<size_t>(height - 1);
                text.push_back(colour < 0 ? ' ' : test::kReadableCharset[glyph]);
            }
            // The scan runs to the window's edge, so the blank screen behind the line is cut off
            // as trailing spaces.
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
            EXPECT_FALSE(text.empty()) << line;
            // Each wrap took the place of one space, so joining the lines with a space has to give
            // back the exact text.
            whole += (line == 0 ? "" : " ") + text;
        }
        EXPECT_EQ(whole, *c.text);
        for (int x = 0; x < frame.width; ++x) {
            EXPECT_EQ(colourAt(frame, x, 200 + 10 * static_cast<int>(c.lines)), '.') << x; // no more lines
        }
    }
}

// The window is 853.33 units wide, so the centred 640-unit canvas covers pixels 160 to 1120. GL
// counts scissor boxes from the bottom, which is why the upper left quarter has y = 360.
TEST_F(HudDrawingTest, ScissorScopesNestAndRestore) {
    openWindow(1280, 720);
    auto box = [] {
        GLint b[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, b);
        return std::vector<GLint>{b[0], b[1], b[2], b[3]};
    };
    startFrame(0, 0, 0);
    const std::vector<GLint> before = box();
    ScissorScope whole = HudRenderer::pushScissor(gfx, 0, 0, 640, 480);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(box(), (std::vector<GLint>{160, 0, 960, 720}));
    // Far larger than the window, so that the edges read below come from the scissor and not from
    // the rectangle.
    fillRect(-200.0f, -200.0f, 2000.0f, 2000.0f, 255, 0, 0);
    const Frame frame = read();
    EXPECT_EQ(colourAt(frame, 159, 360), '.');
    EXPECT_EQ(colourAt(frame, 160, 360), 'R');
    EXPECT_EQ(colourAt(frame, 1119, 360), 'R');
    EXPECT_EQ(colourAt(frame, 1120, 360), '.');
    whole.restore();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // The old box has to come back even though the test is off, or the next code to enable it
    // would inherit a foreign box.
    EXPECT_EQ(box(), before);

    ScissorScope outer = HudRenderer::pushScissor(gfx, 0, 0, 320, 240);
    EXPECT_EQ(box(), (std::vector<GLint>{160, 360, 480, 360}));
    ScissorScope inner = HudRenderer::pushScissor(gfx, 100, 100, 640, 480);
    // A nested box is cut to the one around it: the left edge is 160 + 150 = 310, the right one
    // stays at the outer 640, which leaves 330, and the height is 360 - 150 = 210.
    EXPECT_EQ(box(), (std::vector<GLint>{310, 360, 330, 210}));
    ScissorScope apart = HudRenderer::pushScissor(gfx, 500, 300, 600, 400);
    // Without an overlap the size is 0 and not negative, since glScissor rejects negative sizes
    // and would leave the earlier box in force.
    EXPECT_EQ(box()[2], 0);
    EXPECT_EQ(box()[3], 0);
    // Scopes close from the innermost outwards, as each puts back the state it found on opening.
    apart.release();
    inner.release();
    // A second release must do nothing; repeating it later could bring back a box that is out of
    // date.
    inner.release(); // once only
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(box(), (std::vector<GLint>{160, 360, 480, 360}));
    outer.restore();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Menu fonts of white 4x4 glyphs in cells of 10, lines of 12 (+3 when proportional).
void setMenuFonts(HudRenderer& hud, FontGlyph font, size_t count = 2) {
    GafAnimation pictures;
    pictures.images.push_back(flatImage(4, 4, test::kWhite555));
    hud.vMenu = bankOf(pictures);
    for (char c = 'A'; c <= 'Z'; ++c) {
        setFontCharacter(font, static_cast<uint8_t>(c), 0);
    }
    hud.menuFonts.assign(count, font);
}

TEST_F(HudDrawingTest, TextLinesWrapColourAndMeasure) {
    openWindow(640, 480);
    setMenuFonts(hud, makeFont(false, 10, 12));
    startFrame(0, 0, 0);
    // Nine cells of 10 exceed 60, so the line breaks at the space, which is not carried over. The
    // return value is the height used, two lines of 12.
    EXPECT_EQ(hud.drawTextLines(gfx, "ABCD EFGH", 100.0f, 100.0f, 1, 60.0f, true), 24.0f);
    Frame frame = read();
    EXPECT_EQ(cells(frame, 100, 100, 6, 10), "WWWW..");
    EXPECT_EQ(cells(frame, 100, 112, 6, 10), "WWWW..");

    // Cut at maxWidth without wrapping; a tab at 293 reaches 320.
    startFrame(0, 0, 0);
    // Six cells fill the 60 exactly and are kept; the seventh and eighth are dropped, and the
    // height stays that of one line.
    EXPECT_EQ(hud.drawTextLines(gfx, "ABCDEFGH", 100.0f, 100.0f, 1, 60.0f, false), 12.0f);
    EXPECT_EQ(cells(read(), 100, 100, 8, 10), "WWWWWW..");
    FontGlyph eight = makeFont(false, 8, 12);
    setMenuFonts(hud, eight);
    startFrame(0, 0, 0);
    hud.drawTextLines(gfx, "\tA", 293.0f, 100.0f, 1, 200.0f, false);
    frame = read();
    // With cells of 8 the tab stops lie 64 apart, and 320 is the first one after 293. Being a
    // canvas position, it does not depend on where the text starts.
    EXPECT_EQ(colourAt(frame, 321, 101), 'W');
    EXPECT_EQ(colourAt(frame, 319, 101), '.');

    // Font numbers count from 1.
    for (const int32_t number : {0, 3, -2}) {
        startFrame(0, 0, 0);
        // With two fonts loaded, 0, 3 and -2 name none. Such a call draws nothing and reports no
        // height, so a caller stacking lines does not move on.
        EXPECT_EQ(hud.drawTextLines(gfx, "A", 100.0f, 100.0f, number, 60.0f, true), 0.0f) << number;
        EXPECT_EQ(colourAt(read(), 101, 101), '.') << number;
    }

    struct Case {
        const char* name;
        bool coloured;
        uint32_t text;
        uint32_t overlay;
        uint32_t blend;
        bool proportional;
        std::array<int, 3> pixel;
        float height;
    };
    // Without the coloured flag the text and overlay colours are ignored. With it, 0x800000 gives
    // 128 red and the overlay adds 255 blue. The additive blend puts 128 on top of the grey 64,
    // which makes 192, 64, 64. Proportional lines take 12 + 3 each, 30 for two.
    const Case cases[] = {
        {"white", false, 0x800000, 0x0000FF, 0, false, {255, 255, 255}, 24.0f},
        {"text colour", true, 0x800000, 0, 0, false, {128, 0, 0}, 24.0f},
        {"overlay added", true, 0x800000, 0x0000FF, 0, false, {128, 0, 255}, 24.0f},
        {"additive over grey", true, 0x800000, 0, 7, false, {192, 64, 64}, 24.0f},
        {"proportional lines", false, 0, 0, 0, true, {255, 255, 255}, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontGlyph font = makeFont(c.proportional, 10, 12);
        font.words[1] |= c.coloured ? kFontColoured : 0;
        font.words[2] = 3; // line gap, in use only when proportional
        font.words[8] = c.blend;
        font.words[16] = c.text;
        font.words[17] = c.overlay;
        setMenuFonts(hud, font);
        // A grey ground separates the blends: on black, adding and replacing would look the same.
        startFrame(64, 64, 64);
        EXPECT_EQ(hud.drawTextLines(gfx, "A\nA", 100.0f, 100.0f, 1, 60.0f, true), c.height);
        frame = read();
        // One step of tolerance, because colours pass through floats and may round either way.
        EXPECT_NEAR(frame.at(101, 101, 0), c.pixel[0], 1);
        EXPECT_NEAR(frame.at(101, 101, 1), c.pixel[1], 1);
        EXPECT_NEAR(frame.at(101, 101, 2), c.pixel[2], 1);
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        // The overlay needs another way of combining texture and colour, so the usual mode has to
        // be back afterwards, or later pictures would be coloured wrongly.
        EXPECT_EQ(mode, GL_MODULATE);
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    }
}

// The caret stands 2 pixels behind the text: 100 + 3 * 10 + 2 = 132. Sixty letters would put it at
// 702, but it stops at 456.
TEST_F(HudDrawingTest, CaretFollowsTheTextUpToALimit) {
    openWindow(640, 480);
    setMenuFonts(hud, makeFont(false, 10, 12));
    struct Case {
        std::string text;
        int caretX;
    };
    for (const Case& c : {Case{"ABC", 132}, Case{std::string(60, 'A'), 456}}) {
        startFrame(0, 0, 0);
        hud.drawTextCaret(c.text, 100.0f, 100.0f);
        const Frame frame = read();
        EXPECT_EQ(frame.at(c.caretX, 90, 0), 255) << c.caretX;
        EXPECT_EQ(frame.at(c.caretX, 90, 1), 220) << c.caretX;
        EXPECT_EQ(frame.at(c.caretX, 90, 2), 80) << c.caretX;
        // The caret is no wider than 2 pixels and covers rows 77 to 101. Its colour is none of the
        // fixture colours, which is why row 77 is expected to read '?'.
        EXPECT_EQ(colourAt(frame, c.caretX + 2, 90), '.');
        EXPECT_EQ(colourAt(frame, c.caretX - 1, 90), '.');
        EXPECT_EQ(colourAt(frame, c.caretX, 76), '.');
        EXPECT_EQ(colourAt(frame, c.caretX, 77), '?');
        EXPECT_EQ(colourAt(frame, c.caretX, 102), '.');
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    }
    // With a single menu font there is no caret at all, so drawing one depends on the second font
    // being loaded.
    setMenuFonts(hud, makeFont(false, 10, 12), 1);
    startFrame(0, 0, 0);
    hud.drawTextCaret("ABC", 100.0f, 100.0f);
    EXPECT_EQ(colourAt(read(), 132, 90), '.');
}

// The flag chooses between the panel style, which converts to upper case, and the inventory style,
// which keeps the case. A font index past the list falls back to its last font.
TEST_F(HudDrawingTest, HudTextPicksItsStyleAndFont) {
    openWindow(640, 480);
    GafAnimation pictures = colourPictures();
    hud.panel = bankOf(pictures);
    hud.vInventory = bankOf(colourPictures());
    FontGlyph first = glyphFont();
    FontGlyph second = makeFont(false, 6, 8);
    // The same letter in another colour, so that the pixel tells which of the two fonts was used.
    setFontCharacter(second, 'A', 2);
    hud.panelFonts = {first, second};
    hud.inventoryFonts = {first};
    startFrame(0, 0, 0);
    hud.drawHudText(gfx, "ab", 20.0f, 20.0f, 0, false, 1000.0f);   // upper case
    hud.drawHudText(gfx, "A", 20.0f, 40.0f, 7, false, 1000.0f);    // the last panel font
    hud.drawHudText(gfx, "aB", 20.0f, 60.0f, 5, true, 1000.0f);    // mixed case
    const Frame frame = read();
    EXPECT_EQ(cells(frame, 20, 20, 2, 6), "RG");
    EXPECT_EQ(cells(frame, 20, 40, 1, 6), "B");
    // 'a' has no glyph and leaves its cell empty, which proves that the case was kept. Index 5
    // falls back to the single inventory font.
    EXPECT_EQ(cells(frame, 20, 60, 2, 6), ".G");

    hud.inventoryFonts.clear();
    startFrame(0, 0, 0);
    // Falling back to the last font must not reach into an empty list: nothing is drawn.
    hud.drawHudText(gfx, "A", 20.0f, 20.0f, 0, true, 1000.0f);
    EXPECT_EQ(colourAt(read(), 21, 21), '.');
}

// A step's own offset and its picture's offset add up. A null step means the first step of the
// sequence, and sequence numbers count from 1, so 0 and 2 are both outside a bank that has one.
TEST_F(HudDrawingTest, SequenceStepsDrawOneStepAtItsOffsets) {
    openWindow(640, 480);
    GafAnimation animation = colourPictures();
    animation.images[1].xOffset = 3;
    animation.images[1].yOffset = 4;
    GafSequence sequence;
    GafSubframe first = gafStep(1, 1);
    first.x = 10;
    first.y = 20;
    sequence.steps = {first, gafStep(2, 1)};
    animation.sequences = {sequence};
    HudBank bank = bankOf(animation);

    startFrame(0, 0, 0);
    HudRenderer::drawSequenceStep(gfx, bank, 1, 100.0f, 100.0f, 1.0f, nullptr);
    HudRenderer::drawSequenceStep(gfx, bank, 1, 200.0f, 100.0f, 1.0f, &bank.animation.sequences[0].steps[1]);
    HudRenderer::drawSequenceStep(gfx, bank, 0, 300.0f, 100.0f, 1.0f, nullptr);
    HudRenderer::drawSequenceStep(gfx, bank, 2, 300.0f, 100.0f, 1.0f, nullptr);
    const Frame frame = read();
    // The corner is at 100 + 10 + 3 = 113 and 100 + 20 + 4 = 124, so the pixel one in is green and
    // column 112 is still black.
    EXPECT_EQ(colourAt(frame, 114, 125), 'G');
    EXPECT_EQ(colourAt(frame, 112, 125), '.');
    EXPECT_EQ(colourAt(frame, 201, 101), 'B');
    for (int x = 295; x < 340; ++x) {
        for (int y = 95; y < 140; ++y) {
            // An assertion that ends the test at the first wrong pixel, instead of reporting up to
            // 2025 of them.
            ASSERT_EQ(colourAt(frame, x, y), '.') << x << "," << y;
        }
    }
}

// Clearing deletes the GL textures of every kind of bank and of the minimap, empties the level's
// data and resets the menu effects, but keeps settings and clocks. Textures made by others through
// the same gfx must survive.
TEST_F(HudDrawingTest, ClearDeletesExactlyTheHudsTextures) {
    openWindow(640, 480);
    hud.panel = bankOf(colourPictures());
    hud.weaponIcons[8] = bankOf(colourPictures());
    hud.explosionBanks[0] = bankOf(colourPictures());
    hud.heldItemBanks.emplace("OBJECT/ITEM/KEY.GAF", bankOf(colourPictures()));
    hud.panelFonts.resize(3);
    hud.resourceReader = [](const std::string&, std::vector<uint8_t>&) { return false; };
    startFrame(0, 0, 0);
    // Textures are made on the first draw, so each bank has to be drawn once to own something that
    // can be deleted.
    HudRenderer::drawBankImage(gfx, hud.panel, 0, 0.0f, 0.0f, 1.0f);
    HudRenderer::drawBankImage(gfx, hud.panel, 4, 0.0f, 0.0f, 1.0f);
    HudRenderer::drawBankImage(gfx, hud.weaponIcons[8], 1, 0.0f, 0.0f, 1.0f);
    HudRenderer::drawBankImage(gfx, hud.explosionBanks[0], 2, 0.0f, 0.0f, 1.0f);
    HudRenderer::drawBankImage(gfx, hud.heldItemBanks.begin()->second, 3, 0.0f, 0.0f, 1.0f);
    // 16 bytes are exactly the 2x2 picture of four channels that both textures below are made
    // from.
    const std::vector<uint8_t> rgba(16, 255);
    hud.minimapTexture = gfx.createTexture(rgba.data(), 2, 2, false);
    const uint32_t foreign = gfx.createTexture(rgba.data(), 2, 2, true);
    // The names are copied now, because clear zeroes the fields that hold them.
    const std::vector<uint32_t> made = {hud.panel.atlasTexture, hud.weaponIcons[8].atlasTexture,
                                        hud.explosionBanks[0].atlasTexture,
                                        hud.heldItemBanks.begin()->second.atlasTexture, hud.minimapTexture};
    for (const uint32_t name : made) {
        ASSERT_TRUE(glIsTexture(name)) << name;
    }

    // Each of these values differs from its default, so that below a reset and a kept value cannot
    // be mistaken for one another.
    hud.language = 2;
    hud.showInfo = false;
    hud.blinkOn = true;
    hud.wavePhase = 9.0f;
    hud.levelPixelWidth = 4096;
    hud.heldItemGeneration = 12;
    hud.panelCursors[3].number = 2;
    hud.weaponIconCursors[1].number = 2;
    hud.scrollArrowCursors[0].number = 2;
    hud.menuPointerCursor.number = 2;
    hud.sweepRow = 40;
    hud.menuRandom.value = 1;
    hud.marqueeItem = 3;
    hud.menuExit.active = true;
    hud.explosionRefs[0] = {"OBJECT/FX/SMALL.GAF", 1};
    hud.clear(gfx);

    for (const uint32_t name : made) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
    EXPECT_TRUE(glIsTexture(foreign));
    EXPECT_EQ(gfx.textures.count(foreign), 1u);
    EXPECT_EQ(hud.minimapTexture, 0u);
    EXPECT_TRUE(hud.panel.textures.empty());
    EXPECT_EQ(hud.panel.atlasTexture, 0u);
    EXPECT_TRUE(hud.panel.atlasPlaces.empty());
    EXPECT_TRUE(hud.panel.animation.images.empty());
    EXPECT_TRUE(hud.heldItemBanks.empty());
    EXPECT_TRUE(hud.panelFonts.empty());
    EXPECT_FALSE(static_cast<bool>(hud.resourceReader));
    EXPECT_FALSE(hud.menuExit.active);
    EXPECT_TRUE(hud.explosionRefs[0].path.empty());
    EXPECT_EQ(hud.sweepRow, 0);
    // The random stream goes back to its start value, so the menu's sparks repeat the sequence of
    // a fresh HudRenderer.
    EXPECT_EQ(hud.menuRandom.value, kHudRandomValue);
    EXPECT_EQ(hud.marqueeItem, -1);
    EXPECT_EQ(hud.menuPointerCursor, AnimationCursorState{});
    // What the next level keeps.
    EXPECT_EQ(hud.language, 2);
    EXPECT_FALSE(hud.showInfo);
    EXPECT_TRUE(hud.blinkOn);
    EXPECT_EQ(hud.wavePhase, 9.0f);
    EXPECT_EQ(hud.levelPixelWidth, 4096);
    EXPECT_EQ(hud.heldItemGeneration, 12u);
    EXPECT_EQ(hud.panelCursors[3].number, 2u);
    EXPECT_EQ(hud.weaponIconCursors[1].number, 2u);
    EXPECT_EQ(hud.scrollArrowCursors[0].number, 2u);
    // The hud never owned this texture, so the test deletes it itself.
    gfx.destroyTexture(foreign);
}

} // namespace
} // namespace kavel
