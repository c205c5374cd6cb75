#pragma once

// The system's only owner of sound output: one SDL audio device fed by the mixer from SDL's audio
// thread. Every operation runs on the main thread; mixer state changes under the device lock, and
// clips are released only after unlocking, so no clip, stream or kernel dies on the audio thread or
// under the lock.

#include "audio/audio_clip.h"
#include "audio/audio_mixer.h"
#include "audio/audio_stats.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavel {

struct AudioFormat {
    uint32_t sampleRate = 48000; // 11025, 22050 or 48000
    uint32_t bits = 32;          // 8, 16 or 32 (float)
    uint32_t channels = 2;       // 1 or 2
    bool operator==(const AudioFormat&) const = default;
};

inline constexpr int kDeviceBlockFrames = 512;

struct AudioEngine {
    uint32_t device = 0; // SDL audio device id; 0 while closed
    bool ownsAudioSubsystem = false;
    AudioMixer mixer;
    AudioFormat format;

    AudioEngine() = default;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    ~AudioEngine();

    // Opens the default device, or keeps the open one when the format is the same. With another
    // format the new device opens before the old one closes, so a failure leaves the old one playing.
    bool open(const AudioFormat& wanted, std::string& error);
    // Closes the device and resets the mixer; the format is kept.
    void close();
    void setMixSettings(AudioMixSettings settings);

    // Starts return the voice handle, or 0 when refused or while closed.
    uint64_t playClip(std::shared_ptr<const AudioClip> clip, int32_t priority, float volume, float pan, bool loop,
                      bool pausable, int32_t category);
    uint64_t play(std::shared_ptr<const AudioClip> clip, uint32_t channelMask, int32_t priority, uint32_t volume16,
                  int32_t pan16, bool loop, bool pausable, int32_t category);
    void stopVoice(uint64_t handle);
    void stopAllVoices(uint64_t keepHandle);
    void stopChannels(uint32_t mask);
    void releaseFinishedTails();
    bool isVoicePlaying(uint64_t handle);
    bool isChannelBusy(int channel);
    void setVoiceLevels(uint64_t handle, uint32_t volume16, int32_t pan16);
    void setChannelLevels(int channel, uint32_t volume16, int32_t pan16);
    std::optional<double> voicePositionMs(uint64_t handle);

    void playMusicNow(std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    void queueNextMusic(std::shared_ptr<const AudioClip> clip, float volume);
    void playLoopingTheme(std::shared_ptr<const AudioClip> clip, float volume);
    void stopMusic();
    void stopLoopingTheme();
    void setMusicOnChannelOne(bool value);
    MusicStatus musicStatus();

    void setMasterVolume(float value);
    void setEffectsVolume(float value);
    void setVoicesVolume(float value);
    void setMusicVolume(float value);
    void setPaused(bool value);
    void setMusicHeld(bool value);
    AudioStats& statistics(AudioStats& out);

    // SDL's callback, with the engine as userdata: mixes len bytes in the device format.
    static void mixCallback(void* userdata, uint8_t* stream, int len);

private:
    void lock();
    void unlock();
    // Runs work on the mixer under the lock while a copy of every slot's clip reference keeps the
    // clips alive until after unlocking.
    template <typename Work> void withSnapshot(Work&& work);
    // The same for a start: the new clip's kernel is built first, outside the lock.
    template <typename Work> void startWithSnapshot(const std::shared_ptr<const AudioClip>& clip, Work&& work);
};

} // namespace kavel
