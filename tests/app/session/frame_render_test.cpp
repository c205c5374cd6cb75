// The frame's geometry without a window: the logical view with the centred 640x480 frame, and the
// window of map cells a view touches.

#include "app/session/frame_render.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(FrameView, WiderWindowsWidenTheViewNarrowerOnesHeighten) {
    const struct {
        int width, height;
        float viewWidth, viewHeight, g, h;
    } cases[] = {
        {640, 480, 640.0f, 480.0f, 0.0f, 0.0f},
        {1280, 960, 640.0f, 480.0f, 0.0f, 0.0f},
        {1920, 1080, 853.333f, 480.0f, 106.667f, 0.0f},
        {600, 800, 640.0f, 853.333f, 0.0f, 186.667f}, // narrower than 4:3: H grows, g stays 0
        {1, 1, 640.0f, 640.0f, 0.0f, 80.0f},          // sides below 2 read as 1
        {0, 0, 640.0f, 640.0f, 0.0f, 80.0f},
    };
    for (const auto& c : cases) {
        const FrameView view = frameView(c.width, c.height);
        EXPECT_NEAR(view.width, c.viewWidth, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR(view.height, c.viewHeight, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR(view.offsetX, c.g, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR(view.offsetY, c.h, 0.01f) << c.width << "x" << c.height;
    }
}

TEST(TileWindow, MarginsAndClampingToTheMap) {
    const struct {
        float x, y;
        int32_t firstColumn, lastColumn, firstRow, lastRow;
    } cases[] = {
        {-100.0f, -100.0f, 0, 9, 0, 13},   // near the top-left corner: starts at 0, 0
        {0.0f, 0.0f, 0, 11, 0, 16},
        {640.0f, 320.0f, 9, 21, 8, 26},    // (640 - 64) / 64, (640 + 640 + 64) / 64, ...
        {5000.0f, 4000.0f, 77, 79, 123, 129}, // past the bottom-right: the last column and row
    };
    for (const auto& c : cases) {
        const TileWindow window = tileWindowFor(c.x, c.y, 640.0f, 480.0f, 80, 130);
        EXPECT_EQ(window.firstColumn, c.firstColumn) << c.x;
        EXPECT_EQ(window.lastColumn, c.lastColumn) << c.x;
        EXPECT_EQ(window.firstRow, c.firstRow) << c.y;
        EXPECT_EQ(window.lastRow, c.lastRow) << c.y;
    }
    // An empty map gives an empty window; a far origin never overflows.
    const TileWindow empty = tileWindowFor(0.0f, 0.0f, 640.0f, 480.0f, 0, 0);
    EXPECT_LT(empty.lastColumn, empty.firstColumn);
    EXPECT_LT(empty.lastRow, empty.firstRow);
    const TileWindow far = tileWindowFor(3.0e38f, -3.0e38f, 640.0f, 480.0f, 80, 130);
    EXPECT_LT(far.lastColumn, far.firstColumn);
    EXPECT_LT(far.lastRow, far.firstRow);
}

} // namespace
} // namespace kavel
