/*
 * Draws grey test pictures through a GL window, runs the scene effects over them and compares the
 * frames read back before and after. The fixture opens the window and enables SMAA; a test then
 * calls draw() to fill the canvas and smaa() to filter what is there, in that order. The picture
 * tests check that flat or straight content survives unchanged and that a staircase is blended
 * only along its boundary. The remaining tests look at buffer lifetime and at the generated shader
 * text.
 */
#include "gl_window.h"

#include <GL/glext.h>

#include <cstdlib>

namespace kavel {
namespace {

using test::Frame;
using test::GlWindowTest;

constexpr int kWhite = 255;

// Pixel (x, y from the top) of a picture drawn as a 640x480 texture with nearest sampling.
using Picture = std::function<uint8_t(int x, int y)>;

// White above a boundary that rises one row every 8 columns (a 1:8 staircase).
int staircaseBoundary(int x)
{
    // Integer division makes the steps: columns 0 to 7 give 280, column 8 gives 279 and column 639
    // gives 201. The result is the first row below the white area.
    return 280 - x / 8;
}

class SmaaTest : public GlWindowTest {
protected:
    uint32_t pictureTexture = 0;
    std::vector<uint8_t> pixels;

    void SetUp() override
    {
        openWindow(640, 480);
        std::string error;
        ASSERT_TRUE(gfx.smaa.setEnabled(true, error)) << error;
        EXPECT_TRUE(error.empty());
    }

    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp fails or a test never draws, so the texture
        // may still be 0 here.
        if (pictureTexture != 0)
            gfx.destroyTexture(pictureTexture);
        GlWindowTest::TearDown();
    }

    // Draws the picture (grey levels) over the whole canvas; returns the frame before SMAA.
    Frame draw(const Picture& picture)
    {
        // Filling with 255 sets alpha to opaque; the loop below overwrites only the three colour
        // bytes.
        pixels.assign(640 * 480 * 4, 255);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const uint8_t v = picture(x, y);
                uint8_t* p = &pixels[static_cast<size_t>((y * 640 + x) * 4)];
                p[0] = v;
                p[1] = v;
                p[2] = v;
            }
        }
        // A test may draw several pictures, and TearDown frees only the last texture, so the
        // previous one goes here.
        if (pictureTexture != 0)
            gfx.destroyTexture(pictureTexture);
        pictureTexture = gfx.createTexture(pixels.data(), 640, 480, false);
        startFrame(0, 0, 0);
        gfx.beginQuads(pictureTexture, false, nullptr);
        gfx.emitQuad(0, 0, 0, 0, 640, 0, 1, 0, 640, 480, 1, 1, 0, 480, 0, 1);
        gfx.endQuads();
        return read();
    }

    Frame smaa()
    {
        gfx.applySceneEffects();
        // If the pass were off, the frame would come back untouched and the exact comparisons
        // would hold without testing anything.
        EXPECT_TRUE(gfx.smaa.enabled);
        return read();
    }
};

TEST_F(SmaaTest, FramesWithoutEdgesOrWithStraightEdgesComeBackExact)
{
    // A ramp, a horizontal edge and a vertical edge. The ramp peaks at (255 + 40) / 2 = 147 and
    // neighbouring pixels differ by at most one level, too little to count as an edge.
    const Picture pictures[] = {
        [](int x, int y) { return static_cast<uint8_t>((x * 255 / 639 + y * 40 / 479) / 2); },
        [](int, int y) { return static_cast<uint8_t>(y < 200 ? kWhite : 0); },
        [](int x, int) { return static_cast<uint8_t>(x < 333 ? 30 : 220); },
    };
    int index = 0;
    for (const Picture& picture : pictures) {
        const Frame before = draw(picture);
        const Frame after = smaa();
        size_t differing = 0;
        for (size_t i = 0; i < before.rgba.size(); ++i)
            differing += after.rgba[i] != before.rgba[i];
        EXPECT_EQ(differing, 0u) << "picture " << index;
        ++index;
    }
}

TEST_F(SmaaTest, StaircaseBlendsAlongEveryStepAndNowhereElse)
{
    const Frame before = draw([](int x, int y) { return static_cast<uint8_t>(y < staircaseBoundary(x) ? kWhite : 0); });
    const Frame after = smaa();
    for (int x = 0; x < 640; ++x) {
        const int boundary = staircaseBoundary(x);
        for (int y = 0; y < 480; ++y) {
            // The last white row and the first black row, so 279 and 280 for column 0. All other
            // rows must stay exact.
            const bool nearBoundary = y == boundary - 1 || y == boundary;
            if (!nearBoundary) {
                ASSERT_EQ(after.at(x, y, 0), before.at(x, y, 0)) << x << "," << y;
            }
        }
        // Away from the frame's sides, every column of every step gets a blended pixel.
        if (x >= 16 && x < 624) {
            // Either row will do: along one step the blending darkens the white side at one end
            // and lightens the black side at the other.
            const auto blended = [&](int y) { return after.at(x, y, 0) > 0 && after.at(x, y, 0) < kWhite; };
            EXPECT_TRUE(blended(boundary - 1) || blended(boundary)) << "column " << x;
        }
    }
}

TEST_F(SmaaTest, MirroredInputGivesMirroredOutput)
{
    draw([](int x, int y) { return static_cast<uint8_t>(y < staircaseBoundary(x) ? 230 : 20); });
    const Frame straight = smaa();
    draw([](int x, int y) { return static_cast<uint8_t>(y < staircaseBoundary(639 - x) ? 230 : 20); });
    const Frame mirrored = smaa();
    int differing = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // One grey level of slack allows for rounding that differs between the two directions.
            ASSERT_NEAR(mirrored.at(639 - x, y, 0), straight.at(x, y, 0), 1) << x << "," << y;
            differing += straight.at(x, y, 0) != 230 && straight.at(x, y, 0) != 20;
        }
    }
    // Counts pixels that are neither input level. Without it, a pass that changed nothing would
    // satisfy the mirror check too.
    EXPECT_GT(differing, 500);
}

TEST_F(SmaaTest, BuffersFollowTheDrawableSize)
{
    // The cast wraps every 256 columns, so the ramp drops from 255 to 0 at columns 256 and 512.
    draw([](int x, int) { return static_cast<uint8_t>(x); });
    smaa();
    EXPECT_EQ(gfx.smaa.bufferWidth, 640);
    EXPECT_EQ(gfx.smaa.bufferHeight, 480);
    const uint32_t firstColor = gfx.smaa.colorTexture;

    // A minimised window skips the pass and keeps the buffers.
    std::string error;
    EXPECT_TRUE(gfx.smaa.apply(0, 0, 640.0f, 480.0f, error));
    EXPECT_EQ(gfx.smaa.bufferWidth, 640);
    EXPECT_TRUE(glIsTexture(firstColor));

    // A new size remakes the buffers once; the same size again keeps them.
    ASSERT_TRUE(gfx.smaa.apply(320, 200, 640.0f, 480.0f, error)) << error;
    EXPECT_EQ(gfx.smaa.bufferWidth, 320);
    EXPECT_EQ(gfx.smaa.bufferHeight, 200);
    // Asks GL for the texture's real width, as bufferWidth alone would not show that the storage
    // was remade.
    glBindTexture(GL_TEXTURE_2D, gfx.smaa.edgesTexture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // The direct bind above bypassed gfx, so the texture it has on record is bound again to keep
    // the two in step.
    glBindTexture(GL_TEXTURE_2D, gfx.boundTexture);
    EXPECT_EQ(width, 320);
    const uint32_t remade[] = {gfx.smaa.colorTexture, gfx.smaa.edgesTexture, gfx.smaa.blendTexture,
                               gfx.smaa.areaTexture, gfx.smaa.searchTexture, gfx.smaa.framebuffer};
    ASSERT_TRUE(gfx.smaa.apply(320, 200, 640.0f, 480.0f, error)) << error;
    const uint32_t kept[] = {gfx.smaa.colorTexture, gfx.smaa.edgesTexture, gfx.smaa.blendTexture,
                             gfx.smaa.areaTexture, gfx.smaa.searchTexture, gfx.smaa.framebuffer};
    EXPECT_TRUE(std::equal(std::begin(remade), std::end(remade), std::begin(kept)));
    // Two sets of zeros would also compare equal, so each name must be a real one.
    for (uint32_t name : kept)
        EXPECT_NE(name, 0u);

    // Disabling frees the buffers and keeps the programs; enabling again reuses them.
    const uint32_t program = gfx.smaa.programs[0];
    ASSERT_TRUE(gfx.smaa.setEnabled(false, error));
    EXPECT_EQ(gfx.smaa.bufferWidth, 0);
    EXPECT_EQ(gfx.smaa.colorTexture, 0u);
    EXPECT_FALSE(glIsTexture(kept[0]));
    ASSERT_TRUE(gfx.smaa.setEnabled(true, error));
    EXPECT_EQ(gfx.smaa.programs[0], program);
}

TEST_F(SmaaTest, ShaderSourcesCarryThePreludeAndEntries)
{
    for (int pass = 0; pass < 3; ++pass) {
        for (bool vertex : {true, false}) {
            const std::string source = smaaShaderSource(pass, vertex);
            // Searching backwards from position 0 can match only at the very start, where GLSL
            // requires the version directive.
            EXPECT_EQ(source.rfind("#version 130\n", 0), 0u);
            EXPECT_NE(source.find("#define SMAA_PRESET_MEDIUM"), std::string::npos);
            EXPECT_NE(source.find("uniform vec4 metrics;"), std::string::npos);
            EXPECT_NE(source.find(vertex ? "#define SMAA_INCLUDE_VS 1" : "#define SMAA_INCLUDE_PS 1"), std::string::npos);
        }
    }
    EXPECT_NE(smaaShaderSource(1, true).find("SMAABlendingWeightCalculationVS(uv"), std::string::npos);
    EXPECT_NE(smaaShaderSource(2, false).find("SMAANeighborhoodBlendingPS(uv"), std::string::npos);
}

} // namespace
} // namespace kavel
