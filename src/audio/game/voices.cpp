/*
 * Times the spoken cues, plays them on a channel of their own, and plays the interface sounds at
 * once. A voice goes from queueVoice into the VoiceQueue and sounds when a later playDueVoices
 * finds it due; the queue knows only paths and times, while the clips are looked up when they
 * play. loadVoiceSamples swaps the voice language under a running queue.
 */
#include "audio/game/game_audio.h"

#include "audio/audio_category.h"
#include "content/pcm.h"
#include "content/wav.h"

#include <algorithm>
#include <limits>

namespace kavel {

namespace {

constexpr uint32_t kVoiceChannelMask = 1u << 4; // channel 5
constexpr uint32_t kMaxVolume16 = 65535;
constexpr int32_t kVoice = static_cast<int32_t>(AudioCategory::Voice);
constexpr int32_t kInterface = static_cast<int32_t>(AudioCategory::Interface);
constexpr int32_t kFx = static_cast<int32_t>(AudioCategory::Fx);

// Stops at the largest value, so a huge delay or timeout means "practically never" instead of
// wrapping round to a time already past.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t nonNegative(int64_t value) {
    return value < 0 ? 0 : static_cast<uint64_t>(value);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

} // namespace

// A path still in the queue is not added again, even when it has been played, until it expires.
// With now 5000, delay 0, spacing 1000 and timeout 10000 the cue is due at 5000 and expires at
// 16000. Negative times count as 0.
void VoiceQueue::push(const std::string& path, uint64_t now, int64_t delayMs, int64_t spacingMs, int64_t timeoutMs) {
    if (path.empty()) {
        return;
    }
    if (std::any_of(cues.begin(), cues.end(), [&](const VoiceCue& cue) { return cue.path == path; })) {
        return;
    }
    VoiceCue cue;
    cue.path = path;
    cue.due = saturatingAdd(now, nonNegative(delayMs));
    cue.spacing = nonNegative(spacingMs);
    cue.expiry = saturatingAdd(saturatingAdd(cue.due, cue.spacing), nonNegative(timeoutMs));
    cues.push_back(std::move(cue));
}

// Spacing runs from the moment a cue is handed out: one played at 5000 with spacing 1000 silences
// those falling due before 6000. handOut must not push to this queue, since the loop is walking
// its cues.
void VoiceQueue::takeDue(uint64_t now, const std::function<void(const std::string& path)>& handOut) {
    for (VoiceCue& cue : cues) {
        if (cue.played || cue.due > now) {
            continue;
        }
        // A due cue that meets a running spacing is passed over for good.
        if (nextVoiceTicks == 0 || nextVoiceTicks <= now) {
            handOut(cue.path);
            nextVoiceTicks = saturatingAdd(now, cue.spacing);
        }
        cue.played = true;
    }
    // Played cues stay until they expire, which is what lets push turn down repeats.
    std::erase_if(cues, [now](const VoiceCue& cue) { return cue.expiry <= now; });
}

void GameAudio::voicePath(const std::string& name, std::string& out) const {
    out = normalizeSoundPath("COMMON/DATA/SOUND/" + language + "/" + name);
}

void GameAudio::queueVoice(const std::string& name, int32_t delayMs, int32_t spacingMs, uint32_t timeoutMs) {
    queueVoiceTimed(name, delayMs, spacingMs, timeoutMs);
}

void GameAudio::queueVoiceTimed(const std::string& name, int64_t delayMs, int64_t spacingMs, int64_t timeoutMs) {
    std::string path;
    voicePath(name, path);
    // A voice without a clip is not queued, so it cannot use up the spacing of one that could be
    // heard.
    if (!findClip(path)) {
        return;
    }
    voices.push(path, ticks(), delayMs, spacingMs, timeoutMs);
}

void GameAudio::playDueVoices() {
    voices.takeDue(ticks(), [this](const std::string& path) {
        const std::shared_ptr<const AudioClip> clip = findClip(path);
        if (!clip) {
            return;
        }
        // Cuts the voice still sounding on channel 5, so two voices never talk over each other
        // there.
        engine.stopChannels(kVoiceChannelMask);
        const uint64_t handle = engine.play(clip, kVoiceChannelMask, 191, kMaxVolume16, 0, false, false, kVoice);
        if (wellDoneAwaited) {
            std::string wellDone;
            voicePath("V-WELL-DONE.WAV", wellDone);
            if (path == wellDone) {
                wellDoneHandle = handle;
            }
        }
    });
}

void GameAudio::playUiSound(const std::string& name, bool asVoice) {
    // Due at once, and keeps other voices away for one second.
    if (asVoice) {
        queueVoice(name, 0, 1000, 0);
        return;
    }
    engine.play(findClip(soundPathFor(name)), kAllChannelsMask, 191, kMaxVolume16, 0, false, false, kInterface);
}

void GameAudio::playFadeSound() {
    playUiSound("fade.wav", false);
}

void GameAudio::playBip() {
    engine.play(findClip(soundPathFor("bip.wav")), kAllChannelsMask, 127, kMaxVolume16, 0, false, false, kFx);
}

// Sound numbers start at 1, with 0 for none, so sound n is entry n - 1. The loop flag does not
// loop anything here: it selects the interface bank, if one was parsed.
void GameAudio::playSubframeSound(const std::string& bankPath, const GafSubframe& step) {
    const uint32_t n = gafStepSound(step);
    if (n == 0) {
        return;
    }
    const bool interface = (step.flags & kGafStepLoop) != 0 && !interfaceBankPath.empty();
    const auto bank = banks.find(std::string_view(interface ? interfaceBankPath : bankPath));
    if (bank == banks.end() || n > bank->second.size()) {
        return;
    }
    engine.play(bank->second[n - 1], kAllChannelsMask, 127, kMaxVolume16, 0, false, false, kInterface);
}

void GameAudio::playWellDoneVoice() {
    wellDoneAwaited = true;
    wellDoneHandle = 0;
    // Cleared before queueing, as push would ignore the same path if it were still waiting. With
    // no delay, the voice is due in the playDueVoices call below.
    voices.clear();
    queueVoice("V-WELL-DONE.WAV", 0, 1000, 10000);
    playDueVoices();
}

void GameAudio::clearWellDoneVoice() {
    wellDoneAwaited = false;
    wellDoneHandle = 0;
}

// Each cached path of the old language, entries with a null clip included, needs a readable
// counterpart in the new one; the first that lacks it makes the call fail with clips, queue and
// language unchanged.
bool GameAudio::loadVoiceSamples(const AudioResourceReader& reader, const std::string& wantedLanguage,
                                 std::string& error) {
    const std::string wanted = toLower(wantedLanguage) == "french" ? "FRENCH" : "ENGLISH";
    if (wanted == language) {
        error.clear();
        return true;
    }
    const std::string oldPrefix = normalizeSoundPath("common/data/sound/" + language + "/");
    const std::string newPrefix = normalizeSoundPath("common/data/sound/" + wanted + "/");

    // Everything is read first: a sample that fails leaves the old language whole.
    std::vector<std::pair<std::string, std::shared_ptr<const AudioClip>>> loaded;
    for (const auto& [path, clip] : clips) {
        if (!startsWith(path, oldPrefix)) {
            continue;
        }
        std::string newPath = newPrefix + path.substr(oldPrefix.size());
        std::vector<uint8_t> bytes;
        PcmData pcm;
        std::shared_ptr<const AudioClip> fresh;
        if (reader && reader(newPath, bytes) && parseWav(bytes, pcm)) {
            fresh = makeAudioClip(std::move(pcm), error);
        }
        if (!fresh) {
            error = "Unavailable voice sample: " + newPath;
            return false;
        }
        loaded.emplace_back(std::move(newPath), std::move(fresh));
    }

    // Waiting cues follow to the new folder; under their old paths they would find no clip once
    // those entries are erased below.
    for (VoiceCue& cue : voices.cues) {
        if (startsWith(cue.path, oldPrefix)) {
            cue.path = newPrefix + cue.path.substr(oldPrefix.size());
        }
    }
    std::erase_if(clips, [&](const auto& entry) { return startsWith(entry.first, oldPrefix); });
    for (auto& [path, clip] : loaded) {
        clips.insert_or_assign(std::move(path), std::move(clip));
    }
    language = wanted;
    error.clear();
    return true;
}

} // namespace kavel
