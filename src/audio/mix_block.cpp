/*
 * Mixes sound slots and music into one interleaved stereo float block. mixBlock is the entry: with
 * balancedMix off it renders the effect slots, limits them, adds the remaining slots and the
 * music, then applies the master gain and a second limiter. With it on, mixBalancedBlock works in
 * sub-blocks, renders into two banks of category buffers, and weighs and sums these frame by frame
 * with smoothed gains, ducking and one limiter. Limiter gains, duck levels and ramps are mixer
 * members, so each block carries on from where the last one ended.
 */
#include "audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kavel {

namespace {

constexpr float kBalancedCeiling = 0.98f;
// A pause or music hold ramps over this time; at 48000 Hz that is 144 frames.
constexpr float kDeclickSeconds = 0.003f;
constexpr float kSpeechFloor = 0.008f; // voice bus level where ducking starts
// Full ducking is reached 0.125 above the floor, at a level of 0.133.
constexpr float kSpeechSlope = 8.0f;
constexpr float kCueFloor = 0.015f;
constexpr float kCueSlope = 6.0f;
constexpr float kSnap = 1e-6f;

constexpr size_t kBusCount = kAudioCategoryCount;
constexpr size_t kBusFloats = kBalancedSubBlockFrames * 2;

bool isEffectCategory(int32_t category) {
    return category == static_cast<int32_t>(AudioCategory::Fx) || category == static_cast<int32_t>(AudioCategory::Cue) ||
           category == static_cast<int32_t>(AudioCategory::Ambient);
}

// Moves value a fixed fraction of the way to target: 0 towards 1 at 0.1 gives 0.1, then 0.19. Such
// steps shrink without quite arriving, so a gap under kSnap is closed outright.
void follow(float& value, float target, float coefficient) {
    value += (target - value) * coefficient;
    if (std::abs(target - value) < kSnap) {
        value = target;
    }
}

float framePeak(const float* frame) {
    return std::max(std::abs(frame[0]), std::abs(frame[1]));
}

// The current music, with the queued one following inside the same block, then the theme.
void renderMusicSlots(AudioMixer& mixer, float* buffer, uint64_t frames) {
    const uint64_t played = mixer.renderVoice(mixer.musicCurrent, buffer, frames);
    // A finished current slot makes way inside this block. The swap comes before the render
    // because renderVoice picks the gain by slot address, and the new music starts at the frame
    // where the old one stopped.
    if (!mixer.musicCurrent.active && mixer.musicNext.active) {
        std::swap(mixer.musicCurrent, mixer.musicNext);
        ++mixer.musicTransitions;
        mixer.renderVoice(mixer.musicCurrent, buffer + 2 * played, frames - played);
    }
    mixer.renderVoice(mixer.musicLoop, buffer, frames);
}

} // namespace

void AudioMixer::mixBlock(float* buffer, uint64_t frames) {
    if (buffer == nullptr) {
        return;
    }
    if (settings.balancedMix) {
        mixBalancedBlock(buffer, frames);
        return;
    }
    // renderVoice adds to the buffer, so it must start silent.
    std::fill(buffer, buffer + 2 * frames, 0.0f);
    for (AudioVoice& v : voices) {
        if (isEffectCategory(v.category) && !(v.pausable && paused)) {
            renderVoice(v, buffer, frames);
        }
    }
    for (uint64_t i = 0; i < frames; ++i) {
        float* frame = buffer + 2 * i;
        // The master gain is counted in here but applied in the last loop: a peak of 2.0 at master
        // 0.25 needs no limiting.
        const float peak = framePeak(frame) * masterGain;
        const float target = peak > 1.0f ? 1.0f / peak : 1.0f;
        // The gain drops at once to the target and climbs back by a fraction of the gap: from 0.5
        // at a release of 0.01 it reaches 0.505.
        effectsLimiterGain = std::min(target, effectsLimiterGain + (1.0f - effectsLimiterGain) * limiterRelease);
        frame[0] *= effectsLimiterGain;
        frame[1] *= effectsLimiterGain;
    }
    // Added after the effects limiter, so loud effects do not pull these slots down.
    for (AudioVoice& v : voices) {
        if (!isEffectCategory(v.category) && !(v.pausable && paused)) {
            renderVoice(v, buffer, frames);
        }
    }
    if (!paused && !musicHeld) {
        renderMusicSlots(*this, buffer, frames);
    }
    for (uint64_t i = 0; i < frames; ++i) {
        float* frame = buffer + 2 * i;
        const float l = frame[0] * masterGain;
        const float r = frame[1] * masterGain;
        const float peak = std::max(std::abs(l), std::abs(r));
        stats.peak = std::max(stats.peak, peak);
        float target = 1.0f;
        if (peak > 1.0f) {
            ++stats.peaksOverFull;
            target = 1.0f / peak;
        }
        outputLimiterGain = std::min(target, outputLimiterGain + (1.0f - outputLimiterGain) * limiterRelease);
        frame[0] = std::clamp(l * outputLimiterGain, -1.0f, 1.0f);
        frame[1] = std::clamp(r * outputLimiterGain, -1.0f, 1.0f);
        stats.minLimiterGain = std::min(stats.minLimiterGain, outputLimiterGain * effectsLimiterGain);
        stats.outputPeak = std::max(stats.outputPeak, framePeak(frame));
    }
}

void AudioMixer::mixBalancedBlock(float* buffer, uint64_t frames) {
    if (buffer == nullptr) {
        return;
    }
    // Bank A plays on while paused; bank B holds the pausable slots and the music.
    float bankA[kBusCount][kBusFloats];
    float bankB[kBusCount][kBusFloats];
    const auto music = static_cast<size_t>(AudioCategory::Music);
    const float step = 1.0f / (static_cast<float>(outputRate) * kDeclickSeconds);

    for (uint64_t offset = 0; offset < frames; offset += kBalancedSubBlockFrames) {
        const uint64_t n = std::min(kBalancedSubBlockFrames, frames - offset);
        for (size_t j = 0; j < kBusCount; ++j) {
            std::fill(bankA[j], bankA[j] + 2 * n, 0.0f);
            std::fill(bankB[j], bankB[j] + 2 * n, 0.0f);
        }
        for (AudioVoice& v : voices) {
            // The category indexes the banks, so a value outside the enum must be dropped first.
            if (isAudioCategory(v.category) && !(v.pausable && paused)) {
                renderVoice(v, (v.pausable ? bankB : bankA)[v.category], n);
            }
        }
        for (AudioVoice& tail : fadeTails) {
            if (isAudioCategory(tail.category) && !(tail.pausable && paused) &&
                !(static_cast<size_t>(tail.category) == music && musicHeld)) {
                renderVoice(tail, (tail.pausable ? bankB : bankA)[tail.category], n);
            }
        }
        if (!paused && !musicHeld) {
            renderMusicSlots(*this, bankB[music], n);
        }

        for (uint64_t i = 0; i < n; ++i) {
            pauseGain = std::clamp(pauseGain + (paused ? -step : step), 0.0f, 1.0f);
            musicHeldGain = std::clamp(musicHeldGain + (musicHeld ? -step : step), 0.0f, 1.0f);
            float bus[kBusCount][2];
            for (size_t j = 0; j < kBusCount; ++j) {
                // While held, bank B is not read; busHold keeps the last frame played, which fades
                // with the gain below instead of dropping to zero in one step.
                const bool held = paused || (j == music && musicHeld);
                if (!held) {
                    busHold[j][0] = bankB[j][2 * i];
                    busHold[j][1] = bankB[j][2 * i + 1];
                }
                const float gain = pauseGain * (j == music ? musicHeldGain : 1.0f);
                bus[j][0] = bankA[j][2 * i] + busHold[j][0] * gain;
                bus[j][1] = bankA[j][2 * i + 1] + busHold[j][1] * gain;
            }

            // A level of 0.0705 gives (0.0705 - 0.008) x 8 = 0.5. The voices gain is counted in,
            // so muted speech ducks nothing.
            const float speech = std::clamp((framePeak(bus[1]) * voicesGain - kSpeechFloor) * kSpeechSlope, 0.0f, 1.0f);
            follow(voiceDuck, speech, speech > voiceDuck ? duckAttack : duckRelease);
            const float cue = std::clamp((framePeak(bus[3]) * effectsGain - kCueFloor) * kCueSlope, 0.0f, 1.0f);
            follow(cueDuck, cue, cue > cueDuck ? duckAttack : duckRelease);

            follow(masterSmoothed, masterGain, gainSmoothing);
            follow(effectsSmoothed, effectsGain, gainSmoothing);
            follow(voicesSmoothed, voicesGain, gainSmoothing);
            follow(musicSmoothed, musicGain, gainSmoothing);
            follow(ambienceSmoothed, settings.ambience, gainSmoothing);
            follow(fxMixSmoothed, settings.fxMix, gainSmoothing);
            follow(duckingSmoothed, settings.ducking, gainSmoothing);

            const float s = duckingSmoothed * voiceDuck;
            // Entries are in bus order. With s at 1 and user gains at 1, bus 0 falls to 0.6, bus 4
            // to 0.25 and bus 6 to 0.55; a full cue duck at ducking 1 cuts bus 4 further, to 0.25
            // x 0.55 = 0.1375.
            const float gains[kBusCount] = {
                (1.0f - 0.4f * s) * fxMixSmoothed * effectsSmoothed,
                voicesSmoothed,
                1.0f,
                effectsSmoothed,
                (1.0f - 0.75f * s) * effectsSmoothed * ambienceSmoothed * (1.0f - 0.45f * cueDuck * duckingSmoothed),
                1.0f,
                (1.0f - 0.45f * s) * musicSmoothed,
            };
            float left = 0.0f;
            float right = 0.0f;
            for (size_t j = 0; j < kBusCount; ++j) {
                left += gains[j] * bus[j][0];
                right += gains[j] * bus[j][1];
            }
            left *= masterSmoothed;
            right *= masterSmoothed;

            const float peak = std::max(std::abs(left), std::abs(right));
            stats.peak = std::max(stats.peak, peak);
            if (peak > 1.0f) {
                ++stats.peaksOverFull;
            }
            // Limiting starts at the ceiling, below the 1.0 that peaksOverFull counts: a peak of
            // 1.96 gives a target of 0.5.
            const float target = peak > kBalancedCeiling ? kBalancedCeiling / peak : 1.0f;
            outputLimiterGain = std::min(target, outputLimiterGain + (1.0f - outputLimiterGain) * limiterRelease);
            stats.minLimiterGain = std::min(stats.minLimiterGain, outputLimiterGain);
            left *= outputLimiterGain;
            right *= outputLimiterGain;

            // An infinite sum takes the limiter to 0, and 0 times infinity is NaN, which clamp
            // would pass through; such a frame is written as silence.
            if (!std::isfinite(left) || !std::isfinite(right)) {
                ++stats.hardClips;
                left = 0.0f;
                right = 0.0f;
            } else if (std::abs(left) > 1.0f || std::abs(right) > 1.0f) {
                ++stats.hardClips;
            }
            stats.outputPeak = std::max(stats.outputPeak, std::max(std::abs(left), std::abs(right)));
            float* out = buffer + 2 * (offset + i);
            out[0] = std::clamp(left, -1.0f, 1.0f);
            out[1] = std::clamp(right, -1.0f, 1.0f);
        }
    }
}

} // namespace kavel
