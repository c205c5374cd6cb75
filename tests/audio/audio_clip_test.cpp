/*
 * Checks how raw PCM becomes a clip and how the clip's bytes are read back as floats. Construction
 * either takes over the bytes and counts the frames, or returns nothing and sets an error text.
 * Reading then depends on the sample width and channel count that construction accepted.
 */
#include "audio/audio_clip.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(AudioClip, MakeAcceptsOnlyWholeSupportedPcm) {
    struct Case {
        const char* name;
        PcmData pcm;
        uint64_t frames; // 0: refused
    };
    // Frames are bytes / (channels * bits / 8): 8 bytes of 16-bit stereo make 2, while 6 bytes
    // leave half a frame and are refused. Rates of 1000 and 384000 are both still accepted.
    const Case cases[] = {
        {"22050 Hz mono 8-bit, 1 byte", {22050, 1, 8, {0x80}}, 1},
        {"1000 Hz stereo 16-bit", {1000, 2, 16, std::vector<uint8_t>(8, 1)}, 2},
        {"384000 Hz", {384000, 1, 16, {1, 2}}, 1},
        {"16-bit stereo of 6 bytes", {22050, 2, 16, std::vector<uint8_t>(6, 1)}, 0},
        {"no bytes", {22050, 1, 8, {}}, 0},
        {"3 channels", {22050, 3, 8, std::vector<uint8_t>(6, 1)}, 0},
        {"24 bits", {22050, 1, 24, std::vector<uint8_t>(6, 1)}, 0},
        {"999 Hz", {999, 1, 8, {1}}, 0},
        {"384001 Hz", {384001, 1, 8, {1}}, 0},
        {"0 channels", {22050, 0, 8, {1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy goes in because the call empties it, and c.pcm is compared later.
        PcmData input = c.pcm;
        std::string error = "stale";
        const auto clip = makeAudioClip(std::move(input), error);
        EXPECT_TRUE(input.bytes.empty()) << "the input is left without bytes";
        if (c.frames == 0) {
            EXPECT_FALSE(clip);
            EXPECT_EQ(error, "Unsupported or malformed PCM audio");
            continue;
        }
        ASSERT_TRUE(clip);
        EXPECT_EQ(error, "");
        EXPECT_EQ(clip->frameCount, c.frames);
        EXPECT_EQ(clip->pcm, c.pcm.bytes);
        EXPECT_EQ(clip->sampleRate, c.pcm.sampleRate);
        EXPECT_FALSE(clip->stream);
    }
}

TEST(AudioClip, SamplesAsFloats) {
    std::string error;
    // 8-bit samples are unsigned around 128, so 64 gives (64 - 128) / 128 = -0.5.
    const auto u8 = makeAudioClip({8000, 2, 8, {0, 255, 128, 64}}, error);
    ASSERT_TRUE(u8);
    EXPECT_EQ(u8->sampleAt(0, 0), -1.0f);
    EXPECT_EQ(u8->sampleAt(0, 1), 127.0f / 128.0f);
    EXPECT_EQ(u8->sampleAt(1, 0), 0.0f);
    EXPECT_EQ(u8->sampleAt(1, 1), -0.5f);
    // 16-bit samples are little-endian and signed: 00 80 is -32768.
    const auto s16 = makeAudioClip({8000, 1, 16, {0x00, 0x80, 0xff, 0x7f}}, error);
    ASSERT_TRUE(s16);
    EXPECT_EQ(s16->sampleAt(0, 0), -1.0f);
    EXPECT_EQ(s16->sampleAt(0, 1), -1.0f) << "mono gives its one sample on both sides";
    EXPECT_EQ(s16->sampleAt(1, 0), 32767.0f / 32768.0f);
}

} // namespace
} // namespace kavel
