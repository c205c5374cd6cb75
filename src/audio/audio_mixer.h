#pragma once

// The complete state of the float mixer: 32 voices, 8 fade tails, 3 music slots, gains, mix
// settings, limiters, ducking, counters and the resampling kernels. The engine calls every
// operation on the main thread under the device lock; the audio thread runs mixBlock.

#include "audio/audio_clip.h"
#include "audio/audio_stats.h"
#include "audio/resample_kernel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace kavel {

inline constexpr size_t kMixerVoices = 32;
inline constexpr size_t kMixerFadeTails = 8;
inline constexpr size_t kMixerChannels = 16; // voices 0..15, addressed by channels 1..16 and masks
inline constexpr size_t kMixerClipRefs = kMixerVoices + kMixerFadeTails + 3;
inline constexpr uint64_t kMixBlockFrames = 512;
inline constexpr uint64_t kBalancedSubBlockFrames = 128;
inline constexpr uint32_t kMixerMinRate = 1000;
inline constexpr uint32_t kMixerMaxRate = 384000;
inline constexpr uint32_t kVolume16Max = 65535;
inline constexpr int32_t kPan16Max = 32767;
inline constexpr float kStopFadeSeconds = 0.003f;

// 0 for NaN or infinity, otherwise x clamped to 0..1.
float clampUnit(float x);

struct AudioVoice {
    std::shared_ptr<const AudioClip> clip;
    double position = 0.0; // read position in source frames
    uint64_t handle = 0;   // start serial; 0 for none
    int32_t priority = 0;
    float volume = 1.0f; // 0..1
    float pan = 0.0f;    // -1..1, negative to the left
    bool loop = false;
    bool active = false;
    bool pausable = true; // silent and frozen while the mixer is paused
    int32_t category = 0; // AudioCategory
    bool legacyLevels = false; // level and pan from volume16 and pan16
    uint32_t volume16 = kVolume16Max;
    int32_t pan16 = 0;
    uint64_t baseFrame = 0; // frames passed over by loop wraps
    std::shared_ptr<const AudioResampleKernel> kernel;
    float gainLeft = 0.0f; // smoothed channel gains; negative until first rendered
    float gainRight = 0.0f;
    float envelope = 1.0f; // balanced mix fade
    bool fadingOut = false;
    float fadeSeconds = 0.001f;
};

// Defaults are the mixer's initial settings; the game's options turn balanced mix and resampling on.
struct AudioMixSettings {
    bool balancedMix = false;
    bool resampling = false;
    float ambience = 0.5f; // 0..1
    float ducking = 0.5f;  // 0..1
    float fxMix = 0.7f;    // 0.25..1
};

struct MusicStatus {
    uint64_t transitions = 0;
    bool currentActive = false;
    bool nextQueued = false;
    double currentPositionMs = 0.0; // not wrapped for looping music
};

// Which sinc read the renderer uses: the hand-written vector kernels, or the plain per-tap loop that
// they are checked and measured against.
enum class SincPath { Vector, Scalar };

using ClipRefs = std::array<std::shared_ptr<const AudioClip>, kMixerClipRefs>;

struct AudioMixer {
    std::array<AudioVoice, kMixerVoices> voices{};
    std::array<AudioVoice, kMixerFadeTails> fadeTails{};
    AudioVoice musicCurrent;
    AudioVoice musicNext;
    AudioVoice musicLoop;
    uint64_t musicTransitions = 0;
    uint64_t nextHandle = 1;
    float masterGain = 1.0f;
    float effectsGain = 1.0f;
    float voicesGain = 1.0f;
    float musicGain = 1.0f;
    float effectsLimiterGain = 1.0f;
    float outputLimiterGain = 1.0f;
    float limiterRelease = 0.0f;
    uint32_t outputRate = 48000;
    bool paused = false;
    bool musicHeld = false;
    bool musicOnChannelOne = false;
    AudioMixSettings settings;
    AudioStats stats;
    std::map<uint32_t, std::shared_ptr<const AudioResampleKernel>> kernels; // by source rate
    float gainSmoothing = 0.0f;
    float duckAttack = 0.0f;
    float duckRelease = 0.0f;
    float voiceDuck = 0.0f;
    float cueDuck = 0.0f;
    float pauseGain = 1.0f;
    float musicHeldGain = 1.0f;
    std::array<std::array<float, 2>, 7> busHold{};
    float ambienceSmoothed = 0.5f;
    float fxMixSmoothed = 0.7f;
    float duckingSmoothed = 0.5f;
    float masterSmoothed = 1.0f;
    float effectsSmoothed = 1.0f;
    float voicesSmoothed = 1.0f;
    float musicSmoothed = 1.0f;
    SincPath sincPath = SincPath::Vector;

    AudioMixer();

    // Starting, stopping and re-levelling voices. Starts return the new handle, or 0 when refused
    // (a missing or empty clip, a category outside 0..6, no voice to take).
    uint64_t startClip(std::shared_ptr<const AudioClip> clip, int32_t priority, float volume, float pan, bool loop,
                       bool pausable, int32_t category);
    uint64_t startOnChannels(std::shared_ptr<const AudioClip> clip, uint32_t mask, int32_t priority, uint32_t volume16,
                             int32_t pan16, bool loop, bool pausable, int32_t category);
    // Moves an active slot into a free fade tail (balanced mix only) and deactivates it.
    void retireVoice(AudioVoice& slot, float fadeSeconds);
    void armVoice(AudioVoice& slot);
    void stopVoiceSlots(uint64_t handle);
    void stopAllExcept(uint64_t handle);
    void stopChannelSlots(uint32_t mask);
    void releaseFinishedTails();
    bool isVoicePlaying(uint64_t handle) const;
    bool isChannelBusy(int channel) const;
    std::optional<double> voicePositionMs(uint64_t handle) const;
    void setVoiceLevels(uint64_t handle, uint32_t volume16, int32_t pan16);
    void setChannelLevels(int channel, uint32_t volume16, int32_t pan16);
    void setMasterVolume(float value) { masterGain = clampUnit(value); }
    void setEffectsVolume(float value) { effectsGain = clampUnit(value); }
    void setVoicesVolume(float value) { voicesGain = clampUnit(value); }
    void setMusicVolume(float value) { musicGain = clampUnit(value); }
    void setPaused(bool value) { paused = value; }
    void setMusicHeld(bool value) { musicHeld = value; }
    // Ignores rates outside 1000..384000; rebuilds the coefficients and every slot's kernel.
    void setOutputRate(uint32_t rate);
    void applyMixSettings(AudioMixSettings newSettings);

    // Music slots.
    void playMusicNow(std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    void queueNextMusic(std::shared_ptr<const AudioClip> clip, float volume);
    void playLoopingTheme(std::shared_ptr<const AudioClip> clip, float volume);
    void stopMusic();
    void stopLoopingTheme();
    void setMusicOnChannelOne(bool value);
    MusicStatus musicStatus() const;

    // Resampling kernels (main thread only).
    std::shared_ptr<const AudioResampleKernel> kernelFor(const AudioVoice& slot);
    void prepareKernel(const std::shared_ptr<const AudioClip>& clip, bool force);

    // The clip references of the 32 voices, 8 tails and 3 music slots, in that order.
    void collectClipRefs(ClipRefs& refs) const;

    // Audio thread: overwrites frames (at most 512) stereo frames; nothing for a null buffer.
    void mixBlock(float* buffer, uint64_t frames);
    void mixBalancedBlock(float* buffer, uint64_t frames);
    // Adds one slot into a stereo buffer; the frames rendered before the slot ended.
    uint64_t renderVoice(AudioVoice& slot, float* buffer, uint64_t frames);

private:
    const std::shared_ptr<const AudioResampleKernel>& findOrMakeKernel(uint32_t sourceRate);
    void rederiveKernels();
    template <typename Fn> void forEachSlot(Fn&& fn);
    void stopSlotKeepingClip(AudioVoice& slot);
    void retireChannelOneMusic();
};

} // namespace kavel
