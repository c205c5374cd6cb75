#include "import/intro/intro_video.h"
#include "writers/avi_writer.h"
#include "writers/intro_movie.h"
#include "writers/iv50_writer.h"

#include "intro_test_files.h"
#include "process_threads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

// The colour a decoded pixel must show: the palette entry whose coded values the writer put there.
std::array<uint8_t, 3> drawnColour(const Iv50Planes& planes, uint32_t width, uint32_t x, uint32_t y) {
    const size_t cw = (width + 3) / 4;
    const uint8_t luma = planes.y[static_cast<size_t>(y) * width + x];
    const uint8_t u = planes.u[(y / 4) * cw + x / 4];
    const uint8_t v = planes.v[(y / 4) * cw + x / 4];
    for (const IntroColour& c : kIntroPalette) {
        if (c.y == luma && c.u == u && c.v == v) {
            return c.rgb;
        }
    }
    ADD_FAILURE() << "no palette colour at " << x << "," << y;
    return {};
}

TEST(IntroDecode, SampleMovieLoadsAndEveryFrameShowsWhatWasDrawn) {
    const std::string path = introtest::writeTempFile("Intro.avi", writeAvi(sampleIntroMovie()));
    IntroVideo video;
    std::string error;
    ASSERT_TRUE(video.loadFile(path, error)) << error;
    EXPECT_EQ(video.width, 320u);
    EXPECT_EQ(video.height, 240u);
    EXPECT_EQ(video.framesPerSecond, 15.0);
    EXPECT_EQ(video.audioRate, 22050u);
    EXPECT_EQ(video.audioChannels, 2u);
    EXPECT_EQ(video.audioBits, 16u);
    ASSERT_EQ(video.frames.size(), kIntroMovieFrames);
    ASSERT_EQ(video.audioChunks.size(), kIntroMovieFrames);
    EXPECT_EQ(video.audioChunks[0].bytes, 22050u / 15 * 4);

    const std::vector<Iv50Frame> pictures = sampleIntroPictures();
    RgbaImage image;
    for (uint64_t i = 0; i < video.frames.size(); ++i) {
        ASSERT_TRUE(video.decodeFrame(i, image, error)) << "frame " << i << ": " << error;
        ASSERT_EQ(image.width, 320u);
        ASSERT_EQ(image.height, 240u);
        const Iv50Planes planes = iv50ExpectedPlanes(pictures[i]);
        for (uint32_t y = 0; y < 240; ++y) {
            for (uint32_t x = 0; x < 320; ++x) {
                const auto want = drawnColour(planes, 320, x, y);
                const uint8_t* got = &image.pixels[(static_cast<size_t>(y) * 320 + x) * 4];
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 255) {
                    FAIL() << "frame " << i << " pixel " << x << "," << y;
                }
            }
        }
    }
    // Backwards and out of order, as a restarted intro would ask.
    RgbaImage again;
    ASSERT_TRUE(video.decodeFrame(3, again, error)) << error;
    ASSERT_TRUE(video.decodeFrame(3, image, error)) << error; // a repeat restarts the reader
    EXPECT_EQ(again.pixels, image.pixels);
}

// The story screen starts the decoder's load in the background; the intro may ask for its first
// frame before that load has ended, and asking again starts nothing new. Each load's thread is
// joined by its owner: the process's thread count comes back after every round.
TEST(IntroDecode, FirstFrameWaitsForTheBackgroundLoad) {
    AviMovie movie;
    movie.video.width = 64;
    movie.video.height = 48;
    movie.frames = {writeIv50IntraFrame(flatIv50Frame(64, 48, 235, 128, 128))};
    const std::string path = introtest::writeTempFile("preload.avi", writeAvi(movie));
    IntroVideo video;
    std::string error;
    ASSERT_TRUE(video.loadFile(path, error)) << error;
    const size_t idle = test::baselineThreadCount();
    for (int round = 0; round < 5; ++round) {
        {
            IntroDecoderPreload preload;
            preload.start();
            const std::thread::id first = preload.thread.get_id();
            preload.start();
            EXPECT_EQ(preload.thread.get_id(), first) << round;
            RgbaImage image;
            ASSERT_TRUE(video.decodeFrame(0, image, error)) << error;
            ASSERT_EQ(image.pixels.size(), 64u * 48 * 4);
            EXPECT_EQ(image.pixels[0], 255);
        }
        EXPECT_LE(test::threadCountSettledAt(idle), idle) << round;
    }
}

void expectFailed(IntroVideo& video, uint64_t index, const std::string& message) {
    RgbaImage out;
    out.width = 5;
    out.pixels.assign(7, 1);
    std::string error = "previous";
    EXPECT_FALSE(video.decodeFrame(index, out, error));
    EXPECT_EQ(error, message);
    EXPECT_EQ(out.width, 0u);
    EXPECT_EQ(out.height, 0u);
    EXPECT_TRUE(out.pixels.empty());
}

TEST(IntroDecode, FailuresLeaveTheImageEmpty) {
    AviMovie movie;
    movie.video.width = 64;
    movie.video.height = 48;
    const Bytes good = writeIv50IntraFrame(flatIv50Frame(64, 48, 235, 128, 128));
    Bytes garbled{0x1F};
    garbled.resize(40, 0xFF);
    // A frame past the read-ahead's budget: a good frame with trailing bytes the decoder ignores.
    Bytes large = good;
    large.resize(kIntroReadAheadBudget + 1, 0);
    movie.frames = {good, garbled, large, good};
    const std::string path = introtest::writeTempFile("intro.avi", writeAvi(movie));
    IntroVideo video;
    std::string error;
    ASSERT_TRUE(video.loadFile(path, error)) << error;

    expectFailed(video, 4, "Intro frame index out of range");
    expectFailed(video, UINT64_MAX, "Intro frame index out of range");
    RgbaImage image;
    ASSERT_TRUE(video.decodeFrame(0, image, error)) << error;
    EXPECT_EQ(image.pixels.size(), 64u * 48 * 4);
    EXPECT_EQ(image.pixels[0], 255);

    RgbaImage failed;
    EXPECT_FALSE(video.decodeFrame(1, failed, error));
    EXPECT_NE(error.find("Indeo5"), std::string::npos) << error;
    EXPECT_TRUE(failed.pixels.empty());
    EXPECT_EQ(failed.width, 0u);

    // Read straight from the file, not by the read-ahead.
    RgbaImage direct;
    ASSERT_TRUE(video.decodeFrame(2, direct, error)) << error;
    EXPECT_EQ(direct.pixels, image.pixels);
    ASSERT_TRUE(video.decodeFrame(3, direct, error)) << error;
    EXPECT_EQ(direct.pixels, image.pixels);

    // The movie cut short after loading: the large frame's direct read and the read-ahead's
    // stored error both end in an empty image.
    std::filesystem::resize_file(path, video.frames[2].offset + 10);
    expectFailed(video, 2, "Truncated AVI read");
    expectFailed(video, 3, "Truncated AVI read-ahead");

    // An empty video has nothing to show.
    IntroVideo empty;
    expectFailed(empty, 0, "Intro frame index out of range");
}

} // namespace
} // namespace kavel
