/*
 * Draws known pictures into a real window, runs the CRT, scene filter, SMAA, wave and brightness
 * passes over them, and compares the pixels read back with computed values or with the frame
 * before. Most tests set an effect's switches, enable it, start a frame, and then call
 * applySceneEffects for the scene passes or present for the CRT. The last tests look at behaviour
 * around the drawing: fallback programs, a pass that fails and is switched off, and GL state,
 * which is captured before and after and must match.
 */
#include "gl_window.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kavel {
namespace {

using test::Frame;
using test::GlWindowTest;

// Snapshot of the GL state that a pass could leave changed, taken by read and compared by
// expectSameState.
struct GlState {
    GLint texture0 = 0;
    GLint activeUnit = 0;
    GLint program = 0;
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint unpackAlignment = 0;
    GLint blendSource = 0;
    GLint blendDestination = 0;
    GLboolean blend = GL_FALSE;
    GLboolean texturing = GL_FALSE;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint matrixMode = 0;

    static GlState read()
    {
        GlState s;
        GLint unit = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        s.activeUnit = unit;
        // The texture binding is kept per unit, so unit 0 must be active for the query. The
        // caller's unit is put back at once, as the snapshot must not alter what it measures.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture0);
        glActiveTexture(static_cast<GLenum>(unit));
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
        glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
        s.blend = glIsEnabled(GL_BLEND);
        // Also a per-unit value: it belongs to the caller's active unit, which is current again by
        // now.
        s.texturing = glIsEnabled(GL_TEXTURE_2D);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        return s;
    }
};

// Leaves out texture0, which the restore test compares with the renderer's own record of the bound
// texture instead. The pass name tells apart failures from a loop.
void expectSameState(const GlState& a, const GlState& b, const char* pass)
{
    EXPECT_EQ(a.activeUnit, b.activeUnit) << pass;
    EXPECT_EQ(a.program, b.program) << pass;
    EXPECT_EQ(a.drawFramebuffer, b.drawFramebuffer) << pass;
    EXPECT_EQ(a.readFramebuffer, b.readFramebuffer) << pass;
    EXPECT_EQ(a.unpackAlignment, b.unpackAlignment) << pass;
    EXPECT_EQ(a.blendSource, b.blendSource) << pass;
    EXPECT_EQ(a.blendDestination, b.blendDestination) << pass;
    EXPECT_EQ(a.blend, b.blend) << pass;
    EXPECT_EQ(a.texturing, b.texturing) << pass;
    EXPECT_TRUE(std::equal(a.viewport, a.viewport + 4, b.viewport)) << pass;
    EXPECT_EQ(a.matrixMode, b.matrixMode) << pass;
}

// The same curve as GLSL's smoothstep, so expected values follow the shader: 0 up to edge0, 1 from
// edge1, and 0.5 halfway. The edges must differ, or the division has a zero divisor.
float smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The CRT pass's row coordinate at a drawable pixel (column x, GL row y), computed on the CPU.
float crtRow(float x, float y, float dw, float dh, float canvasWidth, float canvasHeight)
{
    const CrtGeometry g = crtGeometry(canvasWidth, canvasHeight);
    // Adding 0.5 takes the pixel's centre, and subtracting 0.5 after the division puts the origin
    // in the middle of the screen, where the warp is centred. Aspect and stretch then bring the
    // point into the warp's coordinates.
    const CrtPoint c{((x + 0.5f) / dw - 0.5f) * g.aspectX * g.stretchScale + g.stretchX,
                     ((y + 0.5f) / dh - 0.5f) * g.aspectY * g.stretchScale + g.stretchY};
    // Goes from the screen back to the picture, the direction a fragment shader needs. The
    // geometry comes from the renderer's own functions, so the test compares the shader with them.
    const CrtPoint q = crtInverseWarp(g, c);
    // Undoes the aspect and the centring to get a canvas row. Without any warp, y = 480 of 960
    // would give (480.5 / 960) * 480 = 240.25.
    return (q.y / g.aspectY + 0.5f) * canvasHeight;
}

class PostPassTest : public GlWindowTest {
protected:
    // Must return void because it uses ASSERT. A fatal failure leaves only this helper, and the
    // calling test goes on.
    void enable(ScreenEffect& effect)
    {
        std::string error;
        ASSERT_TRUE(effect.setEnabled(true, error)) << error;
        EXPECT_TRUE(error.empty());
    }
};

TEST_F(PostPassTest, CrtMasksColumnsAndBlacksTheCorners)
{
    openWindow(640, 480);
    enable(gfx.crt);
    startFrame(128, 128, 128);
    gfx.present();
    const Frame frame = read();
    // Near the middle, with one pixel per canvas row, the scanlines are faded out and the column
    // mask remains: 128 * 1.04 = 133 and 128 * 0.96 = 123. Green has the opposite phase to red and
    // blue.
    for (int y : {200, 240, 280}) {
        for (int x = 200; x < 440; ++x) {
            const bool even = x % 2 == 0;
            ASSERT_NEAR(frame.at(x, y, 0), even ? 133 : 123, 1) << x << "," << y;
            ASSERT_NEAR(frame.at(x, y, 1), even ? 123 : 133, 1) << x << "," << y;
            ASSERT_NEAR(frame.at(x, y, 2), even ? 133 : 123, 1) << x << "," << y;
        }
    }
    // The curved picture does not reach the window's corners, so they stay black.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 479}, std::pair{639, 479}}) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(frame.at(x, y, c), 0) << x << "," << y;
    }
}

TEST_F(PostPassTest, CrtScanlinesAtTwoPixelsPerRow)
{
    openWindow(1280, 960);
    enable(gfx.crt);
    startFrame(128, 128, 128);
    gfx.present();
    const Frame frame = read();
    const int x = 640;
    int lowest = 255;
    int highest = 0;
    for (int top = 300; top < 660; ++top) {
        // Frame rows count from the top and GL rows from the bottom, hence the flip: top 300 is y
        // 659.
        const float y = static_cast<float>(959 - top);
        const float row = crtRow(static_cast<float>(x), y, 1280.0f, 960.0f, 640.0f, 480.0f);
        // The change of row to the next pixel up plus that to the next pixel right, like GLSL's
        // fwidth. At two pixels per row it is near 0.5, which keeps the scanlines close to their
        // full strength of 0.08; from 1.0 on they vanish.
        const float across = std::fabs(crtRow(static_cast<float>(x), y + 1.0f, 1280.0f, 960.0f, 640.0f, 480.0f) - row) +
                             std::fabs(crtRow(static_cast<float>(x + 1), y, 1280.0f, 960.0f, 640.0f, 480.0f) - row);
        const float strength = 0.08f * (1.0f - smoothstep(0.5f, 1.0f, across));
        const float scan = 1.0f - strength * std::cos(2.0f * 3.14159265f * row);
        // Column 640 is even, so red gets the 1.04 of the mask.
        const float expected = 128.0f / 255.0f * scan * 1.04f * 255.0f;
        ASSERT_NEAR(frame.at(x, top, 0), expected, 2.0f) << "row " << top;
        lowest = std::min(lowest, frame.at(x, top, 0));
        highest = std::max(highest, frame.at(x, top, 0));
    }
    // Full strength swings by 0.16 * 133, about 21 levels, so 15 proves visible lines while
    // leaving room for fading.
    EXPECT_GT(highest - lowest, 15);
}

TEST_F(PostPassTest, CrtGlowAndWarmTintBrightenHighlights)
{
    openWindow(640, 480);
    gfx.crt.retroWarm = 2;
    enable(gfx.crt);
    startFrame(128, 128, 128);
    fillRect(300, 200, 340, 240, 240, 240, 240);
    gfx.present();
    const Frame frame = read();
    // Warm tint: red up, blue times 0.92 (even column masks red and blue alike).
    EXPECT_GT(frame.at(100, 300, 0), frame.at(100, 300, 2) + 5);
    EXPECT_GE(frame.at(320, 220, 0), 240);
}

TEST_F(PostPassTest, SceneFiltersLeaveFlatAreasAlone)
{
    openWindow(640, 480);
    gfx.sceneFilters.useFxaa = 1;
    gfx.sceneFilters.useSharpen = 1;
    gfx.sceneFilters.useBloom = 1;
    enable(gfx.sceneFilters);
    startFrame(100, 100, 100);
    fillRect(0, 0, 320, 480, 150, 120, 90);
    const Frame before = read();
    gfx.applySceneEffects();
    const Frame after = read();
    for (int y = 0; y < 480; y += 5) {
        for (int x = 0; x < 640; x += 3) {
            // The two colours meet at x = 320, where the filters may change pixels; the areas
            // beyond three pixels from it are flat.
            if (std::abs(x - 320) <= 3)
                continue;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(after.at(x, y, c), before.at(x, y, c), 1) << x << "," << y;
        }
    }
}

TEST_F(PostPassTest, SharpenStaysWithinItsClamp)
{
    openWindow(640, 480);
    gfx.sceneFilters.useSharpen = 1;
    enable(gfx.sceneFilters);
    startFrame(0, 0, 0);
    fillRect(320, 0, 640, 480, 128, 128, 128);
    // A single white pixel on black and the hard grey edge give sharpening strong contrasts to
    // push against its clamp. The grey can move both up and down, which black and white cannot.
    fillRect(100, 100, 101, 101, 255, 255, 255);
    const Frame before = read();
    gfx.applySceneEffects();
    const Frame after = read();
    int changed = 0;
    for (size_t i = 0; i < before.rgba.size(); ++i) {
        // Every fourth byte is alpha, which is not compared.
        if (i % 4 == 3)
            continue;
        const int delta = after.rgba[i] - before.rgba[i];
        ASSERT_LE(std::abs(delta), 7) << i;
        changed += delta != 0;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(PostPassTest, BloomOnlyNearBrightPixels)
{
    openWindow(640, 480);
    gfx.sceneFilters.useBloom = 1;
    enable(gfx.sceneFilters);
    startFrame(20, 20, 20);
    fillRect(100, 100, 140, 140, 150, 150, 150); // luma 0.59: no glow
    fillRect(400, 100, 440, 140, 230, 230, 230); // luma 0.9: glows
    const Frame before = read();
    gfx.applySceneEffects();
    const Frame after = read();
    for (int y = 90; y < 150; ++y) {
        for (int x = 90; x < 150; ++x)
            ASSERT_EQ(after.at(x, y, 0), before.at(x, y, 0)) << x << "," << y;
    }
    EXPECT_GT(after.at(420, 120, 0), before.at(420, 120, 0));
    // The square's last column is 439, so x = 440 is the first pixel outside and catches the glow,
    // while x = 450, eleven pixels out, is beyond its reach.
    EXPECT_GT(after.at(440, 120, 0), before.at(440, 120, 0));
    EXPECT_EQ(after.at(450, 120, 0), before.at(450, 120, 0));
}

TEST_F(PostPassTest, FxaaSoftensAHardDiagonal)
{
    openWindow(640, 480);
    gfx.sceneFilters.useFxaa = 1;
    enable(gfx.sceneFilters);
    startFrame(0, 0, 0);
    // The triangle carries no texture coordinates, so texturing is off while it is drawn and on
    // again before the filters run.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_TRIANGLES);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(640.0f, 0.0f);
    glVertex2f(0.0f, 427.0f);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    // Counts pixels that are neither nearly black nor nearly white. A hard edge has none, so those
    // found afterwards come from the filter.
    const auto between = [](const Frame& f) {
        int count = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x)
                count += f.at(x, y, 1) > 10 && f.at(x, y, 1) < 245;
        }
        return count;
    };
    const Frame before = read();
    ASSERT_EQ(between(before), 0);
    gfx.applySceneEffects();
    const Frame after = read();
    EXPECT_GT(between(after), 300);
    EXPECT_EQ(after.at(10, 10, 1), 255);
    EXPECT_EQ(after.at(600, 400, 1), 0);
}

// Each switch set runs a program with the switches compiled in; it must draw what the general
// program, which reads them from uniforms, draws.
TEST_F(PostPassTest, SpecialisedProgramsMatchTheGeneralProgram)
{
    openWindow(640, 480);
    enable(gfx.crt);
    enable(gfx.sceneFilters);
    // Draws the whole picture anew for each run, because apply changes the frame in place and a
    // second run would filter the first one's result.
    const auto drawAndApply = [&](ScreenEffect& effect) {
        startFrame(20, 20, 20);
        fillRect(100, 100, 140, 140, 230, 230, 230);
        fillRect(300, 120, 420, 160, 200, 60, 40);
        fillRect(320, 140, 330, 300, 250, 250, 120);
        std::string error;
        EXPECT_TRUE(effect.apply(gfx.drawableWidth, gfx.drawableHeight, 640.0f, 480.0f, error)) << error;
        return read();
    };
    struct Case {
        ScreenEffect* effect;
        uint8_t switchSet;
    };
    std::vector<Case> cases;
    for (uint8_t warm = 0; warm < 3; ++warm)
        cases.push_back({&gfx.crt, warm});
    // Bit 0 is FXAA, bit 1 bloom and bit 2 sharpening, so 5 means FXAA with sharpening. Set 0 is
    // left out, as it would have no filter on.
    for (uint8_t filters = 1; filters < 8; ++filters)
        cases.push_back({&gfx.sceneFilters, filters});
    for (const Case& c : cases) {
        ScreenEffect& effect = *c.effect;
        effect.retroWarm = c.switchSet;
        effect.useFxaa = c.switchSet & 1;
        effect.useBloom = (c.switchSet >> 1) & 1;
        effect.useSharpen = (c.switchSet >> 2) & 1;
        // This first run builds the variant for the set, so its slot can only be checked
        // afterwards.
        const Frame specialised = drawAndApply(effect);
        ScreenEffectVariant& variant = effect.variants[c.switchSet];
        ASSERT_NE(variant.program, 0u) << "kind " << int(effect.kind) << " set " << int(c.switchSet);
        const ScreenEffectVariant built = variant;
        // An empty slot marked as failed makes the next run fall back to the general program. The
        // built variant is put back afterwards, so its program stays with the effect.
        variant = ScreenEffectVariant{};
        variant.failed = true;
        const Frame general = drawAndApply(effect);
        variant = built;
        for (size_t i = 0; i < general.rgba.size(); ++i) {
            ASSERT_NEAR(specialised.rgba[i], general.rgba[i], 1)
                << "kind " << int(effect.kind) << " set " << int(c.switchSet) << " byte " << i;
        }
    }
}

TEST_F(PostPassTest, OversizeDrawableDisablesEachPassAndTheFrameGoesOn)
{
    openWindow(640, 480);
    gfx.sceneFilters.useSharpen = 1;
    enable(gfx.crt);
    enable(gfx.sceneFilters);
    std::string error;
    ASSERT_TRUE(gfx.smaa.setEnabled(true, error)) << error;
    // Failure switches a pass off but keeps its program, and the equal ids further down prove that
    // enabling it again builds nothing new.
    const uint32_t crtProgram = gfx.crt.program;
    const uint32_t filterProgram = gfx.sceneFilters.program;
    startFrame(128, 128, 128);
    const GlState before = GlState::read();
    // Only the renderer's size fields change, and the window stays 640 by 480. The width goes past
    // the texture limit while the small height keeps the area modest.
    gfx.drawableWidth = 20000;
    gfx.drawableHeight = 16;

    ::testing::internal::CaptureStderr();
    gfx.applySceneEffects();
    gfx.present();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "SMAA disabled: SMAA exceeds GPU texture limit\n"
                     "Scene effects disabled for this run: Graphics framebuffer exceeds GPU texture limit\n"
                     "CRT disabled for this run: Graphics framebuffer exceeds GPU texture limit\n");
    EXPECT_FALSE(gfx.smaa.enabled);
    EXPECT_FALSE(gfx.sceneFilters.enabled);
    EXPECT_FALSE(gfx.crt.enabled);
    EXPECT_EQ(gfx.crtError, "Graphics framebuffer exceeds GPU texture limit");
    expectSameState(before, GlState::read(), "failed passes");

    // The frame goes on without them, and enabling again reuses the built programs.
    startFrame(128, 128, 128);
    gfx.brightness = 100;
    gfx.present();
    // 128 * 1.25 = 160 is brightness alone; a CRT pass still running would have added its mask.
    EXPECT_NEAR(read().at(320, 240, 0), 160, 1);
    enable(gfx.crt);
    enable(gfx.sceneFilters);
    EXPECT_EQ(gfx.crt.program, crtProgram);
    EXPECT_EQ(gfx.sceneFilters.program, filterProgram);
    gfx.crtError.clear();
    // Brightness 50 leaves the picture as it is, so the 133 below is the CRT mask alone.
    gfx.brightness = 50;
    startFrame(128, 128, 128);
    gfx.applySceneEffects();
    gfx.present();
    EXPECT_TRUE(gfx.crt.enabled);
    EXPECT_TRUE(gfx.sceneFilters.enabled);
    EXPECT_NEAR(read().at(320, 240, 0), 133, 1);
}

TEST_F(PostPassTest, EveryPassRestoresTheStateItTouches)
{
    openWindow(640, 480);
    gfx.sceneFilters.useBloom = 1;
    gfx.sceneFilters.useSharpen = 1;
    enable(gfx.crt);
    enable(gfx.sceneFilters);
    std::string error;
    ASSERT_TRUE(gfx.smaa.setEnabled(true, error)) << error;
    std::vector<uint8_t> texel(4, 255);
    const uint32_t sprite = gfx.createTexture(texel.data(), 1, 1, false);
    startFrame(30, 60, 90);
    // Leaves a sprite bound through the renderer, so the passes start from state left by ordinary
    // drawing.
    gfx.beginQuads(sprite, false, nullptr);
    gfx.emitQuad(10, 10, 0, 0, 20, 10, 1, 0, 20, 20, 1, 1, 10, 20, 0, 1);
    gfx.endQuads();
    // The GL default is 4, so a pass that sets the default instead of the saved value is caught.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);

    const std::pair<const char*, std::function<void()>> passes[] = {
        {"scene effects", [&] { gfx.applySceneEffects(); }},
        {"wave", [&] { gfx.drawWaveDistortion(12.0f); }},
        {"brightness", [&] {
             gfx.brightness = 80;
             gfx.applyBrightness();
         }},
        {"crt", [&] { gfx.applyCrt(); }},
    };
    // Takes a new snapshot before each pass, so a difference is blamed on the pass that made it.
    for (const auto& [name, run] : passes) {
        const GlState before = GlState::read();
        run();
        const GlState after = GlState::read();
        // The renderer's record of the bound texture must agree with GL, or later drawing could
        // rely on a binding that is gone.
        EXPECT_EQ(static_cast<uint32_t>(after.texture0), gfx.boundTexture) << name;
        expectSameState(before, after, name);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
    }
    // A pass that failed would have been switched off, and its unchanged state would prove
    // nothing.
    EXPECT_TRUE(gfx.smaa.enabled);
    EXPECT_TRUE(gfx.crt.enabled);
    gfx.destroyTexture(sprite);
}

} // namespace
} // namespace kavel
