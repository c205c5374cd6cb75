// Rendering one slot. This file is built without auto-vectorisation: its per-tap sinc loop is the
// plain reference that the vector kernels of sinc_vector.cpp are checked and measured against.

#include "audio/audio_mixer.h"
#include "audio/sinc_vector.h"
#include "audio/wav_stream.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

constexpr uint64_t kNoEndFadeFrames = 48; // clips this short play without the end fade
constexpr double kEndFadeSeconds = 0.001;
constexpr float kQuarterPi = 0.7853982f;
// Brings the centre back to unity: cos(pi/4) x sqrt(2) = 1, while a hard-panned side reaches
// 1.414.
constexpr float kSqrt2 = 1.4142135f;

// A 0..255 step of the 16-bit level and pan curves as a linear gain: 0 at step 255, -100 dB at 0,
// otherwise 8.73 dB per natural-log unit, counted in whole hundredths of a decibel.
float curveGain(int step) {
    int hundredths = 0;
    if (step <= 0) {
        hundredths = -10000;
    } else if (step < 255) {
        // Step 127 gives 873 x ln(0.5) = -605.1, cut to -605, or -6.05 dB: a gain of 0.498.
        hundredths = static_cast<int>(873.0 * std::log((step + 1) / 256.0));
    }
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// Turns the 16-bit volume and pan into left and right gains. The volume goes through the curve in
// steps of 256: 32768 at base 1 is step 128, a level of 0.502. Balanced mode pans with equal
// power; otherwise the near side keeps the full level and the far side is attenuated.
void legacyTargets(const AudioVoice& slot, float base, bool balanced, float& left, float& right) {
    float level = 0.0f;
    // Step 0 still yields a gain of 0.00001, so a zero base skips the curve to give true silence;
    // balanced mode does so for a zero volume too.
    if (base != 0.0f && !(balanced && slot.volume16 == 0)) {
        const float w = std::clamp(base * static_cast<float>(slot.volume16), 0.0f, 65535.0f);
        level = curveGain(static_cast<int>(w) / 256);
    }
    const int32_t pan = std::clamp(slot.pan16, -kPan16Max, kPan16Max);
    if (balanced) {
        const float angle = (static_cast<float>(pan) / 32767.0f + 1.0f) * kQuarterPi;
        // Rounding can take the cosine just below zero at the edge, and a negative gainLeft would
        // mean unset to renderVoice.
        left = level * std::max(std::cos(angle), 0.0f) * kSqrt2;
        right = level * std::max(std::sin(angle), 0.0f) * kSqrt2;
        return;
    }
    // A pan of -16384 gives step 127, so the right side gets 0.498 of the level.
    const float att = curveGain(255 - std::abs(pan) / 128);
    left = pan < 0 ? level : level * att;
    right = pan < 0 ? level * att : level;
}

enum class Interpolation { Linear, CatmullRom, Sinc };

// Reads source frames around the slot's position by the clamping, wrapping and streaming rules.
struct FrameSource {
    const AudioClip& clip;
    const WavStream* stream;
    bool loop;
    // Frames of the loop passes already completed, so baseFrame + i keeps counting up across
    // wraps.
    uint64_t baseFrame;

    // Frame i + offset (i relative to baseFrame); false when the stream has not delivered it.
    bool read(uint64_t i, int64_t offset, float& left, float& right) const {
        int64_t n = static_cast<int64_t>(baseFrame + i) + offset;
        if (n < 0) {
            n = 0;
        }
        auto frame = static_cast<uint64_t>(n);
        // Past the end, a one-shot repeats its last frame and a looping memory clip wraps. A
        // looping stream keeps the running count, since it is addressed by frames since the start,
        // not by place in the clip.
        if (!loop && frame >= clip.frameCount) {
            frame = clip.frameCount - 1;
        } else if (loop && stream == nullptr) {
            frame %= clip.frameCount;
        }
        if (stream != nullptr) {
            float out[2];
            if (!stream->frameAt(frame, out)) {
                return false;
            }
            left = out[0];
            right = out[1];
            return true;
        }
        left = clip.sampleAt(frame, 0);
        right = clip.sampleAt(frame, 1);
        return true;
    }
};

} // namespace

// Adds up to frames stereo frames of one slot to buffer and returns how many it produced; fewer
// means the slot ended or its stream ran dry. position walks the clip in source frames, ratio per
// output frame, and persists in the slot with the gains and envelope. Balanced mode leaves the
// category gains to mixBalancedBlock and smooths the slot's own; otherwise the targets apply
// directly.
uint64_t AudioMixer::renderVoice(AudioVoice& slot, float* buffer, uint64_t frames) {
    if (!slot.active || !slot.clip) {
        return 0;
    }
    const AudioClip& clip = *slot.clip;
    const double ratio = static_cast<double>(clip.sampleRate) / outputRate;
    const bool balanced = settings.balancedMix;
    const bool isCurrentMusic = &slot == &musicCurrent;
    const bool isTheme = &slot == &musicLoop;

    float base = 1.0f;
    if (isCurrentMusic) {
        // The current music runs on silently while the theme plays, so its position still
        // advances.
        base = musicLoop.active ? 0.0f : (balanced ? 1.0f : musicGain);
    } else if (balanced) {
        base = 1.0f;
    } else if (isTheme) {
        base = musicGain;
    } else if (slot.category == static_cast<int32_t>(AudioCategory::Voice)) {
        base = voicesGain;
    } else if (slot.category == static_cast<int32_t>(AudioCategory::Movie) ||
               slot.category == static_cast<int32_t>(AudioCategory::Interface)) {
        base = 1.0f;
    } else {
        base = effectsGain;
    }

    float targetLeft = 0.0f;
    float targetRight = 0.0f;
    if (slot.legacyLevels) {
        legacyTargets(slot, base, balanced, targetLeft, targetRight);
    } else {
        const float level = base * slot.volume;
        targetLeft = level * (slot.pan > 0.0f ? 1.0f - slot.pan : 1.0f);
        targetRight = level * (slot.pan < 0.0f ? 1.0f + slot.pan : 1.0f);
    }
    // A negative gain marks a slot not yet rendered; it starts at its target instead of gliding
    // there.
    if (slot.gainLeft < 0.0f) {
        slot.gainLeft = targetLeft;
        slot.gainRight = targetRight;
    }

    const bool resample = settings.resampling && clip.frameCount >= 4 && clip.sampleRate != outputRate;
    const Interpolation mode =
        !resample ? Interpolation::Linear : (slot.kernel ? Interpolation::Sinc : Interpolation::CatmullRom);
    const AudioResampleKernel* kernel = slot.kernel.get();
    WavStream* stream = clip.stream.get();
    const auto count = static_cast<double>(clip.frameCount);

    // The vector kernels read 16-bit frames of memory directly where every tap lies inside the clip.
    const SincKernels& vector = sincKernels();
    const bool vectorSinc = mode == Interpolation::Sinc && sincPath == SincPath::Vector && stream == nullptr &&
                            clip.bits == 16;
    const SincDot dot = clip.channels == 2 ? vector.stereo16 : vector.mono16;
    // The vector kernels load whole groups, so the window to check is taps rounded up: 20 taps in
    // groups of 8 read 24 frames.
    const uint64_t readFrames =
        kernel != nullptr ? (kernel->taps + kSincReadFrames - 1) / kSincReadFrames * kSincReadFrames : 0;
    const uint64_t frameBytes = static_cast<uint64_t>(clip.channels) * 2;

    const float envelopeStep =
        slot.fadeSeconds > 0.0f ? 1.0f / (static_cast<float>(outputRate) * slot.fadeSeconds) : 1.0f;
    const bool endFade = !slot.loop && clip.frameCount > kNoEndFadeFrames;
    // In source frames, as position is: ratio x outputRate is the clip's rate, so 44100 Hz gives
    // 44.1.
    const double endFadeFrames = ratio * outputRate * kEndFadeSeconds;

    uint64_t k = 0;
    while (k < frames) {
        // The steady state of a vector-read sinc voice (gains settled, no envelope, no end fade, every
        // tap inside the clip) runs in the vector kernels' own loop; the step below takes the rest.
        const bool settled = !balanced || (slot.gainLeft == targetLeft && slot.gainRight == targetRight &&
                                           slot.envelope == 1.0f && !slot.fadingOut);
        if (vectorSinc && settled) {
            SincRun run;
            run.pcm = clip.pcm.data();
            run.frameCount = clip.frameCount;
            run.channels = clip.channels;
            run.coefficients = kernel->coefficients.data();
            run.taps = kernel->taps;
            run.centre = kernel->centre;
            run.phaseSteps = kKernelPhaseSteps;
            run.readFrames = readFrames;
            run.endFade = endFade;
            run.endFadeFrames = endFadeFrames;
            run.ratio = ratio;
            run.gainLeft = balanced ? slot.gainLeft : targetLeft;
            run.gainRight = balanced ? slot.gainRight : targetRight;
            // Advances position and returns the new frame index. It stops short at a clip edge or
            // the end fade, where the scalar step renders one frame before the run is tried again.
            k = vector.run(run, slot.position, buffer, k, frames);
            if (k >= frames) {
                break;
            }
        }
        if (slot.position >= count) {
            if (!slot.loop) {
                slot.active = false;
                break;
            }
            // baseFrame takes the whole passes before fmod drops them: position 2300.5 in a clip
            // of 1000 adds 2000 and leaves 300.5.
            slot.baseFrame += clip.frameCount * static_cast<uint64_t>(std::floor(slot.position / count));
            slot.position = std::fmod(slot.position, count);
        }
        const auto i = static_cast<uint64_t>(slot.position);
        const auto t = static_cast<float>(slot.position - static_cast<double>(i));
        const FrameSource source{clip, stream, slot.loop, slot.baseFrame};

        float left = 0.0f;
        float right = 0.0f;
        bool delivered = true;
        if (mode == Interpolation::Sinc) {
            const float* row = kernel->phase(nearestPhase(t, kKernelPhaseSteps));
            const int64_t first = static_cast<int64_t>(i) - kernel->centre;
            // Near either end some taps fall outside the clip, and the fallback resolves each one
            // through read.
            if (vectorSinc && first >= 0 && static_cast<uint64_t>(first) + readFrames <= clip.frameCount) {
                float out[2];
                dot(clip.pcm.data() + static_cast<uint64_t>(first) * frameBytes, row, kernel->taps, out);
                left = out[0];
                right = out[1];
            } else {
                for (uint32_t j = 0; j < kernel->taps && delivered; ++j) {
                    float l = 0.0f;
                    float r = 0.0f;
                    delivered = source.read(i, static_cast<int64_t>(j) - kernel->centre, l, r);
                    left += row[j] * l;
                    right += row[j] * r;
                }
            }
        } else if (mode == Interpolation::CatmullRom) {
            float x[4][2] = {};
            for (int j = 0; j < 4 && delivered; ++j) {
                delivered = source.read(i, j - 1, x[j][0], x[j][1]);
            }
            if (delivered) {
                float out[2];
                for (int c = 0; c < 2; ++c) {
                    const float xm = x[0][c], x0 = x[1][c], x1 = x[2][c], x2 = x[3][c];
                    // Passes through x0 at t = 0 and x1 at t = 1; the neighbours xm and x2 shape
                    // the slope between.
                    out[c] = x0 + 0.5f * t *
                                      ((x1 - xm) + t * ((2.0f * xm - 5.0f * x0 + 4.0f * x1 - x2) +
                                                        t * (3.0f * (x0 - x1) + x2 - xm)));
                }
                left = out[0];
                right = out[1];
            }
        } else {
            float x0[2] = {0.0f, 0.0f};
            float x1[2] = {0.0f, 0.0f};
            delivered = source.read(i, 0, x0[0], x0[1]) && source.read(i, 1, x1[0], x1[1]);
            left = x0[0] + t * (x1[0] - x0[0]);
            right = x0[1] + t * (x1[1] - x0[1]);
        }
        if (!delivered) {
            // The position has not moved, so the next block retries this same frame. read fails
            // only with a stream, so stream is not null here.
            ++stats.underruns;
            if (stream->failed.load(std::memory_order_relaxed)) {
                slot.active = false;
            }
            break;
        }

        if (balanced) {
            slot.gainLeft += (targetLeft - slot.gainLeft) * gainSmoothing;
            // The settled test compares with ==, so the gain must land exactly on its target for
            // the vector run to resume.
            if (std::abs(targetLeft - slot.gainLeft) < 1e-6f) {
                slot.gainLeft = targetLeft;
            }
            slot.gainRight += (targetRight - slot.gainRight) * gainSmoothing;
            if (std::abs(targetRight - slot.gainRight) < 1e-6f) {
                slot.gainRight = targetRight;
            }
            slot.envelope = std::clamp(slot.envelope + (slot.fadingOut ? -envelopeStep : envelopeStep), 0.0f, 1.0f);
            if (slot.fadingOut && slot.envelope <= 0.0f) {
                slot.active = false;
                break;
            }
            float fade = 1.0f;
            if (endFade) {
                // With 22.05 of 44.1 source frames left, fade is 0.5.
                fade = static_cast<float>(std::min(1.0, (count - slot.position) / endFadeFrames));
            }
            buffer[2 * k] += left * slot.gainLeft * slot.envelope * fade;
            buffer[2 * k + 1] += right * slot.gainRight * slot.envelope * fade;
        } else {
            buffer[2 * k] += left * targetLeft;
            buffer[2 * k + 1] += right * targetRight;
        }
        ++k;
        slot.position += ratio;
    }

    if (stream != nullptr) {
        // Frames behind the position that the next block may still read: the sinc's centre plus
        // one spare, one for Catmull-Rom, none for linear.
        const int64_t margin = mode == Interpolation::Sinc         ? static_cast<int64_t>(kernel->centre) + 1
                               : mode == Interpolation::CatmullRom ? 1
                                                                   : 0;
        const int64_t oldest =
            std::max<int64_t>(static_cast<int64_t>(slot.baseFrame + static_cast<uint64_t>(slot.position)) - margin, 0);
        const uint64_t written = stream->writeFrame.load(std::memory_order_acquire);
        // Publishes the oldest frame still needed, held to at most what has been written.
        stream->readFrame.store(std::min(static_cast<uint64_t>(oldest), written), std::memory_order_release);
    }
    // A clip ending exactly on the block edge is closed now, so renderMusicSlots can swap in the
    // queued music in this call.
    if (!slot.loop && slot.position >= count) {
        slot.active = false;
    }
    return k;
}

} // namespace kavel
