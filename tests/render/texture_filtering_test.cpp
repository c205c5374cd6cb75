/*
 * Checks two steps of preparing RGBA images for filtered drawing: giving fully transparent texels
 * the colour of a nearby visible one, and halving an image with colours weighted by alpha. Each
 * test builds a tiny image with makeImage(), runs one step and compares single texels or the whole
 * pixel array with values worked out by hand.
 */
#include "render/texture_filtering.h"

#include <gtest/gtest.h>

#include <array>

namespace kavel {
namespace {

using Texel = std::array<uint8_t, 4>;

// Texels are given row by row and must number width * height, since texel() finds them by that
// layout.
RgbaImage makeImage(uint32_t width, uint32_t height, std::initializer_list<Texel> texels)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (const Texel& t : texels)
        image.pixels.insert(image.pixels.end(), t.begin(), t.end());
    return image;
}

Texel texel(const RgbaImage& image, uint32_t x, uint32_t y)
{
    const size_t at = (static_cast<size_t>(y) * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

constexpr Texel kClear{0, 0, 0, 0};

TEST(PadTransparentTexels, FillsFromTheNearestOpaqueTexel)
{
    // One red texel in a transparent 3x3 field colours every texel; alpha stays 0 around it.
    RgbaImage single = makeImage(3, 3, {kClear, kClear, kClear, kClear, {255, 0, 0, 255}, kClear, kClear, kClear, kClear});
    padTransparentTexels(single);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            const Texel t = texel(single, x, y);
            EXPECT_EQ(t, (Texel{255, 0, 0, static_cast<uint8_t>(x == 1 && y == 1 ? 255 : 0)})) << x << "," << y;
        }
    }

    // Nearest wins; at equal distance the texel queued first (row by row) wins.
    RgbaImage row = makeImage(5, 1, {{10, 20, 30, 255}, kClear, kClear, kClear, {200, 100, 50, 9}});
    // Index 2 lies two texels from both ends and takes the left colour. The right end has alpha 9,
    // which is enough to be a source, and its alpha is not copied.
    padTransparentTexels(row);
    EXPECT_EQ(texel(row, 1, 0), (Texel{10, 20, 30, 0}));
    EXPECT_EQ(texel(row, 2, 0), (Texel{10, 20, 30, 0}));
    EXPECT_EQ(texel(row, 3, 0), (Texel{200, 100, 50, 0}));
}

TEST(PadTransparentTexels, LeavesUniformPicturesAlone)
{
    // The first image has no visible texel to copy from; the second has no texel with alpha 0, as
    // alpha 1 already counts as visible.
    const RgbaImage transparent = makeImage(2, 1, {{9, 8, 7, 0}, {1, 2, 3, 0}});
    const RgbaImage opaque = makeImage(2, 1, {{9, 8, 7, 1}, {1, 2, 3, 255}});
    for (const RgbaImage& original : {transparent, opaque}) {
        RgbaImage image = original;
        padTransparentTexels(image);
        EXPECT_EQ(image.pixels, original.pixels);
    }
}

TEST(DownsampleHalf, WeighsColoursByAlpha)
{
    // The three clear texels carry no weight, so white stays 255 instead of darkening to 63. Alpha
    // is a plain average, 255 / 4 = 63.75, rounded to 64.
    const RgbaImage box = makeImage(2, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}});
    const RgbaImage half = downsampleHalf(box);
    ASSERT_EQ(half.width, 1u);
    ASSERT_EQ(half.height, 1u);
    EXPECT_EQ(texel(half, 0, 0), (Texel{255, 255, 255, 64}));

    // With a total alpha of 0 the colours get a plain average, rounded down: 101 / 4 gives 25 and
    // 3 / 4 gives 0.
    const RgbaImage clear = makeImage(2, 2, {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}, {41, 3, 0, 0}});
    EXPECT_EQ(texel(downsampleHalf(clear), 0, 0), (Texel{25, 0, 0, 0}));
}

TEST(DownsampleHalf, OddSidesGiveTheExtraTexelToTheLastBox)
{
    // Five texels make two boxes: 10 and 20 average to 15, then 30, 40 and 50 to 40.
    const RgbaImage row = makeImage(5, 1, {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255},
                                           {50, 0, 0, 255}});
    const RgbaImage half = downsampleHalf(row);
    ASSERT_EQ(half.width, 2u);
    ASSERT_EQ(half.height, 1u);
    EXPECT_EQ(texel(half, 0, 0), (Texel{15, 0, 0, 255}));
    EXPECT_EQ(texel(half, 1, 0), (Texel{40, 0, 0, 255}));
    // Colours round down here as well: 15 and 40 average to 27.5, stored as 27.
    const RgbaImage last = downsampleHalf(half);
    ASSERT_EQ(last.width, 1u);
    EXPECT_EQ(texel(last, 0, 0), (Texel{27, 0, 0, 255}));

    const RgbaImage column = makeImage(1, 3, {{0, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    const RgbaImage halfColumn = downsampleHalf(column);
    ASSERT_EQ(halfColumn.width, 1u);
    ASSERT_EQ(halfColumn.height, 1u);
    EXPECT_EQ(texel(halfColumn, 0, 0)[3], 85u); // (255 + 1) / 3
}

} // namespace
} // namespace kavel
