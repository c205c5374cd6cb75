/*
 * Checks how a single voice turns clip samples into interleaved stereo: clip end, loop wrap, level
 * and pan curves, interpolation choice, vector sums and stream underruns. The voice tests start a
 * clip on a fresh mixer, find its slot by the returned handle and render that slot directly, so
 * the output is that voice alone. Expected samples are recomputed here in plain arithmetic. The
 * vector kernels are checked both by direct calls and through mixBlock against the scalar path. A
 * slot keeps its position between renders, so the streaming test depends on the order of its
 * calls.
 */
#include "audio/audio_mixer.h"
#include "audio/sinc_vector.h"
#include "audio/wav_stream.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavel {
namespace {

using test::clip16;
using test::dcClip;

constexpr int32_t kFx = 0;
constexpr int32_t kInterface = 5;

// Returns a reference into the mixer's own voices, so the caller sees position, active and kernel
// change after a render. An unknown handle records a failure and yields the first voice, because
// ADD_FAILURE does not stop the test and a reference has to refer to something.
AudioVoice& slotOf(AudioMixer& mixer, uint64_t handle) {
    for (AudioVoice& v : mixer.voices) {
        if (v.handle == handle) {
            return v;
        }
    }
    ADD_FAILURE() << "no voice " << handle;
    return mixer.voices[0];
}

std::vector<float> render(AudioMixer& mixer, AudioVoice& slot, uint64_t frames, uint64_t* rendered = nullptr) {
    // Zeroed, with two floats per frame, so frames the voice does not reach read as silence.
    std::vector<float> out(frames * 2, 0.0f);
    const uint64_t k = mixer.renderVoice(slot, out.data(), frames);
    if (rendered != nullptr) {
        *rendered = k;
    }
    return out;
}

TEST(RenderVoice, ANonLoopingClipEndsOnItsLastFrameAndFadesItsLastMillisecond) {
    for (bool balanced : {false, true}) {
        SCOPED_TRACE(balanced ? "balanced" : "plain");
        AudioMixer mixer;
        mixer.applyMixSettings({.balancedMix = balanced});
        AudioVoice& slot = slotOf(mixer, mixer.startClip(dcClip(0.5, 100), 1, 1.0f, 0.0f, false, true, kInterface));
        uint64_t rendered = 0;
        const std::vector<float> out = render(mixer, slot, 512, &rendered);
        EXPECT_EQ(rendered, 100u);
        EXPECT_FALSE(slot.active);
        for (uint64_t k = 0; k < 512; ++k) {
            float expected = k < 100 ? 0.5f : 0.0f;
            if (balanced && k < 100) {
                // The fade-in reaches 1 at k = 47, and the fade-out first drops below 1 at k = 53,
                // where (100 - 53) / 48 = 47/48. Frames 0 and 99 are both scaled by 1/48, so
                // neither end is fully silent.
                const float envelope = std::min(1.0f, static_cast<float>(k + 1) / 48.0f);
                expected *= envelope * std::min(1.0f, static_cast<float>(100 - k) / 48.0f);
            }
            ASSERT_NEAR(out[2 * k], expected, 1e-6) << "frame " << k;
            ASSERT_EQ(out[2 * k + 1], out[2 * k]);
        }
    }
}

TEST(RenderVoice, ALoopShorterThanTheBlockWrapsRepeatedly) {
    AudioMixer mixer;
    // Multiples of 1/16 are exact both as 16-bit samples and as floats, which lets the output be
    // compared for equality.
    const auto ramp = clip16(48000, 1, 10, [](uint64_t f, int) { return f / 16.0; });
    AudioVoice& slot = slotOf(mixer, mixer.startClip(ramp, 1, 1.0f, 0.0f, true, true, kInterface));
    uint64_t rendered = 0;
    const std::vector<float> out = render(mixer, slot, 512, &rendered);
    EXPECT_EQ(rendered, 512u);
    EXPECT_TRUE(slot.active);
    // The 51 whole passes of 10 frames are carried by baseFrame while position keeps the remainder
    // inside the clip: 510 + 2 = 512.
    EXPECT_EQ(slot.baseFrame, 510u);
    EXPECT_EQ(slot.position, 2.0);
    for (uint64_t k = 0; k < 512; ++k) {
        ASSERT_EQ(out[2 * k], static_cast<float>(k % 10) / 16.0f) << "frame " << k;
    }
}

TEST(RenderVoice, LevelAndPanCurves) {
    const float quiet = 1e-5f; // -100 dB
    // Worked examples: volume16 32768 is step 128, 873 ln(129/256) = -598.3, so -5.98 dB.
    const float step128 = std::pow(10.0f, -598.0f / 2000.0f);
    // Step 127 (pan 16384, or volume 65535 at half gain): 873 ln(128/256) = -605.1.
    const float step127 = std::pow(10.0f, -605.0f / 2000.0f);
    struct Case {
        const char* name;
        bool balanced;
        // True uses volume16 and pan16 through startOnChannels. False uses only the float pan,
        // with the level fixed at 1, and ignores both integers.
        bool legacy;
        uint32_t volume16;
        int32_t pan16;
        float pan;
        float effectsGain;
        float left;
        float right;
    };
    // Pan lowers the side it points away from. Hard left takes the right side down to -100 dB in
    // the plain mix, but to 0 in the balanced mix, which also raises the left to sqrt(2). Float
    // pan is linear instead: 0.5 leaves the left at 1 - 0.5 = 0.5.
    const Case cases[] = {
        {"volume16 0, plain", false, true, 0, 0, 0, 1, quiet, quiet},
        {"volume16 0, balanced", true, true, 0, 0, 0, 1, 0, 0},
        {"full level", false, true, 65535, 0, 0, 1, 1, 1},
        {"step 128", false, true, 32768, 0, 0, 1, step128, step128},
        {"effects gain 0.5 enters the curve", false, true, 65535, 0, 0, 0.5f, step127, step127},
        {"hard left, plain", false, true, 65535, -32767, 0, 1, 1, quiet},
        {"half right, plain", false, true, 65535, 16384, 0, 1, step127, 1},
        {"hard left, balanced", true, true, 65535, -32767, 0, 1, 1.4142135f, 0},
        {"centre, balanced", true, true, 65535, 0, 0, 1, 1, 1},
        {"float pan 0.5", false, false, 0, 0, 0.5f, 1, 0.5f, 1},
        {"float pan -0.25, balanced", true, false, 0, 0, -0.25f, 1, 1, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixer mixer;
        mixer.applyMixSettings({.balancedMix = c.balanced});
        // The effects gain scales the volume before the decibel curve, not the sample after it. A
        // gain of 0.5 therefore gives 10^(-605/2000) = 0.4983, which the tolerance below can tell
        // from 0.5.
        mixer.setEffectsVolume(c.effectsGain);
        const auto clip = dcClip(0.5, 480);
        const uint64_t handle = c.legacy ? mixer.startOnChannels(clip, 0xffff, 1, c.volume16, c.pan16, true, true, kFx)
                                         : mixer.startClip(clip, 1, 1.0f, c.pan, true, true, kFx);
        AudioVoice& slot = slotOf(mixer, handle);
        const std::vector<float> out = render(mixer, slot, 100); // past the 1 ms fade-in
        // Samples 198 and 199 are the left and right of frame 99, the last one rendered. The
        // tolerance of 1e-6 is smaller than 0.5 * 1e-5 = 5e-6, so the -100 dB floor of the plain
        // mix is told apart from the true zero of the balanced one.
        EXPECT_NEAR(out[198], 0.5f * c.left, 1e-6f);
        EXPECT_NEAR(out[199], 0.5f * c.right, 1e-6f);
    }
}

double rampValue(uint64_t frame, int channel) {
    // A sine, not a straight ramp, so linear, cubic and sinc results differ between frames. Adding
    // the channel to the phase makes left and right differ, so swapped channels would show.
    return std::sin(static_cast<double>(frame) * 0.7 + channel) * 0.6;
}

// The value a clip reads at a signed frame number, clamped to its ends (non-looping).
float clamped(const AudioClip& clip, int64_t frame, int channel) {
    const int64_t last = static_cast<int64_t>(clip.frameCount) - 1;
    // The clamp has to come before the cast: frame -1 as an unsigned number would be far past the
    // end of the clip.
    return clip.sampleAt(static_cast<uint64_t>(std::clamp<int64_t>(frame, 0, last)), channel);
}

TEST(RenderVoice, InterpolationFollowsClipLengthAndSettings) {
    enum Mode { Linear, CatmullRom, Sinc };
    struct Case {
        const char* name;
        uint64_t frames;
        bool resampling;
        Mode mode;
    };
    const Case cases[] = {
        {"3 frames: linear", 3, true, Linear},
        {"10 frames, below the 16 taps: Catmull-Rom", 10, true, CatmullRom},
        {"100 frames: sinc", 100, true, Sinc},
        {"resampling off: linear", 100, false, Linear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixer mixer;
        mixer.applyMixSettings({.resampling = c.resampling});
        const auto clip = clip16(22050, 2, c.frames, rampValue);
        AudioVoice& slot = slotOf(mixer, mixer.startClip(clip, 1, 1.0f, 0.0f, false, true, kInterface));
        // Only the sinc case holds a kernel; the linear and Catmull-Rom cases leave the pointer
        // null.
        EXPECT_EQ(slot.kernel != nullptr, c.mode == Sinc);
        const std::vector<float> out = render(mixer, slot, 200);
        const double ratio = 22050.0 / 48000.0;
        // Stops at the end of the clip, since the voice does not loop. At ratio 0.459375 the
        // 3-frame clip is checked for k = 0 to 6 and the 10-frame clip for k = 0 to 21, while 100
        // frames outlast all 200 outputs.
        for (uint64_t k = 0; k < 200 && static_cast<double>(k) * ratio < static_cast<double>(c.frames); ++k) {
            const double position = static_cast<double>(k) * ratio;
            // Splits the position into a whole frame and a fraction: k = 5 gives 2.296875, so i =
            // 2 and t = 0.296875.
            const auto i = static_cast<int64_t>(position);
            const auto t = static_cast<float>(position - static_cast<double>(i));
            for (int ch = 0; ch < 2; ++ch) {
                auto x = [&](int64_t offset) { return clamped(*clip, i + offset, ch); };
                float expected = 0.0f;
                if (c.mode == Linear) {
                    expected = x(0) + t * (x(1) - x(0));
                } else if (c.mode == CatmullRom) {
                    // The cubic passes through x(0) at t = 0 and x(1) at t = 1, with x(-1) and
                    // x(2) shaping the slope. At the clip's ends those outer reads repeat the
                    // first or last frame.
                    expected = x(0) + 0.5f * t *
                                          ((x(1) - x(-1)) + t * ((2 * x(-1) - 5 * x(0) + 4 * x(1) - x(2)) +
                                                                 t * (3 * (x(0) - x(1)) + x(2) - x(-1))));
                } else {
                    // The fraction is rounded to the nearest of 128 steps: t = 0.296875 gives row
                    // 38. A t just below 1 rounds to 128, so the table needs a row for that phase
                    // too.
                    const float* row = slot.kernel->phase(static_cast<uint32_t>(std::lroundf(t * 128.0f)));
                    for (uint32_t j = 0; j < slot.kernel->taps; ++j) {
                        // With 16 taps the centre is 7, so the taps cover frames i - 7 to i + 8.
                        // The offset is signed because it goes below zero near the start of the
                        // clip.
                        expected += row[j] * x(static_cast<int64_t>(j) - slot.kernel->centre);
                    }
                }
                ASSERT_NEAR(out[2 * k + static_cast<uint64_t>(ch)], expected, 1e-5) << "frame " << k;
            }
        }
    }
}

// The vector kernels against the plain per-tap loop, over whole scenes.
TEST(RenderVoice, VectorSincMatchesThePlainLoop) {
    struct Scene {
        const char* name;
        uint32_t rate;
        uint16_t channels;
        bool eightBit;
        bool loop;
    };
    const Scene scenes[] = {
        {"22050 Hz mono, 16 taps", 22050, 1, false, true},
        {"44100 Hz stereo, 22 taps", 44100, 2, false, true},
        {"44100 Hz stereo, once", 44100, 2, false, false},
        {"11025 Hz stereo 8-bit", 11025, 2, true, true},
        {"96000 Hz down, 48 taps", 96000, 2, false, true},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        PcmData pcm = test::pcm16(s.rate, s.channels, 3001, test::noise);
        if (s.eightBit) {
            pcm = {s.rate, s.channels, 8, {}};
            for (uint64_t i = 0; i < 3001u * s.channels; ++i) {
                // 8-bit WAV samples are unsigned with silence at 128, hence the offset.
                pcm.bytes.push_back(static_cast<uint8_t>(test::noise(i, 0) * 120 + 128));
            }
        }
        std::string error;
        const auto clip = makeAudioClip(std::move(pcm), error);
        AudioMixer vector;
        vector.applyMixSettings({.balancedMix = true, .resampling = true});
        vector.startClip(clip, 1, 0.8f, 0.3f, s.loop, true, kFx);
        vector.startClip(clip, 1, 0.5f, -0.6f, s.loop, true, kInterface);
        // Copied only after both voices have started, so the two mixers begin from the same voice
        // state and differ in nothing but the sinc path.
        AudioMixer scalar = vector;
        scalar.sincPath = SincPath::Scalar;
        std::vector<float> a(1024);
        std::vector<float> b(1024);
        // The 30 blocks make 15360 output frames. Even the slowest scene, 11025 Hz, consumes 3528
        // source frames and so wraps its 3001-frame loop once; the clip played once ends in block
        // 6, counting from 0.
        for (int block = 0; block < 30; ++block) {
            vector.mixBlock(a.data(), 512);
            scalar.mixBlock(b.data(), 512);
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_NEAR(a[i], b[i], 1e-5f) << "block " << block << " sample " << i;
            }
        }
        // Two silent mixers would also agree, so the scene must have produced real sound.
        EXPECT_GT(vector.stats.outputPeak, 0.1f);
    }
}

TEST(RenderVoice, EachVectorKernelSetMatchesAPlainDotProduct) {
    // Long enough for the furthest read below: first 40 plus 256 taps ends at frame 296.
    const auto clip = clip16(44100, 2, 300, test::noise);
    const auto mono = clip16(22050, 1, 300, test::noise);
    // The SSE2 and AVX2 getters may return null, and such a set is skipped. The first entry may
    // repeat one of the others.
    std::vector<const SincKernels*> sets = {&sincKernels(), sincKernelsSse2(), sincKernelsAvx2()};
    for (const SincKernels* set : sets) {
        if (set == nullptr) {
            continue;
        }
        SCOPED_TRACE(set->name);
        // 22 and 52 are not multiples of 8, the number of floats in an AVX2 register, so taps left
        // over after full registers are covered as well.
        for (uint32_t taps : {16u, 22u, 52u, 256u}) {
            std::vector<float> coefficients(taps);
            for (uint32_t j = 0; j < taps; ++j) {
                coefficients[j] = static_cast<float>(test::noise(j, 3));
            }
            // Starting at frame 7 puts the read 28 bytes in for stereo and 14 for mono, neither a
            // multiple of 16, so the kernels cannot rely on aligned samples.
            for (uint64_t first : {0u, 7u, 40u}) {
                float l = 0.0f;
                float r = 0.0f;
                float m = 0.0f;
                for (uint32_t j = 0; j < taps; ++j) {
                    l += coefficients[j] * clip->sampleAt(first + j, 0);
                    r += coefficients[j] * clip->sampleAt(first + j, 1);
                    m += coefficients[j] * mono->sampleAt(first + j, 0);
                }
                float out[2];
                // A 16-bit stereo frame takes 4 bytes and a mono frame 2, which sets the byte
                // offset in each call.
                set->stereo16(clip->pcm.data() + first * 4, coefficients.data(), taps, out);
                EXPECT_NEAR(out[0], l, 1e-4f);
                EXPECT_NEAR(out[1], r, 1e-4f);
                set->mono16(mono->pcm.data() + first * 2, coefficients.data(), taps, out);
                EXPECT_NEAR(out[0], m, 1e-4f);
                // The mono kernel writes its one sum to both outputs.
                EXPECT_EQ(out[1], out[0]);
            }
        }
    }
}

TEST(RenderVoice, EachVectorKernelSetRunsSettledFramesLikeThePlainSum) {
    const AudioResampleKernel kernel(44100, 48000);
    for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        const auto clip = clip16(44100, channels, 400, test::noise);
        for (const SincKernels* set : {&sincKernels(), sincKernelsSse2(), sincKernelsAvx2()}) {
            if (set == nullptr) {
                continue;
            }
            SCOPED_TRACE(std::string(set->name) + (channels == 2 ? " stereo" : " mono"));
            SincRun run;
            run.pcm = clip->pcm.data();
            run.frameCount = clip->frameCount;
            run.channels = channels;
            run.coefficients = kernel.coefficients.data();
            run.taps = kernel.taps;
            run.centre = kernel.centre;
            // Two more than the 22 taps, because the run has to leave room for a whole group of
            // taps past the last one used.
            run.readFrames = 24;
            run.endFade = false;
            run.ratio = 44100.0 / 48000.0;
            run.gainLeft = 0.75f;
            run.gainRight = 0.5f;
            // Starts at 0.25 rather than 0 to show that the run adds to the buffer instead of
            // overwriting it.
            std::vector<float> buffer(2 * 512, 0.25f);
            // With a centre of 10 the first tap reads frame 10, so no read falls before the clip.
            // The run advances this variable itself.
            double position = 20.25;
            const uint64_t k = set->run(run, position, buffer.data(), 0, 512);
            // It stops where the last tap group would leave the clip: frame 387 - 10 + 24 > 400.
            EXPECT_EQ(k, static_cast<uint64_t>(std::ceil((387 - 20.25) / run.ratio)));
            EXPECT_NEAR(position, 20.25 + static_cast<double>(k) * run.ratio, 1e-9);
            for (uint64_t f = 0; f < k; ++f) {
                const double p = 20.25 + static_cast<double>(f) * run.ratio;
                const auto i = static_cast<uint64_t>(p);
                // The first frame has fraction 0.25 and so uses row 32.
                const float* row = kernel.phase(nearestPhase(static_cast<float>(p - static_cast<double>(i)), 128));
                float sum[2] = {0.0f, 0.0f};
                for (uint32_t j = 0; j < kernel.taps; ++j) {
                    for (int c = 0; c < 2; ++c) {
                        sum[c] += row[j] * clip->sampleAt(i + j - kernel.centre, c);
                    }
                }
                ASSERT_NEAR(buffer[2 * f], 0.25f + sum[0] * 0.75f, 1e-5f) << "frame " << f;
                ASSERT_NEAR(buffer[2 * f + 1], 0.25f + sum[1] * 0.5f, 1e-5f) << "frame " << f;
            }
            // The run returns 400 of the 512 frames it was offered, and the frame after them must
            // still hold its starting value.
            EXPECT_EQ(buffer[2 * k], 0.25f);
        }
    }
}

TEST(RenderVoice, AStreamThatLagsCountsAnUnderrunAndResumesWhereItStopped) {
    AudioMixer mixer;
    const auto stream = test::handFedStream(30000, 700);
    AudioVoice& slot = slotOf(mixer, mixer.startClip(makeStreamedClip(stream), 1, 1.0f, 0.0f, true, true, kInterface));
    uint64_t rendered = 0;
    std::vector<float> out = render(mixer, slot, 512, &rendered);
    EXPECT_EQ(rendered, 512u);
    EXPECT_EQ(stream->readFrame.load(), 512u);
    // Linear reads frame i + 1 as well: frame 699 waits for frame 700.
    out = render(mixer, slot, 512, &rendered);
    // Frames 512 to 698 are played, which is 187. Frame 698 is the last whose right neighbour,
    // 699, has been written.
    EXPECT_EQ(rendered, 187u);
    EXPECT_EQ(mixer.stats.underruns, 1u);
    EXPECT_TRUE(slot.active);
    EXPECT_EQ(out[2 * 186], 698.0f / 32768.0f);
    EXPECT_EQ(out[2 * 187], 0.0f) << "silence for the rest of the block";
    // The counter stops at the first unplayed frame, 512 + 187 = 699, not at the end of the block.
    EXPECT_EQ(stream->readFrame.load(), 699u);

    stream->writeFrame = 2000;
    out = render(mixer, slot, 512, &rendered);
    EXPECT_EQ(rendered, 512u);
    EXPECT_EQ(out[0], 699.0f / 32768.0f) << "resumes at the same frame";

    stream->failed = true;
    // The last render ended at frame 699 + 512 = 1211. With 1300 frames written, frame 1299 still
    // lacks its neighbour, so 1211 to 1298 play: 88 frames.
    stream->writeFrame = 1300;
    render(mixer, slot, 512, &rendered);
    EXPECT_EQ(rendered, 88u);
    EXPECT_EQ(mixer.stats.underruns, 2u);
    EXPECT_FALSE(slot.active) << "a failed stream ends its voice";
}

TEST(RenderVoice, TheReadCounterKeepsTheFramesTheInterpolatorStillNeeds) {
    AudioMixer mixer;
    mixer.applyMixSettings({.resampling = true});
    auto stream = test::handFedStream(30000, 60000);
    // Set before the voice starts, so that the start sees a rate other than the output's and picks
    // a kernel.
    stream->sampleRate = 44100;
    AudioVoice& slot = slotOf(mixer, mixer.startClip(makeStreamedClip(stream), 1, 1.0f, 0.0f, true, true, kInterface));
    ASSERT_TRUE(slot.kernel);
    render(mixer, slot, 512);
    const auto position = static_cast<uint64_t>(slot.position);
    // At 44100 Hz, 512 output frames move the position to 470.4. The first tap needs frame 470 -
    // 10 = 460, and the counter stays one frame further back at 459; frames below the counter are
    // no longer held for the voice.
    EXPECT_EQ(stream->readFrame.load(), position - (slot.kernel->centre + 1));
}

} // namespace
} // namespace kavel
