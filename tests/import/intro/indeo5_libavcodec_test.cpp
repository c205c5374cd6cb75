#include "import/intro/indeo5_libavcodec.h"
#include "writers/iv50_writer.h"

#include "iv50_testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    bool ok = false;
    Indeo5Picture picture;
    std::string error;
    Bytes planes; // Y, U, V packed one after the other
};

Decoded decode(const Bytes& frame, uint32_t width, uint32_t height) {
    Decoded d;
    d.ok = decodeIndeo5WithLibavcodec(frame, width, height, d.picture, d.error);
    d.planes.insert(d.planes.end(), d.picture.luma.begin(), d.picture.luma.end());
    d.planes.insert(d.planes.end(), d.picture.blue.begin(), d.picture.blue.end());
    d.planes.insert(d.planes.end(), d.picture.red.begin(), d.picture.red.end());
    return d;
}

struct Rgba {
    bool ok = false;
    std::string message;
    Bytes pixels;
};

Rgba toRgba(const Bytes& frame, uint32_t width, uint32_t height) {
    Rgba r;
    r.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    char message[kIndeo5MessageBytes] = {};
    r.ok = decode_indeo5_frame_rgba(frame.data(), frame.size(), width, height, r.pixels.data(), r.pixels.size(),
                                    message, sizeof message);
    r.message = message;
    return r;
}

TEST(Indeo5Libavcodec, RealFramesDecodeToTheirKnownPlanesAndColours) {
    struct Case {
        const char* name;
        uint32_t width, height;
        const char* planesMd5;
        const char* rgbaMd5;
    };
    const Case cases[] = {
        {testdata::kBlueFrame, 320, 240, "c31af8ed713cc00f9794c2b502cb6113", "b62355d1038ca9d5fd6267e3e5a50609"},
        {testdata::kBlackFrame, 240, 180, "dd58875dad859ec16cac4828414ad818", "8ef852a0437becb98b7b4d0dc7c409ef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = testdata::iv50Frame(c.name);
        ASSERT_FALSE(frame.empty());
        const Decoded d = decode(frame, c.width, c.height);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_TRUE(d.picture.complete);
        EXPECT_EQ(d.picture.layout, Indeo5ChromaLayout::Quarter);
        EXPECT_EQ(testdata::md5Hex(d.planes), c.planesMd5);
        const Rgba rgba = toRgba(frame, c.width, c.height);
        ASSERT_TRUE(rgba.ok) << rgba.message;
        EXPECT_EQ(testdata::md5Hex(rgba.pixels), c.rgbaMd5);
    }
    const Rgba blue = toRgba(testdata::iv50Frame(testdata::kBlueFrame), 320, 240);
    ASSERT_TRUE(blue.ok);
    EXPECT_EQ(Bytes(blue.pixels.begin(), blue.pixels.begin() + 4), (Bytes{26, 30, 176, 255}));
}

// Flat-colour writer frames come back as exactly the planes the writer meant, at the sizes
// the movie may have: the smallest, odd, the usual and the largest.
TEST(Indeo5Libavcodec, WriterFramesDecodeToTheIntendedPlanes) {
    for (const auto& [w, h] : {std::pair{1u, 1u}, {17u, 9u}, {160u, 120u}, {320u, 240u}, {2048u, 2048u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Iv50Frame frame = flatIv50Frame(w, h, 16, 128, 128);
        uint32_t seed = w * 7 + h;
        for (uint8_t& v : frame.luma) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<uint8_t>(seed >> 24);
        }
        fillIv50Cells(frame, 0, 0, w / 2 + 1, h / 2 + 1, 81, 90, 240);
        fillIv50Cells(frame, w / 2, h / 2, w, h, 200, 0, 255);
        const Decoded d = decode(writeIv50IntraFrame(frame), w, h);
        ASSERT_TRUE(d.ok) << d.error;
        const Iv50Planes want = iv50ExpectedPlanes(frame);
        EXPECT_TRUE(d.picture.complete);
        EXPECT_EQ(Bytes(d.picture.luma.begin(), d.picture.luma.end()), want.y);
        EXPECT_EQ(Bytes(d.picture.blue.begin(), d.picture.blue.end()), want.u);
        EXPECT_EQ(Bytes(d.picture.red.begin(), d.picture.red.end()), want.v);
    }
}

} // namespace
} // namespace kavel
