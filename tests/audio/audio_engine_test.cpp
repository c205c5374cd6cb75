// The engine on SDL's real dummy and disk drivers, and its callback called directly.

#include "audio/audio_engine.h"
#include "audio_test_support.h"
#include "support/wait_until.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace kavel {
namespace {

using test::dcClip;
using namespace std::chrono_literals;

constexpr int32_t kInterface = 5;

// SDL reads this variable when its audio subsystem starts, so the call must come before the engine
// opens a device. The last argument replaces a value left by an earlier test.
void useDriver(const char* driver) {
    ::setenv("SDL_AUDIODRIVER", driver, 1);
}

// The disk driver reads the file name when a device opens, so a later call affects the next device
// and not one already open. The delay of 1 ms between writes lets the tests run much faster than
// real time.
void useDiskFile(const std::string& path) {
    useDriver("disk");
    ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t callbacks(AudioEngine& engine) {
    AudioStats stats;
    return engine.statistics(stats).callbacks;
}

// The wait counts from the total at the call, so it shows that the device is mixing now and not
// just that it did so earlier.
bool waitForCallbacks(AudioEngine& engine, uint64_t count) {
    const uint64_t start = callbacks(engine);
    return test::waitUntil([&] { return callbacks(engine) >= start + count; });
}

// Stands in for SDL on an engine without a device: the engine is the user data and the length is
// in bytes, so 512 frames of 16-bit stereo are 2048. The 0xEE fill makes bytes that the callback
// leaves unwritten visible.
std::vector<uint8_t> callback(AudioEngine& engine, int frames) {
    const uint32_t frameBytes = engine.format.channels * engine.format.bits / 8;
    std::vector<uint8_t> out(static_cast<size_t>(frames) * frameBytes, 0xEE);
    AudioEngine::mixCallback(&engine, out.data(), static_cast<int>(out.size()));
    return out;
}

TEST(AudioEngine, CallbackConvertsToTheDeviceFormat) {
    struct Case {
        const char* name;
        AudioFormat format;
        double value; // two voices of it, left and right alike, or a single one panned -0.5
        bool panned;
        std::vector<uint8_t> firstFrame;
    };
    const float half = 0.5f;
    const float quarter = 0.25f;
    // Panning 0.5 by -0.5 leaves the left side at 0.5 and halves the right to 0.25. The mono rows
    // expect the mean of these two, 0.375.
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), &half, 4);
    std::memcpy(floats.data() + 4, &quarter, 4);
    const Case cases[] = {
        {"16-bit stereo, +1.0", {48000, 16, 2}, 32767.0 / 32768.0, false, {0xff, 0x7f, 0xff, 0x7f}},
        {"16-bit stereo, -1.0", {48000, 16, 2}, -1.0, false, {0x00, 0x80, 0x00, 0x80}},
        {"8-bit stereo, +1.0", {22050, 8, 2}, 32767.0 / 32768.0, false, {255, 255}},
        {"8-bit stereo, -1.0", {22050, 8, 2}, -1.0, false, {0, 0}},
        {"16-bit mono takes the mean", {11025, 16, 1}, 0.5, true, {0x00, 0x30}}, // 0.375 x 32768 = 12288
        {"8-bit mono", {11025, 8, 1}, 0.5, true, {176}},                          // 0.375 x 128 + 128
        {"float stereo is written unchanged", {48000, 32, 2}, 0.5, true, floats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioEngine engine;
        engine.format = c.format;
        const auto clip = dcClip(c.value);
        if (c.panned) {
            engine.mixer.startClip(clip, 1, 1.0f, -0.5f, true, true, kInterface);
        } else {
            // Two full-scale voices add up to nearly 2.0 or exactly -2.0, so the expected bytes
            // show that the sum is clamped to the ends of the range and does not wrap round.
            engine.mixer.startClip(clip, 1, 1.0f, 0.0f, true, true, kInterface);
            engine.mixer.startClip(clip, 1, 1.0f, 0.0f, true, true, kInterface);
        }
        const std::vector<uint8_t> out = callback(engine, 512);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.firstFrame.size())), c.firstFrame);
        EXPECT_EQ(engine.mixer.stats.callbacks, 1u);
    }
}

TEST(AudioEngine, CallbackMixesBlocksOfAtMost512Frames) {
    AudioEngine engine;
    engine.format = {48000, 16, 2};
    std::vector<uint8_t> silence(4, 0xEE);
    AudioEngine::mixCallback(&engine, silence.data(), 0);
    EXPECT_EQ(engine.mixer.stats.callbacks, 0u);
    EXPECT_EQ(silence, std::vector<uint8_t>(4, 0xEE)) << "len 0 touches nothing";

    // A stream that holds 700 frames: the first block plays, the second stops at frame 699 (an
    // underrun), the third underruns at once.
    const auto stream = test::handFedStream(30000, 700);
    engine.mixer.startClip(makeStreamedClip(stream), 1, 1.0f, 0.0f, true, true, kInterface);
    engine.mixer.startClip(test::clip16(44100, 2, 5000, test::noise), 1, 0.5f, 0.2f, true, true, kInterface);
    engine.mixer.applyMixSettings({.resampling = true});
    // The copy must be taken after the settings and before the callback, so that both mixers start
    // from the same positions, gains and kernels.
    AudioMixer copy = engine.mixer;
    const std::vector<uint8_t> out = callback(engine, 1500);
    EXPECT_EQ(engine.mixer.stats.underruns, 2u);
    EXPECT_EQ(engine.mixer.stats.callbacks, 1u);

    // The same scene mixed by hand in 512, 512 and 476 frames gives the same bytes.
    std::vector<float> block(1024);
    size_t byte = 0;
    // The block sizes must match the callback's own split, because a stream that runs dry affects
    // the rest of its block. 512 stereo frames fill the 1024 floats, and byte runs on across
    // blocks up to 1500 * 4 = 6000.
    for (uint64_t n : {512u, 512u, 476u}) {
        copy.mixBlock(block.data(), n);
        for (uint64_t i = 0; i < 2 * n; ++i, byte += 2) {
            // The expected sample is scaled by 32768, rounded and clamped, since +1.0 would give
            // 32768, one more than 16 bits can hold.
            const auto expected = static_cast<int16_t>(std::clamp(std::lroundf(block[i] * 32768.0f), -32768L, 32767L));
            ASSERT_EQ(static_cast<int16_t>(out[byte] | (out[byte + 1] << 8)), expected) << "sample " << i;
        }
    }
}

TEST(AudioEngine, StatisticsCountTheCurrentMusicAndTheThemeOnly) {
    AudioEngine engine; // closed: everything but the two voice starts acts on the mixer directly
    engine.playMusicNow(dcClip(0.1), 1.0f, true);
    engine.queueNextMusic(dcClip(0.1), 1.0f);
    engine.playLoopingTheme(dcClip(0.1), 1.0f);
    engine.mixer.startClip(dcClip(0.1), 1, 1.0f, 0.0f, true, true, 1);
    AudioStats stats;
    engine.statistics(stats);
    // Music and theme count under category 6. The queued track does not sound yet, so it is absent
    // here and shows up just as nextQueued.
    EXPECT_EQ(stats.activeByCategory[6], 2u);
    EXPECT_EQ(stats.activeByCategory[1], 1u);
    EXPECT_TRUE(engine.musicStatus().nextQueued);
}

TEST(AudioEngine, DummyDeviceOpensKeepsAndRefuses) {
    useDriver("dummy");
    AudioEngine engine;
    std::string error;
    ASSERT_TRUE(engine.open({48000, 32, 2}, error)) << error;
    const uint32_t device = engine.device;
    EXPECT_NE(device, 0u);
    EXPECT_TRUE(waitForCallbacks(engine, 2));

    // A refused format must leave the open device untouched. 44100 Hz is refused as a device rate
    // here, although the mixer itself can be set to it.
    for (AudioFormat bad : {AudioFormat{44100, 32, 2}, AudioFormat{48000, 24, 2}, AudioFormat{48000, 32, 3}}) {
        EXPECT_FALSE(engine.open(bad, error));
        EXPECT_EQ(error, "Unsupported audio output format");
        EXPECT_EQ(engine.device, device);
    }
    EXPECT_TRUE(waitForCallbacks(engine, 2)) << "still playing";

    error = "stale";
    // Asking for the format already in use succeeds without reopening: the device number stays the
    // same and the old error text is cleared.
    EXPECT_TRUE(engine.open({48000, 32, 2}, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(engine.device, device);

    // The dummy driver opens one device at a time: the old one keeps playing in its format.
    EXPECT_FALSE(engine.open({22050, 16, 1}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(engine.device, device);
    EXPECT_EQ(engine.format, (AudioFormat{48000, 32, 2}));
    EXPECT_TRUE(waitForCallbacks(engine, 2));

    EXPECT_NE(engine.playClip(dcClip(0.1), 1, 1.0f, 0.0f, false, true, 0), 0u);
    engine.close();
    EXPECT_EQ(engine.device, 0u);
    EXPECT_FALSE(engine.ownsAudioSubsystem);
    // A closed engine refuses starts before they reach the mixer, so neither of these two calls is
    // counted as a request below.
    EXPECT_EQ(engine.playClip(dcClip(0.1), 1, 1.0f, 0.0f, false, true, 0), 0u);
    EXPECT_EQ(engine.play(dcClip(0.1), 0xffff, 1, 65535, 0, false, true, 0), 0u);
    AudioStats stats;
    engine.statistics(stats);
    EXPECT_EQ(stats.requests, 0u);
    EXPECT_EQ(stats.callbacks, 0u) << "closing resets the counters";
    // Levels still reach the mixer while no device is open, unlike the voice starts above.
    engine.setMasterVolume(0.5f);
    EXPECT_EQ(engine.mixer.masterGain, 0.5f);
}

TEST(AudioEngine, DiskDriverOpensTheNewFormatBeforeClosingTheOld) {
    // The directory is declared before the engine and so is destroyed after it, when the device no
    // longer writes there.
    test::TempDir dir;
    AudioEngine engine;
    std::string error;
    useDiskFile((dir.path / "first.raw").string());
    ASSERT_TRUE(engine.open({48000, 16, 2}, error)) << error;
    const uint32_t first = engine.device;
    // Resampling has to be on before the voice starts at 22050 Hz, because the test follows that
    // voice's kernel through the change of device.
    engine.setMixSettings({.balancedMix = true, .resampling = true});
    const uint64_t playing = engine.playClip(dcClip(0.1, 48000, 22050), 1, 1.0f, 0.0f, true, true, 0);
    ASSERT_TRUE(engine.mixer.voices[0].kernel);
    EXPECT_EQ(engine.mixer.voices[0].kernel->taps, 16u);

    // Both devices are open for a moment during the switch, so the new one needs a file of its
    // own.
    useDiskFile((dir.path / "second.raw").string());
    ASSERT_TRUE(engine.open({11025, 8, 1}, error)) << error;
    // The new number differs because the old device still holds its own while the new one opens.
    // The voice lives in the mixer and not in the device, so its handle stays valid.
    EXPECT_NE(engine.device, first);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(first), SDL_AUDIO_STOPPED);
    EXPECT_EQ(engine.mixer.outputRate, 11025u);
    EXPECT_TRUE(engine.isVoicePlaying(playing));
    EXPECT_EQ(engine.mixer.voices[0].kernel->taps, 48u) << "the playing voice's kernel is rebuilt for 11025 Hz";
    EXPECT_TRUE(waitForCallbacks(engine, 3));
    engine.close();
    EXPECT_FALSE(readAll((dir.path / "second.raw").string()).empty());
}

// Plays one clip through the disk driver and returns the file, starting at the clip's first frame.
struct DiskCapture {
    std::vector<uint8_t> bytes;
    // Byte offset of the first byte that is not zero; it equals the size of bytes when the whole
    // capture is silent.
    size_t start = 0;
};

DiskCapture captureOnDisk(const std::shared_ptr<const AudioClip>& clip, AudioMixSettings settings) {
    test::TempDir dir;
    const std::string path = (dir.path / "out.raw").string();
    useDiskFile(path);
    AudioEngine engine;
    std::string error;
    EXPECT_TRUE(engine.open({48000, 16, 2}, error)) << error;
    engine.setMixSettings(settings);
    const uint64_t handle = engine.playClip(clip, 1, 1.0f, 0.0f, false, true, kInterface);
    test::waitUntil([&] { return !engine.isVoicePlaying(handle); });
    // The voice ends as soon as its last frame is mixed, which is before that block has surely
    // reached the file. Three more callbacks push it out and add the silence that the plain test
    // checks.
    waitForCallbacks(engine, 3);
    engine.close();
    DiskCapture capture{readAll(path), 0};
    // The search goes by bytes, so a first sample with a zero low byte would put start one byte
    // late. That is why the golden clip begins on 0.9: even at 1/48 of its level the sample is
    // about 614, or 0x0266, with neither byte zero.
    while (capture.start < capture.bytes.size() && capture.bytes[capture.start] == 0) {
        ++capture.start;
    }
    return capture;
}

// The offset counts bytes, and offset + 1 must lie inside the vector. The low byte comes first,
// and the cast restores the sign.
int16_t sampleAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Noise at 0.9, louder (up to full scale) from frame 2000 to 2200, starting on 0.9 so that
// even the first faded frame is not silent.
PcmData goldenPcm() {
    return test::pcm16(48000, 2, 4800, [](uint64_t f, int c) {
        if (f == 0) {
            return 0.9;
        }
        // Scaling by 1.2 passes full scale once v exceeds about 0.833, hence the clamp. Peaks
        // above 0.98 in this span are what makes the limiter act in the balanced test.
        const double v = test::noise(f, c) * 0.98;
        return f >= 2000 && f < 2200 ? std::clamp(v * 1.2, -1.0, 1.0) : v;
    });
}

TEST(AudioEngine, DiskGoldenPlainMixIsTheClipByteForByte) {
    PcmData pcm = goldenPcm();
    // The bytes are copied first because makeAudioClip empties its input.
    const std::vector<uint8_t> expected = pcm.bytes;
    std::string error;
    const auto clip = makeAudioClip(std::move(pcm), error);
    const DiskCapture capture = captureOnDisk(clip, {});
    // A voice starts on a block boundary, and a block is 512 frames of 4 bytes, so the leading
    // silence is a multiple of 2048 bytes.
    EXPECT_EQ(capture.start % (512 * 4), 0u) << "after whole blocks of silence";
    ASSERT_GE(capture.bytes.size(), capture.start + expected.size());
    for (size_t i = 0; i < expected.size(); i += 2) {
        ASSERT_EQ(sampleAt(capture.bytes, capture.start + i), sampleAt(expected, i)) << "sample " << i / 2;
    }
    for (size_t i = capture.start + expected.size(); i < capture.bytes.size(); ++i) {
        ASSERT_EQ(capture.bytes[i], 0) << "silence after the clip";
    }
}

TEST(AudioEngine, DiskGoldenBalancedMixFadesAndLimits) {
    PcmData pcm = goldenPcm();
    const std::vector<uint8_t> source = pcm.bytes;
    std::string error;
    const auto clip = makeAudioClip(std::move(pcm), error);
    const DiskCapture capture = captureOnDisk(clip, {.balancedMix = true});
    EXPECT_EQ(capture.start % (512 * 4), 0u);
    ASSERT_GE(capture.bytes.size(), capture.start + source.size());

    // The clip as the interface bus plays it: a 1 ms fade in, a 1 ms fade before its end, then the
    // output limiter at 0.98. Tolerance: one step of 16-bit output (float rounding).
    const float release = 1.0f - std::exp(-1.0f / (48000.0f * 0.08f));
    float limiter = 1.0f;
    float envelope = 0.0f;
    int limited = 0;
    for (size_t f = 0; f < 4800; ++f) {
        // The fade in adds before it multiplies: frame 0 plays at 1/48 and frame 47 reaches full
        // level.
        envelope = std::min(1.0f, envelope + 1.0f / 48.0f);
        // The end fade starts at frame 4753 with 47/48 and leaves the last frame, 4799, at 1/48.
        const float fade = std::min(1.0f, static_cast<float>(4800 - f) / 48.0f);
        float lr[2];
        for (size_t c = 0; c < 2; ++c) {
            lr[c] = static_cast<float>(sampleAt(source, 4 * f + 2 * c)) / 32768.0f * envelope * fade;
        }
        // One gain taken from the louder side serves both channels, so limiting does not shift the
        // stereo image.
        const float peak = std::max(std::abs(lr[0]), std::abs(lr[1]));
        const float target = peak > 0.98f ? 0.98f / peak : 1.0f;
        // The gain drops at once and rises slowly: a peak of 1.0 sets it to 0.98 in the same
        // frame, and later quiet frames let it creep back. The frames of that recovery count as
        // limited too.
        limiter = std::min(target, limiter + (1.0f - limiter) * release);
        limited += limiter < 1.0f ? 1 : 0;
        for (size_t c = 0; c < 2; ++c) {
            const long want = std::lroundf(std::clamp(lr[c] * limiter, -1.0f, 1.0f) * 32768.0f);
            const int16_t got = sampleAt(capture.bytes, capture.start + 4 * f + 2 * c);
            ASSERT_NEAR(got, std::clamp(want, -32768L, 32767L), 1) << "frame " << f << " channel " << c;
        }
    }
    EXPECT_GT(limited, 100) << "the loud part engaged the limiter";
}

} // namespace
} // namespace kavel
