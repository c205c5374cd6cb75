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

// Pictures 0..3 are 200x100 (red, green, blue, grey); the bar, 100x10, is placed by its step at
// (50, 400) and its picture's own offset (20, 0).
std::vector<uint8_t> loadScreenFile() {
    GafAnimation animation;
    for (const uint16_t colour : {test::kRed, test::kGreen, test::kBlue, kGrey}) {
        animation.images.push_back(flatImage(200, 100, colour));
    }
    animation.images.push_back(flatImage(100, 10, test::kWhite555, 20, 0));
    for (uint32_t k = 0; k < 5; ++k) {
        GafSequence sequence;
        GafSubframe step = gafStep(k, 1);
        if (k == 4) {
            step.x = 50;
            step.y = 400;
        }
        sequence.steps.push_back(step);
        animation.sequences.push_back(sequence);
    }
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

} // namespace
} // namespace kavel
