// Runs with MESA_GL_VERSION_OVERRIDE=2.0 (set by CTest): a real context below 2.1.
#include "gl_window.h"

namespace kavel {
namespace {

class Gl20Test : public test::GlWindowTest {};

TEST_F(Gl20Test, EveryShaderPassRefusesAndTheFrameGoesOn)
{
    openWindow(640, 480);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Searching from the end with position 0 tests the prefix only; without the forced version the
    // test stops here.
    ASSERT_EQ(version.rfind("2.0", 0), 0u) << version;

    std::string error;
    EXPECT_FALSE(gfx.crt.setEnabled(true, error));
    EXPECT_EQ(error, "Graphics effects require OpenGL2.1 or newer");
    error.clear();
    EXPECT_FALSE(gfx.sceneFilters.setEnabled(true, error));
    EXPECT_EQ(error, "Graphics effects require OpenGL2.1 or newer");
    EXPECT_FALSE(gfx.smaa.setEnabled(true, error));
    EXPECT_EQ(error, "SMAA requires OpenGL 3.0 or newer");
    EXPECT_FALSE(gfx.crt.enabled);
    EXPECT_FALSE(gfx.sceneFilters.enabled);
    EXPECT_FALSE(gfx.smaa.enabled);
    // A refused pass holds no program.
    EXPECT_EQ(gfx.crt.program, 0u);

    startFrame(128, 128, 128);
    gfx.applySceneEffects();
    // Brightness 100 scales by 1.25, so 128 becomes 160: present and its brightness step still
    // work after the refusals.
    gfx.brightness = 100;
    gfx.present();
    EXPECT_NEAR(read().at(320, 240, 0), 160, 1);
}

} // namespace
} // namespace kavel
