// The thumbnail of a save, read back from a real window: the logical 640 x 480 view, sampled down
// to 224 x 168, bottom row first, blue-green-red after the picture's header.

#include "app/session/save_game.h"

#include "app/app.h"
#include "persist/save/save_thumbnail.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <memory>

namespace kavel {
namespace {

using Rgb = std::array<uint8_t, 3>;

// Coloured rectangles are drawn into a real OpenGL window, and the bytes captureThumbnail returns
// are checked for header, orientation, channel order and cropping. Each Block is a rectangle in
// logical view units with y growing downwards, while thumbnailPixel counts rows upwards, so the
// top of the view is found in the high rows. A test must call openWindow before draw, and draw
// before it captures.
struct Block {
    float x0, y0, x1, y1;
    Rgb colour;
};

// Column c and row r counted from the bottom, as red-green-blue.
Rgb thumbnailPixel(const std::vector<uint8_t>& file, int c, int r) {
    // Rows follow one another without padding at three bytes a pixel: column 1 of row 2 starts (2
    // * 224 + 1) * 3 = 1347 bytes after the header.
    const size_t at = kThumbnailHeaderBytes + (static_cast<size_t>(r) * kThumbnailWidth + static_cast<size_t>(c)) * 3;
    return {file[at + 2], file[at + 1], file[at]};
}

class ThumbnailWindow : public ::testing::Test {
protected:
    std::unique_ptr<App> app = std::make_unique<App>();

    // A fatal assertion in a helper returns only from the helper, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void openWindow(int width, int height) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // SDL applies these attributes when the window and its context are created, so they have
        // to be set before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        app->window = SDL_CreateWindow("thumbnail test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                       height, SDL_WINDOW_OPENGL);
        ASSERT_NE(app->window, nullptr) << SDL_GetError();
        testing::internal::CaptureStdout();
        const bool ready = app->gfx.init(app->window);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ready);
    }
    // Runs even when openWindow stopped halfway, hence the null check. The graphics side is shut
    // down while its window still exists, and both pointers to the window are cleared once it is
    // gone.
    void TearDown() override {
        app->gfx.shutdown();
        if (app->window != nullptr) {
            SDL_DestroyWindow(app->window);
            app->window = nullptr;
            app->gfx.window = nullptr;
        }
        SDL_Quit();
    }

    void draw(const std::vector<Block>& blocks) {
        app->gfx.begin2D(640, 480);
        app->gfx.clear(0.0f, 0.0f, 0.0f);
        for (const Block& block : blocks) {
            const uint8_t rgba[4] = {block.colour[0], block.colour[1], block.colour[2], 255};
            // A single opaque texel stretched over the quad gives a flat colour, so sampling down
            // cannot blend anything inside a block.
            const uint32_t texture = app->gfx.createTexture(rgba, 1, 1, false);
            app->gfx.beginQuads(texture, false, nullptr);
            app->gfx.emitQuad(block.x0, block.y0, 0, 0, block.x1, block.y0, 1, 0, block.x1, block.y1, 1, 1, block.x0,
                              block.y1, 0, 1);
            app->gfx.endQuads();
            app->gfx.destroyTexture(texture);
        }
    }
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

TEST_F(ThumbnailWindow, QuartersOfTheViewLandInTheirCorners) {
    ASSERT_NO_FATAL_FAILURE(openWindow(640, 480));
    draw({{0, 0, 320, 240, kRed}, {320, 0, 640, 240, kGreen}, {0, 240, 320, 480, kBlue}, {320, 240, 640, 480, kWhite}});
    const std::vector<uint8_t> file = captureThumbnail(*app);
    // 224 * 168 * 3 = 112896 bytes of pixels, plus 18 for the header.
    ASSERT_EQ(file.size(), 112914u);
    EXPECT_EQ(file[2], 2);                       // uncompressed true colour
    EXPECT_EQ(file[12] | (file[13] << 8), 224); // width
    EXPECT_EQ(file[14] | (file[15] << 8), 168); // height
    EXPECT_EQ(file[16], 24);
    // Columns 111 and 112 and rows 83 and 84 lie on either side of the middle, so being off by one
    // shows up, as do a flipped picture and swapped red and blue.
    const std::tuple<int, int, Rgb> samples[] = {
        {0, 0, kBlue},   {111, 83, kBlue},  {112, 0, kWhite}, {223, 83, kWhite},
        {0, 84, kRed},   {111, 167, kRed},  {112, 84, kGreen}, {223, 167, kGreen},
    };
    for (const auto& [c, r, colour] : samples) {
        EXPECT_EQ(thumbnailPixel(file, c, r), colour) << c << ", " << r;
    }
}

TEST_F(ThumbnailWindow, AWideWindowKeepsTheLogicalViewOnly) {
    ASSERT_NO_FATAL_FAILURE(openWindow(1280, 720));
    // The view is 853 wide: the part right of 640 is not in the picture.
    draw({{0, 0, 640, 480, kRed}, {640, 0, 900, 480, kGreen}});
    // The test means something only if the drawable really is the wide one asked for.
    ASSERT_EQ(app->gfx.drawableWidth, 1280);
    const std::vector<uint8_t> file = captureThumbnail(*app);
    ASSERT_EQ(file.size(), 112914u);
    // Column 223 samples near 638 in the logical view, still red. Had the whole 853 been squeezed
    // in, it would fall near 850, inside the green block.
    for (const int c : {0, 100, 223}) {
        for (const int r : {0, 167}) {
            EXPECT_EQ(thumbnailPixel(file, c, r), kRed) << c << ", " << r;
        }
    }
}

TEST_F(ThumbnailWindow, NoPictureWithAMenuOrWithoutAWindow) {
    ASSERT_NO_FATAL_FAILURE(openWindow(640, 480));
    draw({{0, 0, 640, 480, kRed}});
    // The window and the drawn frame are still there, so the open menu page alone has to account
    // for the empty result.
    app->menu.page = 1;
    EXPECT_TRUE(captureThumbnail(*app).empty());
    App windowless;
    EXPECT_TRUE(captureThumbnail(windowless).empty());
}

} // namespace
} // namespace kavel
