// The loading screen drawn in a real 1280x720 window: the picture centred in the 640x480 frame,
// the bar as far as the progress goes, then the frame presented.

#include "hud_fixtures.h"

#include "render/gl_window.h"
#include "render/hud/loading_screen.h"

#include <limits>

namespace kavel {
namespace {

using test::flatImage;
using test::Frame;
using test::GlWindowTest;

// Mid grey 5-bit 16: 131 before the brightness pass.
constexpr uint16_t kGrey = 0x4210;

// Sequences 0..3 show pictures 0..3, and sequence 4 the bar with its step placed at (barX, barY).
std::vector<GafSequence> loadScreenSequences(int32_t barX, int32_t barY) {
    std::vector<GafSequence> sequences(5);
    for (uint32_t k = 0; k < 5; ++k) {
        GafSubframe step = gafStep(k, 1);
        if (k == 4) {
            step.x = barX;
            step.y = barY;
        }
        sequences[k].steps.push_back(step);
    }
    return sequences;
}

// Pictures 0..3 are 200x100 (red, green, blue, grey); the bar, 100x10, is placed by its step at
// (50, 400) and its picture's own offset (20, 0).
std::vector<uint8_t> loadScreenFile() {
    GafAnimation animation;
    for (const uint16_t colour : {test::kRed, test::kGreen, test::kBlue, kGrey}) {
        animation.images.push_back(flatImage(200, 100, colour));
    }
    animation.images.push_back(flatImage(100, 10, test::kWhite555, 20, 0));
    animation.sequences = loadScreenSequences(50, 400);
    return writeGaf(animation);
}

class LoadingScreenDrawTest : public GlWindowTest {
protected:
    test::MemoryReader memory;
    LoadingScreen screen;

    void SetUp() override {
        memory.files[kLoadingScreenPath] = loadScreenFile();
        openWindow(1280, 720);
        std::string error;
        ASSERT_TRUE(screen.load(memory.reader(), error)) << error;
        screen.advanceSpinner(true);
    }
    void TearDown() override {
        screen.clear(gfx);
        GlWindowTest::TearDown();
    }

    // A canvas point of the centred 640x480 frame (offset 106.67 in a 1280x720 window) to a pixel.
    static std::array<int, 3> pixel(const Frame& frame, float x, float y) {
        const int wx = static_cast<int>((x + 320.0f / 3.0f) * 1.5f);
        const int wy = static_cast<int>(y * 1.5f);
        return {frame.at(wx, wy, 0), frame.at(wx, wy, 1), frame.at(wx, wy, 2)};
    }
};

TEST_F(LoadingScreenDrawTest, ThePictureIsCentredAndTheBarFollowsTheProgress) {
    using Rgb = std::array<int, 3>;
    const Rgb red{255, 0, 0};
    const Rgb white{255, 255, 255};
    const Rgb black{0, 0, 0};
    struct Case {
        float progress;
        Rgb barStart; // bar x 71 (its left edge at 70)
        Rgb barMiddle; // bar x 118, inside the first half
        Rgb barEnd;   // bar x 168, in the second half
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.5f, white, white, black}, {1.7f, white, white, white}, {1.0f, white, white, white},
        {0.0f, black, black, black}, {-0.5f, black, black, black}, {nan, black, black, black},
        {std::numeric_limits<float>::infinity(), black, black, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        screen.draw(gfx, c.progress);
        const Frame frame = read();
        // Picture 0 covers (220, 190)..(420, 290) of the frame.
        EXPECT_EQ(pixel(frame, 221.0f, 191.0f), red);
        EXPECT_EQ(pixel(frame, 419.0f, 289.0f), red);
        EXPECT_EQ(pixel(frame, 218.0f, 240.0f), black);
        EXPECT_EQ(pixel(frame, 422.0f, 240.0f), black);
        EXPECT_EQ(pixel(frame, 320.0f, 292.0f), black);
        EXPECT_EQ(pixel(frame, 71.0f, 405.0f), c.barStart);
        EXPECT_EQ(pixel(frame, 118.0f, 405.0f), c.barMiddle);
        EXPECT_EQ(pixel(frame, 168.0f, 405.0f), c.barEnd);
        EXPECT_EQ(pixel(frame, 172.0f, 405.0f), black);
        EXPECT_EQ(pixel(frame, 68.0f, 405.0f), black);
    }
}

TEST_F(LoadingScreenDrawTest, EachLoadShowsTheNextPictureAndTheFrameIsPresented) {
    const std::array<int, 3> expected[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {131, 131, 131}, {255, 0, 0}};
    for (const auto& colour : expected) {
        screen.draw(gfx, 0.0f);
        EXPECT_EQ(pixel(read(), 320.0f, 240.0f), colour) << screen.phase;
        std::string error;
        ASSERT_TRUE(screen.load(memory.reader(), error)) << error;
        screen.advanceSpinner(true);
    }
    EXPECT_EQ(memory.asked.size(), 1u);

    // Presenting applies the brightness pass: a brighter setting lifts the grey picture.
    while (screen.phase != 3) {
        screen.advanceSpinner(true);
    }
    gfx.brightness = 100;
    screen.draw(gfx, 0.0f);
    EXPECT_GT(pixel(read(), 320.0f, 240.0f)[0], 150);
    gfx.brightness = 50;

    // Textures are the screen's own, made untracked, and clear deletes them and starts over.
    std::vector<uint32_t> made;
    for (const uint32_t name : screen.textures) {
        if (name != 0) {
            made.push_back(name);
            EXPECT_EQ(gfx.textures.count(name), 0u);
        }
    }
    EXPECT_EQ(made.size(), 4u); // the four pictures; the bar was never drawn
    screen.clear(gfx);
    for (const uint32_t name : made) {
        EXPECT_FALSE(glIsTexture(name));
    }
    EXPECT_TRUE(screen.textures.empty());
    screen.draw(gfx, 1.0f); // nothing loaded: nothing drawn, nothing presented
    std::string error;
    ASSERT_TRUE(screen.load(memory.reader(), error)) << error;
    screen.advanceSpinner(true);
    EXPECT_EQ(screen.phase, 0u);
    EXPECT_EQ(memory.asked.size(), 2u);
}


// Full 640x480 pictures, opaque or with a transparent hole, and a bar with transparent pixels. The
// pattern uses every red and green level; blue stays below 16, so no pixel is transparent by chance.
std::vector<uint8_t> fullScreenFile(bool hole) {
    GafAnimation animation;
    for (uint32_t k = 0; k < 4; ++k) {
        std::vector<uint16_t> pixels(640 * 480);
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                const bool inHole = hole && x >= 300 && x < 340 && y >= 200 && y < 280;
                pixels[y * 640 + x] = inHole ? kGafDefaultTransparent
                                             : static_cast<uint16_t>((((x + k) & 31) << 10) | ((y & 31) << 5) |
                                                                     ((x / 32 + y / 32) & 15));
            }
        }
        animation.images.push_back(gafImageFromPixels(640, 480, std::move(pixels)));
    }
    std::vector<uint16_t> bar(200 * 12, test::kWhite555);
    for (size_t i = 0; i < bar.size(); i += 3) {
        bar[i] = kGafDefaultTransparent;
    }
    animation.images.push_back(gafImageFromPixels(200, 12, std::move(bar)));
    animation.sequences = loadScreenSequences(100, 440);
    return writeGaf(animation);
}

struct FullPictureCase {
    int width;
    int height;
    bool hole;
    bool clearSkipped;
};

void PrintTo(const FullPictureCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << (c.hole ? " with a hole" : "");
}

class LoadingScreenFullPictureTest : public GlWindowTest, public ::testing::WithParamInterface<FullPictureCase> {};

TEST_P(LoadingScreenFullPictureTest, SkippingTheClearAndTheBlendKeepsEveryPixel) {
    const FullPictureCase c = GetParam();
    test::MemoryReader memory;
    memory.files[kLoadingScreenPath] = fullScreenFile(c.hole);
    openWindow(c.width, c.height);
    LoadingScreen screen;
    std::string error;
    ASSERT_TRUE(screen.load(memory.reader(), error)) << error;
    screen.advanceSpinner(true);
    for (const float progress : {0.0f, 0.55f, 1.0f}) {
        SCOPED_TRACE(progress);
        // A frame left magenta by whatever was drawn before.
        startFrame(255, 0, 255);
        screen.draw(gfx, progress);
        const Frame fast = read();
        EXPECT_EQ(screen.coversCanvas(gfx, screen.phase, canvasSize(gfx.windowWidth, gfx.windowHeight)),
                  c.clearSkipped);
        EXPECT_EQ(screen.opaque[0] != 0, !c.hole);
        EXPECT_EQ(screen.opaque[4], 0); // the bar has transparent pixels: always blended

        // The same frame drawn as if no picture were opaque: cleared, and blended throughout.
        const std::vector<uint8_t> opaque = screen.opaque;
        std::fill(screen.opaque.begin(), screen.opaque.end(), uint8_t{0});
        startFrame(255, 0, 255);
        screen.draw(gfx, progress);
        const Frame reference = read();
        screen.opaque = opaque;
        EXPECT_TRUE(fast.rgba == reference.rgba);
        for (size_t i = 0; i < fast.rgba.size(); i += 4) {
            if (fast.rgba[i] == 255 && fast.rgba[i + 1] == 0 && fast.rgba[i + 2] == 255) {
                ADD_FAILURE() << "the old frame shows at pixel " << i / 4;
                break;
            }
        }
    }
    screen.clear(gfx);
    EXPECT_TRUE(screen.opaque.empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, LoadingScreenFullPictureTest,
                         ::testing::Values(FullPictureCase{1280, 960, false, true},  // 4:3: covered
                                           FullPictureCase{1280, 960, true, false},  // a hole: cleared, blended
                                           FullPictureCase{1280, 720, false, false}, // wider: black sides
                                           FullPictureCase{800, 800, false, false}), // taller: black bands
                         [](const ::testing::TestParamInfo<FullPictureCase>& param) {
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height) +
                                    (param.param.hole ? "WithHole" : "");
                         });

} // namespace
} // namespace kavel
