/*
 * Runs Gfx against a real GL context and checks the result by reading back pixels, asking GL about
 * its objects, or looking at the fields Gfx keeps. Most tests open a window through the fixture,
 * draw with a beginQuads, emitQuad, endQuads sequence and then read the frame. Gfx remembers the
 * texture it last bound and owns the filtered copies and screen captures it makes, so several
 * tests compare that record with GL's own state. Textures a test creates are the test's to
 * destroy.
 */
#include "gl_window.h"

#include "content/gaf.h"

#include <GL/glext.h>

#include <iostream>
#include <regex>

namespace kavel {
namespace {

using test::Frame;
using test::GlWindowTest;

// GL answers for the active texture unit, so the result describes unit 0 only while that unit is
// active.
GLuint boundOnUnit0()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

GLint minFilterOf(GLuint texture)
{
    // The query needs the texture bound, and this raw bind goes around gfx.boundTexture. Putting
    // the previous texture back keeps that record in step with GL, and later level queries in the
    // tests still reach the texture gfx bound.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return filter;
}

// A flat-grey frame of the given byte value with brightness applied by present.
int presentedGrey(Gfx& gfx, int grey, int brightness, const std::function<Frame()>& read)
{
    gfx.begin2D(640, 480);
    const float v = static_cast<float>(grey) / 255.0f;
    gfx.clear(v, v, v);
    // Brightness is set after the clear because it acts on the finished frame inside present, not
    // on the drawing calls.
    gfx.brightness = brightness;
    gfx.present();
    return read().at(320, 240, 0);
}

class GfxTest : public GlWindowTest {};

TEST_F(GfxTest, InitPrintsPacingAndRendererLines)
{
    openWindow(640, 480);
    std::cout << initOutput;
    const std::regex lines("frame pacing: (VSync|software deadline pacing \\(VSync unavailable\\))\n"
                           "OpenGL [^\n]+\nOpenGL renderer: [^\n]+ \\([^\n]+\\)\n");
    // The whole output must match, so an extra or missing line fails as well as a wrong one.
    EXPECT_TRUE(std::regex_match(initOutput, lines)) << initOutput;
    EXPECT_EQ(gfx.windowWidth, 640);
    EXPECT_EQ(gfx.windowHeight, 480);
    // The printed pacing line and the flag must agree whichever way the driver answered.
    EXPECT_EQ(initOutput.find("frame pacing: VSync\n") == 0, gfx.vsyncActive);
    GLint blendSource = 0;
    glGetIntegerv(GL_BLEND_SRC, &blendSource);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(blendSource, GL_SRC_ALPHA);

    // Xvfb's GLX cannot change the swap interval: the failure names itself.
    std::string error;
    if (!gfx.setVSync(true, error)) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind("VSync: ", 0), 0u) << error;
        EXPECT_FALSE(gfx.vsyncActive);
    }
    // The same string may still hold the message of a failed call above, so success has to leave
    // it empty.
    EXPECT_TRUE(gfx.setVSync(false, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(gfx.vsyncActive);
}

TEST_F(GfxTest, InitWithoutAWindowFails)
{
    // openWindow is not called here, so the video subsystem is started by hand. That way the
    // failure comes from creating the context on a null window.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(gfx.init(nullptr));
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.rfind("SDL_GL_CreateContext failed: ", 0), 0u) << error;
    EXPECT_EQ(error.back(), '\n');
    EXPECT_EQ(gfx.glContext, nullptr);
}

TEST_F(GfxTest, QuadsLandTwiceScaledWithExactTexels)
{
    openWindow(1280, 960);
    uint8_t texels[4 * 4 * 4];
    // Each texel gets its own colour, so a swapped, mirrored or shifted texel shows up. Texel 9,
    // for example, is 144, 183, 45.
    for (int i = 0; i < 16; ++i) {
        texels[i * 4 + 0] = static_cast<uint8_t>(i * 16);
        texels[i * 4 + 1] = static_cast<uint8_t>(255 - i * 8);
        texels[i * 4 + 2] = static_cast<uint8_t>(i * 5);
        texels[i * 4 + 3] = 255;
    }
    const uint32_t texture = gfx.createTexture(texels, 4, 4, false);
    ASSERT_NE(texture, 0u);
    startFrame(0, 0, 0);
    EXPECT_EQ(gfx.drawableWidth, 1280);
    gfx.beginQuads(texture, false, nullptr);
    // Corners go clockwise from the top left, each as x, y, u, v.
    gfx.emitQuad(10, 20, 0, 0, 14, 20, 1, 0, 14, 24, 1, 1, 10, 24, 0, 1);
    gfx.endQuads();
    const Frame frame = read();
    for (int y = 36; y < 52; ++y) {
        for (int x = 16; x < 32; ++x) {
            // A 1280x960 window shows the 640x480 canvas at twice its size, so the quad from (10,
            // 20) to (14, 24) covers pixels 20 to 27 across and 40 to 47 down. Each texel fills
            // 2x2 pixels: pixel (23, 45) is column 1, row 2, texel 9. The four pixels around the
            // quad must stay black.
            const bool inside = x >= 20 && x < 28 && y >= 40 && y < 48;
            const int i = inside ? ((y - 40) / 2) * 4 + (x - 20) / 2 : -1;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(frame.at(x, y, c), inside ? texels[i * 4 + c] : 0) << x << "," << y << " channel " << c;
        }
    }

    // The cache skips a bind of the texture it already bound.
    EXPECT_EQ(gfx.boundTexture, texture);
    // This unbinds behind gfx's back. If beginQuads bound the texture again, GL would report its
    // name below; 0 proves the call was skipped. Code that binds with raw GL must therefore
    // restore the binding itself.
    glBindTexture(GL_TEXTURE_2D, 0);
    gfx.beginQuads(texture, false, nullptr);
    gfx.endQuads();
    EXPECT_EQ(boundOnUnit0(), 0u);
    gfx.destroyTexture(texture);
}

TEST_F(GfxTest, CreateTextureRefusesImpossibleSizes)
{
    openWindow(320, 240);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    const uint8_t texel[4] = {1, 2, 3, 4};
    // Zero and negative sides are refused, and so is one texel more than the driver's limit. A
    // refusal returns 0 and must leave no entry in the texture table.
    for (const auto& [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-3, 4}, std::pair{limit + 1, 1}}) {
        EXPECT_EQ(gfx.createTexture(texel, w, h, true), 0u) << w << "x" << h;
    }
    EXPECT_TRUE(gfx.textures.empty());

    GafImage image;
    image.width = 3;
    image.height = 2;
    // A 3x2 image needs 6 pixels, so 5 are refused rather than read past the end.
    image.pixels.assign(5, 0x7FFF);
    EXPECT_EQ(gfx.createImageTexture(image, true), 0u);
    // Here the pixel count does agree with the size, 0 for 0x2, but an empty image is still
    // refused.
    image.width = 0;
    image.pixels.clear();
    EXPECT_EQ(gfx.createImageTexture(image, true), 0u);
    EXPECT_TRUE(gfx.textures.empty());

    image.width = 3;
    // In these 15-bit pixels 0x7C00 is full red: its five bits widen from 31 to 255, and the alpha
    // comes out opaque. The texture counts 3 * 2 * 4 = 24 bytes.
    image.pixels.assign(6, 0x7C00);
    const uint32_t texture = gfx.createImageTexture(image, true);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(gfx.textureBytes(texture), 24u);
    EXPECT_GE(gfx.scratchRgba.capacity(), 24u);
    uint8_t back[24] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Nothing is bound by hand first, so this reads the new texture only because creating it
    // leaves it bound.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[3], 255);
    gfx.destroyTexture(texture);
}

TEST_F(GfxTest, FilteredCopiesCountTheirLevelsOnce)
{
    openWindow(320, 240);
    std::vector<uint8_t> pixels(64 * 32 * 4, 200);
    const uint32_t trilinearFirst = gfx.createTexture(pixels.data(), 64, 32, true);
    const uint32_t bilinearFirst = gfx.createTexture(pixels.data(), 64, 32, true);
    const uint32_t untracked = gfx.createTexture(pixels.data(), 64, 32, false);
    EXPECT_EQ(gfx.textureBytes(trilinearFirst), 8192u);
    EXPECT_EQ(gfx.textureBytes(untracked), 0u);
    // The base is 64 * 32 * 4 = 8192 bytes. The copy adds its own 8192 and the levels from 32x16
    // down to 1x1, for 19116 in all. Counting a level twice when the mode changes would break this
    // sum.
    const uint64_t full = 8192u + 8192u + 2048u + 512u + 128u + 32u + 8u + 4u;

    // An empty batch is enough to make beginQuads choose a texture. The name returned shows
    // whether it took the base or its filtered copy.
    const auto draw = [&](uint32_t texture) {
        gfx.beginQuads(texture, true, nullptr);
        gfx.endQuads();
        return gfx.boundTexture;
    };

    gfx.filterMode = 2;
    const uint32_t copy = draw(trilinearFirst);
    EXPECT_NE(copy, trilinearFirst);
    EXPECT_EQ(copy, gfx.textures[trilinearFirst].filteredCopy);
    EXPECT_EQ(gfx.textureBytes(trilinearFirst), full);
    EXPECT_TRUE(gfx.textures[trilinearFirst].mipmapped);
    EXPECT_EQ(minFilterOf(copy), GL_LINEAR_MIPMAP_LINEAR);
    GLint smallest = 0;
    // The copy is still bound after the draw, so it is the one asked. Level 6 is the last: 64
    // halved six times is 1.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &smallest);
    EXPECT_EQ(smallest, 1);

    // 2 -> 1 -> 2 changes only the minification filter.
    gfx.filterMode = 1;
    EXPECT_EQ(draw(trilinearFirst), copy);
    EXPECT_EQ(minFilterOf(copy), GL_LINEAR);
    gfx.filterMode = 2;
    EXPECT_EQ(draw(trilinearFirst), copy);
    EXPECT_EQ(gfx.textureBytes(trilinearFirst), full);
    EXPECT_EQ(minFilterOf(copy), GL_LINEAR_MIPMAP_LINEAR);

    // 1 then 2 adds the levels without uploading level 0 again.
    gfx.filterMode = 1;
    const uint32_t bilinearCopy = draw(bilinearFirst);
    // Base and copy each hold only level 0, 8192 + 8192, until mode 2 adds the smaller levels.
    EXPECT_EQ(gfx.textureBytes(bilinearFirst), 16384u);
    EXPECT_FALSE(gfx.textures[bilinearFirst].mipmapped);
    gfx.filterMode = 2;
    EXPECT_EQ(draw(bilinearFirst), bilinearCopy);
    EXPECT_EQ(gfx.textureBytes(bilinearFirst), full);

    // Untracked textures, unfiltered draws and unknown modes use the base texture.
    EXPECT_EQ(draw(untracked), untracked);
    gfx.beginQuads(trilinearFirst, false, nullptr);
    gfx.endQuads();
    EXPECT_EQ(gfx.boundTexture, trilinearFirst);
    gfx.filterMode = 7;
    EXPECT_EQ(draw(bilinearFirst), bilinearFirst);

    // destroyTexture removes the copy with its base; 0 deletes nothing.
    gfx.filterMode = 1;
    // Mode 7 left the base bound. Drawing in mode 1 binds the copy again, so the destroy below
    // also has to clear the record of a bound copy. GL can hand out a deleted name again, and a
    // stale record would then skip a bind that is needed.
    draw(bilinearFirst);
    gfx.destroyTexture(0);
    EXPECT_TRUE(glIsTexture(untracked));
    gfx.destroyTexture(bilinearFirst);
    EXPECT_FALSE(glIsTexture(bilinearFirst));
    EXPECT_FALSE(glIsTexture(bilinearCopy));
    EXPECT_EQ(gfx.boundTexture, 0u);
    EXPECT_EQ(gfx.textures.count(bilinearFirst), 0u);
    gfx.destroyTexture(trilinearFirst);
    gfx.destroyTexture(untracked);
    EXPECT_TRUE(gfx.textures.empty());
}

TEST_F(GfxTest, BilinearSpritesHaveNoDarkFringe)
{
    openWindow(640, 480);
    // A white 2x2 block in a transparent black 6x6 sprite, drawn 16 times larger on grey.
    std::vector<uint8_t> pixels(6 * 6 * 4, 0);
    for (int y = 2; y < 4; ++y) {
        for (int x = 2; x < 4; ++x) {
            for (int c = 0; c < 4; ++c)
                pixels[static_cast<size_t>((y * 6 + x) * 4 + c)] = 255;
        }
    }
    GafImage source;
    source.width = 6;
    source.height = 6;
    // Pixel value 0 is the transparent one, so this image describes the same sprite as the RGBA
    // bytes above.
    source.transparentColor = 0;
    source.pixels.assign(36, 0);
    for (int y = 2; y < 4; ++y) {
        for (int x = 2; x < 4; ++x)
            source.pixels[static_cast<size_t>(y * 6 + x)] = 0x7FFF;
    }
    const uint32_t fromReadBack = gfx.createTexture(pixels.data(), 6, 6, true);
    const uint32_t fromSource = gfx.createImageTexture(source, true);
    gfx.filterMode = 1;
    startFrame(128, 128, 128);
    // The first sprite is drawn without a source image and the second with one. Both ways of
    // building the filtered copy must avoid the fringe.
    gfx.beginQuads(fromReadBack, true, nullptr);
    gfx.emitQuad(100, 100, 0, 0, 196, 100, 1, 0, 196, 196, 1, 1, 100, 196, 0, 1);
    gfx.endQuads();
    gfx.beginQuads(fromSource, true, &source);
    gfx.emitQuad(300, 100, 0, 0, 396, 100, 1, 0, 396, 196, 1, 1, 300, 196, 0, 1);
    gfx.endQuads();
    const Frame frame = read();
    int blended = 0;
    for (int y = 100; y < 196; ++y) {
        // Texels are 16 pixels wide, so columns 160 and 170 lie between the centres of a white and
        // a transparent texel, at 156 and 172. At a quarter of the white, mixing in black would
        // give about 112 over the grey, while white all through gives about 160. One step below
        // 128 is allowed for rounding.
        for (int x : {100, 148, 150, 160, 170, 190, 300, 348, 350, 360, 370, 390}) {
            for (int c = 0; c < 3; ++c)
                ASSERT_GE(frame.at(x, y, c), 127) << x << "," << y;
            blended += frame.at(x, y, 0) > 130 && frame.at(x, y, 0) < 250;
        }
    }
    // Without this, a sprite drawn unfiltered would pass too, since it has no in-between shades.
    EXPECT_GT(blended, 0);
    gfx.destroyTexture(fromReadBack);
    gfx.destroyTexture(fromSource);
}

TEST_F(GfxTest, ShutdownDeletesCopiesAndCapturesButNotBaseTextures)
{
    openWindow(320, 240);
    std::vector<uint8_t> pixels(8 * 8 * 4, 90);
    const uint32_t base = gfx.createTexture(pixels.data(), 8, 8, true);
    gfx.filterMode = 1;
    gfx.beginQuads(base, true, nullptr);
    gfx.endQuads();
    // The names are saved now because shutdown clears the fields and the table that hold them.
    const uint32_t copy = gfx.textures[base].filteredCopy;
    gfx.begin2D(640, 480);
    gfx.drawWaveDistortion(3.0f);
    gfx.brightness = 70;
    gfx.present();
    const uint32_t wave = gfx.waveTexture;
    const uint32_t brightness = gfx.brightnessTexture;
    ASSERT_NE(copy, 0u);
    ASSERT_NE(wave, 0u);
    ASSERT_NE(brightness, 0u);

    // A context sharing the objects outlives gfx's own and sees what shutdown left.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext witness = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(witness, nullptr) << SDL_GetError();
    // Creating the witness made it current, so gfx's context has to be made current again before
    // shutdown issues its GL deletes.
    SDL_GL_MakeCurrent(window, gfx.glContext);
    gfx.shutdown();
    EXPECT_EQ(gfx.glContext, nullptr);
    EXPECT_TRUE(gfx.textures.empty());
    EXPECT_EQ(gfx.waveTexture, 0u);
    EXPECT_EQ(gfx.brightnessTextureWidth, 0);
    EXPECT_EQ(gfx.boundTexture, 0u);
    SDL_GL_MakeCurrent(window, witness);
    EXPECT_TRUE(glIsTexture(base));
    EXPECT_FALSE(glIsTexture(copy));
    EXPECT_FALSE(glIsTexture(wave));
    EXPECT_FALSE(glIsTexture(brightness));
    // The base outlived shutdown because it belongs to the caller, so the test deletes it through
    // the witness.
    glDeleteTextures(1, &base);
    SDL_GL_DeleteContext(witness);
    gfx.shutdown();
}

TEST_F(GfxTest, BrightnessCurvesMidGreyAndKeepsTheEnds)
{
    openWindow(640, 480);
    const auto reader = [this] { return read(); };
    struct Case {
        int grey;
        int brightness;
        int expected;
    };
    // Mid-grey moves by 32 at either end of the scale and by 16 at 75, halfway up from the neutral
    // 50. Settings past the ends count as the ends: 150 acts as 100 and -20 as 0. Black and white
    // stay put at both extremes.
    for (const Case c : {Case{128, 100, 160}, Case{128, 0, 96}, Case{128, 150, 160}, Case{128, -20, 96},
                         Case{128, 75, 144}, Case{0, 100, 0}, Case{255, 100, 255}, Case{0, 0, 0}, Case{255, 0, 255}}) {
        EXPECT_NEAR(presentedGrey(gfx, c.grey, c.brightness, reader), c.expected, 1)
            << c.grey << " at brightness " << c.brightness;
    }

    // Neutral brightness leaves the frame bit-identical.
    gfx.begin2D(640, 480);
    gfx.clear(0.1f, 0.5f, 0.9f);
    fillRect(100, 100, 300, 250, 17, 200, 33);
    // Read before present, so the brightness of 0 left by the last case has not touched this
    // frame.
    const Frame before = read();
    gfx.brightness = 50;
    gfx.present();
    EXPECT_EQ(read().rgba, before.rgba);
}

TEST_F(GfxTest, WaveShiftsRowsBySineOf120Rows)
{
    openWindow(640, 480);
    std::vector<uint8_t> columns(640 * 4, 255);
    for (int x = 0; x < 640; ++x) {
        // Red and green together spell out the column, which red alone would repeat every 256.
        // Column 600 is red 88, green 200.
        columns[static_cast<size_t>(x * 4)] = static_cast<uint8_t>(x & 255);
        columns[static_cast<size_t>(x * 4 + 1)] = static_cast<uint8_t>((x >> 8) * 100);
    }
    const uint32_t stripes = gfx.createTexture(columns.data(), 640, 1, false);
    // A phase that is not finite must draw the same picture as phase 0, so all three share the
    // expected shifts.
    for (const float phase : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        startFrame(0, 0, 0);
        gfx.beginQuads(stripes, false, nullptr);
        gfx.emitQuad(0, 0, 0, 0, 640, 0, 1, 0, 640, 480, 1, 1, 0, 480, 0, 1);
        gfx.endQuads();
        gfx.drawWaveDistortion(phase);
        // The pass binds its own capture texture and has to record that, and it must leave
        // blending on for whatever is drawn next.
        EXPECT_EQ(gfx.boundTexture, gfx.waveTexture);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        const Frame frame = read();
        // The shift is 16 * sin(2 * pi * row / 120), cut to whole pixels: row 15 gives 11.3, so
        // 11, and row 90 gives -16. A positive shift moves the row right, so pixel 40 of row 15
        // shows column 29.
        for (const auto& [row, shift] : {std::pair{0, 0}, std::pair{15, 11}, std::pair{30, 16}, std::pair{90, -16}}) {
            // Staying 40 pixels from the sides keeps the source column inside the picture even at
            // a shift of 16.
            for (int x = 40; x < 600; x += 7) {
                const int source = x - shift;
                ASSERT_EQ(frame.at(x, row, 0), source & 255) << "row " << row << " x " << x << " phase " << phase;
                ASSERT_EQ(frame.at(x, row, 1), (source >> 8) * 100) << "row " << row << " x " << x;
            }
        }
    }
    gfx.destroyTexture(stripes);
}

} // namespace
} // namespace kavel
