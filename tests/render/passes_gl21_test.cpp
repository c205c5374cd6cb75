// Runs with MESA_GL_VERSION_OVERRIDE=2.1 (set by CTest): the version the game asks for.
#include "gl_window.h"

namespace kavel {
namespace {

class Gl21Test : public test::GlWindowTest {};

TEST_F(Gl21Test, SmaaRefusesWhileTheOtherPassesRun)
{
    openWindow(640, 480);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_EQ(version.rfind("2.1", 0), 0u) << version;

    std::string error;
    EXPECT_FALSE(gfx.smaa.setEnabled(true, error));
    EXPECT_EQ(error, "SMAA requires OpenGL 3.0 or newer");
    EXPECT_FALSE(gfx.smaa.enabled);
    EXPECT_EQ(gfx.smaa.programs[0], 0u);

    // At least one filter gives the scene pass work. Sharpening leaves flat grey alone, so the
    // values below come from the CRT pass.
    gfx.sceneFilters.useSharpen = 1;
    ASSERT_TRUE(gfx.sceneFilters.setEnabled(true, error)) << error;
    ASSERT_TRUE(gfx.crt.setEnabled(true, error)) << error;
    startFrame(128, 128, 128);
    ::testing::internal::CaptureStderr();
    // A pass that fails while drawing reports on stderr and is switched off, so empty output shows
    // that both ran.
    gfx.applySceneEffects();
    gfx.present();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(gfx.crt.enabled);
    const test::Frame frame = read();
    // The column mask gives 128 * 1.04 = 133 on even columns and 128 * 0.96 = 123 on odd ones.
    EXPECT_NEAR(frame.at(320, 240, 0), 133, 1);
    EXPECT_NEAR(frame.at(321, 240, 0), 123, 1);
}

} // namespace
} // namespace kavel
