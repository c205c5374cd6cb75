/*
 * Checks the arithmetic that turns a window size into a logical canvas, bends points along the CRT
 * curve and maps window positions back to the canvas. These tests make no window or GL context, so
 * a Gfx here is plain state filled in by hand.
 */
#include "render/canvas.h"
#include "render/gfx.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(Canvas, WidensOrHeightensToTheWindowAspect)
{
    struct Case {
        int width;
        int height;
        float canvasWidth;
        float canvasHeight;
    };
    // One side stays at its minimum, 640 or 480, and the other grows to the window's shape:
    // 1920x1080 gives 480 * 1920 / 1080 = 853.333 wide. Sides below 1 count as 1, so 0x0 is square
    // and -5x480 gives 640 * 480 = 307200 high.
    const Case cases[] = {
        {1280, 960, 640.0f, 480.0f},   {640, 480, 640.0f, 480.0f},  {1920, 1080, 853.333f, 480.0f},
        {600, 800, 640.0f, 853.333f},  {1000, 1000, 640.0f, 640.0f}, {0, 0, 640.0f, 640.0f},
        {1, 1, 640.0f, 640.0f},        {-5, 480, 640.0f, 307200.0f},
    };
    for (const Case& c : cases) {
        const CanvasSize size = canvasSize(c.width, c.height);
        EXPECT_NEAR(size.width, c.canvasWidth, 0.01f) << c.width << "x" << c.height;
        // Neighbouring floats near 307200 are about 0.03 apart, so the height needs a wider
        // tolerance than the width.
        EXPECT_NEAR(size.height, c.canvasHeight, 0.5f) << c.width << "x" << c.height;
    }
}

TEST(Canvas, CrtStretchOfA4To3Picture)
{
    const CrtGeometry g = crtGeometry(640.0f, 480.0f);
    EXPECT_FLOAT_EQ(g.aspectX, 1.0f);
    EXPECT_FLOAT_EQ(g.aspectY, 0.75f);
    EXPECT_NEAR(g.stretchX, 0.0f, 1e-6f);
    EXPECT_NEAR(g.stretchY, 0.00106f, 0.00002f);
    EXPECT_NEAR(g.stretchScale, 0.97285f, 0.00005f);
}

TEST(Canvas, InverseWarpUndoesTheForwardWarp)
{
    const CrtGeometry g = crtGeometry(853.333f, 480.0f);
    for (const CrtPoint u : {CrtPoint{0.0f, 0.0f}, CrtPoint{0.3f, -0.2f}, CrtPoint{-0.45f, 0.25f}, CrtPoint{0.1f, 0.4f}}) {
        const CrtPoint p = crtForwardWarp(g, u);
        const CrtPoint back = crtInverseWarp(g, p);
        EXPECT_NEAR(back.x, u.x, 2e-4f);
        EXPECT_NEAR(back.y, u.y, 2e-4f);
    }
}

TEST(Canvas, WindowToLogicalFollowsTheCrtCurve)
{
    Gfx gfx;
    gfx.windowWidth = 1280;
    gfx.windowHeight = 960;
    auto [x, y] = gfx.windowToLogical(640.0f, 480.0f);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 240.0f);

    gfx.crt.enabled = true;
    struct Case {
        float x, y, logicalX, logicalY;
    };
    // With the curve on, the window's centre moves up to 239.32 but stays at 320 across, and the
    // corners land outside the 640x480 canvas.
    for (const Case c : {Case{640.0f, 480.0f, 320.0f, 239.32f}, Case{0.0f, 0.0f, -17.78f, -13.28f},
                         Case{1280.0f, 960.0f, 659.27f, 494.54f}}) {
        std::tie(x, y) = gfx.windowToLogical(c.x, c.y);
        EXPECT_NEAR(x, c.logicalX, 0.01f) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.logicalY, 0.01f) << c.x << "," << c.y;
    }
}

TEST(Canvas, ViewSizeFollowsTheWindowNotTheDrawable)
{
    Gfx gfx;
    gfx.windowWidth = 960;
    gfx.windowHeight = 540;
    gfx.drawableWidth = 1920;
    gfx.drawableHeight = 1080;
    auto [w, h] = gfx.logicalViewSize();
    EXPECT_NEAR(w, 853.333f, 0.01f);
    EXPECT_FLOAT_EQ(h, 480.0f);
    // Both sizes above are 16:9 and would give the same view. Only an empty window beside the
    // unchanged drawable tells them apart.
    gfx.windowWidth = 0;
    gfx.windowHeight = 0;
    std::tie(w, h) = gfx.logicalViewSize();
    EXPECT_FLOAT_EQ(w, 640.0f);
    EXPECT_FLOAT_EQ(h, 640.0f);
}

TEST(Canvas, ShutdownWithoutAContextForgetsStateTwice)
{
    Gfx gfx;
    EXPECT_EQ(gfx.brightness, 50);
    EXPECT_TRUE(gfx.swapOnPresent);
    EXPECT_EQ(gfx.crt.kind, kScreenEffectCrt);
    EXPECT_EQ(gfx.sceneFilters.kind, kScreenEffectSceneFilters);
    EXPECT_EQ(gfx.crt.retroWarmLocation, -1);
    EXPECT_EQ(gfx.sceneFilters.useSharpenLocation, -1);

    gfx.boundTexture = 7;
    gfx.scratchRgba.assign(64, 1);
    gfx.textures[7] = TextureInfo{4, 4, 0, 0, false, 64};
    gfx.crt.retroWarm = 2;
    gfx.shutdown();
    gfx.shutdown();
    EXPECT_EQ(gfx.boundTexture, 0u);
    EXPECT_TRUE(gfx.textures.empty());
    // Capacity, not size, is checked: shutdown has to release the buffer's memory. The retroWarm
    // setting must survive.
    EXPECT_EQ(gfx.scratchRgba.capacity(), 0u);
    EXPECT_EQ(gfx.crt.retroWarm, 2);
    EXPECT_EQ(gfx.glContext, nullptr);
}

} // namespace
} // namespace kavel
