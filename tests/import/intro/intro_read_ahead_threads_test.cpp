#include "import/intro/intro_read_ahead.h"

#include "intro_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

// A file of frames laid end to end behind a small header, each frame's bytes distinct.
struct FrameFile {
    std::string path;
    std::vector<PcmChunkSpan> spans;
    std::vector<Bytes> frames;
};

FrameFile writeFrames(const std::vector<uint64_t>& sizes) {
    FrameFile f;
    Bytes file(13, 0xEE);
    uint32_t seed = 99;
    for (uint64_t size : sizes) {
        Bytes frame(size);
        for (uint8_t& b : frame) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        f.spans.push_back({file.size(), size});
        file.insert(file.end(), frame.begin(), frame.end());
        file.push_back(0x55); // something between frames that must not leak into them
        f.frames.push_back(std::move(frame));
    }
    f.path = introtest::writeTempFile("frames.bin", file);
    return f;
}

std::string takeError(IntroReadAhead& reader, uint64_t index) {
    try {
        reader.take(index);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(IntroReadAhead, FramesComeBackExactlyInOrderAndAfterJumps) {
    std::vector<uint64_t> sizes;
    for (uint64_t i = 0; i < 24; ++i) {
        sizes.push_back(1 + (i * 7919) % 90000);
    }
    const FrameFile f = writeFrames(sizes);
    {
        IntroReadAhead reader(f.path, f.spans);
        for (uint64_t i = 0; i < sizes.size(); ++i) {
            EXPECT_EQ(reader.take(i), f.frames[i]) << "frame " << i;
        }
    }
    IntroReadAhead reader(f.path, f.spans);
    // Forwards past the buffer, back, a skip within the buffer, the far end and the start again.
    for (uint64_t i : {5u, 2u, 3u, 5u, 23u, 0u, 1u, 12u, 11u, 22u}) {
        EXPECT_EQ(reader.take(i), f.frames[i]) << "frame " << i;
    }
    EXPECT_GT(reader.status().generation, 0u);
}

TEST(IntroReadAhead, ReadsFramesUpToTheBudgetAndNeverLarger) {
    const FrameFile f = writeFrames({kIntroReadAheadBudget, kIntroReadAheadBudget + 1, 100});
    IntroReadAhead reader(f.path, f.spans);
    ASSERT_TRUE(introtest::waitUntil([&] { return reader.status().buffered == std::vector<uint64_t>{0}; }));
    EXPECT_EQ(reader.status().reservedBytes, kIntroReadAheadBudget);
    EXPECT_EQ(reader.take(0), f.frames[0]);

    // The thread stays at frame 1 without reading it.
    ASSERT_TRUE(introtest::waitUntil([&] { return reader.status().nextIndex == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const IntroReadAhead::Status held = reader.status();
    EXPECT_EQ(held.nextIndex, 1u);
    EXPECT_EQ(held.readingIndex, -1);
    EXPECT_TRUE(held.buffered.empty());
    EXPECT_EQ(held.reservedBytes, 0u);
    // Taking it would wait for ever: it is refused and left to a direct read.
    EXPECT_EQ(takeError(reader, 1), "Intro frame exceeds the read-ahead budget");
    EXPECT_EQ(takeError(reader, 3), "Intro frame index out of range");
    EXPECT_EQ(reader.take(2), f.frames[2]);
}

TEST(IntroReadAhead, FileCutInsideFrameTenAfterLoading) {
    const FrameFile f = writeFrames(std::vector<uint64_t>(16, 100000));
    IntroReadAhead reader(f.path, f.spans);
    // Five frames fill the budget, so frame 10 is not read before the cut.
    ASSERT_TRUE(introtest::waitUntil(
        [&] { return reader.status().buffered == std::vector<uint64_t>{0, 1, 2, 3, 4}; }));
    std::filesystem::resize_file(f.path, f.spans[10].offset + 50000);

    for (uint64_t i = 0; i <= 5; ++i) {
        EXPECT_EQ(reader.take(i), f.frames[i]);
    }
    ASSERT_TRUE(introtest::waitUntil([&] { return !reader.status().error.empty(); }));
    const IntroReadAhead::Status failed = reader.status();
    EXPECT_EQ(failed.error, "Truncated AVI read-ahead");
    EXPECT_EQ(failed.buffered, (std::vector<uint64_t>{6, 7, 8, 9}));

    // The stored error fails a take even for a frame at the front of the buffer.
    EXPECT_EQ(takeError(reader, 6), "Truncated AVI read-ahead");
    // A take that restarts clears the error and reads again: frame 10 fails once more, an
    // earlier frame comes back whole.
    const uint64_t generation = reader.status().generation;
    EXPECT_EQ(takeError(reader, 10), "Truncated AVI read-ahead");
    EXPECT_EQ(reader.status().generation, generation + 1);
    EXPECT_EQ(reader.take(3), f.frames[3]);
    EXPECT_EQ(reader.take(4), f.frames[4]);
}

TEST(IntroReadAhead, DestroyingReturnsWhileTheThreadWaitsOrReads) {
    // Waiting for budget: the first frame fills most of it.
    const FrameFile waiting = writeFrames({400000, 400000, 400000});
    {
        IntroReadAhead reader(waiting.path, waiting.spans);
        ASSERT_TRUE(introtest::waitUntil([&] { return reader.status().buffered.size() == 1; }));
    }
    // Waiting after the last frame.
    const FrameFile small = writeFrames({10, 20});
    {
        IntroReadAhead reader(small.path, small.spans);
        ASSERT_TRUE(introtest::waitUntil([&] { return reader.status().buffered.size() == 2; }));
    }
    // Reading: destroyed at once, while its first large read is under way or about to start.
    const FrameFile reading = writeFrames(std::vector<uint64_t>(4, kIntroReadAheadBudget));
    for (int i = 0; i < 20; ++i) {
        auto reader = std::make_unique<IntroReadAhead>(reading.path, reading.spans);
        if (i % 2 == 1) {
            // The read may be over before a look sees it under way: then the thread waits for budget.
            ASSERT_TRUE(introtest::waitUntil([&] {
                const IntroReadAhead::Status status = reader->status();
                return status.readingIndex == 0 || !status.buffered.empty();
            }));
        }
        reader.reset();
    }
}

TEST(IntroReadAhead, UnopenableFileThrows) {
    EXPECT_THROW(
        {
            try {
                IntroReadAhead reader(introtest::tempPath("missing.avi").string(), {});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Intro AVI unavailable for read-ahead");
                throw;
            }
        },
        std::runtime_error);
}

} // namespace
} // namespace kavel
