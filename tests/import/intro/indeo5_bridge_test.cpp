/*
 * Tests how a decoder's planes become RGBA pixels or an error message, with fake decoders in place
 * of a real one. A test fills the shared fake through setFlat, may then alter it, and calls run,
 * which passes the decoder to decodeIndeo5FrameRgbaWith and collects result, message and pixels.
 * The fake keeps its contents between calls, so a case that needs a fresh picture calls setFlat
 * first. The failing and the throwing decoder do not use it.
 */
#include "import/intro/indeo5_bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

// What the fake decoders hand back; set by each test before the call.
struct FakeResult {
    // The planes and frontiers are held beside the picture and put into it only when fakeDecoder
    // runs, so a test can still resize them after setFlat.
    Indeo5Picture picture;
    Bytes luma, blue, red;
    std::vector<uint32_t> frontiers;
};
// Global because the decoders' parameters carry no test data, and because the edits in
// RefusedPictures are plain function pointers that cannot capture anything.
FakeResult fake;

bool fakeDecoder(std::span<const uint8_t>, uint32_t, uint32_t, Indeo5Picture& picture, std::string&) {
    // The whole picture has to be assigned first: it would overwrite the planes and frontiers if
    // it came after them.
    picture = fake.picture;
    picture.luma = fake.luma;
    picture.blue = fake.blue;
    picture.red = fake.red;
    picture.frontiers = fake.frontiers;
    return true;
}

bool failingDecoder(std::span<const uint8_t>, uint32_t, uint32_t, Indeo5Picture&, std::string& error) {
    error = "bad band header";
    return false;
}

bool throwingDecoder(std::span<const uint8_t>, uint32_t, uint32_t, Indeo5Picture&, std::string&) {
    throw std::bad_alloc();
}

// A complete picture of one flat colour, chroma subsampled by `factor`.
void setFlat(uint32_t w, uint32_t h, uint32_t factor, uint8_t y, uint8_t u, uint8_t v) {
    // Starts from nothing, so edits and frontiers of an earlier case do not carry over.
    fake = {};
    fake.picture.hasSize = true;
    fake.picture.width = w;
    fake.picture.height = h;
    fake.picture.complete = true;
    fake.picture.layout = factor == 4 ? Indeo5ChromaLayout::Quarter : Indeo5ChromaLayout::Half;
    // Rounds up, so a partly covered block still has its sample: 5x3 gives 2 x 1 samples with
    // factor 4 and 3 x 2 with factor 2.
    const size_t chroma = static_cast<size_t>((w + factor - 1) / factor) * ((h + factor - 1) / factor);
    fake.luma.assign(static_cast<size_t>(w) * h, y);
    fake.blue.assign(chroma, u);
    fake.red.assign(chroma, v);
}

struct Result {
    bool ok = false;
    std::string message;
    Bytes rgba;
};

// extraOutput adds bytes behind the picture, with which a test can see whether the conversion
// writes too far.
Result run(Indeo5Decoder decoder, uint32_t w, uint32_t h, size_t extraOutput = 0) {
    Result r;
    // One byte is enough to pass as a frame, since the fake decoders ignore its content.
    const uint8_t frame[1] = {0x1F};
    r.rgba.assign(static_cast<size_t>(w) * h * 4 + extraOutput, 0xCD);
    char message[kIndeo5MessageBytes];
    // A successful call leaves the message buffer alone, so it must already hold an empty string
    // when it is read below.
    std::memset(message, 0, sizeof message);
    r.ok = decodeIndeo5FrameRgbaWith(decoder, frame, sizeof frame, w, h, r.rgba.data(), r.rgba.size(), message,
                                     sizeof message);
    r.message = message;
    return r;
}

TEST(Indeo5Bridge, GoldenPixels) {
    struct Case {
        uint8_t y, u, v;
        Bytes rgba;
    };
    // With both chroma values at 128 only luma counts: 235 gives (298 x (235 - 16) + 128) >> 8 =
    // 255, and 16 gives 0. The last two rows leave the range of a byte before clamping.
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0, 255}},
        {235, 128, 128, {255, 255, 255, 255}},
        {81, 90, 240, {255, 0, 0, 255}},     // blue sum -110 shifts to -1, clamped to 0
        {255, 255, 255, {255, 125, 255, 255}}, // 481, 125, 534 before clamping
    };
    for (const Case& c : cases) {
        // A flat colour must come out the same whichever way the chroma is subsampled.
        for (uint32_t factor : {4u, 2u}) {
            SCOPED_TRACE(std::to_string(c.y) + " factor " + std::to_string(factor));
            setFlat(5, 3, factor, c.y, c.u, c.v);
            // 5 x 3 pixels take 60 bytes; the 8 more are the ones checked after the loop.
            const Result r = run(fakeDecoder, 5, 3, 8);
            ASSERT_TRUE(r.ok) << r.message;
            for (size_t p = 0; p < 15; ++p) {
                EXPECT_EQ(Bytes(r.rgba.begin() + static_cast<ptrdiff_t>(4 * p),
                                r.rgba.begin() + static_cast<ptrdiff_t>(4 * p + 4)),
                          c.rgba);
            }
            // Bytes past the picture are left alone; the message buffer is not written.
            EXPECT_EQ(Bytes(r.rgba.end() - 8, r.rgba.end()), Bytes(8, 0xCD));
            EXPECT_EQ(r.message, "");
        }
    }
}

// Each chroma sample covers its f x f block and only that block, at even and odd sizes.
TEST(Indeo5Bridge, ChromaSampleCoversItsBlock) {
    for (const auto& [w, h, factor] : {std::tuple{640u, 480u, 4u}, {642u, 482u, 4u}, {9u, 7u, 2u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        setFlat(w, h, factor, 81, 128, 128);
        // At 642x482 this gives 161 x 121 samples, the last covering just 2 x 2 pixels; at 9x7
        // with factor 2 it gives 5 x 4, the last covering a single pixel.
        const uint32_t cw = (w + factor - 1) / factor;
        const uint32_t ch = (h + factor - 1) / factor;
        EXPECT_EQ(fake.blue.size(), static_cast<size_t>(cw) * ch);
        // Mark the last chroma sample: full red where it applies, grey elsewhere.
        fake.blue.back() = 90;
        fake.red.back() = 240;
        const Result r = run(fakeDecoder, w, h);
        ASSERT_TRUE(r.ok) << r.message;
        for (uint32_t y = 0; y < h; y += 1) {
            for (uint32_t x = 0; x < w; x += 1) {
                // For 642x482 this holds for x 640 and 641 on rows 480 and 481.
                const bool marked = x / factor == cw - 1 && y / factor == ch - 1;
                const uint8_t red = r.rgba[(static_cast<size_t>(y) * w + x) * 4];
                if (red != (marked ? 255 : 76)) { // grey: (298 x 65 + 128) >> 8
                    // FAIL leaves the test at the first wrong pixel instead of reporting up to 640
                    // x 480 of them.
                    FAIL() << "pixel " << x << "," << y << " red " << int(red);
                }
            }
        }
        // One chroma sample fewer is refused.
        fake.blue.pop_back();
        // Both planes lose a sample, so they still match each other and only their size against
        // the picture is wrong.
        fake.red.pop_back();
        EXPECT_EQ(run(fakeDecoder, w, h).message, "Invalid decoded plane sizes");
    }
}

TEST(Indeo5Bridge, RefusedPictures) {
    struct Case {
        const char* name;
        void (*edit)();
        const char* message;
    };
    const Case cases[] = {
        {"incomplete", [] { fake.picture.complete = false; },
         "Incomplete/unsupported Indeo5 picture: dimensions=8x4 complete=false frontiers=[]"},
        {"frontiers", [] { fake.frontiers = {2, 5}; },
         "Incomplete/unsupported Indeo5 picture: dimensions=8x4 complete=true frontiers=[2,5]"},
        {"other size", [] { fake.picture.width = 16; },
         "Incomplete/unsupported Indeo5 picture: dimensions=16x4 complete=true frontiers=[]"},
        {"no size", [] { fake.picture.hasSize = false; },
         "Incomplete/unsupported Indeo5 picture: dimensions=none complete=true frontiers=[]"},
        {"another layout", [] { fake.picture.layout = Indeo5ChromaLayout::Other; },
         "Unsupported Indeo5 output format"},
        {"no planes", [] {
             // All three planes empty means no picture, whereas a missing red plane alone, the
             // last case, is a size error.
             fake.luma.clear();
             fake.blue.clear();
             fake.red.clear();
         }, "Indeo5 produced no picture"},
        {"no picture at all", [] {
             // The size and the complete mark from setFlat go too, yet the missing planes decide
             // the message.
             fake = {};
         }, "Indeo5 produced no picture"},
        {"luma one byte short", [] { fake.luma.pop_back(); }, "Invalid decoded plane sizes"},
        {"luma one byte long", [] { fake.luma.push_back(0); }, "Invalid decoded plane sizes"},
        {"chroma planes differ", [] { fake.red.push_back(0); }, "Invalid decoded plane sizes"},
        {"no red plane", [] { fake.red.clear(); }, "Invalid decoded plane sizes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case before its edit: 32 luma bytes and 2 samples in each chroma plane,
        // so every edit is the only deviation.
        setFlat(8, 4, 4, 100, 100, 100);
        c.edit();
        const Result r = run(fakeDecoder, 8, 4);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
    }
    // Subsampling by 2 is a supported layout, with its own chroma size.
    setFlat(8, 4, 2, 100, 100, 100);
    // Here each chroma plane has 4 x 2 = 8 samples instead of 2.
    EXPECT_TRUE(run(fakeDecoder, 8, 4).ok);
}

TEST(Indeo5Bridge, DecoderErrorsAndAbnormalFailures) {
    // failingDecoder's own text has no prefix; the bridge puts "Indeo5: " in front.
    EXPECT_EQ(run(failingDecoder, 8, 4).message, "Indeo5: bad band header");
    // The exception must end inside the bridge and come back as an ordinary failure with a fixed
    // message.
    const Result thrown = run(throwingDecoder, 8, 4);
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.message, "Indeo5 decoder rejected malformed input");
}

TEST(Indeo5Bridge, ArgumentsAreChecked) {
    // The fake would deliver a good 8x4 picture, so a refusal below can come only from the
    // arguments.
    setFlat(8, 4, 4, 100, 100, 100);
    const uint8_t frame[1] = {0x1F};
    // Exactly the 128 bytes that 8x4 needs, which makes the last case 127.
    Bytes out(8 * 4 * 4);
    struct Case {
        const char* name;
        const uint8_t* frame;
        uint32_t w, h;
        uint8_t* out;
        size_t outSize;
    };
    const Case cases[] = {
        {"width 0", frame, 0, 4, out.data(), out.size()},
        {"height 0", frame, 8, 0, out.data(), out.size()},
        {"width 2049", frame, 2049, 4, out.data(), out.size()},
        {"height 2049", frame, 8, 2049, out.data(), out.size()},
        {"no frame bytes", nullptr, 8, 4, out.data(), out.size()},
        {"no output", frame, 8, 4, nullptr, out.size()},
        {"output one byte short", frame, 8, 4, out.data(), out.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char message[kIndeo5MessageBytes] = {};
        // The frame length stays 1 even for the null frame, so it is the pointer that gets
        // refused.
        EXPECT_FALSE(decodeIndeo5FrameRgbaWith(fakeDecoder, c.frame, 1, c.w, c.h, c.out, c.outSize, message,
                                               sizeof message));
        EXPECT_STREQ(message, "Invalid decoder buffers or dimensions");
    }
}

TEST(Indeo5Bridge, MessageBuffers) {
    const uint8_t frame[1] = {0x1F};
    Bytes out(8 * 4 * 4);
    // Length 1: only the NUL.
    char one[2] = {'x', 'y'};
    EXPECT_FALSE(decodeIndeo5FrameRgbaWith(failingDecoder, frame, 1, 8, 4, out.data(), out.size(), one, 1));
    EXPECT_EQ(one[0], '\0');
    // The byte behind the stated length is untouched.
    EXPECT_EQ(one[1], 'y');
    // A short buffer gets the message cut, the rest of a longer one is left as it was.
    char eight[12];
    std::memset(eight, '#', sizeof eight);
    EXPECT_FALSE(decodeIndeo5FrameRgbaWith(failingDecoder, frame, 1, 8, 4, out.data(), out.size(), eight, 8));
    // Of "Indeo5: bad band header" 7 characters fit into a length of 8, with the NUL as the
    // eighth.
    EXPECT_STREQ(eight, "Indeo5:");
    EXPECT_EQ(eight[8], '#');
    // No buffer, or a zero length: nothing written, still false.
    EXPECT_FALSE(decodeIndeo5FrameRgbaWith(failingDecoder, frame, 1, 8, 4, out.data(), out.size(), nullptr, 512));
    char untouched = 'z';
    // A valid pointer with length 0, unlike the null pointer with length 512 above: either one
    // alone must prevent writing.
    EXPECT_FALSE(decodeIndeo5FrameRgbaWith(failingDecoder, frame, 1, 8, 4, out.data(), out.size(), &untouched, 0));
    EXPECT_EQ(untouched, 'z');
}

} // namespace
} // namespace kavel
