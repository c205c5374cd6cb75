// The level loader over an App without a window (no GL context, no audio device) on the sample
// world and on broken copies of it: what is committed, what a failure leaves in place, and the
// tile atlas.

#include "app/app.h"
#include "app/session/level_load.h"
#include "content/level.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using sample_levels::sampleWorldTree;

const char* const kLevel = "UNDERGROUND/T1U1.3DG";

// Owns a fresh directory under the system's temporary folder for as long as the object lives, so a
// test can damage files without touching the sample tree.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // mkdtemp overwrites the six X's in place and returns a pointer to the same buffer. The
        // string must therefore be writable and stay alive until the path has copied it.
        std::string pattern = (fs::temp_directory_path() / "ostra-level-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal instead of throwing. An exception
        // leaving a destructor would end the whole test run.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The App lives on the heap and is handed over by pointer, so its address stays the same. After a
// load the world points at the App's own content and level.
std::unique_ptr<App> openApp(const fs::path& data) {
    auto app = std::make_unique<App>();
    // ASSERT macros need a function returning void, so a failed open is only recorded here and the
    // App is still returned.
    EXPECT_TRUE(app->resources.open(data.string())) << app->resources.error;
    return app;
}

struct Printed {
    bool ok = false;
    std::string out;
    std::string err;
};

// Runs one load with both output streams captured. Googletest allows one capture per stream at a
// time, so both are collected before returning, and a caller must not have its own capture open.
Printed load(App& app, const std::string& level, bool validateOnly = false, bool placeAtStart = false) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Printed printed;
    printed.ok = loadLevelData(app, level, nullptr, placeAtStart, validateOnly, false, -1, nullptr, false);
    printed.out = ::testing::internal::GetCapturedStdout();
    printed.err = ::testing::internal::GetCapturedStderr();
    return printed;
}

TEST(LevelLoad, LoadsTheSampleLevelWithItsSummaryLines) {
    auto app = openApp(sampleWorldTree());
    const Printed printed = load(*app, kLevel);
    ASSERT_TRUE(printed.ok) << app->loadError << printed.err;
    const Level& level = app->level;
    const SceneContent& content = app->content;
    // The expected text is built from the counts of the loaded level. Only the "0 diagnostics" is
    // fixed, so a sample level that starts to raise diagnostics fails here.
    EXPECT_EQ(printed.out, "level UNDERGROUND/T1U1.3DG: " + std::to_string(level.tiles.size()) + " tiles, " +
                               std::to_string(level.width) + "x" + std::to_string(level.height) + " map, " +
                               std::to_string(level.layerCount) + " layers, " +
                               std::to_string(level.collisionEdges.size()) + " collision edges\ncontent: " +
                               std::to_string(content.classes.size()) + " classes, " +
                               std::to_string(content.objects.size()) + " objects, " +
                               std::to_string(content.paths.size()) + " paths, 0 diagnostics\n");
    EXPECT_FALSE(level.tiles.empty());
    EXPECT_FALSE(content.objects.empty());
    // No audio device: no sound bank and no "audio: " line.
    EXPECT_EQ(printed.err.find("audio: "), std::string::npos) << printed.err;

    EXPECT_TRUE(app->sceneReady);
    EXPECT_FALSE(app->loadingActive);
    EXPECT_EQ(app->content.levelPath, kLevel);
    // The world keeps plain pointers, so they must lead to the App's own members. Pointers to
    // anything that ended with the load would dangle on the next tick.
    EXPECT_EQ(app->world.content, &app->content);
    EXPECT_EQ(app->world.level, &app->level);
    EXPECT_FALSE(app->world.actors.empty());
    EXPECT_EQ(app->levelStartPath, "UNDERGROUND/T1U1.3DG");
    EXPECT_EQ(app->levelStartProfile, app->options.playerName);
    // 32 cells side by side, each a 64 pixel tile with a border pixel on both sides, make 2112. A
    // height of 34 is one row: 32 pixels and two borders.
    EXPECT_EQ(app->foregroundWidth, 32 * 66);
    EXPECT_EQ(app->foregroundHeight, 34);
    EXPECT_TRUE(app->hud.mapMarkersBuilt);
    // The start-up load posts the level's name instead of a briefing.
    ASSERT_FALSE(app->world.messages.entries.empty());
    const WorldMessage& banner = app->world.messages.entries.back();
    EXPECT_EQ(banner.text, app->content.levelName);
    EXPECT_EQ(banner.colour, 0xFFE010);
    EXPECT_EQ(banner.durationMs, 5000.0);
    // The App holds its own copy of the player's position, which a load has to bring in line with
    // the world.
    EXPECT_EQ(app->playerPosition.x, app->world.playerPosition().x);

    // A restart starts the level afresh and latches fire.
    app->world.placePlayer(100.0f, 100.0f);
    // Cleared, like the player moved to 100,100 above, so that the checks below can only pass if
    // the restart really sets them.
    app->inGame = false;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(restartLevel(*app)) << app->loadError;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->playerPosition.x, app->world.playerPosition().x);
    EXPECT_NE(app->world.playerPosition().x, 100.0f);
    EXPECT_TRUE(app->inGame);
    EXPECT_TRUE(app->fireLatched);
}

// Marks the running game with a position, a pause and a menu page, then validates a different
// level. A commit of even part of that level would show in one of the checks.
TEST(LevelLoad, ValidationChangesNothingOfThePlayingLevel) {
    auto app = openApp(sampleWorldTree());
    ASSERT_TRUE(load(*app, kLevel).ok) << app->loadError;
    app->world.placePlayer(200.0f, 220.0f);
    app->paused = true;
    app->menu.page = 2;
    // Read after the player is placed, so whatever the setup does to the revision is already
    // counted.
    const uint64_t revision = app->world.revision;
    const size_t actors = app->world.actors.size();

    const Printed printed = load(*app, "CAVE/T1C1.3DG", true);
    ASSERT_TRUE(printed.ok) << printed.err;
    // A passed validation still leaves this text in loadError. Whether it passed is told by the
    // return value alone.
    EXPECT_EQ(app->loadError, "Could not load level resources: CAVE/T1C1.3DG");
    EXPECT_EQ(app->content.levelPath, kLevel);
    EXPECT_EQ(app->levelStartPath, "UNDERGROUND/T1U1.3DG");
    EXPECT_EQ(app->world.revision, revision);
    EXPECT_EQ(app->world.actors.size(), actors);
    EXPECT_EQ(app->world.playerPosition().x, 200.0f);
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->menu.page, 2);
}

// Each case breaks one thing of a copy of the tree; the level loaded before plays on.
TEST(LevelLoad, BrokenCopiesFailWithTheirReasonAndKeepThePlayingLevel) {
    struct Case {
        const char* name;
        // Gets the root of the copied tree and runs after the first level is loaded but before the
        // load under test.
        std::function<void(const fs::path&)> breakIt;
        std::string level;
        std::string error;      // empty: the line printed carries the error itself
        std::string errorLine;  // on standard error
    };
    // The first four cases fix both the error and the whole printed line. The last two fix only
    // the line's prefix: for "bad content" the output must be "content load failed: ", then
    // loadError, then a newline.
    const std::vector<Case> cases = {
        {"no level", [](const fs::path&) {}, "UNDERGROUND/NOPE.3DG", "Missing level: UNDERGROUND/NOPE.3DG",
         "level not found: UNDERGROUND/NOPE.3DG\n"},
        {"bad map", [](const fs::path& root) { std::ofstream(root / "UNDERGROUND/T1U1.3DG") << "not a map"; },
         kLevel, "Invalid level: UNDERGROUND/T1U1.3DG", "level parse failed: UNDERGROUND/T1U1.3DG\n"},
        {"no extension",
         [](const fs::path& root) { fs::copy_file(root / "UNDERGROUND/T1U1.3DG", root / "UNDERGROUND/T1U1"); },
         "UNDERGROUND/T1U1", "Could not load level resources: UNDERGROUND/T1U1", ""},
        {"no .3DX", [](const fs::path& root) { fs::remove(root / "UNDERGROUND/T1U1.3DX"); }, kLevel,
         "Missing or invalid terrain: UNDERGROUND/T1U1.3DI / .3DX",
         "terrain metadata missing or invalid for UNDERGROUND/T1U1.3DG\n"},
        {"bad content", [](const fs::path& root) { std::ofstream(root / "UNDERGROUND/T1U1.3DO") << "{{{"; }, kLevel,
         "", "content load failed: "},
        {"no HUD bank", [](const fs::path& root) { fs::remove(root / "COMMON/DATA/EXTRA/FAILED.GAF"); }, kLevel, "",
         "gameplay load failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps one breakage from reaching the next. Declared before the
        // App, it is deleted after the App is gone.
        TempFolder copy;
        fs::copy(sampleWorldTree(), copy.path, fs::copy_options::recursive);
        auto app = openApp(copy.path);
        // This level has to load while the copy is still whole, because one case removes a file
        // from the COMMON folder.
        ASSERT_TRUE(load(*app, "CAVE/T1C1.3DG").ok) << app->loadError;
        const size_t actors = app->world.actors.size();
        c.breakIt(copy.path);
        ASSERT_TRUE(app->resources.open(copy.path.string())); // the store lists the loose files anew

        const Printed printed = load(*app, c.level);
        EXPECT_FALSE(printed.ok);
        if (!c.error.empty()) {
            EXPECT_EQ(app->loadError, c.error);
            EXPECT_EQ(printed.err, c.errorLine);
        } else {
            EXPECT_FALSE(app->loadError.empty());
            EXPECT_EQ(printed.err, c.errorLine + app->loadError + "\n");
        }
        EXPECT_FALSE(app->loadingActive);
        EXPECT_EQ(app->content.levelPath, "CAVE/T1C1.3DG");
        EXPECT_EQ(app->world.content, &app->content);
        EXPECT_EQ(app->world.actors.size(), actors);
        EXPECT_EQ(app->levelStartPath, "CAVE/T1C1.3DG");
    }
}

TEST(LevelLoad, OnlyALevelTransitionKeepsTheHeldItemAnimations) {
    auto app = openApp(sampleWorldTree());
    // True stands for the level transition, false for any other load. The entry is set again in
    // each round, so the second round does not depend on what the first one left.
    for (const bool placeAtStart : {true, false}) {
        app->hud.heldItemAnimations["held"].sequence = 3;
        ASSERT_TRUE(load(*app, kLevel, false, placeAtStart).ok) << app->loadError;
        EXPECT_EQ(app->hud.heldItemAnimations.contains("held"), placeAtStart);
    }
}

TEST(LevelLoad, SessionLevelNameComesFromTheLevelStartsObjects) {
    auto app = openApp(sampleWorldTree());
    ASSERT_TRUE(load(*app, kLevel).ok) << app->loadError;
    EXPECT_EQ(sessionLevelName(*app), app->content.levelName);

    // Another level: its .3DO names it; a level without objects keeps the path.
    app->levelStartPath = "CAVE/T1C1.3DG";
    const std::string other = sessionLevelName(*app);
    EXPECT_FALSE(other.empty());
    // A name that differs from the path shows that it was read from the level's objects and is not
    // the fallback checked below.
    EXPECT_NE(other, "CAVE/T1C1.3DG");
    app->levelStartPath = "CAVE/NOPE.3DG";
    EXPECT_EQ(sessionLevelName(*app), "CAVE/NOPE.3DG");
}

// Type 0 follows the audioFrench flag. Types 1 and 2 are tried with the flag set the opposite way,
// which shows that the explicit choice wins.
TEST(LevelLoad, VoiceLanguage) {
    struct Case {
        int voiceType;
        bool audioFrench;
        const char* expected;
    };
    for (const Case& c : {Case{0, false, "ENGLISH"}, Case{0, true, "FRENCH"}, Case{1, true, "ENGLISH"},
                          Case{2, false, "FRENCH"}}) {
        GameOptions options;
        options.voiceType = c.voiceType;
        EXPECT_STREQ(voiceLanguageName(options, c.audioFrench), c.expected) << c.voiceType << c.audioFrench;
    }
}

// Colours are 16-bit with five bits a channel: 0x7C00 is red, 0x03E0 green and 0x001F blue. The
// key colour keeps the default of LevelTile.
LevelTile solidTile(uint16_t colour) {
    LevelTile tile;
    tile.width = kTileWidth;
    tile.height = kTileHeight;
    tile.pixels.assign(static_cast<size_t>(kTileWidth * kTileHeight), colour);
    return tile;
}

// Rows run from the top with four bytes a pixel: in an atlas 2112 wide, pixel 1,35 starts at byte
// (35 * 2112 + 1) * 4 = 295684. Nothing checks the range, so x and y must lie inside the atlas.
const uint8_t* pixelAt(const TileAtlas& atlas, int x, int y) {
    return atlas.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(atlas.width) + static_cast<size_t>(x)) * 4;
}

// With 32 columns, tile i has its cell at (i % 32) * 66, (i / 32) * 34, and its picture starts one
// pixel further in. Tile 32 is thus the first cell of the second row, at 0,34, with its picture
// from 1,35.
TEST(TileAtlas, CellsBordersAndTransparency) {
    std::vector<LevelTile> tiles(33, solidTile(0x001F));
    // Tile 32 (counted from 0): red, with a green right column and its key colour in the top left.
    LevelTile& last = tiles[32];
    last = solidTile(0x7C00);
    for (int y = 0; y < kTileHeight; ++y) {
        last.pixels[static_cast<size_t>(y * kTileWidth + kTileWidth - 1)] = 0x03E0;
    }
    last.pixels[0] = last.keyColor;
    tiles[1].pixels.pop_back(); // a size that does not match leaves its cell empty

    const TileAtlas atlas = buildTileAtlas(tiles, 32);
    ASSERT_EQ(atlas.width, 2112);
    ASSERT_EQ(atlas.height, 68);
    // The size checks are ASSERTs because the pixel checks below read through a raw pointer and
    // would run past a smaller buffer.
    ASSERT_EQ(atlas.pixels.size(), size_t{2112} * 68 * 4);

    const auto expectPixel = [&](int x, int y, std::vector<uint8_t> rgba) {
        const uint8_t* p = pixelAt(atlas, x, y);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), rgba) << x << "," << y;
    };
    expectPixel(1, 35, {255, 0, 255, 0}); // tile 32 starts here: its key colour is transparent
    expectPixel(2, 35, {255, 0, 0, 255});
    expectPixel(0, 34, {255, 0, 255, 0}); // the border repeats the corner
    expectPixel(0, 36, {255, 0, 0, 255});  // and the left column
    expectPixel(64, 40, {0, 255, 0, 255}); // the right column
    expectPixel(65, 67, {0, 255, 0, 255}); // and beyond it, on the bottom border row
    expectPixel(0, 0, {0, 0, 255, 255});   // tile 0's border
    // x 71 falls in the second cell, which spans 66 to 131. A cell that is left out stays zero in
    // all four channels, alpha included.
    expectPixel(66 + 5, 5, {0, 0, 0, 0});  // tile 1 was left out
    expectPixel(66 * 2 + 5, 40, {0, 0, 0, 0}); // no tile 33

    // Zero columns give an empty atlas of width 0; the row count cannot be worked out by dividing
    // by them.
    EXPECT_TRUE(buildTileAtlas(tiles, 0).pixels.empty());
    EXPECT_EQ(buildTileAtlas(tiles, 0).width, 0);
    // No tiles at all still make one row, so the atlas never gets a height of zero from an empty
    // level.
    EXPECT_EQ(buildTileAtlas({}, 32).height, 34);
}

TEST(TileAtlas, HeightLimitOfALevel) {
    // 482 rows of 34 pixels pass the 16384 every GL accepts.
    EXPECT_EQ(tileAtlasHeight(481 * 32, 32), 16354);
    // Rows are rounded up: 481 * 32 tiles fill 481 rows, 16354 pixels, and a single tile more
    // opens row 482, giving 482 * 34 = 16388.
    EXPECT_EQ(tileAtlasHeight(481 * 32 + 1, 32), 16388);
    EXPECT_EQ(maxTextureSide(), kTileAtlasFallbackLimit); // no context here
}

} // namespace
} // namespace kavel
