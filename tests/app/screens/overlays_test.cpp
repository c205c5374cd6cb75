// The overlay texts without a window: the memory sample and its MiB texts, the frame-rate
// accumulation, the PPM layout of a screenshot and the key names.

#include "app/app.h"
#include "app/input/key_names.h"
#include "app/screens/overlays.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

namespace kavel {
namespace {

TEST(MemorySample, ReadsTheSevenValuesAndLeavesMissingOnesAbsent) {
    const std::string status = "Name:\tostra\nVmRSS:\t  20480 kB\nRssAnon:\t 10240 kB\nRssFile:\t5120 kB\n"
                               "RssShmem:\t    0 kB\n";
    const std::string rollup = "Rss:  20480 kB\nPss:   15360 kB\nShared_Clean:  1024 kB\nShared_Dirty: 512 kB\n"
                               "Private_Clean: 2048 kB\nPrivate_Dirty: 4096 kB\n";
    const MemorySample sample = parseMemorySample(status, rollup);
    EXPECT_EQ(sample.rss, 20480u);
    EXPECT_EQ(sample.pss, 15360u);
    EXPECT_EQ(sample.anonymous, 10240u);
    EXPECT_EQ(sample.fileBacked, 5120u);
    EXPECT_EQ(sample.sharedMemory, 0u);
    EXPECT_EQ(sample.privateBytes, 6144u);
    EXPECT_EQ(sample.shared, 1536u);

    // Only the status file: the smaps values stay absent; a damaged number is absent too.
    const MemorySample partial = parseMemorySample("VmRSS: many kB\nRssAnon: 99999999999999999999999 kB\n", "");
    EXPECT_FALSE(partial.rss);
    EXPECT_FALSE(partial.anonymous);
    EXPECT_FALSE(partial.pss);
    EXPECT_FALSE(partial.privateBytes);

    // This process reports its resident set on Linux.
    EXPECT_TRUE(readMemorySample().rss);
}

TEST(MemorySample, ValueTexts) {
    const struct {
        std::optional<uint64_t> kib;
        const char* text;
    } cases[] = {{std::nullopt, "N/A"}, {0, "0.0"}, {1536, "1.5"}, {1024 * 1024, "1024.0"}, {51, "0.0"}, {52, "0.1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(memoryValueText(c.kib), c.text);
    }
}

TEST(FpsOverlay, AccumulatesHalfASecondThenWritesBothTexts) {
    const auto app = std::make_unique<App>();
    // Off: the accumulators stay at 0 and the text at its placeholder.
    app->fpsText = "FPS 12.0";
    updateFpsOverlay(*app, 20.0);
    EXPECT_EQ(app->fpsText, "FPS --");
    EXPECT_EQ(app->fpsFrameCount, 0);
    EXPECT_EQ(app->fpsFrameMsSum, 0.0);

    app->options.fpsCounter = true;
    EXPECT_EQ(overlayMode(*app), OverlayMode::fpsOnly);
    for (const double ignored : {0.0, -5.0}) {
        updateFpsOverlay(*app, ignored);
    }
    EXPECT_EQ(app->fpsFrameCount, 0);
    for (int i = 0; i < 24; ++i) {
        updateFpsOverlay(*app, 20.0);
    }
    EXPECT_EQ(app->fpsFrameCount, 24);
    EXPECT_EQ(app->fpsText, "FPS --");
    updateFpsOverlay(*app, 40.0); // 520 ms in 25 frames
    EXPECT_EQ(app->fpsText, "FPS 48.1");
    EXPECT_EQ(app->fpsOverlayText, "FPS 48.1  FRAME 20.80 MS  MAX 40.00 MS");
    EXPECT_EQ(app->fpsFrameCount, 0);
    EXPECT_EQ(app->fpsFrameMsSum, 0.0);
    EXPECT_EQ(app->fpsFrameMsMax, 0.0);

    app->debug = true;
    EXPECT_EQ(overlayMode(*app), OverlayMode::full);
    app->onScreenInfo = false;
    EXPECT_EQ(overlayMode(*app), OverlayMode::fpsOnly);
}

TEST(Screenshot, FileRunsTopToBottom) {
    // Two rows of two pixels as GL reads them: the bottom row first.
    const uint8_t bottomUp[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string file = screenshotFileBytes(bottomUp, 2, 2);
    EXPECT_EQ(file, std::string("P6\n2 2\n255\n") + std::string("\x07\x08\x09\x0a\x0b\x0c\x01\x02\x03\x04\x05\x06"));

    const std::string single = screenshotFileBytes(bottomUp, 2, 1);
    EXPECT_EQ(single.size(), 11u + 6u);

    // An odd count keeps its middle row in place.
    const uint8_t threeRows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(screenshotFileBytes(threeRows, 1, 3), std::string("P6\n1 3\n255\n\x07\x08\x09\x04\x05\x06\x01\x02\x03"));
}

TEST(Screenshot, RefusesDimensionsBeforeReadingAnything) {
    for (const auto& [width, height, line] :
         {std::tuple{0, 480, "invalid screenshot dimensions: 0x480\n"},
          std::tuple{640, -1, "invalid screenshot dimensions: 640x-1\n"},
          std::tuple{32769, 1, "invalid screenshot dimensions: 32769x1\n"}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(writeScreenshot("never-written.ppm", width, height));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    }
}

TEST(KeyNames, UnboundSdlNamesAndNumbers) {
    EXPECT_EQ(keyDisplayName(0), "Unbound");
    EXPECT_EQ(keyDisplayName(SDL_SCANCODE_I), "I");
    EXPECT_EQ(keyDisplayName(SDL_SCANCODE_SPACE), "Space");
    EXPECT_EQ(keyDisplayName(SDL_SCANCODE_LSHIFT), "Left Shift");
    EXPECT_EQ(keyDisplayName(3), "Key #3");   // SDL has no name for it
    EXPECT_EQ(keyDisplayName(5000), "Key #5000");
    EXPECT_EQ(keyDisplayName(-7), "Key #-7");
}

} // namespace
} // namespace kavel
