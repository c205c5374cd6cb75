#include "persist/save/save_thumbnail.h"

#include "content/tga.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kavel {
namespace {

// A drawable whose pixel (x, y from the bottom) holds (x, y, 7) in the low bytes.
std::vector<uint8_t> codedDrawable(int width, int height) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgb.push_back(uint8_t(x));
            rgb.push_back(uint8_t(y));
            rgb.push_back(7);
        }
    }
    return rgb;
}

// Blue, green, red of output pixel (c, r), r from the bottom.
std::array<uint8_t, 3> pixelAt(const std::vector<uint8_t>& tga, int c, int r) {
    const size_t at = kThumbnailHeaderBytes + (size_t(r) * kThumbnailWidth + size_t(c)) * 3;
    return {tga[at], tga[at + 1], tga[at + 2]};
}

TEST(Thumbnail, HeaderAndPixelByPixelSampling) {
    const std::vector<uint8_t> tga = thumbnailFromDrawable(codedDrawable(640, 480), 640, 480, 640, 480);
    ASSERT_EQ(tga.size(), 112914u);
    const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 224, 0, 168, 0, 24, 0};
    EXPECT_EQ(std::vector<uint8_t>(tga.begin(), tga.begin() + 18), header);
    for (int r = 0; r < kThumbnailHeight; ++r) {
        for (int c = 0; c < kThumbnailWidth; ++c) {
            const int x = c * 640 / 224;
            const int y = r * 480 / 168; // the whole drawable is shown: h - ch = 0
            const std::array<uint8_t, 3> expected = {7, uint8_t(y), uint8_t(x)};
            ASSERT_EQ(pixelAt(tga, c, r), expected) << c << "," << r;
        }
    }
}

TEST(Thumbnail, ATgaReaderShowsTheTopRowOnTop) {
    // A frame read back bottom row first, whose top rows (those the picture's top row samples:
    // 167 x 480 / 168 = 477 and above) are red.
    std::vector<uint8_t> rgb(640 * 480 * 3, 0);
    for (size_t i = 477 * 640; i < 480 * 640; ++i) {
        rgb[i * 3] = 255;
    }
    const std::vector<uint8_t> tga = thumbnailFromDrawable(rgb, 640, 480, 640, 480);
    RgbaImage image;
    ASSERT_TRUE(decodeTga(tga, image));
    ASSERT_EQ(image.width, 224u);
    ASSERT_EQ(image.height, 168u);
    const auto redAt = [&](size_t row) { return image.pixels[row * 224 * 4]; };
    EXPECT_EQ(redAt(0), 255);   // the picture's top row
    EXPECT_EQ(redAt(1), 0);
    EXPECT_EQ(redAt(167), 0);   // its bottom row
    EXPECT_EQ(tga[17] & kTgaDescriptorTopDown, 0); // stored bottom row first, as the header says
}

TEST(Thumbnail, WideWindowShowsTheLeftPartOfTheTopRows) {
    // 1280 x 720: the logical view is 853.33 wide, so cw = 960 and ch = 720.
    const std::vector<uint8_t> tga = thumbnailFromDrawable(codedDrawable(1280, 720), 1280, 720, 1280, 720);
    ASSERT_EQ(tga.size(), kThumbnailFileBytes);
    EXPECT_EQ(pixelAt(tga, 223, 0)[2], uint8_t(223 * 960 / 224));
    EXPECT_EQ(pixelAt(tga, 223, 167)[1], uint8_t(167 * 720 / 168));

    // A tall window: the view is 640 x 640, only the top 480 / 640 of the rows are shown.
    const std::vector<uint8_t> tall = thumbnailFromDrawable(codedDrawable(400, 400), 400, 400, 400, 400);
    ASSERT_EQ(tall.size(), kThumbnailFileBytes);
    EXPECT_EQ(pixelAt(tall, 0, 0)[1], uint8_t(400 - 300));  // ch = 300, starting at row 100
    EXPECT_EQ(pixelAt(tall, 223, 0)[2], uint8_t(223 * 400 / 224 % 256));
}

TEST(Thumbnail, NothingForAnEmptyOrShortDrawable) {
    EXPECT_TRUE(thumbnailFromDrawable({}, 0, 480, 640, 480).empty());
    EXPECT_TRUE(thumbnailFromDrawable({}, 640, -1, 640, 480).empty());
    const std::vector<uint8_t> rgb = codedDrawable(640, 479);
    EXPECT_TRUE(thumbnailFromDrawable(rgb, 640, 480, 640, 480).empty());
    // A window size of zero counts as 1 x 1.
    EXPECT_EQ(thumbnailFromDrawable(codedDrawable(4, 4), 4, 4, 0, 0).size(), kThumbnailFileBytes);
}

} // namespace
} // namespace kavel
