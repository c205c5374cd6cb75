// The generated sample world's pictures and fonts against the places where the HUD draws its texts:
// what the HUD's own geometry keeps apart must stay apart with the sample data, measured with the
// HUD's own glyph rules on the banks as the game loads them.

#include "content/resource_store.h"
#include "render/hud/hud_renderer.h"
#include "render/hud/hud_text.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {
namespace {

using sample_levels::sampleWorldTree;

struct SampleHud {
    ResourceStore store;
    HudRenderer hud;
};

// The HUD of one world of the sample world, loaded as the game loads it; null (with a failure)
// when it does not load.
std::unique_ptr<SampleHud> loadSampleHud(const std::string& world) {
    auto sample = std::make_unique<SampleHud>();
    if (!sample->store.open(sampleWorldTree().string())) {
        ADD_FAILURE() << sample->store.error;
        return nullptr;
    }
    ResourceStore& store = sample->store;
    const HudResourceReader reader = [&store](const std::string& name, std::vector<uint8_t>& bytes) {
        return store.read(name, bytes);
    };
    std::string error;
    if (!sample->hud.loadResources(reader, world, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return sample;
}

// Half-open canvas rectangle.
struct Box {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    bool empty() const { return !(x0 < x1 && y0 < y1); }
};

bool meet(const Box& a, const Box& b) {
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

Box unite(const Box& a, const Box& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

struct Texel {
    int r = 0;
    int g = 0;
    int b = 0;
};

bool opaqueAt(const GafImage& image, uint32_t x, uint32_t y) {
    return image.pixels[static_cast<size_t>(y) * image.width + x] != image.transparentColor;
}

Texel texelAt(const GafImage& image, uint32_t x, uint32_t y) {
    const uint16_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
    const auto channel = [](int five) { return five * 255 / 31; };
    return {channel((p >> 10) & 31), channel((p >> 5) & 31), channel(p & 31)};
}

// The box of a picture's opaque pixels with its top-left corner at (x, y).
Box inkOfPicture(const GafImage& image, float x, float y) {
    Box ink;
    for (uint32_t row = 0; row < image.height; ++row) {
        for (uint32_t column = 0; column < image.width; ++column) {
            if (opaqueAt(image, column, row)) {
                const float px = x + static_cast<float>(column);
                const float py = y + static_cast<float>(row);
                ink = unite(ink, {px, py, px + 1.0f, py + 1.0f});
            }
        }
    }
    return ink;
}

// The first step of a 1-based sequence placed at (x, y) as the HUD places it: the step's and the
// picture's offsets added.
struct Placed {
    const GafImage* image = nullptr;
    float x = 0.0f;
    float y = 0.0f;
};

Placed placeStep(const HudBank& bank, size_t sequence, float x, float y) {
    const GafAnimation& animation = bank.animation;
    if (sequence < 1 || sequence > animation.sequences.size() || animation.sequences[sequence - 1].steps.empty()) {
        ADD_FAILURE() << "no sequence " << sequence;
        return {};
    }
    const GafSubframe& step = animation.sequences[sequence - 1].steps.front();
    const GafImage& image = animation.images.at(step.image);
    return {&image, x + static_cast<float>(step.x + image.xOffset), y + static_cast<float>(step.y + image.yOffset)};
}

Box inkOfStep(const HudBank& bank, size_t sequence, float x, float y) {
    const Placed placed = placeStep(bank, sequence, x, y);
    return placed.image != nullptr ? inkOfPicture(*placed.image, placed.x, placed.y) : Box{};
}

// The opaque pixels one line of text (no tabs or line breaks) puts down from the pen (x, y), glyph by
// glyph as the HUD's glyph run draws them.
Box inkOfText(const FontGlyph& font, const GafAnimation& pictures, std::string_view text, float x, float y) {
    Box ink;
    float pen = x;
    for (char byte : text) {
        const FontChar c = classifyFontChar(static_cast<uint8_t>(byte));
        if (c.kind == FontCharClass::Space) {
            pen += static_cast<float>(font.fixedAdvance());
            continue;
        }
        EXPECT_EQ(c.kind, FontCharClass::Glyph) << text;
        const float width = fontGlyphWidth(font, pictures, c.code);
        if (c.code >= 1 && c.code <= font.characters.size()) {
            const FontCharacter& entry = font.characters[c.code - 1];
            if (entry.image < pictures.images.size()) {
                ink = unite(ink, inkOfPicture(pictures.images[entry.image], pen + static_cast<float>(entry.x),
                                              y + static_cast<float>(entry.y)));
            }
        }
        pen += fontGlyphAdvance(font, width);
    }
    return ink;
}

constexpr float kCanvasWidth = 640.0f;
constexpr float kCanvasHeight = 480.0f;

// The ammunition count stands at (W - 108, 9) in the first panel font: from one to five digits it
// falls only on the dark window of the right-hand piece, never on a painted label ("LO", "HI",
// "AMMO") or on the speed lamps beside it.
TEST(SampleHudLayout, AmmunitionCountStaysOnItsWindow) {
    const std::unique_ptr<SampleHud> sample = loadSampleHud("UNDERGROUND");
    ASSERT_TRUE(sample);
    const HudRenderer& hud = sample->hud;
    ASSERT_FALSE(hud.panelFonts.empty());
    const float W = kCanvasWidth;
    const Placed piece = placeStep(hud.panel, 2, W - 1.0f, 0.0f);
    ASSERT_NE(piece.image, nullptr);
    const std::vector<Box> lamps = {inkOfStep(hud.panel, 4, W - 1.0f, 0.0f), inkOfStep(hud.panel, 5, W - 1.0f, 0.0f)};
    for (std::string_view count : {"0", "999", "12345"}) {
        SCOPED_TRACE(std::string(count));
        const Box ink = inkOfText(hud.panelFonts[0], hud.panel.animation, count, W - 108.0f, 9.0f);
        ASSERT_FALSE(ink.empty());
        for (const Box& lamp : lamps) {
            EXPECT_FALSE(meet(ink, lamp));
        }
        int painted = 0;
        for (auto y = static_cast<int>(ink.y0); y < static_cast<int>(ink.y1); ++y) {
            for (auto x = static_cast<int>(ink.x0); x < static_cast<int>(ink.x1); ++x) {
                const int column = x - static_cast<int>(piece.x);
                const int row = y - static_cast<int>(piece.y);
                ASSERT_TRUE(column >= 0 && row >= 0 && column < static_cast<int>(piece.image->width) &&
                            row < static_cast<int>(piece.image->height))
                    << "the count passes the right-hand piece at " << x << ", " << y;
                const Texel t = texelAt(*piece.image, static_cast<uint32_t>(column), static_cast<uint32_t>(row));
                painted += std::max({t.r, t.g, t.b}) >= 48 ? 1 : 0;
            }
        }
        EXPECT_EQ(painted, 0) << "bright picture pixels under the count";
    }
}

// The options' frame-rate counter fills (10, 72)-(230, 100) of the view over every menu: the menu
// picture keeps its name and subtitle out of that box (only the dark sky shows there).
TEST(SampleHudLayout, MenuPictureLeavesTheFrameRateBoxPlain) {
    for (const char* world : {"CAVE", "UNDERGROUND"}) {
        SCOPED_TRACE(world);
        const std::unique_ptr<SampleHud> sample = loadSampleHud(world);
        ASSERT_TRUE(sample);
        const Placed background = placeStep(sample->hud.menu, 4, 0.0f, 0.0f);
        ASSERT_NE(background.image, nullptr);
        int bright = 0;
        for (int y = 72; y < 100; ++y) {
            for (int x = 10; x < 230; ++x) {
                const Texel t = texelAt(*background.image, static_cast<uint32_t>(x - static_cast<int>(background.x)),
                                        static_cast<uint32_t>(y - static_cast<int>(background.y)));
                bright += std::max({t.r, t.g, t.b}) >= 128 ? 1 : 0;
            }
        }
        EXPECT_EQ(bright, 0);
    }
}

// The information page (the controls help) is drawn over the menu picture: its darkening tiles
// ("dst * (1 - src)") over 32..608 x 48..432 leave the picture's panel and name at most a sixth of
// their brightness, so the page's text does not read as laid over the menu's panel. The inventory
// uses the same tile over the scene and its messages.
TEST(SampleHudLayout, InformationPageHidesTheMenuPicture) {
    for (const char* world : {"CAVE", "UNDERGROUND"}) {
        SCOPED_TRACE(world);
        const std::unique_ptr<SampleHud> sample = loadSampleHud(world);
        ASSERT_TRUE(sample);
        const Placed background = placeStep(sample->hud.menu, 4, 0.0f, 0.0f);
        ASSERT_NE(background.image, nullptr);
        int brightest = 0;
        for (int r = 0; r <= 320; r += 64) {
            for (int c = 32; c <= 544; c += 64) {
                const Placed tile =
                    placeStep(sample->hud.vInventory, 1, static_cast<float>(c), static_cast<float>(r + 48));
                ASSERT_NE(tile.image, nullptr);
                for (uint32_t y = 0; y < tile.image->height; ++y) {
                    for (uint32_t x = 0; x < tile.image->width; ++x) {
                        const int sx = static_cast<int>(tile.x) + static_cast<int>(x);
                        const int sy = static_cast<int>(tile.y) + static_cast<int>(y);
                        const Texel below =
                            texelAt(*background.image, static_cast<uint32_t>(sx - static_cast<int>(background.x)),
                                    static_cast<uint32_t>(sy - static_cast<int>(background.y)));
                        const Texel dark = opaqueAt(*tile.image, x, y) ? texelAt(*tile.image, x, y) : Texel{};
                        for (const auto& [b, d] : {std::pair{below.r, dark.r}, {below.g, dark.g}, {below.b, dark.b}}) {
                            brightest = std::max(brightest, b * (255 - d) / 255);
                        }
                    }
                }
            }
        }
        EXPECT_LE(brightest, 255 / 6);
    }
}

// The need-cash message (sixth notification font, from (120, 240), 2000 ms of play) stays on the
// screen when the game is paused right after it: for the default player name it stands beside and
// below the pause picture centred on the screen, in either language.
TEST(SampleHudLayout, NeedCashMessageMissesThePausePicture) {
    const std::unique_ptr<SampleHud> sample = loadSampleHud("UNDERGROUND");
    ASSERT_TRUE(sample);
    const HudRenderer& hud = sample->hud;
    ASSERT_GE(hud.notificationFonts.size(), 6u);
    ASSERT_FALSE(hud.pause.animation.images.empty());
    const GafImage& picture = hud.pause.animation.images[0];
    const Box pause = inkOfPicture(picture, (kCanvasWidth - static_cast<float>(picture.width)) / 2.0f,
                                   (kCanvasHeight - static_cast<float>(picture.height)) / 2.0f);
    const FontGlyph& font = hud.notificationFonts[5];
    for (const auto& lines :
         {std::vector<std::string_view>{"Player,", "   you need MORE Cash", "     to see the Map !"},
          std::vector<std::string_view>{"Player,", "   il faut PLUS d'argent", "     pour voir le Plan !"}}) {
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(std::string(lines[i]));
            const float y = 240.0f + fontLineStep(font) * static_cast<float>(i);
            EXPECT_FALSE(meet(inkOfText(font, hud.vBonus.animation, lines[i], 120.0f, y), pause));
        }
    }
}

// The right edge of each line of a presentation text, laid out as the screen draws it: pieces cut at
// tabs and line breaks, a tab moving the pen to the next multiple of `tab`.
std::vector<float> lineRightEdges(const HudRenderer& hud, const FontGlyph& font, std::string_view text, float originX,
                                  float tab) {
    std::vector<float> edges;
    float pen = originX;
    float widest = originX;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\t') {
            continue;
        }
        std::string piece(text.substr(start, i - start));
        std::erase(piece, '\r');
        pen += HudRenderer::textWidth(font, hud.vBonus, piece);
        widest = std::max(widest, pen);
        if (i == text.size() || text[i] == '\n') {
            edges.push_back(widest);
            pen = originX;
            widest = originX;
        } else {
            pen = (std::floor(pen / tab) + 1.0f) * tab;
        }
        start = i + 1;
    }
    return edges;
}

// Story, ending and briefing texts end at least 64 units inside the right edge of the 640x480
// frame, and their last line stands above its bottom.
TEST(SampleHudLayout, ScreenTextsStayInsideTheFrame) {
    const std::unique_ptr<SampleHud> sample = loadSampleHud("UNDERGROUND");
    ASSERT_TRUE(sample);
    const HudRenderer& hud = sample->hud;
    ASSERT_GE(hud.notificationFonts.size(), 4u);
    const FontGlyph& pages = hud.notificationFonts[3];
    const FontGlyph& briefing = hud.notificationFonts[2];
    struct Text {
        std::string path;
        float originX;
        bool briefing;
    };
    std::vector<Text> texts = {
        {"COMMON/DATA/EXTRA/STORY-EN.TXT", 128.0f, false},    {"COMMON/DATA/EXTRA/STORY-FR.TXT", 128.0f, false},
        {"COMMON/DATA/EXTRA/THEEND-EN.TXT", 70.0f, false},    {"COMMON/DATA/EXTRA/THEEND-FR.TXT", 70.0f, false},
        {"COMMON/DATA/EXTRA/THEEND-EN-2.TXT", 140.0f, false}, {"COMMON/DATA/EXTRA/THEEND-FR-2.TXT", 140.0f, false},
    };
    for (const auto& entry : std::filesystem::directory_iterator(sampleWorldTree())) {
        if (!entry.is_directory()) {
            continue;
        }
        for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
            const std::string name = file.path().filename().string();
            if (name.ends_with("-EN.TXT") || name.ends_with("-FR.TXT")) {
                texts.push_back({entry.path().filename().string() + "/" + name, 64.0f, true});
            }
        }
    }
    ASSERT_GT(texts.size(), 6u);
    for (const Text& text : texts) {
        SCOPED_TRACE(text.path);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(sample->store.read(text.path, bytes));
        const std::string_view body(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const FontGlyph& font = text.briefing ? briefing : pages;
        const float tab = text.briefing ? 64.0f : 8.0f * static_cast<float>(font.fixedAdvance());
        std::vector<float> edges = lineRightEdges(hud, font, body, text.originX, tab);
        if (body.ends_with('\n')) {
            edges.pop_back();
        }
        ASSERT_FALSE(edges.empty());
        for (size_t line = 0; line < edges.size(); ++line) {
            EXPECT_LE(edges[line], kCanvasWidth - 64.0f) << "line " << line + 1;
        }
        const float step = text.briefing ? 25.0f : fontLineStep(font);
        const float top = text.briefing ? 80.0f : 100.0f;
        const float bottom = top + step * static_cast<float>(edges.size() - 1) + static_cast<float>(font.lineHeight());
        EXPECT_LE(bottom, kCanvasHeight - 16.0f);
    }
}

// The saving-zone prompt starts 200 left of its zone in the sixth notification font, and shows while
// the zone is within two 64-unit columns of the player: up to 191 units right of the view's centre.
// The English prompt stays whole on a 640-wide screen over that whole range; the longer French one
// while the zone is within a column of the player.
TEST(SampleHudLayout, SavingZonePromptStaysOnScreen) {
    const std::unique_ptr<SampleHud> sample = loadSampleHud("UNDERGROUND");
    ASSERT_TRUE(sample);
    const HudRenderer& hud = sample->hud;
    ASSERT_GE(hud.notificationFonts.size(), 6u);
    struct Prompt {
        std::string_view text; // at the sample world's price of 300
        float zoneRightOfCentre;
    };
    for (const Prompt& prompt :
         {Prompt{"Save your game for 300 $", 191.0f}, Prompt{"Sauvez votre partie pour 300 $", 64.0f}}) {
        SCOPED_TRACE(std::string(prompt.text));
        const float left = kCanvasWidth / 2.0f + prompt.zoneRightOfCentre - 200.0f;
        const Box ink = inkOfText(hud.notificationFonts[5], hud.vBonus.animation, prompt.text, left, 200.0f);
        EXPECT_LE(ink.x1, kCanvasWidth);
    }
}

} // namespace
} // namespace kavel
