// The menu pages, the port's own benchmark and debug pages, the pointer, the sweep strip and the
// exit show in a real window, read back pixel by pixel. Each menu font draws every glyph as a flat
// 4x4 picture of its own colour, so where a text sits and in which font reads back exactly.

#include "hud_fixtures.h"

#include "app/model/game_menu.h"
#include "persist/refused_file.h"
#include "render/gl_window.h"
#include "render/hud/hud_shapes.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace kavel {
namespace {

using test::flatImage;
using test::Frame;
using test::GlWindowTest;

// Menu font pictures of vMenu: one colour per font number.
constexpr uint32_t kRedPicture = 0;    // font 1
constexpr uint32_t kGreenPicture = 1;  // font 2
constexpr uint32_t kBluePicture = 2;   // font 3
constexpr uint32_t kYellowPicture = 3; // font 4
constexpr uint32_t kCyanPicture = 4;   // font 5
constexpr uint32_t kWhitePicture = 5;
constexpr uint32_t kSweepPicture = 6; // white, 4x2
constexpr uint32_t kSparkPicture = 7; // blue

char colourAt(const Frame& frame, int x, int y) {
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
    constexpr Named kNames[] = {{0, 0, 0, '.'},     {255, 0, 0, 'R'},   {0, 255, 0, 'G'},    {0, 0, 255, 'B'},
                                {255, 255, 0, 'Y'}, {0, 255, 255, 'C'}, {255, 255, 255, 'W'}};
    for (const Named& n : kNames) {
        if (r == n.r && g == n.g && b == n.b) {
            return n.name;
        }
    }
    return '?';
}

// The pixel is the colour (0..1 per channel) within rounding.
bool near(const Frame& frame, int x, int y, float r, float g, float b) {
    auto close = [](int have, float want) { return std::abs(have - static_cast<int>(std::lround(want * 255.0f))) <= 2; };
    return close(frame.at(x, y, 0), r) && close(frame.at(x, y, 1), g) && close(frame.at(x, y, 2), b);
}

// Every printable byte draws picture `picture`, but for the exceptions; cells of `advance`.
FontGlyph menuFont(uint32_t picture, int32_t advance, int32_t lineHeight,
                   const std::map<char, uint32_t>& exceptions = {}) {
    FontGlyph font = makeFont(false, advance, lineHeight);
    for (uint32_t code = 33; code < 256; ++code) {
        const auto found = exceptions.find(static_cast<char>(code));
        setFontCharacter(font, code, found != exceptions.end() ? found->second : picture);
    }
    return font;
}

class MenuDrawingTest : public GlWindowTest {
protected:
    HudRenderer hud;
    GameMenu model;

    void SetUp() override {
        GafAnimation pictures;
        for (const uint16_t colour : {test::kRed, test::kGreen, test::kBlue, test::kYellow, test::kCyan,
                                      test::kWhite555}) {
            pictures.images.push_back(flatImage(4, 4, colour));
        }
        pictures.images.push_back(flatImage(4, 2, test::kWhite555));
        pictures.images.push_back(flatImage(4, 4, test::kBlue));
        for (uint32_t k = 0; k < 6; ++k) {
            GafSequence sequence;
            sequence.steps.push_back(gafStep(k == 0 ? kSweepPicture : k == 5 ? kSparkPicture : kRedPicture, 1));
            pictures.sequences.push_back(sequence);
        }
        hud.vMenu = test::bankOf(pictures);
        for (uint32_t n = 0; n < 5; ++n) {
            hud.menuFonts.push_back(menuFont(n, 6, 8));
        }

        // The menu picture: white with a transparent top-left quarter, placed by its offsets at
        // (620, 460). The pointer: green, its step moved by (3, 4) and its picture by (1, 2).
        GafAnimation menu;
        GafImage background = flatImage(8, 8, test::kWhite555, 620, 460);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                background.pixels[static_cast<size_t>(y * 8 + x)] = background.transparentColor;
            }
        }
        menu.images.push_back(background);
        menu.images.push_back(flatImage(4, 4, test::kGreen, 1, 2));
        for (uint32_t k = 0; k < 8; ++k) {
            GafSequence sequence;
            GafSubframe step = gafStep(k == 7 ? 1 : 0, 1);
            if (k == 7) {
                step.x = 3;
                step.y = 4;
            }
            sequence.steps.push_back(step);
            sequence.flags = kGafSequenceLoop;
            sequence.loopTarget = 1;
            menu.sequences.push_back(sequence);
        }
        hud.menu = test::bankOf(menu);

        GafAnimation arrows;
        arrows.images.push_back(flatImage(4, 4, test::kRed));
        arrows.images.push_back(flatImage(4, 4, test::kGreen));
        arrows.images.push_back(flatImage(4, 4, test::kBlue));
        for (uint32_t k = 0; k < 3; ++k) {
            GafSequence sequence;
            sequence.steps.push_back(gafStep(k, 1));
            arrows.sequences.push_back(sequence);
        }
        hud.vBonus = test::bankOf(arrows);
    }

    Frame drawn(bool backgroundOnly = false) {
        startFrame(0, 0, 0);
        hud.drawMenu(gfx, model, backgroundOnly);
        return read();
    }

    void TearDown() override {
        if (gfx.glContext != nullptr) {
            hud.clear(gfx);
        }
        GlWindowTest::TearDown();
    }
};

TEST_F(MenuDrawingTest, ClosedMenuDrawsNothingAndTheBackgroundIsOpaque) {
    openWindow(640, 480);
    model.page = 0;
    hud.sparkShown = true;
    Frame frame = drawn();
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{1, 1}, {625, 465}, {271, 51}}) {
        EXPECT_EQ(colourAt(frame, x, y), '.');
    }
    EXPECT_TRUE(hud.sparkShown);

    // Blending off for the background: its transparent quarter covers what was there.
    model.page = static_cast<int>(MenuPage::InGame);
    startFrame(0, 255, 0);
    hud.drawMenu(gfx, model, false);
    frame = read();
    EXPECT_EQ(colourAt(frame, 625, 465), 'W');
    EXPECT_NE(colourAt(frame, 621, 461), 'G');
    GLboolean blending = GL_FALSE;
    glGetBooleanv(GL_BLEND, &blending);
    EXPECT_EQ(blending, GL_TRUE);
}

TEST_F(MenuDrawingTest, SparkFlashIsDrawnOnceAndCleared) {
    openWindow(640, 480);
    model.page = static_cast<int>(MenuPage::Main);
    hud.sparkShown = true;
    EXPECT_EQ(colourAt(drawn(), 1, 1), 'B');
    EXPECT_FALSE(hud.sparkShown);
    EXPECT_EQ(colourAt(drawn(), 1, 1), '.');

    // With the information page up: the background and a pending flash, nothing else.
    model.page = static_cast<int>(MenuPage::Options);
    model.optionLabels = {"one", "two"};
    model.optionDescriptions = {"described"};
    model.status = "status";
    model.sliderValue = 0.5f;
    hud.sparkShown = true;
    const Frame frame = drawn(true);
    EXPECT_EQ(colourAt(frame, 1, 1), 'B');
    EXPECT_EQ(colourAt(frame, 625, 465), 'W');
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{
             {271, 51}, {271, 101}, {271, 131}, {271, 336}, {401, 369}, {5, 466}}) {
        EXPECT_EQ(colourAt(frame, x, y), '.') << x << ", " << y;
    }
    EXPECT_EQ(colourAt(drawn(false), 271, 101), 'G');
}

TEST_F(MenuDrawingTest, TitlesAndEntriesByPage) {
    openWindow(640, 480);
    struct Case {
        const char* what;
        MenuPage page;
        int pending;
        int cursor;
        int titleX, titleY;
        char titleFont;
        int entryX;
        std::string entryFonts; // rows 0 and 1
        bool unsavedLine;
        bool helpLine;
    };
    const Case cases[] = {
        {"end game question", MenuPage::Confirm, 7, 0, 10, 120, 'G', 300, "GR", false, false},
        {"exit question", MenuPage::Confirm, 5, 1, 10, 120, 'G', 300, "RG", false, false},
        {"restart question", MenuPage::Confirm, 3, 0, 270, 50, 'Y', 270, "GR", true, true},
        {"game menu", MenuPage::InGame, 0, 1, 270, 50, 'Y', 270, "RG", false, false},
        {"extras", MenuPage::Extras, 0, 0, 10, 120, 'R', 270, "GR", false, false},
        {"saved sessions", MenuPage::SavedSessions, 0, 1, 10, 120, 'R', 293, "BY", false, false},
        {"controls", MenuPage::Controls, 0, 0, 270, 50, 'Y', 293, "YB", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = GameMenu{};
        model.page = static_cast<int>(c.page);
        model.pendingCommand = c.pending;
        model.cursor = c.cursor;
        model.controlsText = "first\nsecond";
        model.sessionLabels = {"one", "two"};
        const Frame frame = drawn();
        EXPECT_EQ(colourAt(frame, c.titleX + 1, c.titleY + 1), c.titleFont);
        const int rowTop = model.rowTop();
        const int pitch = model.rowHeight();
        EXPECT_EQ(colourAt(frame, c.entryX + 1, rowTop + 1), c.entryFonts[0]);
        EXPECT_EQ(colourAt(frame, c.entryX + 1, rowTop + pitch + 1), c.entryFonts[1]);
        EXPECT_EQ(colourAt(frame, c.entryX - 1, rowTop + 1), '.');
        EXPECT_EQ(colourAt(frame, 271, 251), c.unsavedLine ? 'Y' : '.');
        EXPECT_EQ(colourAt(frame, 271, 436), c.helpLine ? 'Y' : '.');
        EXPECT_EQ(colourAt(frame, 271, 444), c.helpLine ? 'Y' : '.'); // its second line
    }
}

TEST_F(MenuDrawingTest, ListPagesAreClippedToTheirWindow) {
    openWindow(640, 480);
    for (const MenuPage page : {MenuPage::Controls, MenuPage::SavedSessions, MenuPage::Options}) {
        SCOPED_TRACE(static_cast<int>(page));
        model = GameMenu{};
        model.page = static_cast<int>(page);
        const std::string longLabel(80, 'x');
        model.controlsText = longLabel + "\n" + longLabel;
        model.sessionLabels = {longLabel, longLabel};
        model.optionLabels = {longLabel, longLabel};
        model.cursor = 1;
        const Frame frame = drawn();
        // The selected row is drawn whole (a list page widens it to its measure), so only the
        // window cuts it: cells of 6 from 293 put a glyph at 605..608, from 270 one at 606..609.
        const int y = model.itemY(1) + 1;
        const bool clipped = page != MenuPage::Options;
        const int left = clipped ? 293 : 270;
        EXPECT_NE(colourAt(frame, left + 1, y), '.');
        EXPECT_EQ(colourAt(frame, left - 1, y), '.');
        EXPECT_EQ(colourAt(frame, 605, y), clipped ? 'Y' : '.');
        EXPECT_EQ(colourAt(frame, 607, y), clipped ? '.' : 'G');
    }
}

TEST_F(MenuDrawingTest, TooLongSelectedLabelHoldsScrollsHoldsAndScrollsBack) {
    openWindow(640, 480);
    // Font 4 in cells of 7: 'A' cyan, 'Z' cyan, the rest yellow. 59 glyphs measure 413 units, 100
    // more than the window's 313: 2.5 s of travel at 40 units per second.
    hud.menuFonts[3] = menuFont(kYellowPicture, 7, 8, {{'A', kCyanPicture}, {'Z', kCyanPicture}});
    model.page = static_cast<int>(MenuPage::SavedSessions);
    model.sessionLabels = {"short", "A" + std::string(57, 'x') + "Z", "AB"};
    model.cursor = 1;
    EXPECT_FLOAT_EQ(hud.measureMenuText(model.sessionLabels[1], 4), 413.0f);
    const int y = model.itemY(1) + 1;

    hud.marqueeClockMs = 5000;
    (void)drawn();
    EXPECT_EQ(hud.marqueeItem, 1);
    EXPECT_EQ(hud.marqueeText, model.sessionLabels[1]);
    EXPECT_EQ(hud.marqueeStartMs, 5000u);

    // Time since the selection, then where the first and last glyphs are (a glyph of 4 pixels at
    // 293 - offset + 7i); 0 for a glyph out of the window.
    struct Case {
        uint64_t sinceMs;
        int offset;
    };
    const Case cases[] = {{0, 0},     {999, 0},    {1250, 10},  {2000, 40},  {3500, 100}, {4499, 100},
                          {5750, 50}, {6999, 0},   {7000, 0},   {8000, 0},   {9000, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceMs);
        hud.marqueeClockMs = 5000 + c.sinceMs;
        const Frame frame = drawn();
        const int first = 293 - c.offset;
        const int last = first + 7 * 58;
        if (first >= 293) {
            EXPECT_EQ(colourAt(frame, first + 1, y), 'C');
        }
        if (last + 3 < 606) {
            EXPECT_EQ(colourAt(frame, last + 1, y), 'C');
        } else {
            // The glyph grid: the first glyph starting inside the window.
            const int inside = first + 7 * ((293 - first + 6) / 7);
            EXPECT_EQ(colourAt(frame, inside + 1, y), first == inside ? 'C' : 'Y');
            EXPECT_EQ(colourAt(frame, inside - 1, y), '.');
        }
    }

    // A new selection starts again with its hold; a label that fits never moves.
    model.cursor = 0;
    hud.marqueeClockMs = 20000;
    (void)drawn();
    EXPECT_EQ(hud.marqueeStartMs, 20000u);
    for (const uint64_t since : {0u, 1500u, 4000u}) {
        hud.marqueeClockMs = 20000 + since;
        EXPECT_EQ(colourAt(drawn(), 294, model.itemY(0) + 1), 'Y');
    }
    // The Back row is not a selection that scrolls.
    model.cursor = 4;
    (void)drawn();
    EXPECT_EQ(hud.marqueeItem, -1);
    EXPECT_EQ(hud.marqueeText, "");
}

TEST_F(MenuDrawingTest, VolumeBlock) {
    openWindow(640, 480);
    // Font 1 draws '3' white and '7' cyan, so the number reads back.
    hud.menuFonts[0] = menuFont(kRedPicture, 6, 8, {{'3', kWhitePicture}, {'7', kCyanPicture}});
    model.page = static_cast<int>(MenuPage::Options);
    model.optionLabels = {"Volume"};
    model.sliderValue = 0.374f;
    Frame frame = drawn();
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text.push_back(colourAt(frame, 270 + i * 6 + 1, 131));
    }
    EXPECT_EQ(text, "RRRRRR.R.WCR"); // "Volume : 37%"
    EXPECT_EQ(colourAt(frame, 271, 186), 'G');
    EXPECT_EQ(colourAt(frame, 599, 186), 'G');
    std::string bars;
    for (int i = 0; i < 20; ++i) {
        bars.push_back(colourAt(frame, static_cast<int>(282.0f + static_cast<float>(i) * 15.8f) + 1, 186));
    }
    EXPECT_EQ(bars, std::string(7, 'G') + std::string(13, 'R'));

    struct Case {
        float preview;
        std::string bars; // the first, eighth and last bars
    };
    const Case cases[] = {{0.0f, "RRR"}, {1.0f, "GGG"}, {7.5f, "GGG"}, {0.35f, "GGR"}};
    for (const Case& c : cases) {
        model.sliderValue = c.preview;
        frame = drawn();
        std::string seen;
        for (const int i : {0, 6, 19}) {
            seen.push_back(colourAt(frame, static_cast<int>(282.0f + static_cast<float>(i) * 15.8f) + 1, 186));
        }
        EXPECT_EQ(seen, c.bars) << c.preview;
    }

    model.sliderValue = -0.01f;
    frame = drawn();
    for (const int x : {271, 283, 599}) {
        EXPECT_EQ(colourAt(frame, x, 186), '.');
    }
    EXPECT_EQ(colourAt(frame, 271, 131), '.');
}

TEST_F(MenuDrawingTest, DescriptionStatusAndDateLine) {
    openWindow(640, 480);
    // Font 4's line gap of 10 lifts the description's first line 2 above its clip edge.
    hud.menuFonts[3].words[2] = 10;
    struct Case {
        MenuPage page;
        int rows;
        int descriptionTop;
        int statusY;
    };
    const Case cases[] = {
        {MenuPage::Options, 8, 360, 335},
        {MenuPage::Options, 9, 400, 385},
        {MenuPage::SavedSessions, 2, 360, 335},
        {MenuPage::InGame, 6, 360, 365},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.page) << " with " << c.rows);
        model = GameMenu{};
        model.page = static_cast<int>(c.page);
        for (int i = 0; i < c.rows; ++i) {
            model.optionLabels.push_back("o");
            model.optionDescriptions.push_back("described");
            model.sessionLabels.push_back("s");
            model.sessionDescriptions.push_back("described");
        }
        model.cursor = c.page == MenuPage::InGame ? 3 : 0;
        model.status = "status";
        const Frame frame = drawn();
        EXPECT_EQ(colourAt(frame, 401, c.descriptionTop - 1), '.');
        EXPECT_EQ(colourAt(frame, 401, c.descriptionTop), 'Y');
        EXPECT_EQ(colourAt(frame, 401, c.descriptionTop + 1), 'Y');
        EXPECT_EQ(colourAt(frame, 271, c.statusY + 1), 'Y');
        EXPECT_EQ(colourAt(frame, 5, 466), 'C');
    }

    // Clipped at 475: lines of 38 from 398 put the third at 474, of which one row shows.
    model = GameMenu{};
    model.page = static_cast<int>(MenuPage::Options);
    model.optionLabels = {"o"};
    model.optionDescriptions = {"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp "
                                "qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz"};
    hud.menuFonts[3] = menuFont(kYellowPicture, 6, 38);
    Frame frame = drawn();
    EXPECT_EQ(colourAt(frame, 401, 399), 'Y');
    EXPECT_EQ(colourAt(frame, 401, 437), 'Y');
    EXPECT_EQ(colourAt(frame, 401, 474), 'Y');
    EXPECT_EQ(colourAt(frame, 401, 475), '.');

    // Without a fifth font no date line; without a fourth no description.
    hud.menuFonts.resize(4);
    frame = drawn();
    EXPECT_EQ(colourAt(frame, 5, 466), '.');
    hud.menuFonts.resize(3);
    frame = drawn();
    EXPECT_EQ(colourAt(frame, 401, 398), '.');
}

// A status is broken into lines that end short of the description at x 400 (cells of 6: 20
// characters), a long name after a slash or before a dot or dash where it can be, and cut to the
// lines that fit above 475 (lines of 8: 11 from the lowest status row 385). Drawn as it is on the
// in-game menu, it changes no pixel from x 400 on and ends above 475: every status is fitted where
// it is drawn, the longest message about a user file whole.
TEST_F(MenuDrawingTest, NoticeFitsBesideTheDescription) {
    openWindow(640, 480);
    struct Case {
        std::string text;
        const char* fitted;
    };
    const Case cases[] = {
        {"Options file not used:\nDifficulty must be 0..3.\nUsing defaults.",
         "Options file not\nused:\nDifficulty must be\n0..3.\nUsing defaults."},
        {"Options saved.\nOld file kept as\na-very-long-options-file-name.cfg.rejected",
         "Options saved.\nOld file kept as\na-very-long-options\n-file-name.cfg\n.rejected"},
        {"Kept as /home/player/games/options.cfg.rejected", "Kept as\n/home/player/games/\noptions.cfg.rejected"},
        {"Kept as my.long.options.cfg.rejected", "Kept as\nmy.long.options.cfg\n.rejected"},
        {"/aaaa/bbbb/cccc/dddd/eeee", "/aaaa/bbbb/cccc/\ndddd/eeee"},
        {"Could not save options: the refused file could not be kept (" + std::string(kRefusedFileChangingText) +
             ")",
         "Could not save\noptions: the refused\nfile could not be\nkept (It changed\nwhile it was being\nkept)"},
        {"Could not load level: Level file UNDERGROUND/T1U1.3DG cannot be read",
         "Could not load\nlevel: Level file\nUNDERGROUND/T1U1.3DG\ncannot be read"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxx\nxxxxxxxxxxxxxxxxxxxx\nxxxx"},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11..."},
    };
    model.page = static_cast<int>(MenuPage::InGame);
    model.cursor = 3;
    ASSERT_FALSE(model.itemDescription().empty());
    const Frame plain = drawn();
    // The columns from x 400 on where a status changes the frame, and the lowest row it reaches.
    const auto changes = [&](const std::string& status, int& lowest) {
        model.status = status;
        const Frame frame = drawn();
        int right = 0;
        lowest = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (colourAt(frame, x, y) != colourAt(plain, x, y)) {
                    right += x >= 400 ? 1 : 0;
                    lowest = y;
                }
            }
        }
        return right;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string fitted = hud.fitMenuNotice(c.text);
        EXPECT_EQ(fitted, c.fitted);
        int lowest = 0;
        EXPECT_EQ(changes(c.text, lowest), 0);
        EXPECT_GT(lowest, 365);
        EXPECT_LT(lowest, 475);
        if (fitted.find("...") == std::string::npos) {
            // Whole: what is drawn is every fitted line.
            model.status = c.text;
            const Frame asItIs = drawn();
            model.status = fitted;
            EXPECT_EQ(drawn().rgba, asItIs.rgba);
        }
    }

    // Without a description beside it the status takes the page's width.
    model.page = static_cast<int>(MenuPage::Main);
    model.cursor = -1;
    ASSERT_TRUE(model.itemDescription().empty());
    model.status = "";
    const Frame bare = drawn();
    model.status = cases[4].text;
    const Frame wide = drawn();
    bool pastTheColumn = false;
    for (int y = 365 - 8; y < 380; ++y) {
        for (int x = 400; x < 630; ++x) {
            pastTheColumn = pastTheColumn || colourAt(wide, x, y) != colourAt(bare, x, y);
        }
    }
    EXPECT_TRUE(pastTheColumn);

    // Without a fourth menu font nothing is drawn, and the text stays as it is.
    hud.menuFonts.resize(3);
    EXPECT_EQ(hud.fitMenuNotice("Options saved. Old file kept as options.cfg.rejected"),
              "Options saved. Old file kept as options.cfg.rejected");
}

TEST_F(MenuDrawingTest, TitleSuffixAndScrollArrows) {
    openWindow(640, 480);
    // Font 4: '2' green, '3' blue; so "Options  2 / 3" ends in green, blue, blue... read back.
    hud.menuFonts[3] = menuFont(kYellowPicture, 6, 8, {{'2', kGreenPicture}, {'3', kBluePicture}});
    model.page = static_cast<int>(MenuPage::Options);
    for (int i = 0; i < 25; ++i) {
        model.optionLabels.push_back("o");
    }
    model.cursor = 12;
    Frame frame = drawn();
    std::string title;
    for (int i = 0; i < 14; ++i) {
        title.push_back(colourAt(frame, 270 + i * 6 + 1, 51));
    }
    EXPECT_EQ(title, "YYYYYYY..G.Y.B"); // "Options  2 / 3"

    model = GameMenu{};
    model.page = static_cast<int>(MenuPage::SavedSessions);
    for (int i = 0; i < 10; ++i) {
        model.sessionLabels.push_back("s");
    }
    struct Case {
        int cursor;
        char up, down;
    };
    // Ten sessions: first row 0 shows a way down; first row 2 (cursor 8) a way up; at 3 the last
    // index 10 is reached by the window (3 + 7), so only up.
    const Case cases[] = {{0, '.', 'B'}, {8, 'G', 'B'}, {9, 'G', '.'}};
    for (const Case& c : cases) {
        model.cursor = c.cursor;
        frame = drawn();
        EXPECT_EQ(colourAt(frame, 622, 61), c.up) << c.cursor;
        EXPECT_EQ(colourAt(frame, 622, 281), c.down) << c.cursor;
    }
}

TEST_F(MenuDrawingTest, MeasuredWidths) {
    openWindow(640, 480);
    struct Case {
        const char* text;
        int32_t font;
        float width;
    };
    // Cells of 6, pictures 4 wide. A tab steps to a multiple of 48 from canvas x 293: 336, 384.
    const Case cases[] = {
        {"AB", 1, 12.0f},  {"A B", 1, 18.0f},     {"A ", 1, 12.0f},  {"AB\nABCD", 1, 12.0f},
        {"A\x01" "BC", 1, 6.0f}, {"A\rB", 1, 12.0f}, {"", 1, 0.0f},     {"\tA", 1, 49.0f},
        {"AAAAAAAA\tA", 1, 97.0f}, {"AB", 0, 0.0f}, {"AB", 6, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(hud.measureMenuText(c.text, c.font), c.width) << c.text << " font " << c.font;
    }
}

TEST_F(MenuDrawingTest, PointerAndSweep) {
    openWindow(1280, 720);
    startAnimationCursor(hud.menuPointerCursor, hud.menu.animation.sequences[7], {});
    startFrame(0, 0, 0);
    hud.drawMenuPointer(gfx, 100.0f, 200.0f);
    Frame frame = read();
    // Canvas units at 1.5 pixels each: the picture at (104, 206) covers pixels 156..161, 309..314.
    EXPECT_EQ(colourAt(frame, 157, 310), 'G');
    EXPECT_EQ(colourAt(frame, 154, 310), '.');
    EXPECT_EQ(colourAt(frame, 157, 307), '.');

    // No step to show: nothing.
    hud.menuPointerCursor = AnimationCursorState{};
    startFrame(0, 0, 0);
    hud.drawMenuPointer(gfx, 100.0f, 200.0f);
    EXPECT_EQ(colourAt(read(), 157, 310), '.');

    // The strip spans the whole canvas at sweepRow, under the frame's translation.
    hud.sweepRow = 100;
    startFrame(0, 0, 0);
    const float extra = (canvasSize(1280, 720).width - 640.0f) / 2.0f;
    glPushMatrix();
    glTranslatef(extra, 0.0f, 0.0f);
    hud.drawMenuSweep(gfx);
    glPopMatrix();
    frame = read();
    for (const int x : {0, 640, 1279}) {
        EXPECT_EQ(colourAt(frame, x, 151), 'W') << x;
        EXPECT_EQ(colourAt(frame, x, 148), '.') << x;
        EXPECT_EQ(colourAt(frame, x, 154), '.') << x;
    }
}

TEST_F(MenuDrawingTest, FlatShapesRestoreWhiteAndTexturing) {
    openWindow(640, 480);
    startFrame(0, 0, 0);
    kavel::fillRect(10.0f, 10.0f, 20.0f, 20.0f, 1.0f, 0.0f, 0.0f);
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    drawDoubleFrame(30.0f, 30.0f, 60.0f, 60.0f);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    const Frame frame = read();
    EXPECT_EQ(colourAt(frame, 15, 15), 'R');
    EXPECT_EQ(colourAt(frame, 9, 15), '.');
    EXPECT_EQ(colourAt(frame, 21, 15), '.');
    // The two outlines along the top edge, one at the box and one 3 inside; nothing between.
    auto frameColourNear = [&](int x, int y) {
        return near(frame, x, y - 1, 0.48f, 0.42f, 0.2f) || near(frame, x, y, 0.48f, 0.42f, 0.2f);
    };
    EXPECT_TRUE(frameColourNear(45, 30));
    EXPECT_TRUE(frameColourNear(45, 33));
    EXPECT_TRUE(frameColourNear(45, 60));
    EXPECT_TRUE(frameColourNear(30, 45) || near(frame, 29, 45, 0.48f, 0.42f, 0.2f));
    EXPECT_EQ(colourAt(frame, 45, 45), '.');
    EXPECT_EQ(colourAt(frame, 45, 31), '.');
}

TEST_F(MenuDrawingTest, BenchmarkPage) {
    openWindow(640, 480);
    // Font 4: 'L' cyan, 'Y' white, '6' green, '>' blue, anything else yellow.
    hud.menuFonts[3] = menuFont(kYellowPicture, 6, 8,
                                {{'L', kCyanPicture}, {'Y', kWhitePicture}, {'6', kGreenPicture}, {'>', kBluePicture}});
    model.page = static_cast<int>(MenuPage::Benchmark);
    model.lastResultsAvailable = true;
    model.lastResultsText = "Last\nCOMPLETE";
    model.benchmarkSettingsText = "Y X\nNEAREST FILTERING\nSAVED VIDEO EFFECTS";
    struct Case {
        int cursor;
        char title;   // the right panel's title at (340, 94)
        char details; // the text at (340, 218)
    };
    const Case cases[] = {{2, 'C', 'C'}, {0, 'Y', 'G'}, {1, 'W', 'W'}, {3, 'W', 'W'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        model.cursor = c.cursor;
        const Frame frame = drawn();
        EXPECT_EQ(colourAt(frame, 341, 95), c.title);
        EXPECT_EQ(colourAt(frame, 341, 219), c.details);
        for (int i = 0; i < 3; ++i) {
            const int y = model.itemY(i);
            EXPECT_EQ(colourAt(frame, 293, y + 1), 'B') << "marker of row " << i;
            EXPECT_EQ(colourAt(frame, 27, y + 1), i == 2 ? 'C' : 'Y') << "label of row " << i;
            // The selected row's highlight and accent bar.
            const bool selected = i == c.cursor;
            EXPECT_EQ(near(frame, 200, y - 10, 0.22f, 0.25f, 0.1f), selected) << i;
            EXPECT_EQ(near(frame, 21, y - 10, 0.85f, 0.62f, 0.13f), selected) << i;
        }
        EXPECT_TRUE(near(frame, 5, 5, 0.035f, 0.06f, 0.055f));
        EXPECT_TRUE(near(frame, 400, 300, 0.045f, 0.078f, 0.068f));
        EXPECT_TRUE(near(frame, 5, 455, 0.035f, 0.06f, 0.055f));
        EXPECT_TRUE(near(frame, 240, 450, 0.12f, 0.17f, 0.12f));
        EXPECT_EQ(colourAt(frame, 21, 34), 'Y'); // "OSTRA / BENCHMARK"
    }
}

TEST_F(MenuDrawingTest, DebugCommanderSideList) {
    openWindow(640, 480);
    const float thumbR = 0.72f, thumbG = 0.52f, thumbB = 0.15f;
    struct Case {
        const char* what;
        MenuPage page;
        int cursor;
        int levelIndex;
        int levelFirstRow;
        int thumbTop, thumbBottom;
    };
    const Case cases[] = {
        {"levels from row 15", MenuPage::Debug, 0, 24, 15, 260, 364},
        {"levels from row 0", MenuPage::Debug, 0, 3, 0, 104, 208},
        {"in the level list", MenuPage::LevelSelect, 24, 0, 0, 260, 364},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = GameMenu{};
        model.page = static_cast<int>(c.page);
        model.cursor = c.cursor;
        model.levelIndex = c.levelIndex;
        model.levelFirstRow = c.levelFirstRow;
        const Frame frame = drawn();
        EXPECT_TRUE(near(frame, 617, c.thumbTop + 1, thumbR, thumbG, thumbB));
        EXPECT_TRUE(near(frame, 617, c.thumbBottom - 2, thumbR, thumbG, thumbB));
        EXPECT_FALSE(near(frame, 617, c.thumbBottom + 1, thumbR, thumbG, thumbB));
        if (c.thumbTop > 104) {
            EXPECT_TRUE(near(frame, 617, c.thumbTop - 2, 0.13f, 0.19f, 0.15f));
        }
        // Ten rows of labels from y 123 at a pitch of 26, no eleventh.
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(colourAt(frame, 341, 123 + 26 * j + 1), 'Y') << j;
        }
        EXPECT_NE(colourAt(frame, 341, 123 + 26 * 10 + 1), 'Y');
    }
}

TEST_F(MenuDrawingTest, DebugCommanderHighlightsAndHelp) {
    openWindow(640, 480);
    // On the surprise list: the commander's row 5 dim with its accent bar, the list's row bright with
    // its own.
    model.page = static_cast<int>(MenuPage::SurpriseTest);
    model.cursor = 2;
    Frame frame = drawn();
    const int actionY = 123 + 30 * 5;
    EXPECT_TRUE(near(frame, 200, actionY - 10, 0.11f, 0.15f, 0.1f));
    EXPECT_TRUE(near(frame, 21, actionY - 10, 0.85f, 0.62f, 0.13f));
    const int rowY = 123 + 26 * 2;
    EXPECT_TRUE(near(frame, 500, rowY - 10, 0.22f, 0.25f, 0.1f));
    EXPECT_TRUE(near(frame, 333, rowY - 10, 0.85f, 0.62f, 0.13f));

    // On the commander beside the level list: bright action row, dim list row without accent.
    model = GameMenu{};
    model.page = static_cast<int>(MenuPage::Debug);
    model.levelIndex = 1;
    frame = drawn();
    EXPECT_TRUE(near(frame, 200, 123 - 10, 0.22f, 0.25f, 0.1f));
    EXPECT_TRUE(near(frame, 500, 123 + 26 - 10, 0.11f, 0.15f, 0.1f));
    EXPECT_TRUE(near(frame, 333, 123 + 26 - 10, 0.11f, 0.15f, 0.1f));
    EXPECT_EQ(colourAt(frame, 293, 124), 'Y'); // ">" of the two list actions
    EXPECT_EQ(colourAt(frame, 293, 123 + 30 * 5 + 1), 'Y');
    EXPECT_NE(colourAt(frame, 293, 123 + 30 + 1), 'Y');

    // A help text longer than the panel: lines of 80 units scaled by 1.15 put the fourth at 401,
    // cut at 403.
    model.cursor = 6;
    hud.menuFonts[3] = menuFont(kYellowPicture, 6, 80);
    frame = drawn();
    EXPECT_EQ(colourAt(frame, 341, 126), 'Y');
    EXPECT_EQ(colourAt(frame, 341, 401), 'Y');
    EXPECT_EQ(colourAt(frame, 341, 402), 'Y');
    EXPECT_FALSE(near(frame, 341, 403, 1.0f, 1.0f, 0.0f));
    EXPECT_TRUE(near(frame, 341, 404, 0.045f, 0.078f, 0.068f));

    // A status too long for its line (95 cells of 6 scaled by 1.05) is shown whole on two, the
    // first one line (8 scaled) above the usual row at 431.
    hud.menuFonts[3] = menuFont(kYellowPicture, 6, 8);
    model = GameMenu{};
    model.page = static_cast<int>(MenuPage::LevelSelect);
    model.status = "Could not load level: " + std::string(80, 'x');
    frame = drawn();
    const auto yellowIn = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            if (colourAt(frame, x, y) == 'Y') {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(yellowIn(21, 431 - 9 - 6, 431 - 9 + 2));
    EXPECT_TRUE(yellowIn(21, 431 - 6, 431 + 2));
    EXPECT_TRUE(yellowIn(20 + 79 * 6 * 105 / 100 + 1, 431 - 6, 431 + 2)); // the last 'x'
}

class MenuExitDrawingTest : public MenuDrawingTest {
protected:
    // Pictures: 0 red left half and green right half, 1 white, 2 red.
    void setUpExplosions(const std::vector<GafSubframe>& steps) {
        GafAnimation animation;
        GafImage split = flatImage(4, 4, test::kRed);
        for (int y = 0; y < 4; ++y) {
            for (int x = 2; x < 4; ++x) {
                split.pixels[static_cast<size_t>(y * 4 + x)] = test::kGreen;
            }
        }
        animation.images.push_back(split);
        animation.images.push_back(flatImage(4, 4, test::kWhite555));
        animation.images.push_back(flatImage(4, 4, test::kRed, 1, 1));
        GafSequence sequence;
        sequence.steps = steps;
        animation.sequences.push_back(sequence);
        hud.explosionBanks[0] = test::bankOf(animation);
        hud.explosionRefs[0] = {"OBJECT/FX/SMALL.GAF", 1};
    }

    // An explosion at (x, y) showing step `number` (from 1).
    void addExplosion(int32_t x, int32_t y, uint32_t number, uint32_t flags = 0) {
        MenuExplosion explosion{x, y, 0, {}};
        explosion.cursor.number = number;
        explosion.cursor.flags = flags;
        explosion.cursor.timeLeft = 14.0;
        hud.menuExit.explosions.push_back(explosion);
    }

    Frame drawnExit(int r, int g, int b) {
        startFrame(r, g, b);
        hud.drawMenuExit(gfx);
        return read();
    }
};

GafSubframe stepOf(uint32_t image, uint32_t mode, uint32_t effects = 0, uint32_t value = 0, uint32_t mirror = 0) {
    GafSubframe step = gafStep(image, 1);
    step.flags = mode | mirror;
    step.effects = effects;
    step.effectValue = value;
    return step;
}

TEST_F(MenuExitDrawingTest, BlendModesOverGrey) {
    openWindow(640, 480);
    struct Case {
        uint32_t mode;
        int r, g, b; // red over grey 128
    };
    const Case cases[] = {{0, 255, 0, 0},     {2, 255, 0, 0},     {6, 255, 128, 128}, {7, 255, 128, 128},
                          {8, 0, 128, 128},   {9, 0, 128, 128},   {1, 255, 0, 0},     {4, 255, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setUpExplosions({stepOf(2, c.mode)});
        hud.menuExit.explosions.clear();
        addExplosion(100, 100, 1);
        const Frame frame = drawnExit(128, 128, 128);
        // Picture offsets (1, 1): pixels 101..104.
        EXPECT_NEAR(frame.at(102, 102, 0), c.r, 2);
        EXPECT_NEAR(frame.at(102, 102, 1), c.g, 2);
        EXPECT_NEAR(frame.at(102, 102, 2), c.b, 2);
        EXPECT_NEAR(frame.at(100, 100, 0), 128, 2);
        EXPECT_EQ(colourAt(frame, 625, 465), 'W'); // the menu picture first
        GLint source = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    }
}

TEST_F(MenuExitDrawingTest, ScaleTintAndMirroring) {
    openWindow(640, 480);
    setUpExplosions({
        stepOf(0, 2),                                      // 1: plain
        stepOf(0, 2, 0, 0, kGafStepMirrorX),               // 2: mirrored across
        stepOf(1, 2, kGafEffectTint, 0x00FF00),            // 3: white tinted green
        stepOf(2, 2, kGafEffectScaleBoth, 200),            // 4: doubled, offsets too
        stepOf(2, 2, kGafEffectScaleX, 200),               // 5: twice as wide
        stepOf(2, 2, kGafEffectScaleY | kGafEffectTint, 50), // 6: half height, tinted 0x000032
        stepOf(0, 2, 0, 0, kGafStepMirrorY),               // 7: mirrored down: rows flip, columns stay
    });
    addExplosion(10, 10, 1);
    addExplosion(30, 10, 2);
    addExplosion(50, 10, 3);
    addExplosion(70, 10, 4);
    addExplosion(110, 10, 5);
    addExplosion(150, 10, 7);
    const Frame frame = drawnExit(0, 0, 0);
    EXPECT_EQ(std::string({colourAt(frame, 10, 11), colourAt(frame, 13, 11)}), "RG");
    EXPECT_EQ(std::string({colourAt(frame, 30, 11), colourAt(frame, 33, 11)}), "GR");
    EXPECT_EQ(colourAt(frame, 51, 11), 'G');
    // Offsets (1, 1) doubled: from (72, 12), 8 wide and high.
    EXPECT_EQ(colourAt(frame, 71, 13), '.');
    EXPECT_EQ(colourAt(frame, 72, 12), 'R');
    EXPECT_EQ(colourAt(frame, 79, 19), 'R');
    EXPECT_EQ(colourAt(frame, 80, 19), '.');
    // Width doubled, height and y offset kept.
    EXPECT_EQ(colourAt(frame, 112, 11), 'R');
    EXPECT_EQ(colourAt(frame, 119, 14), 'R');
    EXPECT_EQ(colourAt(frame, 119, 15), '.');
    EXPECT_EQ(colourAt(frame, 111, 11), '.');
    EXPECT_EQ(std::string({colourAt(frame, 150, 11), colourAt(frame, 153, 11)}), "RG");

    // Half height: 2 rows from y 10 + trunc(0.5) = 10.
    hud.menuExit.explosions.clear();
    addExplosion(200, 10, 6);
    const Frame small = drawnExit(0, 0, 0);
    EXPECT_EQ(colourAt(small, 200, 10), '.'); // red tinted 0x000032 is black
    EXPECT_EQ(small.at(200, 10, 2), 0);
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
}

TEST_F(MenuExitDrawingTest, TexturesAreTrackedAndFilteredForModes135) {
    openWindow(640, 480);
    gfx.filterMode = 1;
    setUpExplosions({stepOf(0, 2), stepOf(1, 1), stepOf(2, 5)});
    addExplosion(10, 10, 1);
    addExplosion(30, 10, 2);
    addExplosion(50, 10, 3);
    (void)drawnExit(0, 0, 0);
    const std::vector<uint32_t>& names = hud.explosionBanks[0].textures;
    ASSERT_EQ(names.size(), 3u);
    for (const uint32_t name : names) {
        ASSERT_NE(name, 0u);
        EXPECT_EQ(gfx.textures.count(name), 1u);
    }
    EXPECT_EQ(gfx.textures[names[0]].filteredCopy, 0u);
    EXPECT_NE(gfx.textures[names[1]].filteredCopy, 0u);
    EXPECT_NE(gfx.textures[names[2]].filteredCopy, 0u);
    // Drawn again from the same names.
    const std::vector<uint32_t> before = names;
    (void)drawnExit(0, 0, 0);
    EXPECT_EQ(hud.explosionBanks[0].textures, before);
}

TEST_F(MenuExitDrawingTest, FinishedExplosionsAreDroppedInOrder) {
    openWindow(640, 480);
    setUpExplosions({stepOf(2, 2), stepOf(2, 2)});
    addExplosion(10, 10, 1, kCursorFinished);
    addExplosion(20, 10, 1);
    addExplosion(30, 10, 0, kCursorFinished);
    addExplosion(40, 10, 2);
    addExplosion(50, 10, 9); // past the end: shows nothing but stays
    const Frame frame = drawnExit(0, 0, 0);
    std::vector<int32_t> xs;
    for (const MenuExplosion& explosion : hud.menuExit.explosions) {
        xs.push_back(explosion.x);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{20, 40, 50}));
    // A finished cursor still shows its last step in its last frame.
    EXPECT_EQ(colourAt(frame, 12, 12), 'R');
    EXPECT_EQ(colourAt(frame, 22, 12), 'R');
    EXPECT_EQ(colourAt(frame, 52, 12), '.');
}

} // namespace
} // namespace kavel
