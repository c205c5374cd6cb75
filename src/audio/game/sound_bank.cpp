/*
 * Fills the caches of clips and sample banks that the game audio plays from, and clears the
 * playing state between levels. loadSoundBank first resets, then asks for each wanted sound
 * through loadClip or loadEmbeddedBank while noting its key, and at the end drops the cached
 * entries whose key was not noted, so sounds two levels share are read once. A clip that fails is
 * cached as null and a bank that fails as an empty one; the reason for silence goes to messages
 * rather than to the caller.
 */
#include "audio/game/game_audio.h"

#include "audio/audio_category.h"
#include "content/gaf.h"
#include "content/pcm.h"
#include "content/property_readers.h"
#include "content/sample_bank.h"
#include "content/wav.h"
#include "world/content_readings/native_tiles.h"

#include <algorithm>
#include <memory_resource>

namespace kavel {

namespace {

// The per-frame maps take their nodes from one pool shared by every game audio: after the first
// frames a frame that starts sounds allocates nothing. Never freed, so no map outlives it.
std::pmr::memory_resource* audioNodePool() {
    // The synchronized pool does its own locking, so game audios on different threads can draw
    // from it together.
    static auto* pool = new std::pmr::synchronized_pool_resource();
    return pool;
}

constexpr const char* kCommonSounds[] = {
    "pickup-heavy.wav", "weapon-switch.wav", "kv-motor.wav", "start-engine.wav", "aaaa.wav",
    "shield-alarm.wav", "money.wav",         "select.wav",   "bip.wav",          "techno.wav",
    "darken.wav",       "hardcore.wav",      "electric.wav", "fade.wav",
};

// File names only: loadSoundBank puts the language folder in front, and normalizing makes the
// capitals irrelevant.
constexpr const char* kVoiceNames[] = {
    "V-CODE.WAV",        "V-KEY.WAV",         "V-BONUS.WAV",        "V-MALUS.WAV",     "V-GAME-OVER.WAV",
    "V-GAME-SAVED.WAV",  "V-HELP.WAV",        "V-HIGH-SPEED.WAV",   "V-LOW-SPEED.WAV", "V-PAUSE.WAV",
    "V-MENU.WAV",        "V-MAP.WAV",         "V-INVENTORY.WAV",    "V-NEED-CASH.WAV", "V-NEED-CODE.WAV",
    "V-NEED-KEY.WAV",    "V-LOCKED.WAV",      "V-GUN.WAV",          "V-FLAME.WAV",     "V-GRENADE.WAV",
    "V-HOMING.WAV",      "V-LAZER.WAV",       "V-MINE.WAV",         "V-PULSAR.WAV",    "V-ROCKETS.WAV",
    "V-SAW.WAV",         "V-YEEPEE.WAV",      "V-SHIELD-LOW.WAV",   "V-WARNING.WAV",   "V-WATCH-OUT.WAV",
    "V-TAKE-CARE.WAV",   "V-LAUGH-1.WAV",     "V-YEAH.WAV",         "V-HEY.WAV",       "V-YO.WAV",
    "V-GIVE-ME.WAV",     "V-THE-BEST.WAV",    "V-WANT-MORE.WAV",    "V-WELL-DONE.WAV", "V-COME-ON.WAV",
    "V-ARIBA.WAV",       "V-WAKE-UP.WAV",     "V-WAITING-FOR.WAV",  "V-WHAT-DOING.WAV", "V-FORGET-MISSION.WAV",
    "V-OOH.WAV",         "V-LOOSER.WAV",      "V-SAD-MAN.WAV",
};

using WantedSet = std::set<std::string, SoundPathLess>;

// Moves the sample data out of samples, so the caller's vector is used up. Each sample gives
// exactly one entry, with no check of the clip, because sounds are numbered by position: sound 3
// of a bank is entry 2.
std::vector<std::shared_ptr<const AudioClip>> clipsOfSamples(std::vector<PcmData>& samples) {
    std::vector<std::shared_ptr<const AudioClip>> out;
    out.reserve(samples.size());
    for (PcmData& sample : samples) {
        std::string ignored;
        out.push_back(makeAudioClip(std::move(sample), ignored));
    }
    return out;
}

// Drops the fraction and keeps the result inside int32: 129.9 gives 129 and 3e9 gives 2147483647.
// NaN, infinity and values past the int64 range, such as 1e20, give 0 instead of the nearest
// limit.
int32_t truncatedPriority(float value) {
    return static_cast<int32_t>(std::clamp<int64_t>(toInt64OrZero(static_cast<double>(value)), INT32_MIN, INT32_MAX));
}

} // namespace

GameAudio::GameAudio(MusicClipLoader musicLoader)
    : positionalVoices(audioNodePool()), music(&engine, std::move(musicLoader)),
      weaponSoundStates(audioNodePool()), cueVoices(audioNodePool()) {
    shieldAlarm.restart(panelAlarmSequence);
}

// Null stands for both a path that was not loaded and one whose load failed.
std::shared_ptr<const AudioClip> GameAudio::findClip(std::string_view path) const {
    const auto found = clips.find(path);
    return found == clips.end() ? nullptr : found->second;
}

// The cache is keyed by the normalized path, but the reader gets the path as it was written.
// Returns null for an empty path without a message.
std::shared_ptr<const AudioClip> GameAudio::loadClip(const std::string& path, const AudioResourceReader& reader) {
    if (path.empty()) {
        return nullptr;
    }
    std::string key = normalizeSoundPath(path);
    // A cached null counts as a hit, so a sound that failed is neither read nor reported again
    // while its entry stays.
    if (const auto cached = clips.find(key); cached != clips.end()) {
        return cached->second;
    }
    std::shared_ptr<const AudioClip> clip;
    std::vector<uint8_t> bytes;
    PcmData pcm;
    std::string error;
    if (reader && reader(path, bytes) && parseWav(bytes, pcm)) {
        clip = makeAudioClip(std::move(pcm), error);
    }
    if (!clip) {
        messages.push_back("Unavailable audio: " + path);
    }
    clips.emplace(std::move(key), clip);
    return clip;
}

// Loads each bank once per cache entry. A failure stores an empty bank, which keeps it from being
// retried; parsedBanks is what tells a bank that parsed from one that did not.
void GameAudio::loadEmbeddedBank(const std::string& path, const AudioResourceReader& reader, std::string& error) {
    std::string key = normalizeSoundPath(path);
    if (banks.contains(key)) {
        return;
    }
    // Each bank's line carries its own reason only.
    error.clear();
    std::vector<uint8_t> bytes;
    std::vector<PcmData> samples;
    std::vector<std::shared_ptr<const AudioClip>> bank;
    if (!reader || !reader(path, bytes)) {
        error = "cannot read resource";
        messages.push_back("Unavailable embedded audio: " + path + " " + error);
    } else if (!parseGafSampleBank(bytes, samples, error)) {
        messages.push_back("Unavailable embedded audio: " + path + " " + error);
    } else {
        parsedBanks.insert(key);
        bank = clipsOfSamples(samples);
    }
    banks.emplace(std::move(key), std::move(bank));
}

// Returns true whatever fails: error only serves as scratch space for the bank loads and is
// cleared at the end, so callers learn of unavailable sounds from messages.
bool GameAudio::loadSoundBank(const SceneContent& content, const AudioResourceReader& reader,
                              const std::string& voiceLanguage, std::string& error, const NativeTileSections* tiles,
                              const std::string& interfaceBank) {
    // Voices and per-actor states go first, since they refer to the level that is being left. The
    // clip and bank caches stay for reuse.
    reset();
    messages.clear();
    weaponSounds.clear();
    // Any language but "french", in whatever case, gives the English voices.
    language = toLower(voiceLanguage) == "french" ? "FRENCH" : "ENGLISH";

    WantedSet wantedClips;
    WantedSet wantedBanks;
    // Notes the key before loading, so a wanted sound that failed also survives the clean-up below
    // as a null entry.
    const auto want = [&](const std::string& path) {
        if (!path.empty()) {
            wantedClips.insert(normalizeSoundPath(path));
        }
        return loadClip(path, reader);
    };

    for (const char* name : kCommonSounds) {
        want(soundPathFor(name));
    }
    for (const char* name : kVoiceNames) {
        want("COMMON/DATA/SOUND/" + language + "/" + name);
    }

    for (const ContentClass& cls : content.classes) {
        const TextNodeList& properties = textNodesOrEmpty(cls.properties);
        const TextNode* weapon = findTypeNode(properties, "weapon");
        if (weapon == nullptr) {
            continue;
        }
        WeaponSounds sounds;
        // A property that is absent gives an empty name, which soundPathFor and loadClip turn into
        // a null clip; weaponSoundStep then sees that the weapon lacks this sound.
        sounds.start = want(soundPathFor(propertyValueOr(weapon->children, "Fire-start-sound", "")));
        sounds.fire = want(soundPathFor(propertyValueOr(weapon->children, "Fire-sound", "")));
        sounds.end = want(soundPathFor(propertyValueOr(weapon->children, "Fire-end-sound", "")));
        sounds.noAmmo = want(soundPathFor(propertyValueOr(weapon->children, "No-ammo-sound", "")));
        sounds.loop = readPropertyBool(weapon->children, "Fire-sound-loop", false);
        // The channel range and the priority are read from the class itself, not from its weapon
        // node as the sounds are.
        sounds.channelMask = sampleChannelMask(properties, kDefaultWeaponChannelMask);
        sounds.priority = truncatedPriority(readPropertyFloat(properties, "Sample-channel-priority", 129.0f));
        // When two classes differ only in letter case, the later one wins.
        weaponSounds.insert_or_assign(toLower(cls.name), std::move(sounds));
    }

    std::set<std::string> gafNames;
    const auto addGaf = [&](const std::string& name) {
        if (!name.empty()) {
            gafNames.insert(name);
        }
    };
    for (const ContentClass& cls : content.classes) {
        addGaf(cls.body.path);
        addGaf(cls.shadow.path);
    }
    for (const ContentObject& object : content.objects) {
        addGaf(object.body.path);
        addGaf(object.shadow.path);
    }
    // The signs are tested before the sizes are multiplied, as a negative width cast to uint64_t
    // would become huge. Tiles whose cell count does not match are ignored as a whole.
    if (tiles != nullptr && tiles->width >= 0 && tiles->height >= 0 &&
        tiles->cells.size() == static_cast<uint64_t>(tiles->width) * static_cast<uint64_t>(tiles->height)) {
        std::vector<uint8_t> used(tiles->sources.size(), 0);
        for (const uint64_t cell : tiles->cells) {
            for (size_t slot = 0; slot < kNativeTileSlots; ++slot) {
                // A cell packs one 16-bit source id per slot, lowest slot first: 0x00050003 holds
                // id 3 in slot 0 and id 5 in slot 1. Id 0 and ids past the source list are
                // skipped.
                const auto id = static_cast<uint16_t>(cell >> (16 * slot));
                if (id != 0 && id < used.size()) {
                    used[id] = 1;
                }
            }
        }
        // Only sources that some cell uses are considered, so animations the map never shows are
        // not read for their sounds.
        for (size_t id = 1; id < used.size(); ++id) {
            const NativeTileSource& source = tiles->sources[id];
            if (used[id] != 0 && source.sourceKind == kNativeSourceAnim && (source.flags & kNativeFlagAnimated) != 0) {
                addGaf(source.resolvedPath);
            }
        }
    }
    for (const std::string& name : gafNames) {
        wantedBanks.insert(normalizeSoundPath(name));
        loadEmbeddedBank(name, reader, error);
    }

    if (!content.levelId.empty()) {
        wantedBanks.insert(kPanelBankPath);
        const auto cached = banks.find(std::string_view(kPanelBankPath));
        // Samples and alarm steps are both needed. loadEmbeddedBank stores samples alone, so a
        // cached bank without steps is read once more.
        if (cached == banks.end() || panelAlarmSequence.steps.empty()) {
            std::vector<uint8_t> bytes;
            std::vector<PcmData> samples;
            GafAnimation headers;
            std::string ignored;
            if (reader && reader(kPanelBankName, bytes) && parseGafSampleBank(bytes, samples, ignored) &&
                decodeGaf(bytes, headers, kGafModeHeadersOnly) && !headers.sequences.empty()) {
                parsedBanks.insert(kPanelBankPath);
                // Replaces an entry that may already be there, where emplace would keep the old
                // one. On failure nothing is stored, so the next level load tries again.
                banks.insert_or_assign(kPanelBankPath, clipsOfSamples(samples));
                panelAlarmSequence = headers.sequences.front();
            } else {
                messages.push_back(std::string("Unavailable HUD audio: ") + kPanelBankName);
            }
        }
    }

    if (!interfaceBank.empty()) {
        wantedBanks.insert(normalizeSoundPath(interfaceBank));
        loadEmbeddedBank(interfaceBank, reader, error);
    }

    // Runs after all loads, so what the previous level already had was found in the cache instead
    // of being read again.
    std::erase_if(clips, [&](const auto& entry) { return !wantedClips.contains(entry.first); });
    std::erase_if(banks, [&](const auto& entry) { return !wantedBanks.contains(entry.first); });
    // Has to shrink together with banks, because the interface bank is chosen by its presence
    // here.
    std::erase_if(parsedBanks, [&](const std::string& path) { return !wantedBanks.contains(path); });

    const std::string interfaceKey = normalizeSoundPath(interfaceBank);
    // Left empty unless the bank really parsed. playSubframeSound and playSceneCue then fall back
    // to the bank named by the step or cue.
    interfaceBankPath = !interfaceKey.empty() && parsedBanks.contains(interfaceKey) ? interfaceKey : std::string();
    if (content.levelId.empty()) {
        panelAlarmSequence = GafSequence{};
    }
    // reset restarted the alarm with the previous sequence, which may have been replaced or
    // emptied since.
    shieldAlarm.restart(panelAlarmSequence);
    error.clear();
    return true;
}

// Also run at the start of each loadSoundBank. Leaves clips, banks, weapon sounds and the language
// alone.
void GameAudio::reset() {
    music.setOverride(nullptr);
    surpriseMusic = 0;
    // The handle is passed only while the well-done voice is awaited, otherwise 0;
    // clearWellDoneVoice ends that state.
    engine.stopAllVoices(wellDoneAwaited ? wellDoneHandle : 0);
    weaponSoundStates.clear();
    armedActors.clear();
    // The list holds actor indices of the old world; clearing the flag makes updateWeaponSounds
    // collect them anew.
    armedActorsBuilt = false;
    cueVoices.clear();
    // Both maps hold handles of voices that were just stopped.
    positionalVoices.clear();
    lastWorldClockMs = -1.0;
    blockedMotor = false;
    mapAlarmCountdownMs = 0;
    shieldAlarm.restart(panelAlarmSequence);
    voices.clear();
}

} // namespace kavel
