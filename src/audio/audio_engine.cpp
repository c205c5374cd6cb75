/*
 * Owns the SDL output device and puts a lock around the mixer, which the game's calls and SDL's
 * audio callback share. Calls that start or stop sounds first collect references to the clips in
 * use, so that a clip's memory is released only after the lock is gone. The callback pulls float
 * stereo blocks from the mixer and converts them to the device's format. Opening a new format
 * replaces the device but keeps the mixer, while closing resets the mixer as well.
 */
#include "audio/audio_engine.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kavel {

namespace {

bool supportedFormat(const AudioFormat& f) {
    return (f.sampleRate == 11025 || f.sampleRate == 22050 || f.sampleRate == 48000) &&
           (f.bits == 8 || f.bits == 16 || f.bits == 32) && (f.channels == 1 || f.channels == 2);
}

SDL_AudioFormat sdlFormat(uint32_t bits) {
    // 32 bits means float samples here; open has refused other widths through supportedFormat
    // before this is reached.
    return bits == 8 ? AUDIO_U8 : bits == 16 ? AUDIO_S16LSB : AUDIO_F32LSB;
}

void writeSample(uint8_t* out, uint32_t bits, float value) {
    if (bits == 8) {
        // Positive full scale lands one past the range: 1.0 gives 256 and is clamped to 255, while
        // -1.0 gives 0.
        out[0] = static_cast<uint8_t>(std::clamp<long>(std::lroundf(value * 128.0f + 128.0f), 0, 255));
    } else if (bits == 16) {
        const auto sample = static_cast<uint16_t>(std::clamp<long>(std::lroundf(value * 32768.0f), -32768, 32767));
        // Low byte first whatever the host's order, as AUDIO_S16LSB asks.
        out[0] = static_cast<uint8_t>(sample);
        out[1] = static_cast<uint8_t>(sample >> 8);
    } else {
        std::memcpy(out, &value, sizeof value);
    }
}

} // namespace

AudioEngine::~AudioEngine() {
    // The callback holds a pointer to this object, so the device has to be closed before the
    // members are destroyed.
    close();
}

void AudioEngine::lock() {
    // Without a device no callback runs, so there is nothing to keep out.
    if (device != 0) {
        SDL_LockAudioDevice(device);
    }
}

void AudioEngine::unlock() {
    if (device != 0) {
        SDL_UnlockAudioDevice(device);
    }
}

template <typename Work> void AudioEngine::withSnapshot(Work&& work) {
    // Lives until the function returns, after unlocking. If work makes the mixer drop a clip, the
    // last reference can be this one, and the memory is then freed without holding up the
    // callback.
    ClipRefs refs;
    lock();
    mixer.collectClipRefs(refs);
    work();
    unlock();
}

template <typename Work>
void AudioEngine::startWithSnapshot(const std::shared_ptr<const AudioClip>& clip, Work&& work) {
    // Done before locking, so the callback does not wait for it, and before work runs, because
    // work moves from the very pointer this parameter refers to.
    mixer.prepareKernel(clip, false);
    const std::shared_ptr<const AudioClip> keep = clip; // a refused clip is released after unlocking too
    withSnapshot(std::forward<Work>(work));
}

bool AudioEngine::open(const AudioFormat& wanted, std::string& error) {
    if (!supportedFormat(wanted)) {
        error = "Unsupported audio output format";
        return false;
    }
    if (device != 0 && format == wanted) {
        error.clear();
        return true;
    }
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        ownsAudioSubsystem = true;
    }
    SDL_AudioSpec desired{};
    desired.freq = static_cast<int>(wanted.sampleRate);
    desired.format = sdlFormat(wanted.bits);
    desired.channels = static_cast<Uint8>(wanted.channels);
    desired.samples = kDeviceBlockFrames;
    desired.callback = &AudioEngine::mixCallback;
    desired.userdata = this;
    SDL_AudioSpec obtained{};
    // Allowing no changes makes SDL convert for the hardware, so the callback can count on exactly
    // the wanted format. An older device is still open at this point and carries on if this call
    // fails.
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
    if (opened == 0) {
        error = SDL_GetError();
        // A device from an earlier open still needs the subsystem, so it is shut down only when
        // there is none.
        if (device == 0 && ownsAudioSubsystem) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ownsAudioSubsystem = false;
        }
        return false;
    }
    // The new device starts paused, so only the old one's callback can run until it is closed here.
    if (device != 0) {
        SDL_CloseAudioDevice(device);
    }
    // The old device is closed and the new one still paused, so format and the mixer's rate can
    // change without the lock. Unpausing comes last because mixCallback depends on both.
    format = wanted;
    device = opened;
    mixer.setOutputRate(wanted.sampleRate);
    error.clear();
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void AudioEngine::close() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    // With the device closed no callback can be using the mixer. Replacing it drops its clips and
    // voices and puts volumes and mix settings back to their defaults.
    mixer = AudioMixer{};
    if (ownsAudioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsAudioSubsystem = false;
    }
}

void AudioEngine::setMixSettings(AudioMixSettings settings) {
    // These references keep the clips alive between the two locked sections, where their kernels
    // are prepared without stalling the callback. They are released on return, after the second
    // unlock.
    ClipRefs refs;
    lock();
    mixer.collectClipRefs(refs);
    unlock();
    if (settings.resampling) {
        for (const auto& clip : refs) {
            mixer.prepareKernel(clip, true);
        }
    }
    lock();
    mixer.applyMixSettings(settings);
    unlock();
}

uint64_t AudioEngine::playClip(std::shared_ptr<const AudioClip> clip, int32_t priority, float volume, float pan,
                               bool loop, bool pausable, int32_t category) {
    // Without a device the clip never reaches the mixer and the handle is 0. The music calls
    // further down make no such check and hand their clip over either way.
    if (device == 0) {
        return 0;
    }
    uint64_t handle = 0;
    startWithSnapshot(clip, [&] {
        handle = mixer.startClip(std::move(clip), priority, volume, pan, loop, pausable, category);
    });
    return handle;
}

uint64_t AudioEngine::play(std::shared_ptr<const AudioClip> clip, uint32_t channelMask, int32_t priority,
                           uint32_t volume16, int32_t pan16, bool loop, bool pausable, int32_t category) {
    if (device == 0) {
        return 0;
    }
    uint64_t handle = 0;
    startWithSnapshot(clip, [&] {
        handle = mixer.startOnChannels(std::move(clip), channelMask, priority, volume16, pan16, loop, pausable, category);
    });
    return handle;
}

void AudioEngine::stopVoice(uint64_t handle) {
    withSnapshot([&] { mixer.stopVoiceSlots(handle); });
}

void AudioEngine::stopAllVoices(uint64_t keepHandle) {
    withSnapshot([&] { mixer.stopAllExcept(keepHandle); });
}

void AudioEngine::stopChannels(uint32_t mask) {
    withSnapshot([&] { mixer.stopChannelSlots(mask); });
}

void AudioEngine::releaseFinishedTails() {
    withSnapshot([&] { mixer.releaseFinishedTails(); });
}

bool AudioEngine::isVoicePlaying(uint64_t handle) {
    lock();
    // Holds for this moment only: the voice can end as soon as the lock is released.
    const bool playing = mixer.isVoicePlaying(handle);
    unlock();
    return playing;
}

bool AudioEngine::isChannelBusy(int channel) {
    lock();
    const bool busy = mixer.isChannelBusy(channel);
    unlock();
    return busy;
}

void AudioEngine::setVoiceLevels(uint64_t handle, uint32_t volume16, int32_t pan16) {
    lock();
    mixer.setVoiceLevels(handle, volume16, pan16);
    unlock();
}

void AudioEngine::setChannelLevels(int channel, uint32_t volume16, int32_t pan16) {
    lock();
    mixer.setChannelLevels(channel, volume16, pan16);
    unlock();
}

std::optional<double> AudioEngine::voicePositionMs(uint64_t handle) {
    lock();
    const std::optional<double> position = mixer.voicePositionMs(handle);
    unlock();
    return position;
}

void AudioEngine::playMusicNow(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    startWithSnapshot(clip, [&] { mixer.playMusicNow(std::move(clip), volume, loop); });
}

void AudioEngine::queueNextMusic(std::shared_ptr<const AudioClip> clip, float volume) {
    startWithSnapshot(clip, [&] { mixer.queueNextMusic(std::move(clip), volume); });
}

void AudioEngine::playLoopingTheme(std::shared_ptr<const AudioClip> clip, float volume) {
    startWithSnapshot(clip, [&] { mixer.playLoopingTheme(std::move(clip), volume); });
}

void AudioEngine::stopMusic() {
    withSnapshot([&] { mixer.stopMusic(); });
}

void AudioEngine::stopLoopingTheme() {
    withSnapshot([&] { mixer.stopLoopingTheme(); });
}

void AudioEngine::setMusicOnChannelOne(bool value) {
    withSnapshot([&] { mixer.setMusicOnChannelOne(value); });
}

MusicStatus AudioEngine::musicStatus() {
    lock();
    const MusicStatus status = mixer.musicStatus();
    unlock();
    return status;
}

void AudioEngine::setMasterVolume(float value) {
    lock();
    mixer.setMasterVolume(value);
    unlock();
}

void AudioEngine::setEffectsVolume(float value) {
    lock();
    mixer.setEffectsVolume(value);
    unlock();
}

void AudioEngine::setVoicesVolume(float value) {
    lock();
    mixer.setVoicesVolume(value);
    unlock();
}

void AudioEngine::setMusicVolume(float value) {
    lock();
    mixer.setMusicVolume(value);
    unlock();
}

void AudioEngine::setPaused(bool value) {
    lock();
    // The pause takes place in the mixer; the SDL device keeps running and calling mixCallback.
    mixer.setPaused(value);
    unlock();
}

void AudioEngine::setMusicHeld(bool value) {
    lock();
    mixer.setMusicHeld(value);
    unlock();
}

AudioStats& AudioEngine::statistics(AudioStats& out) {
    lock();
    out = mixer.stats;
    // The category counts are rebuilt from the slots on each call; the other figures are copied as
    // they stand.
    out.activeByCategory.fill(0);
    const auto count = [&out](const AudioVoice& slot) {
        // The category is a plain integer, so it is checked before it serves as an index.
        if (slot.active && isAudioCategory(slot.category)) {
            ++out.activeByCategory[static_cast<size_t>(slot.category)];
        }
    };
    for (const AudioVoice& v : mixer.voices) {
        count(v);
    }
    for (const AudioVoice& tail : mixer.fadeTails) {
        count(tail);
    }
    const auto music = static_cast<size_t>(AudioCategory::Music);
    // The two music slots come on top of voices started in the Music category: one such voice with
    // both slots active gives 3.
    out.activeByCategory[music] += (mixer.musicCurrent.active ? 1u : 0u) + (mixer.musicLoop.active ? 1u : 0u);
    unlock();
    return out;
}

// SDL runs this on its audio thread with the device lock held, so it uses the mixer without
// locking again. Long work here, or a lock held long elsewhere, delays the output.
void AudioEngine::mixCallback(void* userdata, uint8_t* stream, int len) {
    if (len < 1) {
        return;
    }
    auto& engine = *static_cast<AudioEngine*>(userdata);
    const uint64_t start = SDL_GetPerformanceCounter();
    const AudioFormat& f = engine.format;
    // Silence is 128 for unsigned 8-bit samples and 0 for the others. This also covers the bytes
    // of an incomplete last frame, which the loop does not reach.
    std::memset(stream, f.bits == 8 ? 128 : 0, static_cast<size_t>(len));
    const uint32_t sampleBytes = f.bits / 8;
    const uint32_t frameBytes = f.channels * sampleBytes;
    // For 16-bit stereo, 4096 bytes are 4096 / 4 = 1024 frames.
    const uint64_t frames = static_cast<uint64_t>(len) / frameBytes;

    float mix[kMixBlockFrames * 2];
    for (uint64_t done = 0; done < frames;) {
        // The mix buffer has a fixed size, so a longer request is served in blocks and the last
        // one may be shorter.
        const uint64_t n = std::min(kMixBlockFrames, frames - done);
        engine.mixer.mixBlock(mix, n);
        uint8_t* out = stream + done * frameBytes;
        for (uint64_t i = 0; i < n; ++i) {
            const float left = mix[2 * i];
            const float right = mix[2 * i + 1];
            if (f.channels == 1) {
                // Halving the sum keeps two full-scale channels within -1..1.
                writeSample(out, f.bits, (left + right) * 0.5f);
            } else {
                writeSample(out, f.bits, left);
                writeSample(out + sampleBytes, f.bits, right);
            }
            out += frameBytes;
        }
        done += n;
    }

    const uint64_t elapsed = SDL_GetPerformanceCounter() - start;
    // Written while the device lock is held, so statistics copies a consistent set. The times are
    // performance-counter ticks, not milliseconds.
    AudioStats& stats = engine.mixer.stats;
    ++stats.callbacks;
    stats.callbackTicks += elapsed;
    stats.maxCallbackTicks = std::max(stats.maxCallbackTicks, elapsed);
}

} // namespace kavel
