// Scene sprites in a real window: blend modes, the alpha test, tints, mirroring, the filtered copy,
// the default state after each sprite, and the texture cache's uploads and evictions.

#include "render/gl_window.h"
#include "render/scene/scene_draw.h"
#include "writers/gaf_writer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kavel {
namespace {

// Draws small pictures with drawSprite into a 640 by 480 window, then compares the pixels read
// back, the GL state left behind and the bookkeeping of the texture cache. The fixture's bank
// holds images and texture names side by side, and the index from addPicture selects both; a first
// draw uploads the picture and fills in its name. Pixel tests start a frame, draw squares next to
// one another and read the frame once at the end. The release test uses a SceneRenderer's own bank
// and cache instead of the fixture's.
constexpr uint16_t kClear = kGafDefaultTransparent;
constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kWhite = 0x7FFF;
constexpr uint16_t kGrey = 0x4210; // 16 of 31 on each channel
constexpr uint16_t kRed = 0x7C00;
constexpr uint16_t kBlue = 0x001F;

struct SceneSpriteTest : test::GlWindowTest {
    SceneBank bank;
    SceneTextureCache cache;

    void SetUp() override {
        // Cache entries point at texture slots: the slots must not move.
        bank.animation.images.reserve(2048);
        // The largest test adds 1025 pictures, so 2048 leaves push_back no cause to reallocate
        // while cache entries hold slot addresses.
        bank.textures.reserve(2048);
        openWindow(640, 480);
    }

    // One picture per row of texels; returns its index.
    uint32_t addPicture(uint32_t width, uint32_t height, std::vector<uint16_t> pixels) {
        bank.animation.images.push_back(gafImageFromPixels(width, height, std::move(pixels)));
        // Zero stands for not uploaded. The push keeps textures as long as images, so one index
        // serves both.
        bank.textures.push_back(0);
        return static_cast<uint32_t>(bank.animation.images.size() - 1);
    }

    // Draws the picture over the 64 x 64 square at (x, y) of the canvas.
    void draw(uint32_t image, uint32_t flags, float x, float y, float alpha = 1.0f, float red = 0.0f,
              float green = 0.0f) {
        SceneDrawCommand command;
        command.bank = &bank;
        command.image = image;
        command.flags = flags;
        command.alpha = alpha;
        command.tintRed = red;
        command.tintGreen = green;
        // The picture is stretched over the square: two texels across give 32 pixels apiece and
        // four give 16. The tests therefore sample at 16 and 48, or at 8, 24 and 40, to hit texel
        // middles.
        drawSprite(gfx, cache, command, SceneSprite{0, x, y, x + 64.0f, y + 64.0f}, 0.0f, 0.0f);
    }

    void TearDown() override {
        for (uint32_t& name : bank.textures) {
            // Pictures that were not drawn, or were evicted, hold 0 and own nothing to destroy.
            // The rest go before the base class tears down.
            if (name != 0) {
                gfx.destroyTexture(name);
            }
        }
        test::GlWindowTest::TearDown();
    }
};

// Three steps of 255 either way absorb the rounding of five-bit channels and of blending.
void expectPixel(const test::Frame& frame, int x, int y, int r, int g, int b, const char* what) {
    EXPECT_NEAR(frame.at(x, y, 0), r, 3) << what;
    EXPECT_NEAR(frame.at(x, y, 1), g, 3) << what;
    EXPECT_NEAR(frame.at(x, y, 2), b, 3) << what;
}

TEST_F(SceneSpriteTest, BlendModesAndTheAlphaTest) {
    const uint32_t clearRed = addPicture(2, 1, {kClear, kRed});
    const uint32_t shades = addPicture(4, 1, {kBlack, kWhite, kGrey, kClear});
    startFrame(200, 100, 60);
    draw(clearRed, 0, 0, 0);         // overwrites, transparent texels included
    draw(clearRed, 1, 64, 0);        // keeps what lies under transparent texels
    draw(shades, 8, 128, 0);         // black keeps, white blacks, grey halves
    draw(clearRed, 6, 192, 0);       // adds
    draw(clearRed, 7, 256, 0, 0.4f); // alpha test: 0.4 fails
    draw(clearRed, 6, 320, 0, 0.4f); // no alpha test for 6
    draw(shades, 9, 384, 0, 0.4f);   // alpha test for 9 too
    draw(clearRed, 1, 448, 0, 1.0f, 0.0f, 0.5f); // green added to red
    const test::Frame frame = read();
    // Only red and green are tested, and only for not being the background: the colour a
    // transparent texel writes is left open.
    EXPECT_FALSE(frame.at(16, 32, 0) == 200 && frame.at(16, 32, 1) == 100) << "mode 0 keeps the background";
    expectPixel(frame, 48, 32, 255, 0, 0, "mode 0 red");
    expectPixel(frame, 64 + 16, 32, 200, 100, 60, "mode 1 transparent");
    expectPixel(frame, 64 + 48, 32, 255, 0, 0, "mode 1 red");
    expectPixel(frame, 128 + 8, 32, 200, 100, 60, "mode 8 black");
    expectPixel(frame, 128 + 24, 32, 0, 0, 0, "mode 8 white");
    // Grey is 16 / 31, about 0.516, and mode 8 keeps the remaining 0.484 of the background: 200
    // gives 96.8, 100 gives 48.4 and 60 gives 29.
    expectPixel(frame, 128 + 40, 32, 96, 48, 29, "mode 8 grey");
    expectPixel(frame, 192 + 48, 32, 255, 100, 60, "mode 6 adds");
    expectPixel(frame, 256 + 48, 32, 200, 100, 60, "mode 7 below the alpha test");
    expectPixel(frame, 320 + 48, 32, 255, 100, 60, "mode 6 at alpha 0.4");
    expectPixel(frame, 384 + 24, 32, 200, 100, 60, "mode 9 below the alpha test");
    expectPixel(frame, 448 + 48, 32, 255, 128, 0, "green tint");
}

TEST_F(SceneSpriteTest, TintsMirrorsFilteredCopiesAndTheDefaultState) {
    const uint32_t black = addPicture(1, 1, {kBlack});
    const uint32_t redBlue = addPicture(2, 1, {kRed, kBlue});
    const uint32_t tall = addPicture(1, 2, {kRed, kBlue});
    startFrame(0, 0, 0);
    draw(black, 1, 0, 0, 1.0f, 0.5f, 0.0f);
    draw(redBlue, kGafStepMirrorX | 1, 64, 0);
    draw(tall, kGafStepMirrorY | 1, 128, 0);
    const test::Frame frame = read();
    // The tint is added to the texel: a multiplied one would leave black at 0, while 0.5 added
    // gives 128.
    expectPixel(frame, 32, 32, 128, 0, 0, "red tint on black");
    expectPixel(frame, 64 + 16, 32, 0, 0, 255, "mirrored in x");
    expectPixel(frame, 64 + 48, 32, 255, 0, 0, "mirrored in x");
    expectPixel(frame, 160, 16, 0, 0, 255, "mirrored in y");

    GLint src = 0;
    GLint dst = 0;
    GLint env = 0;
    GLfloat colour[4] = {};
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(env, GL_MODULATE);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);

    // The filtered copy only for modes 1, 3 and 5, counted from the use that made it.
    gfx.filterMode = 1;
    for (const uint32_t mode : {0u, 2u, 6u, 7u, 8u, 9u, 1u, 3u, 5u}) {
        // A fresh picture per mode, so a copy found afterwards can only come from this one draw.
        const uint32_t image = addPicture(1, 1, {kRed});
        draw(image, mode, 0, 0);
        const uint32_t name = bank.textures[image];
        EXPECT_EQ(gfx.textures.at(name).filteredCopy != 0, mode == 1 || mode == 3 || mode == 5) << mode;
    }
    const uint32_t later = addPicture(1, 1, {kRed});
    draw(later, 0, 0, 0);
    const uint32_t name = bank.textures[later];
    const uint64_t plain = cache.index.at(name)->bytes;
    const uint64_t total = cache.totalBytes;
    // Mode 1 adds the filtered copy to a texture that mode 0 already cached. Its entry must grow,
    // and the total must swap the old size for the new one, or the byte limit would be judged on a
    // stale sum.
    draw(later, 1, 0, 0);
    EXPECT_GT(cache.index.at(name)->bytes, plain);
    EXPECT_EQ(cache.totalBytes, total - plain + cache.index.at(name)->bytes);
    EXPECT_EQ(cache.index.at(name)->bytes, gfx.textureBytes(name));
}

TEST_F(SceneSpriteTest, TheCacheUploadsOnceAndTrimsOldestFirst) {
    startFrame(0, 0, 0);
    const uint32_t one = addPicture(1, 1, {kRed});
    cache.frame = 1;
    const size_t before = gfx.textures.size();
    draw(one, 1, 0, 0);
    draw(one, 1, 64, 0);
    EXPECT_EQ(gfx.textures.size(), before + 1);
    EXPECT_EQ(cache.lru.size(), 1u);

    for (int i = 0; i < 1024; ++i) {
        addPicture(1, 1, {kBlue});
    }
    // Picture 0 is left out here, which makes it the least recently drawn of the 1025.
    for (uint32_t i = 1; i <= 1024; ++i) {
        draw(i, 1, 0, 0);
    }
    // Trimming spares entries used in the current frame, so the cache stays over its limit here.
    // The frame number must move on before a trim can evict.
    trimTextureCache(cache, kTextureCacheMaxBytes, kTextureCacheMaxCount, gfx);
    EXPECT_EQ(cache.lru.size(), 1025u); // all drawn this frame
    cache.frame = 2;
    draw(1024, 1, 0, 0);
    trimTextureCache(cache, kTextureCacheMaxBytes, kTextureCacheMaxCount, gfx);
    EXPECT_EQ(cache.lru.size(), 1024u);
    EXPECT_EQ(bank.textures[one], 0u); // the oldest went
    EXPECT_NE(bank.textures[1], 0u);
    // Eviction destroys the GL texture too and does not just drop the cache entry.
    EXPECT_EQ(gfx.textures.size(), before + 1024);
    // An evicted picture is uploaded again when next drawn.
    cache.frame = 3;
    draw(one, 1, 0, 0);
    EXPECT_NE(bank.textures[one], 0u);
}

TEST_F(SceneSpriteTest, ReleaseAndClearLeaveNoTextureOfTheScene) {
    SceneRenderer scene;
    // This reference into scene.banks is still used after releaseTextures, so that call must keep
    // the bank and give up only its textures.
    SceneBank& held = scene.banks["common/data/crate.gaf"];
    held.animation.images.push_back(gafImageFromPixels(1, 1, {kRed}));
    held.animation.images.push_back(gafImageFromPixels(1, 1, {kBlue}));
    held.textures.assign(2, 0);
    const size_t before = gfx.textures.size();
    startFrame(0, 0, 0);
    const auto drawBoth = [&] {
        for (uint32_t image = 0; image < 2; ++image) {
            SceneDrawCommand command;
            command.bank = &held;
            command.image = image;
            drawSprite(gfx, scene.textureCache, command, SceneSprite{0, 0, 0, 8, 8}, 0, 0);
        }
    };
    drawBoth();
    EXPECT_EQ(gfx.textures.size(), before + 2);
    scene.releaseTextures(gfx);
    EXPECT_EQ(gfx.textures.size(), before);
    EXPECT_TRUE(scene.textureCache.lru.empty());
    drawBoth();
    EXPECT_NE(held.textures[0], 0u);
    EXPECT_EQ(scene.textureCache.lru.size(), 2u);
    scene.clear(gfx);
    EXPECT_EQ(gfx.textures.size(), before);
}

} // namespace
} // namespace kavel
