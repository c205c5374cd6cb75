/*
 * Drives the mixer directly on one thread, without a device or callback, and checks its
 * bookkeeping more than its sound. A start picks one of 32 voices by priority, age or time left,
 * and hands back a handle that later calls use to find the voice. Stopped sounds either end at
 * once or, in balanced mix, move to one of eight fade tails. Music has its own slots but can
 * compete for channel 1. Tests often write positions, priorities or active flags straight into the
 * slots, in place of the mixing that would change them.
 */
#include "audio/audio_mixer.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavel {
namespace {

using test::dcClip;

constexpr int32_t kFx = 0;
constexpr int32_t kVoice = 1;
constexpr int32_t kAmbient = 4;

AudioMixer balancedMixer() {
    AudioMixer mixer;
    mixer.applyMixSettings({.balancedMix = true, .resampling = false});
    return mixer;
}

// Returns the number of voices when the handle is not found. Handle 0 marks a failed start or a
// cleared slot and is not matched, so callers that index with the result need a start that
// succeeded.
size_t voiceIndex(const AudioMixer& mixer, uint64_t handle) {
    for (size_t i = 0; i < mixer.voices.size(); ++i) {
        if (mixer.voices[i].handle == handle && handle != 0) {
            return i;
        }
    }
    return mixer.voices.size();
}

TEST(AudioMixer, PlayClipTakesFreeVoicesThenStealsByPriorityAndAge) {
    AudioMixer mixer;
    const auto clip = dcClip(0.1);
    for (int i = 0; i < 32; ++i) {
        ASSERT_NE(mixer.startClip(clip, 100, 1.0f, 0.0f, false, true, kFx), 0u);
    }
    // All 32 voices hold priority 100. A request at 99 cannot displace them, while one at 100 can,
    // since equal priority is enough to steal.
    EXPECT_EQ(mixer.startClip(clip, 99, 1.0f, 0.0f, false, true, kFx), 0u);
    EXPECT_EQ(mixer.stats.drops, 1u);

    const uint64_t stolen = mixer.startClip(clip, 100, 1.0f, 0.0f, false, true, kFx);
    EXPECT_EQ(voiceIndex(mixer, stolen), 0u) << "the oldest start goes first";
    EXPECT_EQ(mixer.stats.steals, 1u);

    // A low-priority voice goes first even when it is the newest.
    mixer.voices[31].priority = 50;
    const uint64_t overLow = mixer.startClip(clip, 60, 1.0f, 0.0f, false, true, kFx);
    EXPECT_EQ(voiceIndex(mixer, overLow), 31u);
    // Refused starts count as requests too: 32 fills, one drop and two steals make 35.
    EXPECT_EQ(mixer.stats.requests, 35u);
}

TEST(AudioMixer, StartsRefuseWhatCannotPlay) {
    AudioMixer mixer;
    const auto clip = dcClip(0.1);
    // A copy of the clip is changed so that the shared original keeps its frames for the other
    // cases.
    auto empty = std::make_shared<AudioClip>(*clip);
    empty->frameCount = 0;
    struct Case {
        const char* name;
        std::shared_ptr<const AudioClip> clip;
        int32_t category;
        uint32_t mask;
    };
    // Valid categories run from 0 to 6, and valid masks use bits 0 to 15, so 0x10000 is the first
    // bit outside.
    const Case cases[] = {
        {"no clip", nullptr, kFx, 0xffff},
        {"no frames", empty, kFx, 0xffff},
        {"category 7", clip, 7, 0xffff},
        {"category -1", clip, -1, 0xffff},
        {"mask beyond the 16 channels", clip, kFx, 0x10000},
    };
    uint64_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // startClip takes no mask, so the bad mask row applies to the channel start alone; the
        // other rows count two requests.
        if (c.mask == 0xffff) {
            EXPECT_EQ(mixer.startClip(c.clip, 10, 1.0f, 0.0f, false, true, c.category), 0u);
            ++expected;
        }
        EXPECT_EQ(mixer.startOnChannels(c.clip, c.mask, 10, 65535, 0, false, true, c.category), 0u);
        ++expected;
        EXPECT_EQ(mixer.stats.requests, expected);
        EXPECT_EQ(mixer.stats.drops, expected);
    }
    for (const AudioVoice& v : mixer.voices) {
        EXPECT_FALSE(v.active);
    }
}

TEST(AudioMixer, LevelsAreSanitisedNotRejected) {
    AudioMixer mixer;
    const auto clip = dcClip(0.1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values that are not finite become 0 and are not clamped: an infinite pan ends in the centre,
    // not hard right. Finite values outside the range go to the nearest limit, as 3.0 and -7.0 do
    // below.
    const AudioVoice& a = mixer.voices[voiceIndex(mixer, mixer.startClip(clip, 1, nan, inf, false, true, kFx))];
    EXPECT_EQ(a.volume, 0.0f);
    EXPECT_EQ(a.pan, 0.0f);
    const AudioVoice& b = mixer.voices[voiceIndex(mixer, mixer.startClip(clip, 1, 3.0f, -7.0f, false, true, kFx))];
    EXPECT_EQ(b.volume, 1.0f);
    EXPECT_EQ(b.pan, -1.0f);
    // The integer levels are clamped to 65535 and to plus or minus 32767, so the pan range is
    // symmetric and does not reach -32768.
    const uint64_t h = mixer.startOnChannels(clip, 0xffff, 1, 1u << 20, -40000, false, true, kFx);
    const AudioVoice& c = mixer.voices[voiceIndex(mixer, h)];
    EXPECT_TRUE(c.legacyLevels);
    EXPECT_EQ(c.volume16, 65535u);
    EXPECT_EQ(c.pan16, -32767);
    // c refers to the slot itself, so it shows the new levels without another lookup.
    mixer.setVoiceLevels(h, 70000, 99999);
    EXPECT_EQ(c.volume16, 65535u);
    EXPECT_EQ(c.pan16, 32767);

    mixer.setMasterVolume(nan);
    mixer.setEffectsVolume(-1.0f);
    mixer.setVoicesVolume(2.0f);
    mixer.setMusicVolume(0.25f);
    EXPECT_EQ(mixer.masterGain, 0.0f);
    EXPECT_EQ(mixer.effectsGain, 0.0f);
    EXPECT_EQ(mixer.voicesGain, 1.0f);
    EXPECT_EQ(mixer.musicGain, 0.25f);
}

TEST(AudioMixer, ChannelOneYieldsToTheThemeUnlessTakenOnPurpose) {
    for (bool balanced : {false, true}) {
        SCOPED_TRACE(balanced ? "balanced" : "plain");
        AudioMixer mixer = balanced ? balancedMixer() : AudioMixer{};
        mixer.playLoopingTheme(dcClip(0.2), 1.0f);
        EXPECT_TRUE(mixer.isChannelBusy(1));
        // With all 16 channels allowed, the start passes over voice 0, where the theme counts as
        // busy, and takes voice 1.
        const uint64_t any = mixer.startOnChannels(dcClip(0.1), 0xffff, 255, 65535, 0, false, true, kFx);
        EXPECT_EQ(voiceIndex(mixer, any), 1u);
        EXPECT_TRUE(mixer.musicLoop.active);

        // A mask of exactly channel 1 leaves no other choice, so the start takes voice 0 and ends
        // the theme.
        const uint64_t one = mixer.startOnChannels(dcClip(0.1), 1, 255, 65535, 0, false, true, kFx);
        EXPECT_EQ(voiceIndex(mixer, one), 0u);
        EXPECT_FALSE(mixer.musicLoop.active);
        EXPECT_EQ(mixer.fadeTails[0].active, balanced) << "the theme fades in a tail only in balanced mix";
        if (balanced) {
            EXPECT_EQ(mixer.fadeTails[0].fadeSeconds, 0.003f);
            EXPECT_EQ(mixer.fadeTails[0].category, 6);
        }
    }
}

TEST(AudioMixer, MusicOnChannelOneHoldsVoiceZero) {
    AudioMixer mixer;
    const uint64_t sound = mixer.startOnChannels(dcClip(0.1), 1, 10, 65535, 0, false, true, kFx);
    ASSERT_EQ(voiceIndex(mixer, sound), 0u);
    mixer.playMusicNow(dcClip(0.3), 1.0f, true);
    EXPECT_TRUE(mixer.voices[0].active) << "off by default";
    // Turning the option on while music plays evicts the sound already in voice 0 and clears its
    // handle, so the old handle no longer finds a voice.
    mixer.setMusicOnChannelOne(true);
    EXPECT_FALSE(mixer.voices[0].active);
    EXPECT_EQ(mixer.voices[0].handle, 0u);
    EXPECT_TRUE(mixer.isChannelBusy(1));
    // Music on channel 1 holds against priority 254 and gives way at 255.
    EXPECT_EQ(mixer.startOnChannels(dcClip(0.1), 1, 254, 65535, 0, false, true, kFx), 0u);
    EXPECT_NE(mixer.startOnChannels(dcClip(0.1), 1, 255, 65535, 0, false, true, kFx), 0u);
    EXPECT_FALSE(mixer.musicCurrent.active) << "taking channel 1 stops the music on it";
}

TEST(AudioMixer, ChannelStealPrefersLowPriorityThenLeastTimeLeft) {
    AudioMixer mixer;
    const auto clip = dcClip(0.1, 48000);
    // Single-bit masks put one sound on each of channels 1 to 3, that is voices 0 to 2.
    for (int i = 0; i < 3; ++i) {
        mixer.startOnChannels(clip, 1u << i, 50, 65535, 0, false, true, kFx);
    }
    // Raising voice 0 to 60 rules it out for the requests at 55, so time left decides between the
    // other two.
    mixer.voices[0].priority = 60;
    mixer.voices[1].position = 100;   // 47900 frames left
    mixer.voices[2].position = 24000; // 24000 left: taken first
    EXPECT_EQ(voiceIndex(mixer, mixer.startOnChannels(clip, 7, 55, 65535, 0, false, true, kFx)), 2u);
    EXPECT_EQ(mixer.stats.steals, 1u);
    mixer.voices[1].position = 0;
    mixer.voices[2].position = 0;
    // Equal time left: the lowest channel.
    EXPECT_EQ(voiceIndex(mixer, mixer.startOnChannels(clip, 6, 55, 65535, 0, false, true, kFx)), 1u);
    EXPECT_EQ(mixer.startOnChannels(clip, 1, 55, 65535, 0, false, true, kFx), 0u) << "priority 60 holds";
}

TEST(AudioMixer, BalancedMixLimitsDuplicatesAndAmbience) {
    for (bool balanced : {true, false}) {
        SCOPED_TRACE(balanced ? "balanced" : "plain");
        AudioMixer mixer = balanced ? balancedMixer() : AudioMixer{};
        const auto shot = dcClip(0.1);
        // Pans of 100, 2000 and 0 are close enough to count as the same shot. Two copies may sound
        // together, and the third is dropped in balanced mix.
        EXPECT_NE(mixer.startOnChannels(shot, 0xff, 10, 30000, 100, false, true, kFx), 0u);
        EXPECT_NE(mixer.startOnChannels(shot, 0xff, 10, 30000, 2000, false, true, kFx), 0u);
        const uint64_t third = mixer.startOnChannels(shot, 0xff, 10, 30000, 0, false, true, kFx);
        EXPECT_EQ(third == 0, balanced);
        EXPECT_EQ(mixer.stats.duplicateDrops, balanced ? 1u : 0u);
        // Far apart in pan, or 12 ms later, is not a duplicate.
        EXPECT_NE(mixer.startOnChannels(shot, 0xff, 10, 30000, 8000, false, true, kFx), 0u);
        for (AudioVoice& v : mixer.voices) {
            // At 48000 Hz 600 frames are 12.5 ms, just past the 12 ms in which copies count as
            // duplicates.
            v.position = 600; // 12.5 ms
        }
        EXPECT_NE(mixer.startOnChannels(shot, 0xff, 10, 30000, 0, false, true, kFx), 0u);

        AudioMixer ambience = balanced ? balancedMixer() : AudioMixer{};
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(ambience.startOnChannels(dcClip(0.1), 0xffff, 100, 65535, 0, true, true, kAmbient), 0u);
        }
        // Four ambient loops at priority 100 fill the limit of the balanced mix although channels
        // are still free. A fifth is refused at 190 and admitted at 191; the plain mix takes both.
        EXPECT_EQ(ambience.startOnChannels(dcClip(0.1), 0xffff, 190, 65535, 0, true, true, kAmbient) == 0, balanced);
        EXPECT_NE(ambience.startOnChannels(dcClip(0.1), 0xffff, 191, 65535, 0, true, true, kAmbient), 0u);
    }
}

TEST(AudioMixer, BalancedMixKeepsSpeechAgainstOtherSounds) {
    AudioMixer mixer = balancedMixer();
    // Mask 16 is bit 4, which is channel 5 and voice 4. As the sole channel allowed, it forces the
    // later starts to compete with the speech.
    const uint64_t speech = mixer.startOnChannels(dcClip(0.1), 16, 1, 65535, 0, false, true, kVoice);
    ASSERT_EQ(voiceIndex(mixer, speech), 4u);
    // The speech has priority 1 and still holds against an effect at 255. Priority does not decide
    // between speech and other sounds here, while another speech clip at the same priority may
    // replace it.
    EXPECT_EQ(mixer.startOnChannels(dcClip(0.1), 16, 255, 65535, 0, false, true, kFx), 0u);
    EXPECT_TRUE(mixer.isVoicePlaying(speech));
    const uint64_t other = mixer.startOnChannels(dcClip(0.1), 16, 1, 65535, 0, false, true, kVoice);
    EXPECT_EQ(voiceIndex(mixer, other), 4u);
    EXPECT_FALSE(mixer.isVoicePlaying(speech));
}

TEST(AudioMixer, StopsCutAtOnceOrFadeInTailsUpToEight) {
    for (bool balanced : {false, true}) {
        SCOPED_TRACE(balanced ? "balanced" : "plain");
        AudioMixer mixer = balanced ? balancedMixer() : AudioMixer{};
        std::vector<uint64_t> handles;
        for (int i = 0; i < 10; ++i) {
            handles.push_back(mixer.startClip(dcClip(0.1), 1, 1.0f, 0.0f, true, true, kFx));
        }
        // Nine of the ten voices stop before a tail can finish, which is one more than the eight
        // tails can take.
        for (int i = 0; i < 9; ++i) {
            mixer.stopVoiceSlots(handles[static_cast<size_t>(i)]);
            EXPECT_FALSE(mixer.isVoicePlaying(handles[static_cast<size_t>(i)]));
        }
        size_t fading = 0;
        for (const AudioVoice& tail : mixer.fadeTails) {
            fading += tail.active && tail.fadingOut && tail.fadeSeconds == 0.003f ? 1 : 0;
        }
        EXPECT_EQ(fading, balanced ? 8u : 0u) << "the ninth stop is cut at once";
        EXPECT_FALSE(mixer.voices[0].clip) << "stopVoice empties the slot";

        mixer.stopAllExcept(handles[9]);
        EXPECT_TRUE(mixer.isVoicePlaying(handles[9]));
        // 0 matches no voice, so nothing is spared.
        mixer.stopAllExcept(0);
        EXPECT_FALSE(mixer.isVoicePlaying(handles[9]));
        EXPECT_TRUE(mixer.voices[9].clip) << "stopAllVoices keeps the clip until the slot is reused";
        EXPECT_EQ(mixer.voices[9].handle, 0u);

        // No mixing runs here, so the tails are marked as finished by hand. An ended tail keeps
        // its clip until releaseFinishedTails drops it.
        for (AudioVoice& tail : mixer.fadeTails) {
            tail.active = false;
        }
        mixer.releaseFinishedTails();
        for (const AudioVoice& tail : mixer.fadeTails) {
            EXPECT_FALSE(tail.clip);
        }
    }
}

TEST(AudioMixer, StopChannelsAlsoStopsChannelOneMusic) {
    AudioMixer mixer;
    mixer.setMusicOnChannelOne(true);
    mixer.playMusicNow(dcClip(0.1), 1.0f, true);
    mixer.playLoopingTheme(dcClip(0.1), 1.0f);
    const uint64_t two = mixer.startOnChannels(dcClip(0.1), 2, 1, 65535, 0, false, true, kFx);
    // stopChannelSlots takes a bit mask, so 2 means channel 2 and leaves the theme and music
    // alone. isChannelBusy below takes a channel number from 1 to 16 and answers false for 0 and
    // 17.
    mixer.stopChannelSlots(2);
    EXPECT_FALSE(mixer.isVoicePlaying(two));
    EXPECT_TRUE(mixer.musicLoop.active);
    mixer.stopChannelSlots(1);
    EXPECT_FALSE(mixer.musicLoop.active);
    EXPECT_FALSE(mixer.musicCurrent.active);
    EXPECT_FALSE(mixer.isChannelBusy(1));
    EXPECT_FALSE(mixer.isChannelBusy(0));
    EXPECT_FALSE(mixer.isChannelBusy(17));
}

TEST(AudioMixer, VoicePositionInMilliseconds) {
    AudioMixer mixer;
    const auto clip = dcClip(0.1, 4800); // 100 ms
    const uint64_t once = mixer.startClip(clip, 1, 1.0f, 0.0f, false, true, kFx);
    const uint64_t looped = mixer.startClip(clip, 1, 1.0f, 0.0f, true, true, kFx);
    // 2400 frames at 48000 Hz are 50 ms.
    mixer.voices[voiceIndex(mixer, once)].position = 2400;
    EXPECT_DOUBLE_EQ(*mixer.voicePositionMs(once), 50.0);
    // A position one frame past the end is reported as the clip's length and not as slightly more
    // than 100 ms.
    mixer.voices[voiceIndex(mixer, once)].position = 4801;
    mixer.voices[voiceIndex(mixer, once)].active = false;
    EXPECT_DOUBLE_EQ(*mixer.voicePositionMs(once), 100.0) << "a finished voice reports the clip length";
    // A looped voice counts on past the end, so the position is taken modulo the length: 5280 -
    // 4800 = 480 frames, or 10 ms.
    mixer.voices[voiceIndex(mixer, looped)].position = 4800 + 480;
    EXPECT_DOUBLE_EQ(*mixer.voicePositionMs(looped), 10.0);
    EXPECT_FALSE(mixer.voicePositionMs(0));
    EXPECT_FALSE(mixer.voicePositionMs(12345));
}

TEST(AudioMixer, OutputRateLimitsAndRederivedKernels) {
    AudioMixer mixer;
    mixer.applyMixSettings({.balancedMix = false, .resampling = true});
    const uint64_t h = mixer.startClip(dcClip(0.1, 1000, 22050), 1, 1.0f, 0.0f, true, true, kFx);
    const AudioVoice& v = mixer.voices[voiceIndex(mixer, h)];
    ASSERT_TRUE(v.kernel);
    EXPECT_EQ(v.kernel->taps, 16u);

    // Rates outside the accepted range are ignored and not clamped, so the output stays at 48000.
    mixer.setOutputRate(500);
    mixer.setOutputRate(384001);
    EXPECT_EQ(mixer.outputRate, 48000u);
    mixer.setOutputRate(44100);
    EXPECT_EQ(mixer.outputRate, 44100u);
    EXPECT_FLOAT_EQ(mixer.limiterRelease, 1.0f - std::exp(-1.0f / (44100.0f * 0.08f)));
    EXPECT_FLOAT_EQ(mixer.gainSmoothing, 1.0f - std::exp(-1.0f / (44100.0f * 0.005f)));
    // Halving the rate needs a longer filter than raising it, so the playing voice must get a new
    // kernel at once. The count of one below shows that kernels for the earlier rates are not
    // kept.
    mixer.setOutputRate(11025);
    ASSERT_TRUE(v.kernel);
    EXPECT_EQ(v.kernel->taps, 48u) << "22050 down to 11025: ceil(48) taps";
    EXPECT_EQ(mixer.kernels.size(), 1u);
}

TEST(AudioMixer, MixSettingsAreSanitisedAndSeedTheSmoothing) {
    AudioMixer mixer;
    mixer.setMasterVolume(0.5f);
    mixer.setMusicVolume(0.25f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A value that is not a number falls back per setting: ambience to 0, fxMix to 0.7. Ducking is
    // clamped to 1.
    mixer.applyMixSettings({.balancedMix = true, .resampling = true, .ambience = nan, .ducking = 2.0f, .fxMix = nan});
    EXPECT_EQ(mixer.settings.ambience, 0.0f);
    EXPECT_EQ(mixer.settings.ducking, 1.0f);
    EXPECT_EQ(mixer.settings.fxMix, 0.7f);
    // The smoothed gains start at their targets when the settings are applied; otherwise the first
    // blocks would glide from older levels.
    EXPECT_EQ(mixer.masterSmoothed, 0.5f);
    EXPECT_EQ(mixer.musicSmoothed, 0.25f);
    EXPECT_EQ(mixer.duckingSmoothed, 1.0f);
    // fxMix has a lower bound of 0.25, so 0.1 is raised to it.
    mixer.applyMixSettings({.balancedMix = true, .resampling = true, .fxMix = 0.1f});
    EXPECT_EQ(mixer.settings.fxMix, 0.25f);

    mixer.startClip(dcClip(0.1), 1, 1.0f, 0.0f, true, true, kFx);
    mixer.stopAllExcept(0);
    EXPECT_TRUE(mixer.fadeTails[0].active);
    mixer.applyMixSettings({});
    EXPECT_FALSE(mixer.fadeTails[0].active) << "tails exist only in balanced mix";
}

TEST(AudioMixer, MusicSlots) {
    AudioMixer mixer = balancedMixer();
    const auto first = dcClip(0.1);
    mixer.playMusicNow(first, 0.5f, false);
    EXPECT_TRUE(mixer.musicCurrent.active);
    // Music fades over 40 ms, against 3 ms for the tails of stopped sounds.
    EXPECT_EQ(mixer.musicCurrent.fadeSeconds, 0.04f);
    EXPECT_EQ(mixer.musicCurrent.envelope, 0.0f) << "fades in over 40 ms";
    EXPECT_EQ(mixer.musicTransitions, 1u);

    const auto a = dcClip(0.2);
    const auto b = dcClip(0.3);
    mixer.queueNextMusic(a, 1.0f);
    // There is one queue slot: b replaces a, and queuing alone does not count as a transition.
    mixer.queueNextMusic(b, 1.0f);
    EXPECT_EQ(mixer.musicNext.clip, b);
    EXPECT_EQ(mixer.musicTransitions, 1u);
    EXPECT_TRUE(mixer.musicStatus().nextQueued);

    // Playing a null clip means stop: the current track moves to a tail with the music fade, the
    // queued one is dropped, and the transition count still rises.
    mixer.playMusicNow(nullptr, 1.0f, false);
    const MusicStatus status = mixer.musicStatus();
    EXPECT_FALSE(status.currentActive);
    EXPECT_FALSE(status.nextQueued);
    EXPECT_EQ(status.transitions, 2u);
    EXPECT_EQ(mixer.fadeTails[0].clip, first);
    EXPECT_EQ(mixer.fadeTails[0].fadeSeconds, 0.04f);

    mixer.playLoopingTheme(a, 1.0f);
    mixer.playMusicNow(b, 1.0f, true);
    // Stopping the theme leaves the current track playing, whereas stopMusic below ends both.
    mixer.stopLoopingTheme();
    EXPECT_FALSE(mixer.musicLoop.active);
    EXPECT_TRUE(mixer.musicCurrent.active);
    mixer.playLoopingTheme(a, 1.0f);
    mixer.stopMusic();
    EXPECT_FALSE(mixer.musicCurrent.active);
    EXPECT_FALSE(mixer.musicLoop.active);
}

TEST(AudioMixer, ClipReferencesInSlotOrder) {
    AudioMixer mixer = balancedMixer();
    const auto voice = dcClip(0.1);
    const auto music = dcClip(0.2);
    const auto theme = dcClip(0.3);
    mixer.startClip(voice, 1, 1.0f, 0.0f, true, true, kFx);
    mixer.playMusicNow(music, 1.0f, true);
    mixer.playLoopingTheme(theme, 1.0f);
    // Voice stops do not touch the music slots. The stopped voice keeps its clip in slot 0 while
    // its tail holds a second reference.
    mixer.stopAllExcept(0);
    ClipRefs refs;
    // The order is fixed: 0 to 31 are voices, 32 to 39 tails, then current music, next music and
    // theme at 40, 41 and 42. Empty slots keep their place as null, so index 41 is empty because
    // nothing was queued.
    mixer.collectClipRefs(refs);
    EXPECT_EQ(refs[0], voice);
    EXPECT_EQ(refs[32], voice) << "the stopped voice's tail";
    EXPECT_EQ(refs[40], music);
    EXPECT_FALSE(refs[41]);
    EXPECT_EQ(refs[42], theme);
}

} // namespace
} // namespace kavel
