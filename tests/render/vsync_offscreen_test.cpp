// Runs with SDL_VIDEODRIVER=offscreen (set by CTest): a headless driver never paces by VSync.
#include "gl_window.h"

namespace kavel {
namespace {

class OffscreenTest : public test::GlWindowTest {};

TEST_F(OffscreenTest, VSyncIsNeverAskedFor)
{
    openWindow(640, 480);
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    EXPECT_EQ(initOutput.rfind("frame pacing: software deadline pacing (VSync unavailable)\n", 0), 0u) << initOutput;
    EXPECT_FALSE(gfx.vsyncActive);

    // An interval of 1 set behind the renderer's back goes back to 0.
    ASSERT_EQ(SDL_GL_SetSwapInterval(1), 0) << SDL_GetError();
    ASSERT_EQ(SDL_GL_GetSwapInterval(), 1);
    std::string error = "stale";
    EXPECT_TRUE(gfx.setVSync(true, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    EXPECT_FALSE(gfx.vsyncActive);

    // Quads draw as on a display.
    startFrame(0, 255, 0);
    EXPECT_EQ(read().at(10, 10, 1), 255);
}

} // namespace
} // namespace kavel
