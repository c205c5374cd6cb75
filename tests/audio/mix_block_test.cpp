/*
 * Feeds AudioMixer clips of constant level, so an output sample reads directly as a sum of gains,
 * and checks music hand-over, limiters, pausing, ducking and broken gains. Tests set up their own
 * mixer, start sounds and pull blocks through mixFrames, then compare samples of the last block
 * and the mixer's counters. Output is interleaved stereo at 48 frames per millisecond: frame n has
 * its left sample at 2n and its right one at 2n + 1. Mixer state carries over between calls, so
 * the order of the steps within a test matters.
 */
#include "audio/audio_mixer.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kavel {
namespace {

using test::dcClip;

// Plain category numbers for startClip. The category decides which limiter a sound meets first and
// what it ducks or is ducked by.
constexpr int32_t kFx = 0;
constexpr int32_t kSpeech = 1;
constexpr int32_t kCue = 3;
constexpr int32_t kAmbient = 4;
constexpr int32_t kInterface = 5;

// Mixes whole blocks; returns the output of the last one.
std::vector<float> mixFrames(AudioMixer& mixer, uint64_t frames) {
    std::vector<float> block(1024);
    for (uint64_t done = 0; done < frames; done += 512) {
        // The last block is shorter when frames is no multiple of 512. The samples behind it then
        // keep what the previous block wrote, or 0 if there was none.
        mixer.mixBlock(block.data(), std::min<uint64_t>(512, frames - done));
    }
    return block;
}

TEST(MixBlock, QueuedMusicFollowsInTheSameBlock) {
    for (bool balanced : {false, true}) {
        SCOPED_TRACE(balanced ? "balanced" : "plain");
        AudioMixer mixer;
        mixer.applyMixSettings({.balancedMix = balanced});
        mixer.playMusicNow(dcClip(0.25, 200), 1.0f, false);
        mixer.queueNextMusic(dcClip(0.5, 4800), 1.0f);
        const std::vector<float> out = mixFrames(mixer, 512);
        const MusicStatus status = mixer.musicStatus();
        // Starting the first track and handing over to the queued one count as one transition
        // each. The second track gets the remaining 512 - 200 = 312 frames, which is 6.5 ms.
        EXPECT_EQ(status.transitions, 2u);
        EXPECT_TRUE(status.currentActive);
        EXPECT_FALSE(status.nextQueued);
        EXPECT_DOUBLE_EQ(status.currentPositionMs, 312 / 48.0);
        if (!balanced) {
            EXPECT_EQ(out[2 * 199], 0.25f);
            EXPECT_EQ(out[2 * 200], 0.5f) << "the next track starts at frame 200";
            EXPECT_EQ(out[2 * 511], 0.5f);
        } else {
            // The first track fades in over 40 ms and out over its last millisecond; the queued one
            // fades in over 1 ms.
            EXPECT_NEAR(out[2 * 199], 0.25f * (200.0f / 1920.0f) / 48.0f, 1e-6f);
            // The queued track's fade takes 48 frames, so its first frame has 1/48 of the level
            // and frame 300, 100 frames in, has all of it.
            EXPECT_NEAR(out[2 * 200], 0.5f / 48.0f, 1e-6f);
            EXPECT_NEAR(out[2 * 300], 0.5f, 1e-6f);
        }
    }
}

TEST(MixBlock, TheThemeMutesTheCurrentMusicWhichKeepsAdvancing) {
    AudioMixer mixer;
    mixer.playMusicNow(dcClip(0.25), 1.0f, true);
    mixer.playLoopingTheme(dcClip(0.125), 1.0f);
    const std::vector<float> out = mixFrames(mixer, 1024);
    // The theme replaces the music instead of adding to it: the sum would be 0.375.
    EXPECT_EQ(out[0], 0.125f);
    EXPECT_EQ(out[1023], 0.125f);
    EXPECT_EQ(mixer.musicCurrent.position, 1024.0);
    EXPECT_DOUBLE_EQ(mixer.musicStatus().currentPositionMs, 1024 / 48.0);
    mixer.stopLoopingTheme();
    EXPECT_EQ(mixFrames(mixer, 512)[0], 0.25f);
}

TEST(MixBlock, LimitersHoldADoubleFullScaleMix) {
    struct Case {
        const char* name;
        bool balanced;
        int32_t category;
        float ceiling;
        // True when the sum still exceeds full scale at the point where peaks are counted. The
        // effects limiter has already brought its bus down to 1.0 by then, so that case counts
        // none.
        bool overCounted;
    };
    const Case cases[] = {
        {"plain, output limiter", false, kInterface, 1.0f, true},
        {"plain, effects limiter first", false, kFx, 1.0f, false},
        {"balanced", true, kInterface, 0.98f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixer mixer;
        mixer.applyMixSettings({.balancedMix = c.balanced});
        mixer.startClip(dcClip(1.0), 1, 1.0f, 0.0f, true, true, c.category);
        mixer.startClip(dcClip(1.0), 1, 1.0f, 0.0f, true, true, c.category);
        const std::vector<float> out = mixFrames(mixer, 4096);
        EXPECT_NEAR(out[1022], c.ceiling, 1e-4f);
        EXPECT_NEAR(out[1023], c.ceiling, 1e-4f);
        // Two full-scale clips add up to 2.0, so the gain must fall to half the ceiling: 0.5 in
        // the plain mix, 0.49 in the balanced one.
        EXPECT_NEAR(mixer.stats.minLimiterGain, 0.5f * c.ceiling, 1e-3f);
        EXPECT_EQ(mixer.stats.peaksOverFull > 0, c.overCounted);
        EXPECT_EQ(mixer.stats.hardClips, 0u);
        EXPECT_LE(mixer.stats.outputPeak, 1.0f);
    }
}

TEST(MixBlock, BalancedPauseHoldsAndFadesPausableBusesOver3ms) {
    AudioMixer mixer;
    mixer.applyMixSettings({.balancedMix = true});
    const uint64_t game = mixer.startClip(dcClip(0.25), 1, 1.0f, 0.0f, true, true, kInterface);
    mixer.startClip(dcClip(0.125), 1, 1.0f, 0.0f, true, false, kInterface); // plays on while paused
    mixer.playMusicNow(dcClip(0.0625), 1.0f, true);
    EXPECT_NEAR(mixFrames(mixer, 4096)[1022], 0.4375f, 1e-6f);
    const double frozen = mixer.voices[0].position;

    mixer.setPaused(true);
    std::vector<float> out = mixFrames(mixer, 512);
    for (uint64_t i = 0; i < 512; ++i) {
        // 144 frames are 3 ms. The pausable part is 0.25 + 0.0625 = 0.3125, and the 0.125 clip
        // stays audible throughout.
        const float fade = std::max(0.0f, 1.0f - static_cast<float>(i + 1) / 144.0f);
        ASSERT_NEAR(out[2 * i], 0.125f + 0.3125f * fade, 1e-5f) << "frame " << i;
    }
    // The position does not move even during the fade, so resuming loses nothing of the sound.
    EXPECT_EQ(mixer.voices[0].position, frozen);
    EXPECT_TRUE(mixer.isVoicePlaying(game));

    mixer.setPaused(false);
    out = mixFrames(mixer, 512);
    EXPECT_NEAR(out[2 * 71], 0.125f + 0.3125f * 72.0f / 144.0f, 1e-5f);
    EXPECT_NEAR(out[2 * 143], 0.4375f, 1e-5f) << "back within 3 ms";

    mixer.setMusicHeld(true);
    const double music = mixer.musicCurrent.position;
    out = mixFrames(mixer, 512);
    EXPECT_NEAR(out[2 * 200], 0.375f, 1e-5f) << "only the music bus fades";
    EXPECT_EQ(mixer.musicCurrent.position, music);
}

TEST(MixBlock, SpeechAndCuesDuckTheOtherBuses) {
    // The ducker on the left channel, the ducked sound alone on the right one.
    struct Case {
        const char* name;
        int32_t ducker;
        int32_t ducked; // -1: the music
        float depth;
    };
    const Case cases[] = {
        {"speech ducks effects by 20 %", kSpeech, kFx, 0.8f},
        {"speech ducks ambience by 37.5 %", kSpeech, kAmbient, 0.625f},
        {"speech ducks music by 22.5 %", kSpeech, -1, 0.775f},
        {"cues duck ambience by 22.5 %", kCue, kAmbient, 0.775f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixer mixer;
        mixer.applyMixSettings({.balancedMix = true});
        if (c.ducked < 0) {
            mixer.playMusicNow(dcClip(0.25), 1.0f, true);
        } else {
            // Panned hard right while the ducker sits hard left, so the right channel shows the
            // ducking alone. Dividing by the level measured before cancels the other gains.
            mixer.startClip(dcClip(0.25), 1, 1.0f, 1.0f, true, true, c.ducked);
        }
        const float alone = mixFrames(mixer, 9600)[1023];
        ASSERT_GT(alone, 0.05f);
        const uint64_t speech = mixer.startClip(dcClip(0.5), 1, 1.0f, -1.0f, true, true, c.ducker);
        // 384 frames are 8 ms, one time constant, by which about 63 % of the way is done: for a
        // depth of 0.8 that is 1 - 0.2 * 0.632 = 0.874.
        EXPECT_NEAR(mixFrames(mixer, 384)[2 * 383 + 1] / alone, 1.0f - (1.0f - c.depth) * (1.0f - std::exp(-1.0f)),
                    0.01f)
            << "8 ms attack";
        EXPECT_NEAR(mixFrames(mixer, 48000)[1023] / alone, c.depth, 1e-4f);
        mixer.stopVoiceSlots(speech);
        EXPECT_NEAR(mixFrames(mixer, 9600)[1023] / alone, 1.0f - (1.0f - c.depth) * std::exp(-1.0f), 0.01f)
            << "200 ms release";
    }
}

TEST(MixBlock, NonFiniteMixIsSilencedAndCounted) {
    AudioMixer mixer;
    mixer.applyMixSettings({.balancedMix = true});
    mixer.startClip(dcClip(0.5), 1, 1.0f, 0.0f, true, true, kInterface);
    mixer.masterGain = std::numeric_limits<float>::infinity(); // only a bypass of the setter can do this
    // No limiter gain can bring an infinite sample back to a finite level, so the mixer has to
    // write 0 instead and count it.
    mixer.masterSmoothed = std::numeric_limits<float>::infinity();
    const std::vector<float> out = mixFrames(mixer, 512);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_GT(mixer.stats.hardClips, 0u);
}

} // namespace
} // namespace kavel
