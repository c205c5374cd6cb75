// The frame drawn in a real window on the sample world's App, read back: the tile layers from the
// atlas, the foreground callback, the centred frame, the level-end still, the overlays, and
// screenshots. A failing test saves its frame as a PPM.

#include "app/app_window.h"
#include "app/session/frame_render.h"
#include "app/session/level_load.h"
#include "app/screens/overlays.h"
#include "bench/benchmark_scenes.h"
#include "persist/atomic_file.h"
#include "render/scene/draw_order.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRed = 0x7C00;
constexpr uint16_t kGreen = 0x03E0;
constexpr uint16_t kBlue = 0x001F;
constexpr uint16_t kGrey = (10 << 10) | (20 << 5) | 5;

LevelTile solidTile(uint16_t colour) {
    LevelTile tile;
    tile.width = kTileWidth;
    tile.height = kTileHeight;
    tile.pixels.assign(static_cast<size_t>(kTileWidth * kTileHeight), colour);
    return tile;
}

int channel(int c5) {
    return c5 * 255 / 31;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FrameGl : test::AppWindow {
    test::Frame frame;

    void TearDown() override {
        if (HasFailure() && !frame.rgba.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            test::savePpm(frame, std::string(info->test_suite_name()) + "." + info->name() + ".ppm");
        }
        benchmarkStatusText.clear();
        test::AppWindow::TearDown();
    }

    test::Frame read() {
        glFinish();
        frame = test::readFrame(app->gfx.drawableWidth, app->gfx.drawableHeight);
        return frame;
    }

    // A 4 x 3 map of two layers over tiles red, green (its left half transparent), blue and grey.
    void useSmallLevel() {
        Level level;
        level.width = 4;
        level.height = 3;
        level.tiles = {solidTile(kRed), solidTile(kGreen), solidTile(kBlue), solidTile(kGrey)};
        for (int y = 0; y < kTileHeight; ++y) {
            for (int x = 0; x < kTileWidth / 2; ++x) {
                level.tiles[1].pixels[static_cast<size_t>(y * kTileWidth + x)] = kTileKeyColor;
            }
        }
        level.layers.assign(2, std::vector<uint32_t>(12, 1));
        level.layers[0][1] = 99;  // above the tile count: skipped
        level.layers[0][4] = 4;   // (0, 1) grey
        level.layers[1].assign(12, 0);
        level.layers[1][6] = 2;   // (2, 1) green over red
        app->level = std::move(level);
        const TileAtlas atlas = buildTileAtlas(app->level.tiles, kTileAtlasPerRow);
        app->gfx.destroyTexture(app->foregroundTexture);
        app->foregroundTexture = app->gfx.createTexture(atlas.pixels.data(), atlas.width, atlas.height, false);
        app->foregroundWidth = atlas.width;
        app->foregroundHeight = atlas.height;
    }

    // The sample level's view replaced by one picture of a single colour, no scene.
    void showPicture(uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> rgba(640 * 480 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = 255;
        }
        app->gfx.destroyTexture(app->screenPictureTexture);
        app->screenPictureTexture = app->gfx.createTexture(rgba.data(), 640, 480, false);
        app->sceneReady = false;
    }
};

void expectPixel(const test::Frame& frame, int x, int y, int r, int g, int b, int tolerance = 2) {
    EXPECT_NEAR(frame.at(x, y, 0), r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(frame.at(x, y, 1), g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(frame.at(x, y, 2), b, tolerance) << "at " << x << "," << y;
}

TEST_F(FrameGl, TileLayersFromTheAtlasInLayerOrder) {
    openApp(640, 480, false);
    useSmallLevel();
    // The camera left of and above the map: the window starts at column 0, row 0.
    app->viewOrigin = {-100.0f, -50.0f};
    const TileWindow window = tileWindowFor(-100.0f, -50.0f, 640.0f, 480.0f, 4, 3);
    EXPECT_EQ(window.firstColumn, 0);
    EXPECT_EQ(window.firstRow, 0);
    app->gfx.begin2D(640, 480);
    app->gfx.clear(0.0f, 0.0f, 0.0f);
    drawTileLayers(*app, window);
    read();

    const int full = channel(31);
    expectPixel(frame, 100 + 32, 50 + 16, full, 0, 0);                  // (0, 0) red
    expectPixel(frame, 100 + 64 + 32, 50 + 16, 0, 0, 0);                // (1, 0): tile 99 skipped
    expectPixel(frame, 100 + 16, 50 + 32 + 16, channel(10), channel(20), channel(5)); // (0, 1) grey
    expectPixel(frame, 100 + 128 + 10, 50 + 32 + 16, full, 0, 0);       // (2, 1) left: red through
    expectPixel(frame, 100 + 128 + 54, 50 + 32 + 16, 0, full, 0);       // (2, 1) right: green on top
    expectPixel(frame, 100 + 256 + 10, 50 + 16, 0, 0, 0);               // beyond the map's last column
    expectPixel(frame, 100 + 10, 50 + 96 + 10, 0, 0, 0);                // below the last row
    // Tile edges sit on whole pixels: no neighbour of the atlas bleeds in.
    expectPixel(frame, 100, 50, full, 0, 0);
    expectPixel(frame, 100 + 63, 50 + 31, full, 0, 0);
}

TEST_F(FrameGl, ForegroundTileCoversWhatWasDrawnBehindIt) {
    openApp(640, 480, false);
    useSmallLevel();
    app->viewOrigin = {0.0f, 0.0f};
    app->gfx.begin2D(640, 480);
    app->gfx.clear(0.0f, 0.0f, 0.0f);
    drawTileLayers(*app, tileWindowFor(0.0f, 0.0f, 640.0f, 480.0f, 4, 3));
    // A "sprite" over cells (1, 2) and (2, 2), then the scene's raised tile (blue, 0-based 2) on (2, 2).
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(70.0f, 66.0f);
    glVertex2f(180.0f, 66.0f);
    glVertex2f(180.0f, 90.0f);
    glVertex2f(70.0f, 90.0f);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    drawForegroundTile(*app, ForegroundTile{2, 2, 2, 2});
    drawNoForegroundTile(ForegroundTile{1, 2, 2, 2});
    read();
    expectPixel(frame, 100, 80, 255, 255, 0);          // (1, 2): the sprite stays in front
    expectPixel(frame, 150, 80, 0, 0, channel(31));    // (2, 2): the raised tile hides it
}

TEST_F(FrameGl, NarrowWindowCentresTheFrameVertically) {
    openApp(600, 800, false);
    showPicture(200, 0, 0);
    render(*app, 1.0f);
    read();
    ASSERT_EQ(frame.width, 600);
    // 640 x 853.3 logical at 0.9375 pixels each: the picture spans rows 175 to 625.
    expectPixel(frame, 300, 400, 200, 0, 0);
    expectPixel(frame, 300, 180, 200, 0, 0);
    expectPixel(frame, 300, 620, 200, 0, 0);
    expectPixel(frame, 300, 165, 8, 8, 13);
    expectPixel(frame, 300, 635, 8, 8, 13);
}

TEST_F(FrameGl, LevelEndStillIsCopiedAboveTwoAndAHalfSecondsThenFaded) {
    openApp(640, 480, false);
    showPicture(200, 0, 0);
    app->world.levelEndCountdownMs = 3000.0;
    render(*app, 1.0f);
    EXPECT_NE(app->levelEndStillTexture, 0u);
    EXPECT_EQ(app->levelEndFlashStep, 6);

    // The view changes, but the frames under the fade show the still taken before.
    showPicture(0, 0, 200);
    app->world.levelEndCountdownMs = 1000.0;
    render(*app, 1.0f);
    read();
    // ln((e - 1) x 0.4 + 1) x -510 = -266: white at 11/256 over the still.
    expectPixel(frame, 320, 240, 200 + (255 - 200) * 11 / 256, 11, 11, 3);

    // Over: the still is gone and the level-end state is reset.
    app->world.levelEndCountdownMs = 0.0;
    render(*app, 1.0f);
    read();
    EXPECT_EQ(app->levelEndStillTexture, 0u);
    EXPECT_EQ(app->levelEndFlashStep, -1);
    expectPixel(frame, 320, 240, 0, 0, 200);
}

TEST_F(FrameGl, OverlayPanels) {
    openApp(640, 480, false);
    showPicture(200, 200, 200);
    const int dimmed = 200 * 35 / 100; // black at 0.65
    // Off: no panel.
    render(*app, 1.0f);
    read();
    expectPixel(frame, 225, 74, 200, 200, 200);

    // FPS only: 220 x 28 from (10, 72), with the frame rate and the resident set.
    app->options.fpsCounter = true;
    render(*app, 1.0f);
    read();
    EXPECT_EQ(app->rssText.rfind("RSS ", 0), 0u);
    EXPECT_NE(app->rssText, "RSS N/A");
    expectPixel(frame, 12, 74, dimmed, dimmed, dimmed, 3);
    expectPixel(frame, 228, 98, dimmed, dimmed, dimmed, 3);
    expectPixel(frame, 232, 74, 200, 200, 200);
    expectPixel(frame, 100, 102, 200, 200, 200);

    // Full: 480 wide and nine lines, the four audio lines among them.
    app->debug = true;
    app->debugOverlayNextMs = 0;
    render(*app, 1.0f);
    read();
    ASSERT_EQ(app->debugOverlayLines.size(), 9u);
    EXPECT_EQ(app->debugOverlayLines[0].rfind("RAM MIB: RSS ", 0), 0u);
    EXPECT_EQ(app->debugOverlayLines[3].rfind("OBJECTS ", 0), 0u);
    EXPECT_EQ(app->debugOverlayLines[5], "AUDIO 0 PLAYING  DROP 0  STEAL 0  UNDERRUN 0");
    EXPECT_EQ(app->debugOverlayLines[6], "FX 0  CUE 0  AMBIENT 0  VOICE 0  MUSIC 0");
    EXPECT_EQ(app->debugOverlayLines[8].rfind("PEAK 0.000  CLIP 0  AUDIO AVG/MAX 0.00/0.00 MS", 0), 0u);
    expectPixel(frame, 478, 278, dimmed, dimmed, dimmed, 3);
    expectPixel(frame, 482, 278, 200, 200, 200);
    expectPixel(frame, 478, 282, 200, 200, 200);

    // The benchmark bar shows whatever the overlay state.
    app->debug = false;
    app->options.fpsCounter = false;
    benchmarkStatusText = "scene 1/8";
    render(*app, 1.0f);
    read();
    expectPixel(frame, 10, 447, 40, 40, 40, 3);
    expectPixel(frame, 630, 476, 40, 40, 40, 3);
    expectPixel(frame, 320, 440, 200, 200, 200);
}

TEST_F(FrameGl, ScreenshotsAreWholeOrAbsent) {
    openApp(640, 480, false);
    const fs::path folder = fs::temp_directory_path() / ("frame-shot-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    app->gfx.begin2D(640, 480);
    app->gfx.clear(0.2f, 0.4f, 0.6f);
    glFinish();

    const fs::path shot = folder / "two.ppm";
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(writeScreenshot(shot.string(), 2, 1));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "saved screenshot " + shot.string() + "\n");
    EXPECT_EQ(readBytes(shot), std::string("P6\n2 1\n255\n") + "\x33\x66\x99\x33\x66\x99");

    // A folder that does not exist: a clear line and no file.
    const fs::path missing = folder / "missing" / "x.ppm";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeScreenshot(missing.string(), 2, 1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "screenshot write failed: " + missing.string() + "\n");
    EXPECT_FALSE(fs::exists(missing));

    // A write failing half-way keeps the older picture whole and leaves no temporary file.
    atomicWriteTestHook = [](AtomicWriteStep step, const std::string&, size_t) {
        return step == AtomicWriteStep::write ? ENOSPC : 0;
    };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeScreenshot(shot.string(), 64, 64));
    ::testing::internal::GetCapturedStderr();
    atomicWriteTestHook = nullptr;
    EXPECT_EQ(readBytes(shot).size(), 17u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
    fs::remove_all(folder);
}

} // namespace
} // namespace kavel
