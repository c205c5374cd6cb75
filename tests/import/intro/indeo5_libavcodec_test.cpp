// testdata-cases: Indeo5LibavcodecRealFrames.*
// The cases of the third-party frames are their own CTest entry, skipped where the frames are missing.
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

// Calls the libavcodec decoder directly, without the conversion to RGBA. The planes are joined
// whatever the result, so callers check ok before they use them.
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

// Takes the whole path from coded frame to pixels through the public entry point, with an output
// buffer of exactly the size needed.
Rgba toRgba(const Bytes& frame, uint32_t width, uint32_t height) {
    Rgba r;
    r.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    char message[kIndeo5MessageBytes] = {};
    r.ok = decode_indeo5_frame_rgba(frame.data(), frame.size(), width, height, r.pixels.data(), r.pixels.size(),
                                    message, sizeof message);
    r.message = message;
    return r;
}

TEST(Indeo5LibavcodecRealFrames, RealFramesDecodeToTheirKnownPlanesAndColours) {
    KAVEL_NEEDS_IV50_TESTDATA();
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
        // Stops here if the frame's bytes are not there, rather than reporting it as a decoder
        // failure.
        ASSERT_FALSE(frame.empty());
        const Decoded d = decode(frame, c.width, c.height);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_TRUE(d.picture.complete);
        EXPECT_EQ(d.picture.layout, Indeo5ChromaLayout::Quarter);
        // One hash over all three planes depends on the order in which decode joins them. For
        // 320x240 it covers 76800 luma bytes and twice 4800 chroma bytes.
        EXPECT_EQ(testdata::md5Hex(d.planes), c.planesMd5);
        const Rgba rgba = toRgba(frame, c.width, c.height);
        ASSERT_TRUE(rgba.ok) << rgba.message;
        EXPECT_EQ(testdata::md5Hex(rgba.pixels), c.rgbaMd5);
    }
    const Rgba blue = toRgba(testdata::iv50Frame(testdata::kBlueFrame), 320, 240);
    ASSERT_TRUE(blue.ok);
    // A hash tells only that something changed; this pixel also states the expected colour in
    // readable numbers.
    EXPECT_EQ(Bytes(blue.pixels.begin(), blue.pixels.begin() + 4), (Bytes{26, 30, 176, 255}));
}

// Flat-colour writer frames come back as exactly the planes the writer meant, at the sizes
// the movie may have: the smallest, odd, the usual and the largest.
TEST(Indeo5Libavcodec, WriterFramesDecodeToTheIntendedPlanes) {
    for (const auto& [w, h] : {std::pair{1u, 1u}, {17u, 9u}, {160u, 120u}, {320u, 240u}, {2048u, 2048u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Iv50Frame frame = flatIv50Frame(w, h, 16, 128, 128);
        // Derived from the size, so each size has its own luma noise and every run repeats it.
        uint32_t seed = w * 7 + h;
        for (uint8_t& v : frame.luma) {
            seed = seed * 1103515245u + 12345u;
            // The top byte is used because the low bits of such a generator repeat after very
            // short periods.
            v = static_cast<uint8_t>(seed >> 24);
        }
        // The two fills meet around the middle: for a width of 320 this one runs to 161 and the
        // next starts at 160. At 1x1 both are given the same single pixel.
        fillIv50Cells(frame, 0, 0, w / 2 + 1, h / 2 + 1, 81, 90, 240);
        fillIv50Cells(frame, w / 2, h / 2, w, h, 200, 0, 255);
        const Decoded d = decode(writeIv50IntraFrame(frame), w, h);
        ASSERT_TRUE(d.ok) << d.error;
        // The expected planes come from the writer's side, so the decoder is not measured against
        // its own output.
        const Iv50Planes want = iv50ExpectedPlanes(frame);
        EXPECT_TRUE(d.picture.complete);
        EXPECT_EQ(Bytes(d.picture.luma.begin(), d.picture.luma.end()), want.y);
        EXPECT_EQ(Bytes(d.picture.blue.begin(), d.picture.blue.end()), want.u);
        EXPECT_EQ(Bytes(d.picture.red.begin(), d.picture.red.end()), want.v);
    }
}

// A kept decoder context must not carry anything from one frame to the next.
TEST(Indeo5LibavcodecRealFrames, EachFrameDecodesOnItsOwn) {
    KAVEL_NEEDS_IV50_TESTDATA();
    const Bytes a = testdata::iv50Frame(testdata::kBlueFrame);
    ASSERT_FALSE(a.empty());
    // Same size as the real frame, so a change of size is not what separates the two decodes.
    Iv50Frame other = flatIv50Frame(320, 240, 200, 60, 180);
    fillIv50Cells(other, 32, 32, 96, 96, 16, 128, 128);
    const Bytes c = writeIv50IntraFrame(other);
    const Rgba first = toRgba(a, 320, 240);
    ASSERT_TRUE(first.ok) << first.message;
    const Rgba middle = toRgba(c, 320, 240);
    ASSERT_TRUE(middle.ok) << middle.message;
    // If both pictures were equal, the repeat below could not reveal anything left over from the
    // middle frame.
    EXPECT_NE(middle.pixels, first.pixels);
    EXPECT_EQ(toRgba(a, 320, 240).pixels, first.pixels);
    // Half a frame makes the decoder fail partway, and the decode after it must still match the
    // first one.
    Bytes broken(a.begin(), a.begin() + static_cast<ptrdiff_t>(a.size() / 2));
    EXPECT_FALSE(toRgba(broken, 320, 240).ok);
    EXPECT_EQ(toRgba(a, 320, 240).pixels, first.pixels);
    // Another size in between re-creates the context.
    EXPECT_TRUE(toRgba(testdata::iv50Frame(testdata::kBlackFrame), 240, 180).ok);
    EXPECT_EQ(toRgba(a, 320, 240).pixels, first.pixels);
}

TEST(Indeo5Libavcodec, WriterFramesShowTheIntendedColours) {
    struct Colour {
        uint8_t y, u, v;
        Bytes rgba;
    };
    const Colour black{16, 128, 128, {0, 0, 0, 255}};
    const Colour red{81, 90, 240, {255, 0, 0, 255}};
    const Colour white{235, 128, 128, {255, 255, 255, 255}};
    // 160x120 shows all three colours. At 17x9 white is one pixel wide and no row reaches 16, so
    // black does not appear.
    for (const auto& [w, h] : {std::pair{160u, 120u}, {17u, 9u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // Black ground, a red cell at the top left, white from the second cell column on.
        Iv50Frame frame = flatIv50Frame(w, h, black.y, black.u, black.v);
        // The colours change at 16, a multiple of 4, so no 4 x 4 chroma block is shared by two of
        // them.
        fillIv50Cells(frame, 0, 0, 16, 16, red.y, red.u, red.v);
        fillIv50Cells(frame, 16, 0, w, h, white.y, white.u, white.v);
        const Rgba r = toRgba(writeIv50IntraFrame(frame), w, h);
        ASSERT_TRUE(r.ok) << r.message;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // The column is tested first because white runs over the full height: (16,0) is
                // white, (15,0) red and (15,16) black.
                const Bytes& want = x >= 16 ? white.rgba : y < 16 ? red.rgba : black.rgba;
                const size_t at = (static_cast<size_t>(y) * w + x) * 4;
                ASSERT_EQ(Bytes(r.pixels.begin() + static_cast<ptrdiff_t>(at),
                                r.pixels.begin() + static_cast<ptrdiff_t>(at + 4)),
                          want)
                    << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(Indeo5LibavcodecRealFrames, BadFramesFailWithAnIndeo5Message) {
    KAVEL_NEEDS_IV50_TESTDATA();
    const Bytes real = testdata::iv50Frame(testdata::kBlueFrame);
    ASSERT_FALSE(real.empty());
    // Begins with 0x1F so that the noise gets past the check for an intra frame, which turns away
    // the cases with other first bytes.
    Bytes random{0x1F};
    // A fixed seed gives the same 600 bytes on each run, so a failure can be repeated.
    uint32_t seed = 7;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        random.push_back(static_cast<uint8_t>(seed >> 24));
    }
    struct Case {
        const char* name;
        Bytes frame;
        uint32_t width = 320, height = 240;
        // Null where the wording is not pinned down; the message then only has to contain
        // "Indeo5".
        const char* exact = nullptr;
    };
    // In the last case the frame itself decodes well: its own size, 320x240, differs from the
    // 64x48 asked for, and that is why it is refused.
    const Case cases[] = {
        {"empty", {}, 320, 240, "Indeo5: empty frame"},
        {"first byte 0x00", {0x00, 1, 2, 3}, 320, 240, "Indeo5: not an intra frame"},
        {"first byte 0x3F (inter)", {0x3F, 1, 2, 3}, 320, 240, "Indeo5: not an intra frame"},
        {"first byte 0xFF", {0xFF, 1, 2, 3}, 320, 240, "Indeo5: not an intra frame"},
        {"half a frame", Bytes(real.begin(), real.begin() + static_cast<ptrdiff_t>(real.size() / 2))},
        {"first 16 bytes", Bytes(real.begin(), real.begin() + 16)},
        {"random bytes after 0x1F", random},
        {"YV12 flag", writeIv50IntraFrame(flatIv50Frame(320, 240, 100, 100, 100), {.yv12Flag = true})},
        {"320x240 declared as 64x48", real, 64, 48,
         "Incomplete/unsupported Indeo5 picture: dimensions=320x240 complete=true frontiers=[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run one after another in the same process, so each one also follows the
        // failures before it, and the good frame after the loop follows them all.
        const Rgba r = toRgba(c.frame, c.width, c.height);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find("Indeo5"), std::string::npos) << r.message;
        if (c.exact != nullptr) {
            EXPECT_EQ(r.message, c.exact);
        }
    }
    // The decoder is still sound afterwards.
    EXPECT_TRUE(toRgba(real, 320, 240).ok);
}

TEST(Indeo5Libavcodec, LibrariesLoadByTheirSonamesOrFailWithTheLoadersReason) {
    LibavcodecApi api;
    std::string error;
    ASSERT_TRUE(loadLibavcodecApi(libavcodecSoname(), libavutilSoname(), api, error)) << error;
    EXPECT_NE(api.findDecoder, nullptr);
    EXPECT_NE(api.errorText, nullptr);
    // Finding the function is not enough: a libavcodec can be built without this decoder.
    EXPECT_NE(api.findDecoder(AV_CODEC_ID_INDEO5), nullptr);

    struct Case {
        const char* name;
        std::string codec, util;
        // Only the beginning is compared, since the rest is the dynamic loader's own text and
        // differs between systems.
        const char* start;
    };
    const Case cases[] = {
        {"no codec library", "libkavel-absent.so.1", libavutilSoname(), "cannot load libkavel-absent.so.1: "},
        {"no util library", libavcodecSoname(), "libkavel-absent.so.2", "cannot load libkavel-absent.so.2: "},
        // A library that loads but lacks the calls.
        {"calls missing", "libz.so.1", libavutilSoname(), "cannot find avcodec_find_decoder: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibavcodecApi failed;
        // The string is shared by the cases, so a message left from the previous one must not
        // count for this one.
        error.clear();
        EXPECT_FALSE(loadLibavcodecApi(c.codec, c.util, failed, error));
        // With position 0 rfind looks only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
        // A failed load must leave no half-filled table. Without the util library the codec
        // library is still the real one, so findDecoder could have been found, yet it has to be
        // null.
        EXPECT_EQ(failed.findDecoder, nullptr);
        EXPECT_EQ(failed.errorText, nullptr);
    }
}

} // namespace
} // namespace kavel
