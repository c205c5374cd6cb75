#include "content/tga.h"
#include "writers/tga_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 7 x 5 picture with runs inside rows, runs across row ends and lone pixels, in colours every
// depth holds exactly: 16 bits keeps c * 255 / 31 values and alpha 0 or 255, 24 bits alpha 255.
RgbaImage testPicture(uint8_t bitsPerPixel) {
    RgbaImage image;
    image.width = 7;
    image.height = 5;
    for (uint32_t i = 0; i < image.width * image.height; ++i) {
        const unsigned shade = (i / 4) % 5 == 0 ? 0 : i; // runs of four pixels in some places
        uint8_t r = static_cast<uint8_t>((shade * 7) % 32 * 255 / 31);
        uint8_t g = static_cast<uint8_t>((shade * 13 + 3) % 32 * 255 / 31);
        uint8_t b = static_cast<uint8_t>((shade * 29 + 11) % 32 * 255 / 31);
        uint8_t a = static_cast<uint8_t>(shade % 3 == 0 ? 255 : 0);
        if (bitsPerPixel == 24) {
            a = 255;
        } else if (bitsPerPixel == 32) {
            r = static_cast<uint8_t>(shade * 37);
            a = static_cast<uint8_t>(shade * 11 + 1);
        }
        image.pixels.insert(image.pixels.end(), {r, g, b, a});
    }
    return image;
}

TEST(Tga, RoundTripsEveryTypeDepthAndRowOrder) {
    for (uint8_t type : {uint8_t{2}, uint8_t{10}}) {
        for (uint8_t bits : {uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
            for (bool topDown : {true, false}) {
                SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(bits) + " bits, " +
                             (topDown ? "top-down" : "bottom-up"));
                const RgbaImage picture = testPicture(bits);
                const Bytes file = writeTga(picture, {type, bits, topDown, {'i', 'd'}});
                RgbaImage decoded;
                ASSERT_TRUE(decodeTga(file, decoded));
                EXPECT_EQ(decoded.width, 7u);
                EXPECT_EQ(decoded.height, 5u);
                EXPECT_EQ(decoded.pixels, picture.pixels);
                if (type == 10) {
                    // The picture has runs and lone pixels, so the stream must be shorter than raw.
                    EXPECT_LT(file.size(), 18u + 2u + 35u * bits / 8u);
                }
            }
        }
    }
}

TEST(Tga, OnePixelNeedsExactlyItsBytes) {
    const Bytes header = writeTgaHeader(1, 1, 2, 24, 0);
    RgbaImage image;
    ASSERT_TRUE(decodeTga(concat(header, {10, 20, 30}), image));
    EXPECT_EQ(image.pixels, (Bytes{30, 20, 10, 255}));
    EXPECT_FALSE(decodeTga(concat(header, {10, 20}), image));
}

TEST(Tga, HeaderLimits) {
    struct Case {
        const char* name;
        Bytes header;
        bool accepted;
    };
    const Case cases[] = {
        {"8192 x 1", writeTgaHeader(8192, 1, 2, 24, 0), true},
        {"1 x 8192", writeTgaHeader(1, 8192, 2, 24, 0), true},
        {"8193 x 1", writeTgaHeader(8193, 1, 2, 24, 0), false},
        {"1 x 8193", writeTgaHeader(1, 8193, 2, 24, 0), false},
        {"0 x 5", writeTgaHeader(0, 5, 2, 24, 0), false},
        {"5 x 0", writeTgaHeader(5, 0, 2, 24, 0), false},
        {"colour map type 1", writeTgaHeader(1, 1, 2, 24, 0, 0, 1), false},
        {"image type 1", writeTgaHeader(1, 1, 1, 24, 0), false},
        {"image type 3", writeTgaHeader(1, 1, 3, 24, 0), false},
        {"image type 9", writeTgaHeader(1, 1, 9, 24, 0), false},
        {"image type 11", writeTgaHeader(1, 1, 11, 24, 0), false},
        {"8 bits", writeTgaHeader(1, 1, 2, 8, 0), false},
        {"15 bits", writeTgaHeader(1, 1, 2, 15, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = concat(c.header, Bytes(8192 * 3, 0x40));
        RgbaImage image;
        EXPECT_EQ(decodeTga(file, image), c.accepted);
    }
}

TEST(Tga, ShortInputsFail) {
    RgbaImage image;
    const Bytes header = writeTgaHeader(1, 1, 10, 24, 0, 3);
    EXPECT_FALSE(decodeTga(Bytes(header.begin(), header.end() - 1), image));
    // Nothing after the header and the image ID.
    EXPECT_FALSE(decodeTga(concat(header, {1, 2, 3}), image));
    EXPECT_TRUE(decodeTga(concat(header, {1, 2, 3, 0x80, 9, 9, 9}), image));
}

TEST(Tga, HugeDimensionsWithFewBytesFailBeforeDecoding) {
    RgbaImage image;
    EXPECT_FALSE(decodeTga(concat(writeTgaHeader(8192, 8192, 2, 32, 0), Bytes(1000, 0)), image));
    // 1000 bytes of RLE can never hold more than 128 pixels a 2-byte packet.
    EXPECT_FALSE(decodeTga(concat(writeTgaHeader(8192, 8192, 10, 16, 0), Bytes(1000, 0xFF)), image));
    // At the bound: two run packets of 128 pixels fill 16 x 16; one byte less cannot.
    EXPECT_TRUE(decodeTga(concat(writeTgaHeader(16, 16, 10, 16, 0), {0xFF, 1, 0, 0xFF, 1, 0}), image));
    EXPECT_FALSE(decodeTga(concat(writeTgaHeader(16, 16, 10, 16, 0), {0xFF, 1, 0, 0xFF, 1}), image));
}

TEST(Tga, RowOrderFollowsDescriptor) {
    const Bytes stored{1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}; // blue values 1..4 in stored order
    RgbaImage bottomUp;
    RgbaImage topDown;
    ASSERT_TRUE(decodeTga(concat(writeTgaHeader(2, 2, 2, 24, 0), stored), bottomUp));
    ASSERT_TRUE(decodeTga(concat(writeTgaHeader(2, 2, 2, 24, 0x20), stored), topDown));
    auto blueAt = [](const RgbaImage& image, int x, int y) { return image.pixels[(y * 2 + x) * 4 + 2]; };
    EXPECT_EQ(blueAt(bottomUp, 0, 1), 1); // first stored pixel: bottom left
    EXPECT_EQ(blueAt(bottomUp, 1, 0), 4);
    EXPECT_EQ(blueAt(topDown, 0, 0), 1); // top left
    EXPECT_EQ(blueAt(topDown, 1, 1), 4);
}

TEST(Tga, RlePackets) {
    const Bytes header = writeTgaHeader(2, 2, 10, 24, 0x20);
    RgbaImage image;
    // A run packet 0x83 fills four pixels.
    ASSERT_TRUE(decodeTga(concat(header, {0x83, 5, 6, 7}), image));
    EXPECT_EQ(image.pixels, (Bytes{7, 6, 5, 255, 7, 6, 5, 255, 7, 6, 5, 255, 7, 6, 5, 255}));
    // Raw packets 0x00 hold one pixel; a raw packet of two runs across the row end.
    ASSERT_TRUE(decodeTga(concat(header, {0x00, 1, 1, 1, 0x01, 2, 2, 2, 3, 3, 3, 0x00, 4, 4, 4}), image));
    EXPECT_EQ(image.pixels, (Bytes{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}));
    // Ends inside a raw packet.
    EXPECT_FALSE(decodeTga(concat(header, {0x03, 1, 1, 1, 2, 2, 2, 3, 3}), image));
    // Missing the next packet header.
    EXPECT_FALSE(decodeTga(concat(header, {0x81, 1, 1, 1}), image));
    // A run packet without its pixel.
    EXPECT_FALSE(decodeTga(concat(header, {0x81, 1, 1, 1, 0x81, 2, 2}), image));
    // The last run overshoots the picture: the rest of the packet and trailing bytes are ignored.
    ASSERT_TRUE(decodeTga(concat(header, {0x81, 1, 1, 1, 0xFF, 2, 2, 2, 0x55}), image));
    EXPECT_EQ(image.pixels[12], 2);
    // So are the pixels of an overshooting raw packet beyond the last one placed.
    ASSERT_TRUE(decodeTga(concat(header, {0x82, 1, 1, 1, 0x7F, 9, 9, 9}), image));
    EXPECT_EQ(image.pixels[12], 9);
}

TEST(Tga, SixteenBitPixels) {
    struct Case {
        uint16_t word;
        Bytes rgba;
    };
    const Case cases[] = {
        {0xFFFF, {255, 255, 255, 255}},
        {0x7FFF, {255, 255, 255, 0}},
        {0x8000, {0, 0, 0, 255}},
        // Channel value 1 becomes 255 / 31 = 8, remainder dropped; 30 becomes 246.
        {0x0401, {8, 0, 8, 0}},
        {0x83C0 | 0x001E, {0, 246, 246, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        RgbaImage image;
        ASSERT_TRUE(decodeTga(
            concat(writeTgaHeader(1, 1, 2, 16, 0), {static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8)}),
            image));
        EXPECT_EQ(image.pixels, c.rgba);
    }
}

TEST(Tga, FailureLeavesOutputAlone) {
    RgbaImage image;
    image.width = 3;
    image.height = 1;
    image.pixels.assign(12, 0xAB);
    EXPECT_FALSE(decodeTga(concat(writeTgaHeader(2, 2, 10, 24, 0), {0x83, 5, 6}), image));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.pixels, Bytes(12, 0xAB));
}

} // namespace
} // namespace kavel
