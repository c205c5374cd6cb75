#pragma once

// The game's sound layer over the mixer: the level's sound bank, the sounds of each frame's world
// events and scene cues, the weapon sounds, the voice queue, the shield alarms and the music.
// Main thread only; the engine takes its device lock inside each call.

#include "audio/audio_clip.h"
#include "audio/audio_engine.h"
#include "audio/game/music_player.h"
#include "audio/scene_sound_cue.h"
#include "content/content_model.h"
#include "content/gaf.h"
#include "content/gaf_playback.h"
#include "content/text_format.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavel {

struct ActorState;
struct GameWorld;
struct NativeTileSections;
struct WorldEvent;

// Reads a game resource by name; true after filling bytes when it exists.
using AudioResourceReader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;

// SDL milliseconds since start; replaceable so that voice timing is testable without sleeping.
using AudioTicksSource = std::function<uint64_t()>;
uint64_t sdlAudioTicks();

inline constexpr uint32_t kDefaultWeaponChannelMask = 0xFF00; // channels 9 to 16
inline constexpr int32_t kDefaultWeaponPriority = 129;
inline constexpr uint32_t kAllChannelsMask = 0xFFFF;

inline constexpr const char* kPanelBankName = "COMMON/DATA/PANEL/PANEL.GAF";
inline constexpr const char* kPanelBankPath = "common/data/panel/panel.gaf";

// Each '\' turned into '/' and every ASCII letter lower-cased: the key of every sound cache.
std::string normalizeSoundPath(std::string path);
// "" for "", the normalised name when it holds a folder, else "common/data/sound/" + the name.
std::string soundPathFor(const std::string& name);
// ASCII letters lower-cased, nothing else changed.
std::string toLower(std::string text);
// Truncated toward zero; 0 when not finite or outside the signed 64-bit range.
int64_t toInt64OrZero(double value);
// The channels of the last "Sample-channel-range" statement (channels lo..hi of 1..16), or fallback
// without one or with fewer than two numbers; 0 when lo > hi.
uint32_t sampleChannelMask(const TextNodeList& properties, uint32_t fallback);

// Orders the normalised paths of the caches; a key looked up may be written in any letter case and
// with either separator, so a lookup needs no normalised copy.
struct SoundPathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct WeaponSounds {
    std::shared_ptr<const AudioClip> start;
    std::shared_ptr<const AudioClip> fire;
    std::shared_ptr<const AudioClip> end;
    std::shared_ptr<const AudioClip> noAmmo;
    bool loop = false;
    uint32_t channelMask = kDefaultWeaponChannelMask;
    int32_t priority = kDefaultWeaponPriority;
};

struct WeaponSoundState {
    bool startPlaying = false;
    bool firePlaying = false;
    bool operator==(const WeaponSoundState&) const = default;
};

struct PositionalVoice {
    uint64_t actor = 0;
    float x = 0.0f;
    float y = 0.0f;
    float altitude = 0.0f;
    bool followsActor = false;
};

struct CueVoice {
    uint64_t actor = 0;
    uint64_t handle = 0;
    float x = 0.0f;
    float y = 0.0f;
    float altitude = 0.0f;
    bool fixedPosition = false;
};

// Where a sound is: world pixels and altitude.
struct SoundPosition {
    float x = 0.0f;
    float y = 0.0f;
    float altitude = 0.0f;
};

struct SoundLevels {
    uint32_t volume16 = 0; // 0..65535
    int32_t pan16 = 0;     // -32767..32767
    bool operator==(const SoundLevels&) const = default;
};

struct VoiceCue {
    std::string path; // normalised
    uint64_t due = 0; // SDL ms from which it may play
    uint64_t spacing = 0;
    uint64_t expiry = 0; // SDL ms from which it leaves the queue
    bool played = false;
};

struct VoiceQueue {
    std::vector<VoiceCue> cues;
    uint64_t nextVoiceTicks = 0; // no voice starts before; 0 none

    // Appends a cue unless the path is empty or already queued; negative timings count as 0 and the
    // times saturate instead of wrapping.
    void push(const std::string& path, uint64_t now, int64_t delayMs, int64_t spacingMs, int64_t timeoutMs);
    // Hands out, in order, each due cue that meets no running spacing and marks every due cue
    // played, then drops the expired cues.
    void takeDue(uint64_t now, const std::function<void(const std::string& path)>& handOut);
    void clear() { cues.clear(); }
};

// The HUD shield alarm: the panel's alarm sequence and a cursor on it.
struct NativeFullHudShieldAlarm {
    GafSequence sequence;
    AnimationCursorState cursor;

    // A copy of sequence, its cursor started without callback.
    void restart(const GafSequence& from);
    // With the map closed and the shield at most 1 % of its maximum (0 of 0 included), advances the
    // cursor and returns the sound numbers of the steps reached that start a sound.
    std::vector<unsigned> advance(double elapsedMs, int automapOpen, float shield, float shieldMax);
};

// The shield counts as low when it is not above 1 % of its maximum.
bool shieldAlarmLow(float shield, float shieldMax);

struct WeaponSoundInputs {
    bool hasStart = false;
    bool hasFire = false;
    bool hasEnd = false;
    bool hasNoAmmo = false;
    bool loop = false;
    bool isPlayer = false;
    bool hasStock = false;
    uint32_t ammo = 0;
    bool firing = false;
    bool busy = false;       // the actor's own channel sounds
    bool anyChannel = false; // the weapon's mask is all sixteen channels
};

struct WeaponSoundActions {
    bool stopOwnChannel = false;
    bool stopMask = false;
    bool playStart = false;
    bool playFire = false;
    bool playEnd = false;
    bool playNoAmmo = false;
    bool fireLoops = false;
    bool operator==(const WeaponSoundActions&) const = default;
};

// One step of an armed actor's weapon sound; pure.
WeaponSoundActions weaponSoundStep(const WeaponSoundInputs& in, WeaponSoundState& state);

// The content object's live position with its "Altitude" (or the actor's altitude override).
SoundPosition actorSoundPosition(const SceneContent& content, const GameWorld& world, uint64_t actor);

// An actor with a weapon whose sub-type is not ammo, fx, item, lift, gate or thing.
bool isArmedActor(const ContentObject& object, const ActorState& actor);

// What a weapon sound of one armed actor is played with.
struct ArmedActorSound {
    uint64_t actor = 0;
    bool isPlayer = false;
    uint32_t mask = 0;
    int32_t priority = 0;
    SoundPosition source;
    SoundPosition listener;
};

struct GameAudio {
    // Weapon sounds of other actors, by voice handle, while scene audio is on.
    std::pmr::map<uint64_t, PositionalVoice> positionalVoices;
    bool balancedMix = false;
    bool sceneAudio = false; // selects the scene model of soundLevels
    AudioEngine engine;      // closed until start-up opens it
    MusicPlayer music;       // after the engine: destroyed first, its loader joined before the device closes
    int32_t mapAlarmCountdownMs = 0;
    NativeFullHudShieldAlarm shieldAlarm;
    GafSequence panelAlarmSequence;
    uint32_t lastQuietTicks = 0;  // SDL ms of the last player step without fire; 0 never
    uint32_t lastFiringTicks = 0; // SDL ms of the last player step with fire; 0 never
    std::string language = "ENGLISH";
    // By normalised path; a null value is a sound that failed and is not tried again.
    std::map<std::string, std::shared_ptr<const AudioClip>, SoundPathLess> clips;
    // By normalised GAF path; element i is sample i + 1; empty for a bank that failed.
    std::map<std::string, std::vector<std::shared_ptr<const AudioClip>>, SoundPathLess> banks;
    std::set<std::string> parsedBanks;
    std::string interfaceBankPath;
    std::map<std::string, WeaponSounds, SoundPathLess> weaponSounds; // by lower-case weapon class name
    std::pmr::map<uint64_t, WeaponSoundState> weaponSoundStates; // by actor index
    std::vector<uint64_t> armedActors;
    std::pmr::unordered_map<uint64_t, CueVoice> cueVoices; // by emitter id
    std::vector<std::string> messages;
    VoiceQueue voices;
    int32_t surpriseMusic = 0; // 0 none, 2 "darken.wav", 3 "hardcore.wav"
    uint32_t listenerHalfWidth = 320;
    bool armedActorsBuilt = false;
    bool blockedMotor = false;
    double lastWorldClockMs = -1.0;
    bool wellDoneAwaited = false;
    uint64_t wellDoneHandle = 0;
    // Not part of the sound state: where the SDL time comes from.
    AudioTicksSource ticks = sdlAudioTicks;

    // Closed engine (48000 Hz, 32 bits, stereo), the music over it with the given loader (the default
    // one when empty).
    explicit GameAudio(MusicClipLoader musicLoader = {});
    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;

    // Sound bank (level load). Always true; problems become lines of messages.
    bool loadSoundBank(const SceneContent& content, const AudioResourceReader& reader, const std::string& voiceLanguage,
                       std::string& error, const NativeTileSections* tiles, const std::string& interfaceBank);
    void reset();
    std::shared_ptr<const AudioClip> findClip(std::string_view path) const;
    std::shared_ptr<const AudioClip> loadClip(const std::string& path, const AudioResourceReader& reader);
    void loadEmbeddedBank(const std::string& path, const AudioResourceReader& reader, std::string& error);

    // Frame sounds.
    uint64_t playSound(std::string_view path, uint32_t mask, int32_t priority, bool loop, bool pausable,
                       int32_t category);
    uint64_t playOnChannel(std::string_view name, int channel);
    // Drains the world's event feed (left empty, its buffer kept) and clears the player-stepped flag,
    // also when nothing can sound.
    void update(GameWorld& world, const SceneContent& content, const std::vector<SceneSoundCue>& cues);

    // Weapon and positional sounds.
    SoundLevels soundLevels(const SoundPosition& source, const SoundPosition& listener) const;
    void updateWeaponSounds(GameWorld& world, const SceneContent& content);
    uint64_t playWeaponSound(const ArmedActorSound& actor, const std::shared_ptr<const AudioClip>& clip, bool loop);
    void updateFollowedVoices(const SceneContent& content, const GameWorld& world, const SoundPosition& listener);
    void playSceneCue(const SceneSoundCue& cue, const SceneContent& content, const GameWorld& world,
                      const SoundPosition& listener);

    // Voices and interface sounds.
    void queueVoice(const std::string& name, int32_t delayMs, int32_t spacingMs, uint32_t timeoutMs);
    void playDueVoices();
    void playUiSound(const std::string& name, bool asVoice);
    void playFadeSound();
    void playBip();
    void playSubframeSound(const std::string& bankPath, const GafSubframe& step);
    void playWellDoneVoice();
    void clearWellDoneVoice();
    // Reloads every loaded voice in the other language, all or nothing.
    bool loadVoiceSamples(const AudioResourceReader& reader, const std::string& wantedLanguage, std::string& error);

    // Music.
    void playNativeTheme(uint32_t theme);
    bool playCdPlaylist(const std::string& folder, std::string& error);
    bool playMusicFile(const std::string& path, std::string& error);
    void updateMusic();

private:
    void queueVoiceTimed(const std::string& name, int64_t delayMs, int64_t spacingMs, int64_t timeoutMs);
    void handleEvent(const WorldEvent& event, GameWorld& world, const SceneContent& content);
    void voicePath(const std::string& name, std::string& out) const;
};

} // namespace kavel
