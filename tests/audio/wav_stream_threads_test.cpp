// Streams read by their refill thread while another thread renders them.

#include "audio/audio_mixer.h"
#include "audio/wav_stream.h"
#include "audio_test_support.h"
#include "process_threads.h"
#include "writers/wav_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;
// Passed as the last argument to startClip in the tests that play a voice.
constexpr int32_t kInterface = 5;

// The index counts samples, not frames, so stereo callers pass 2 * frame + channel. The low byte
// comes first, and the cast to int16_t restores the sign: bytes 00 80 give 0x8000, which is -32768
// and becomes -1.0. Dividing a 16-bit value by a power of two is exact in a float, so the tests
// can compare with EXPECT_EQ.
float sample16(const Bytes& pcm, uint64_t index) {
    return static_cast<float>(static_cast<int16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8))) / 32768.0f;
}

TEST(WavStreamThreads, AThousandFrameFilePrimesTheRingWithItsWraps) {
    test::TempDir dir;
    const PcmData pcm = test::pcm16(22050, 1, 1000, test::noise);
    const std::string path = dir.write("short.wav", writeWav(pcm));
    std::string error;
    const auto stream = openMusicWav(path, error);
    ASSERT_TRUE(stream) << error;
    // Read with no wait, so the ring has to be full by the time the open returns.
    EXPECT_EQ(stream->writeFrame.load(), 65536u) << "65 passes and 536 frames";
    float a[2];
    float b[2];
    ASSERT_TRUE(stream->frameAt(0, a));
    // Frame 1000 is the first frame of the second pass, so it must equal file frame 0.
    ASSERT_TRUE(stream->frameAt(1000, b));
    EXPECT_EQ(a[0], b[0]);
    ASSERT_TRUE(stream->frameAt(65535, a));
    // 65535 = 65 * 1000 + 535, so the last written frame is file frame 535. The mono sample is
    // expected in both channels.
    EXPECT_EQ(a[0], sample16(pcm.bytes, 535));
    EXPECT_EQ(a[1], a[0]);
    EXPECT_FALSE(stream->frameAt(65536, a)) << "not written yet";
}

TEST(WavStreamThreads, SpansPlayAsOneSound) {
    test::TempDir dir;
    // Span one: 300 stereo frames at offset 10; span two: 200 frames at offset 2000; junk elsewhere.
    Bytes file(2000 + 800, 0xAB);
    // 500 stereo frames of 4 bytes are 2000 bytes: 1200 go to the first span and 800 to the
    // second, with junk before, between and inside the gap that an offset error would pick up.
    const PcmData sound = test::pcm16(22050, 2, 500, test::noise);
    std::copy(sound.bytes.begin(), sound.bytes.begin() + 1200, file.begin() + 10);
    std::copy(sound.bytes.begin() + 1200, sound.bytes.end(), file.begin() + 2000);
    const std::string path = dir.write("movie.bin", file);
    std::string error;
    // The zero-length span in the middle must be dropped, hence two spans and 500 frames below.
    const auto stream = openPcmChunkStream(path, 22050, 2, 16, {{10, 1200}, {1500, 0}, {2000, 800}}, error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(stream->totalFrames, 500u);
    EXPECT_EQ(stream->spans.size(), 2u);
    // The frames sit on the edges: 299 and 300 around the seam of the spans, 499 and 500 around
    // the loop, and 65535, the end of the primed ring, which is frame 35 of the sound (131 * 500 +
    // 35).
    for (uint64_t f : {0u, 299u, 300u, 499u, 500u, 800u, 65535u}) {
        float out[2];
        ASSERT_TRUE(stream->frameAt(f, out));
        EXPECT_EQ(out[0], sample16(sound.bytes, 2 * (f % 500))) << "frame " << f;
        EXPECT_EQ(out[1], sample16(sound.bytes, 2 * (f % 500) + 1)) << "frame " << f;
    }
}

// Renders a streamed voice on its own thread in 512-frame blocks and collects the frames it played.
std::vector<float> renderOnThread(AudioMixer& mixer, uint64_t handle, uint64_t frames) {
    std::vector<float> played;
    std::thread audio([&] {
        // The slot is looked up once by its handle; the loop then uses its active flag to notice
        // that the voice has ended.
        AudioVoice* slot = nullptr;
        for (AudioVoice& v : mixer.voices) {
            if (v.handle == handle) {
                slot = &v;
            }
        }
        float block[1024];
        // The vector holds two floats per frame, hence frames * 2. The loop also stops when the
        // voice goes inactive or after 200000 rounds, so a stalled stream cannot hang the test.
        // Whole blocks are appended, so the result may run up to 511 frames past the request.
        for (int guard = 0; played.size() < frames * 2 && slot->active && guard < 200000; ++guard) {
            std::fill(std::begin(block), std::end(block), 0.0f);
            const uint64_t k = mixer.renderVoice(*slot, block, 512);
            // Just the k rendered frames are kept. A short block therefore leaves no gap of
            // silence in the result, and the frames stay comparable one by one with the file.
            played.insert(played.end(), block, block + 2 * k);
            // A short block means the voice ran out of ready frames or ended; the pause gives the
            // refill thread time to catch up.
            if (k < 512) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    // The thread writes to locals by reference, so it has to finish before they are returned.
    audio.join();
    return played;
}

TEST(WavStreamThreads, ARenderedStreamEqualsItsFileOverManyRingWraps) {
    test::TempDir dir;
    // An odd length shares no factor with a ring of 65536 frames, so the file's loop point falls
    // at a different ring position on each pass.
    const uint64_t fileFrames = 70001;
    const PcmData pcm = test::pcm16(48000, 2, fileFrames, test::noise);
    const std::string path = dir.write("long.wav", writeWav(pcm));
    std::string error;
    const auto stream = openMusicWav(path, error);
    ASSERT_TRUE(stream) << error;
    AudioMixer mixer;
    const uint64_t handle = mixer.startClip(makeStreamedClip(stream), 1, 1.0f, 0.0f, true, true, kInterface);
    const uint64_t frames = 5 * kStreamRingFrames + 1234;
    const std::vector<float> played = renderOnThread(mixer, handle, frames);
    ASSERT_GE(played.size(), frames * 2);
    // Exact comparison: samples must come through the ring and the mixer unchanged. ASSERT stops
    // at the first wrong frame instead of reporting the thousands that would follow a slip.
    for (uint64_t f = 0; f < frames; ++f) {
        const uint64_t file = f % fileFrames;
        ASSERT_EQ(played[2 * f], sample16(pcm.bytes, 2 * file)) << "frame " << f;
        ASSERT_EQ(played[2 * f + 1], sample16(pcm.bytes, 2 * file + 1)) << "frame " << f;
    }
    EXPECT_FALSE(stream->failed.load());
}

TEST(WavStreamThreads, AStreamDiesPromptlyWhileItsThreadWaits) {
    test::TempDir dir;
    const std::string path = dir.write("wait.wav", writeWav(test::pcm16(22050, 1, 5000, test::noise)));
    std::string error;
    auto stream = openMusicWav(path, error);
    ASSERT_TRUE(stream) << error;
    // Gives the refill thread time to find the ring full and go to sleep, the state in which it
    // must still notice the shutdown.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const auto start = std::chrono::steady_clock::now();
    stream.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Each stream joins its refill thread when the last reference to it goes, also while it reads.
TEST(WavStreamThreads, EachStreamJoinsItsThread) {
    test::TempDir dir;
    const std::string path = dir.write("own.wav", writeWav(test::pcm16(22050, 2, 200000, test::noise)));
    // Taken before a stream exists, so an open stream counts as exactly one more thread.
    const size_t idle = test::baselineThreadCount();
    for (int round = 0; round < 10; ++round) {
        std::string error;
        {
            std::shared_ptr<WavStream> stream = openMusicWav(path, error);
            ASSERT_TRUE(stream) << error;
            EXPECT_EQ(test::processThreadCount(), idle + 1) << round;
            // Moving the read position on by 4096 frames more per round frees room in the ring, so
            // after the wake-up the thread can be busy reading when the scope drops the last
            // reference. Round 0 frees nothing.
            stream->readFrame.store(static_cast<uint64_t>(round) * 4096, std::memory_order_release);
            stream->wake.notify_all();
        }
        EXPECT_LE(test::threadCountSettledAt(idle), idle) << round;
    }
}

TEST(WavStreamThreads, AFailedReadEndsTheVoice) {
    test::TempDir dir;
    const std::string path = dir.write("cut.wav", writeWav(test::pcm16(48000, 1, 200000, test::noise)));
    std::string error;
    const auto stream = openMusicWav(path, error);
    ASSERT_TRUE(stream) << error;
    AudioMixer mixer;
    const uint64_t handle = mixer.startClip(makeStreamedClip(stream), 1, 1.0f, 0.0f, true, true, kInterface);
    // Playing 30000 frames first gets the voice going and makes room in the ring; the samples
    // themselves are not needed.
    renderOnThread(mixer, handle, 30000);
    std::filesystem::resize_file(path, 100); // the refill thread's next read runs off the end
    const std::vector<float> played = renderOnThread(mixer, handle, 200000);
    // After the cut the voice can still play what was buffered, then it must end well short of the
    // 200000 frames asked for. The bound is 100000 frames, two floats each.
    EXPECT_LT(played.size(), 2u * 100000);
    EXPECT_TRUE(stream->failed.load());
    EXPECT_FALSE(mixer.isVoicePlaying(handle));
    EXPECT_GE(mixer.stats.underruns, 1u);
}

} // namespace
} // namespace kavel
