/*
 * Keeps the mixer's slot state: it starts, steals, stops and re-levels voices, runs the three
 * music slots and keeps every slot's resampling kernel up to date. A start picks a slot, retires
 * what was in it, resets it and then arms it with a kernel and initial gains. Most stops pass
 * through retireVoice, which under balanced mix copies the sound into a fade tail so that it can
 * die away while its slot is reused. Channel 1 is shared between voice 0 and the music, so code
 * that takes or stops one of them also has to deal with the other. Kernels depend on both the
 * clip's rate and the output rate, so a change of rate or settings derives them again for all
 * slots.
 */
#include "audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kavel {

namespace {

// Serves as the top priority and as the longest remaining time in the channel table; only a
// request with this same priority can take such a channel.
constexpr int32_t kPriorityAlways = std::numeric_limits<int32_t>::max();
constexpr int32_t kMusicChannelPriority = 255;
constexpr int32_t kAmbienceLimitPriority = 191; // from here on ambience ignores the copy limit
constexpr uint32_t kAmbienceLimit = 4;
constexpr uint32_t kDuplicateLimit = 2;
constexpr double kDuplicateWindowMs = 12.0;
constexpr int32_t kDuplicatePanSpread = 4096;
constexpr float kMusicFadeSeconds = 0.04f;
constexpr float kThemeFadeSeconds = 0.02f;

// The step of a one-pole filter applied once per frame: after the given time the remaining
// distance has shrunk to 1/e. At 48000 Hz and 0.005 s the product is 240, so the result is 1 -
// exp(-1/240), about 0.0042.
float smoothingCoefficient(uint32_t rate, float seconds) {
    return 1.0f - std::exp(-1.0f / (static_cast<float>(rate) * seconds));
}

uint32_t limitVolume16(uint32_t volume16) {
    return std::min(volume16, kVolume16Max);
}

int32_t clampPan16(int32_t pan16) {
    return std::clamp(pan16, -kPan16Max, kPan16Max);
}

// Position within the clip in frames: wrapped for a looping slot, else limited to the clip's end.
double playedFrames(const AudioVoice& slot) {
    // Starts refuse clips without frames, so count is above zero and fmod is defined.
    const auto count = static_cast<double>(slot.clip->frameCount);
    return slot.loop ? std::fmod(slot.position, count) : std::min(slot.position, count);
}

bool playable(const std::shared_ptr<const AudioClip>& clip) {
    return clip != nullptr && clip->frameCount > 0;
}

AudioVoice musicSlot(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    AudioVoice slot;
    // Has to be read before the move below, which leaves clip null. A null or empty clip gives an
    // inactive slot, so passing one clears a music slot.
    slot.active = playable(clip);
    slot.clip = std::move(clip);
    slot.volume = clampUnit(volume);
    slot.loop = loop;
    slot.category = static_cast<int32_t>(AudioCategory::Music);
    return slot;
}

} // namespace

float clampUnit(float x) {
    // std::clamp would hand NaN back unchanged, hence the test first; it also turns positive
    // infinity into 0 rather than 1.
    return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

AudioMixer::AudioMixer() {
    // The smoothing coefficients are initialised to 0, so they are derived here for the default
    // rate.
    setOutputRate(outputRate);
}

template <typename Fn> void AudioMixer::forEachSlot(Fn&& fn) {
    for (AudioVoice& v : voices) {
        fn(v);
    }
    for (AudioVoice& v : fadeTails) {
        fn(v);
    }
    fn(musicCurrent);
    fn(musicNext);
    fn(musicLoop);
}

// Writes 32 + 8 + 3 = 43 entries without a bounds check, so a new kind of slot must raise
// kMixerClipRefs as well.
void AudioMixer::collectClipRefs(ClipRefs& refs) const {
    size_t i = 0;
    for (const AudioVoice& v : voices) {
        refs[i++] = v.clip;
    }
    for (const AudioVoice& v : fadeTails) {
        refs[i++] = v.clip;
    }
    refs[i++] = musicCurrent.clip;
    refs[i++] = musicNext.clip;
    refs[i++] = musicLoop.clip;
}

// The tail is a full copy, so the fade goes on from the same position, gains and kernel. With
// balanced mix off, or all eight tails busy, the sound simply ends. The slot itself only loses its
// active flag: clip and handle stay, and callers that want them gone must clear them.
void AudioMixer::retireVoice(AudioVoice& slot, float fadeSeconds) {
    if (slot.active && settings.balancedMix) {
        for (AudioVoice& tail : fadeTails) {
            if (!tail.active) {
                tail = slot;
                tail.fadingOut = true;
                tail.fadeSeconds = fadeSeconds;
                break;
            }
        }
    }
    slot.active = false;
}

// Needs slot.clip to be set already, because the kernel is chosen from it. Gains of -1 mark a slot
// that has not been rendered, and an envelope of 0 lets balanced mix fade the sound in.
void AudioMixer::armVoice(AudioVoice& slot) {
    slot.kernel = kernelFor(slot);
    slot.gainLeft = -1.0f;
    slot.gainRight = -1.0f;
    slot.envelope = settings.balancedMix ? 0.0f : 1.0f;
}

// Takes the first free voice of all 32, else steals the one with the lowest priority and, among
// equals, the lowest handle, which is the oldest. With priorities 10, 10, 50 and handles 7, 4, 2 a
// request of priority 10 takes handle 4, while one of priority 9 is dropped.
uint64_t AudioMixer::startClip(std::shared_ptr<const AudioClip> clip, int32_t priority, float volume, float pan,
                               bool loop, bool pausable, int32_t category) {
    ++stats.requests;
    if (!playable(clip) || !isAudioCategory(category)) {
        ++stats.drops;
        return 0;
    }
    AudioVoice* taken = nullptr;
    for (AudioVoice& v : voices) {
        if (!v.active) {
            taken = &v;
            break;
        }
    }
    if (taken == nullptr) {
        AudioVoice* candidate = &voices[0];
        for (AudioVoice& v : voices) {
            if (v.priority < candidate->priority ||
                (v.priority == candidate->priority && v.handle < candidate->handle)) {
                candidate = &v;
            }
        }
        if (candidate->priority > priority) {
            ++stats.drops;
            return 0;
        }
        ++stats.steals;
        taken = candidate;
    }
    // Must come before the reset below, which would wipe the stolen sound before it reached a
    // tail. For a free voice it does nothing.
    retireVoice(*taken, kStopFadeSeconds);
    // Handle 0 means no voice, so it is skipped if the counter ever wraps.
    if (nextHandle == 0) {
        nextHandle = 1;
    }
    AudioVoice& v = *taken;
    v = AudioVoice{};
    v.clip = std::move(clip);
    v.handle = nextHandle++;
    v.priority = priority;
    v.volume = clampUnit(volume);
    v.pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    v.loop = loop;
    v.pausable = pausable;
    v.category = category;
    v.active = true;
    armVoice(v);
    return v.handle;
}

// Works in four steps: refuse crowded effects and ambience, describe all 16 channels in a table,
// choose a channel from the mask, then retire its occupant and start there.
uint64_t AudioMixer::startOnChannels(std::shared_ptr<const AudioClip> clip, uint32_t mask, int32_t priority,
                                     uint32_t volume16, int32_t pan16, bool loop, bool pausable, int32_t category) {
    ++stats.requests;
    if (!playable(clip) || !isAudioCategory(category)) {
        ++stats.drops;
        return 0;
    }
    const uint32_t volume = limitVolume16(volume16);
    const int32_t pan = clampPan16(pan16);
    const bool balanced = settings.balancedMix;
    const auto fx = static_cast<int32_t>(AudioCategory::Fx);
    const auto ambient = static_cast<int32_t>(AudioCategory::Ambient);
    const auto speech = static_cast<int32_t>(AudioCategory::Voice);

    // A duplicate is the same clip object on a masked channel, under 12 ms old, with similar pan
    // and at least the new priority and volume. At 48000 Hz a copy at frame 240 is 5 ms old and
    // counts. A louder or more important request is therefore not held back by weaker copies.
    if (balanced && (category == fx || category == ambient)) {
        uint32_t ambientActive = 0;
        uint32_t duplicates = 0;
        for (size_t i = 0; i < kMixerChannels; ++i) {
            const AudioVoice& v = voices[i];
            if (!v.active) {
                continue;
            }
            // Counted over all 16 channels, not just those in the mask.
            if (v.category == ambient) {
                ++ambientActive;
            }
            const bool inMask = (mask >> i) & 1u;
            if (inMask && v.clip == clip && v.category == category && v.priority >= priority &&
                v.position * 1000.0 / v.clip->sampleRate < kDuplicateWindowMs &&
                std::abs(v.pan16 - pan) < kDuplicatePanSpread && v.volume16 >= volume) {
                ++duplicates;
            }
        }
        // The ambience limit applies to ambience below priority 191; the duplicate limit holds for
        // effects and ambience at any priority.
        if (duplicates >= kDuplicateLimit ||
            (category == ambient && priority < kAmbienceLimitPriority && ambientActive >= kAmbienceLimit)) {
            ++stats.drops;
            ++stats.duplicateDrops;
            return 0;
        }
    }

    struct Entry {
        bool active = false;
        int32_t priority = 0;
        int32_t remainingMs = 0;
    };
    // A separate view of the channels, so that speech and music can be ranked differently without
    // touching the voices themselves.
    std::array<Entry, kMixerChannels> table{};
    for (size_t i = 0; i < kMixerChannels; ++i) {
        const AudioVoice& v = voices[i];
        if (!v.active) {
            continue;
        }
        const auto count = static_cast<double>(v.clip->frameCount);
        const double played = v.loop ? std::fmod(v.position, count) : v.position;
        // For a looping voice this is the time left in the current pass, not in the whole sound.
        const double ms = std::max(count - played, 0.0) * 1000.0 / v.clip->sampleRate;
        table[i].active = true;
        // In balanced mix speech can't be displaced by other categories, but one speech clip still
        // competes with another by real priority.
        table[i].priority = balanced && v.category == speech && category != speech ? kPriorityAlways : v.priority;
        // Limited before the cast, since converting a double beyond the int32_t range is
        // undefined.
        table[i].remainingMs = static_cast<int32_t>(std::min(ms, static_cast<double>(kPriorityAlways)));
    }
    // Music holding channel 1 overrides whatever voice 0 says: a request needs priority 255 or
    // more, and the maximal remaining time makes this the last choice among equals.
    if (musicLoop.active || (musicCurrent.active && musicOnChannelOne)) {
        table[0] = {true, kMusicChannelPriority, kPriorityAlways};
    }

    int chosen = -1;
    for (size_t i = 0; i < kMixerChannels; ++i) {
        if (((mask >> i) & 1u) && !table[i].active) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    // No masked channel is free, so the lowest priority not above the request's loses, then the
    // shortest remaining time, then the lower channel. For a request of 100 against 100/900 ms,
    // 50/4000 ms, 50/1200 ms and 120/10 ms, the third is taken.
    if (chosen < 0) {
        for (size_t i = 0; i < kMixerChannels; ++i) {
            if (!((mask >> i) & 1u) || table[i].priority > priority) {
                continue;
            }
            if (chosen < 0) {
                chosen = static_cast<int>(i);
                continue;
            }
            const Entry& best = table[static_cast<size_t>(chosen)];
            if (table[i].priority < best.priority ||
                (table[i].priority == best.priority && table[i].remainingMs < best.remainingMs)) {
                chosen = static_cast<int>(i);
            }
        }
    }
    // Also reached when the mask has none of its low 16 bits set.
    if (chosen < 0) {
        ++stats.drops;
        return 0;
    }
    if (chosen == 0) {
        retireChannelOneMusic();
    }
    if (nextHandle == 0) {
        nextHandle = 1;
    }
    AudioVoice& v = voices[static_cast<size_t>(chosen)];
    // Displacing only music on channel 1 is not counted as a steal, since voice 0 itself is then
    // inactive.
    if (v.active) {
        ++stats.steals;
    }
    retireVoice(v, kStopFadeSeconds);
    v = AudioVoice{};
    v.clip = std::move(clip);
    v.handle = nextHandle++;
    v.priority = priority;
    v.loop = loop;
    v.pausable = pausable;
    v.category = category;
    v.active = true;
    armVoice(v);
    v.legacyLevels = true;
    v.volume16 = volume;
    v.pan16 = pan;
    return v.handle;
}

void AudioMixer::retireChannelOneMusic() {
    retireVoice(musicLoop, kStopFadeSeconds);
    if (musicOnChannelOne) {
        retireVoice(musicCurrent, kStopFadeSeconds);
    }
}

// Clearing the handle makes later lookups miss this slot, while the clip reference stays until the
// slot is overwritten or reset.
void AudioMixer::stopSlotKeepingClip(AudioVoice& slot) {
    retireVoice(slot, kStopFadeSeconds);
    slot.handle = 0;
}

void AudioMixer::stopVoiceSlots(uint64_t handle) {
    // Unused and stopped slots carry handle 0, so without this test they would all match and be
    // reset.
    if (handle == 0) {
        return;
    }
    for (AudioVoice& v : voices) {
        if (v.handle == handle) {
            retireVoice(v, kStopFadeSeconds);
            v = AudioVoice{};
        }
    }
}

// A handle of 0 spares nothing. Music and fade tails are left alone.
void AudioMixer::stopAllExcept(uint64_t handle) {
    for (AudioVoice& v : voices) {
        if (handle != 0 && v.handle == handle) {
            continue;
        }
        stopSlotKeepingClip(v);
    }
}

void AudioMixer::stopChannelSlots(uint32_t mask) {
    for (size_t i = 0; i < kMixerChannels; ++i) {
        if ((mask >> i) & 1u) {
            stopSlotKeepingClip(voices[i]);
        }
    }
    if (mask & 1u) {
        retireChannelOneMusic();
    }
}

// An inactive tail still holds its clip and kernel; this reset is what lets go of them.
void AudioMixer::releaseFinishedTails() {
    for (AudioVoice& tail : fadeTails) {
        if (!tail.active) {
            tail = AudioVoice{};
        }
    }
}

bool AudioMixer::isVoicePlaying(uint64_t handle) const {
    return handle != 0 && std::any_of(voices.begin(), voices.end(),
                                      [handle](const AudioVoice& v) { return v.active && v.handle == handle; });
}

bool AudioMixer::isChannelBusy(int channel) const {
    if (channel < 1 || channel > static_cast<int>(kMixerChannels)) {
        return false;
    }
    if (voices[static_cast<size_t>(channel - 1)].active) {
        return true;
    }
    return channel == 1 && (musicLoop.active || (musicCurrent.active && musicOnChannelOne));
}

std::optional<double> AudioMixer::voicePositionMs(uint64_t handle) const {
    if (handle == 0) {
        return std::nullopt;
    }
    for (const AudioVoice& v : voices) {
        // There is no test of active, so a voice that ran to its end still reports its position
        // until the slot is reset or reused.
        if (v.handle == handle && v.clip) {
            return playedFrames(v) * 1000.0 / v.clip->sampleRate;
        }
    }
    return std::nullopt;
}

// Needs no guard for 0, because an active voice always has a nonzero handle.
void AudioMixer::setVoiceLevels(uint64_t handle, uint32_t volume16, int32_t pan16) {
    for (AudioVoice& v : voices) {
        if (v.active && v.handle == handle) {
            v.volume16 = limitVolume16(volume16);
            v.pan16 = clampPan16(pan16);
        }
    }
}

void AudioMixer::setChannelLevels(int channel, uint32_t volume16, int32_t pan16) {
    if (channel < 1 || channel > static_cast<int>(kMixerChannels)) {
        return;
    }
    AudioVoice& v = voices[static_cast<size_t>(channel - 1)];
    if (v.active) {
        v.volume16 = limitVolume16(volume16);
        v.pan16 = clampPan16(pan16);
    }
}

void AudioMixer::setOutputRate(uint32_t rate) {
    if (rate < kMixerMinRate || rate > kMixerMaxRate) {
        return;
    }
    outputRate = rate;
    limiterRelease = smoothingCoefficient(rate, 0.08f);
    gainSmoothing = smoothingCoefficient(rate, 0.005f);
    duckAttack = smoothingCoefficient(rate, 0.008f);
    duckRelease = smoothingCoefficient(rate, 0.2f);
    // The cache is keyed by source rate alone, so entries made for the previous output rate would
    // be found again and used wrongly. outputRate must already hold the new value when the kernels
    // are derived.
    kernels.clear();
    rederiveKernels();
}

void AudioMixer::applyMixSettings(AudioMixSettings newSettings) {
    newSettings.ambience = clampUnit(newSettings.ambience);
    newSettings.ducking = clampUnit(newSettings.ducking);
    newSettings.fxMix = std::isfinite(newSettings.fxMix) ? std::clamp(newSettings.fxMix, 0.25f, 1.0f) : 0.7f;
    // On the switch to balanced mix the smoothed values jump to their targets, so the mix doesn't
    // glide in from stale levels, and the voices' gains are marked as not yet rendered.
    if (!settings.balancedMix && newSettings.balancedMix) {
        masterSmoothed = masterGain;
        effectsSmoothed = effectsGain;
        voicesSmoothed = voicesGain;
        musicSmoothed = musicGain;
        ambienceSmoothed = newSettings.ambience;
        fxMixSmoothed = newSettings.fxMix;
        duckingSmoothed = newSettings.ducking;
        for (AudioVoice& v : voices) {
            v.gainLeft = -1.0f;
            v.gainRight = -1.0f;
        }
    }
    settings = newSettings;
    rederiveKernels();
    // Tails belong to balanced mix, so they are cut here; their clips stay referenced until
    // releaseFinishedTails.
    if (!settings.balancedMix) {
        for (AudioVoice& tail : fadeTails) {
            tail.active = false;
        }
    }
}

// The old tune goes to a tail while the new one starts, which gives a 0.04 s crossfade in balanced
// mix. A queued tune is discarded, and the transition counter rises even when clip is null.
void AudioMixer::playMusicNow(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (musicOnChannelOne && clip) {
        retireVoice(voices[0], kStopFadeSeconds);
        voices[0].handle = 0;
    }
    retireVoice(musicCurrent, kMusicFadeSeconds);
    musicNext = AudioVoice{};
    ++musicTransitions;
    musicCurrent = musicSlot(std::move(clip), volume, loop);
    armVoice(musicCurrent);
    musicCurrent.fadeSeconds = kMusicFadeSeconds;
}

// Replaces any tune already queued, and a null clip empties the queue. The kernel is chosen now,
// ahead of the moment the tune is needed.
void AudioMixer::queueNextMusic(std::shared_ptr<const AudioClip> clip, float volume) {
    musicNext = musicSlot(std::move(clip), volume, false);
    armVoice(musicNext);
}

void AudioMixer::playLoopingTheme(std::shared_ptr<const AudioClip> clip, float volume) {
    // Voice 0 gives way whatever musicOnChannelOne says, because an active theme always counts as
    // the occupant of channel 1.
    if (clip) {
        retireVoice(voices[0], kStopFadeSeconds);
        voices[0].handle = 0;
    }
    retireVoice(musicLoop, kThemeFadeSeconds);
    musicLoop = musicSlot(std::move(clip), volume, true);
    armVoice(musicLoop);
    musicLoop.fadeSeconds = kThemeFadeSeconds;
}

void AudioMixer::stopMusic() {
    retireVoice(musicCurrent, kMusicFadeSeconds);
    musicNext.active = false;
    retireVoice(musicLoop, kThemeFadeSeconds);
}

void AudioMixer::stopLoopingTheme() {
    retireVoice(musicLoop, kStopFadeSeconds);
}

void AudioMixer::setMusicOnChannelOne(bool value) {
    musicOnChannelOne = value;
    // Keeps a voice and the current tune from holding channel 1 together. Turning the flag off
    // leaves the tune playing.
    if (value && musicCurrent.active) {
        retireVoice(voices[0], kStopFadeSeconds);
        voices[0].handle = 0;
    }
}

MusicStatus AudioMixer::musicStatus() const {
    MusicStatus status;
    status.transitions = musicTransitions;
    status.currentActive = musicCurrent.active;
    status.nextQueued = musicNext.active;
    // Stopping keeps the clip, so the last position can still be read once currentActive is false.
    if (musicCurrent.clip) {
        status.currentPositionMs = musicCurrent.position * 1000.0 / musicCurrent.clip->sampleRate;
    }
    return status;
}

// When full, the cache drops its lowest source rate, not its oldest entry. Slots share ownership
// of their kernels, so those in use survive. The returned reference points into the map and holds
// until that entry is erased.
const std::shared_ptr<const AudioResampleKernel>& AudioMixer::findOrMakeKernel(uint32_t sourceRate) {
    if (kernels.size() >= kKernelCacheLimit && !kernels.contains(sourceRate)) {
        kernels.erase(kernels.begin());
    }
    auto& entry = kernels[sourceRate];
    if (!entry) {
        entry = std::make_shared<const AudioResampleKernel>(sourceRate, outputRate);
    }
    return entry;
}

std::shared_ptr<const AudioResampleKernel> AudioMixer::kernelFor(const AudioVoice& slot) {
    if (!settings.resampling || !slot.clip || slot.clip->sampleRate == outputRate) {
        return nullptr;
    }
    const auto& kernel = findOrMakeKernel(slot.clip->sampleRate);
    // A clip with fewer frames than the kernel has taps goes without one, although the kernel
    // stays cached for longer clips of that rate.
    return slot.clip->frameCount < kernel->taps ? nullptr : kernel;
}

// Fills the cache in advance, so that arming a voice later finds its kernel instead of building
// it. With force this works while resampling is still off.
void AudioMixer::prepareKernel(const std::shared_ptr<const AudioClip>& clip, bool force) {
    if ((settings.resampling || force) && clip && clip->sampleRate != outputRate) {
        findOrMakeKernel(clip->sampleRate);
    }
}

void AudioMixer::rederiveKernels() {
    forEachSlot([this](AudioVoice& slot) { slot.kernel = kernelFor(slot); });
}

} // namespace kavel
