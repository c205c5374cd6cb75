/*
 * Turns one frame of the game world into sound: chatter after long firing or quiet, the motor on
 * channel 4, music overrides, world events, weapon sounds, followed voices, scene cues and shield
 * alarms. GameAudio::update takes the event list first and then works in that order, so what the
 * events change is in place before the weapon sounds run. Whatever depends on elapsed time runs
 * only when the world clock has moved. Without a device or a valid player the events are
 * discarded, not saved for later. Sounds with a fixed channel usually stop it first, so the newest
 * replaces the one before.
 */
#include "audio/game/game_audio.h"

#include "audio/audio_category.h"
#include "content/property_readers.h"
#include "world/game_world.h"
#include "world/records/surprise_state.h"
#include "world/records/world_messages.h"

#include <algorithm>

namespace kavel {

namespace {

constexpr int32_t kCue = static_cast<int32_t>(AudioCategory::Cue);
constexpr int32_t kAmbient = static_cast<int32_t>(AudioCategory::Ambient);

constexpr uint32_t kPickupChannelMask = 1u << 2;  // channel 3
constexpr uint32_t kEngineChannelMask = 1u << 3;  // channel 4
constexpr int kEngineChannel = 4;
constexpr uint32_t kMaxVolume16 = 65535;
constexpr int32_t kEngineIdleVolume = 21845; // a third of full level

constexpr int32_t kSurpriseNoLight = 5;
constexpr uint32_t kCheerAfterMs = 3000;
constexpr uint32_t kTauntAfterMs = 20000;

constexpr const char* kCheers[] = {"V-ARIBA.WAV", "V-YEEPEE.WAV", "V-YEAH.WAV"};
constexpr const char* kTaunts[] = {"V-WAKE-UP.WAV", "V-WAITING-FOR.WAV", "V-WHAT-DOING.WAV", "V-FORGET-MISSION.WAV"};

// The cache path of a common sound, built in a kept buffer: starting a sound allocates nothing.
// The cache lookups ignore case and separators, so the name needs no lowering here.
const std::string& commonSoundPath(std::string_view view) {
    thread_local std::string path;
    path.clear();
    if (view.empty()) {
        return path;
    }
    if (view.find_first_of("/\\") != std::string_view::npos) {
        path.assign(view);
    } else {
        path.assign("common/data/sound/");
        path.append(view);
    }
    return path;
}

} // namespace

bool shieldAlarmLow(float shield, float shieldMax) {
    // 0 of 0 is not a number and sounds; a shield above 0 of 0 is infinite and does not.
    const double ratio = static_cast<double>(shield) / static_cast<double>(shieldMax);
    // The comparison is negated so that NaN counts as low. 0.5 of 100 sounds; 1 of 100 does not,
    // because 0.01 as a double lies just above 0.01f.
    return !(ratio > static_cast<double>(0.01f));
}

// The cursor starts on the member copy, the same sequence that advance steps through.
void NativeFullHudShieldAlarm::restart(const GafSequence& from) {
    sequence = from;
    startAnimationCursor(cursor, sequence, {});
}

// Returns the sound numbers of the steps passed in elapsedMs, possibly several after a long frame.
// While the map is open or the shield is not low the cursor stands still, and it later goes on
// from there.
std::vector<unsigned> NativeFullHudShieldAlarm::advance(double elapsedMs, int automapOpen, float shield,
                                                        float shieldMax) {
    std::vector<unsigned> sounds;
    if (automapOpen != 0 || !shieldAlarmLow(shield, shieldMax)) {
        return sounds;
    }
    advanceAnimationCursor(cursor, sequence, elapsedMs, false, [&sounds](const GafSubframe& step) {
        if (const uint32_t n = gafStepSound(step); n != 0) {
            sounds.push_back(n);
        }
    });
    return sounds;
}

uint64_t GameAudio::playSound(std::string_view path, uint32_t mask, int32_t priority, bool loop, bool pausable,
                              int32_t category) {
    return engine.play(findClip(path), mask, priority, kMaxVolume16, 0, loop, pausable, category);
}

// Emptying the channel first means a more important sound there can't turn the new one away;
// priority 191 then guards it against later requests. Channel 3 gives bit 1 << 2, and the range
// check keeps the shift valid.
uint64_t GameAudio::playOnChannel(std::string_view name, int channel) {
    if (channel < 1 || channel > 16) {
        return 0;
    }
    const uint32_t bit = 1u << (channel - 1);
    engine.stopChannels(bit);
    return engine.play(findClip(commonSoundPath(name)), bit, 191, kMaxVolume16, 0, false, true, kCue);
}

void GameAudio::update(GameWorld& world, const SceneContent& content, const std::vector<SceneSoundCue>& cues) {
    // Comes before the early return, so finished tails give up their clips even when there is no
    // world to play.
    engine.releaseFinishedTails();

    // The feed is taken whole; its buffer goes back to the world afterwards, so neither side
    // allocates for it frame after frame.
    std::vector<WorldEvent> taken;
    taken.swap(world.events);
    const auto giveBack = [&] {
        taken.clear();
        // Events raised during this update stay queued for the next one, and the spare buffer is
        // then let go.
        if (world.events.empty()) {
            world.events.swap(taken);
        }
    };
    const bool firing = world.playerFireHeld;
    const bool stepped = world.playerStepped;
    // Cleared before the early return, so a step made while sound is off isn't acted on later.
    world.playerStepped = false;

    if (engine.device == 0 || world.actors.empty() || world.player >= content.objects.size() ||
        world.player >= world.actors.size()) {
        giveBack();
        return;
    }

    if (stepped) {
        // Each timer holds the last step of the opposite state, so the difference is how long the
        // present state has lasted; 0 means not seen yet. Unsigned subtraction stays right when
        // the counter wraps: from 0xFFFFFF00 to 0x00000B00 is 3072 ms, enough for a cheer.
        const auto now = static_cast<uint32_t>(ticks());
        if (firing) {
            lastFiringTicks = now;
            if (lastQuietTicks != 0 && static_cast<uint32_t>(now - lastQuietTicks) >= kCheerAfterMs) {
                // Restarted whether or not a cheer follows, so there is one chance per three
                // seconds of firing.
                lastQuietTicks = now;
                // The low three bits of the time act as dice: 0 to 2 pick a cheer and 3 to 7 stay
                // silent. The bound must match the length of kCheers.
                if ((now & 7u) < 3u) {
                    queueVoice(kCheers[now & 7u], 300, 2000, 0);
                }
            }
        } else {
            lastQuietTicks = now;
            if (lastFiringTicks != 0 && static_cast<uint32_t>(now - lastFiringTicks) >= kTauntAfterMs) {
                lastFiringTicks = now;
                // Same dice with 0 to 3, so half the values give a taunt; the bound must match the
                // length of kTaunts.
                if ((now & 7u) < 4u) {
                    queueVoice(kTaunts[now & 7u], 0, 3000, 0);
                }
            }
        }
    }

    const ActorState& hero = world.actors[world.player];
    const double clock = world.clockMs;
    const bool clockStepped = !(clock == lastWorldClockMs);
    double elapsed = 0.0;
    if (clockStepped) {
        // A negative last clock means there is no earlier reading, so the first step counts as 0
        // ms.
        elapsed = lastWorldClockMs < 0.0 ? 0.0 : clock - lastWorldClockMs;
        lastWorldClockMs = clock;

        if (world.automapOpen) {
            // Subtracted in 64 bits and then clamped, so a long step can't overflow the counter.
            // With a healthy shield it keeps falling below zero, so the alarm sounds on the first
            // step that finds the shield low, then about once a second.
            const int64_t left = static_cast<int64_t>(mapAlarmCountdownMs) - toInt64OrZero(elapsed);
            mapAlarmCountdownMs = static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
            if (mapAlarmCountdownMs <= 0 && shieldAlarmLow(hero.shield, hero.shieldMax)) {
                mapAlarmCountdownMs = 1000;
                // Needed because pickup sounds hold this channel at priority 191 and would refuse
                // an alarm of 127.
                engine.stopChannels(kPickupChannelMask);
                playSound(commonSoundPath("shield-alarm.wav"), kPickupChannelMask, 127, false, true, kCue);
            }
        }

        const bool blocked = world.surprise.isActive(kSurpriseBlockedMotor);
        // Acts only on the change to blocked, which ends the motor loop once. Stopping on every
        // step would also cut off the starter sound played below.
        if (blocked && !blockedMotor) {
            engine.stopChannels(kEngineChannelMask);
        }
        blockedMotor = blocked;

        if (!hero.alive) {
            engine.stopChannels(kEngineChannelMask);
        } else if (blocked) {
            // The starter sound does not loop, so waiting for a free channel repeats it for as
            // long as thrust is held.
            if (world.playerThrustForward && !engine.isChannelBusy(kEngineChannel)) {
                playSound(commonSoundPath("start-engine.wav"), kEngineChannelMask, 191, false, true, kAmbient);
            }
        } else {
            // Starts the loop whenever the channel is empty. After a block ends, a starter sound
            // still playing finishes first.
            if (!engine.isChannelBusy(kEngineChannel)) {
                playSound(commonSoundPath("kv-motor.wav"), kEngineChannelMask, 191, true, true, kAmbient);
            }
            const TextNode* thrustNode = findLastNode(textNodesOrEmpty(content.objects[world.player].properties), "Thrust");
            const double max = thrustNode != nullptr
                                   ? static_cast<double>(readPropertyFloat(thrustNode->children, "Max", 0.0f))
                                   : 0.0;
            const double thrust = static_cast<double>(world.playerMotion.thrust);
            // Without a maximum the quotient is not finite and the engine idles.
            const int64_t level = toInt64OrZero(thrust * 43690.0 / max + kEngineIdleVolume);
            const int64_t volume = std::min<int64_t>(std::max<int64_t>(kEngineIdleVolume, level), kMaxVolume16);
            engine.setChannelLevels(kEngineChannel, static_cast<uint32_t>(volume), 0);
        }
    }

    int32_t musicWanted = 0;
    if (world.surprise.isActive(kSurpriseNoLight)) {
        musicWanted = 2;
    } else if (world.surprise.isActive(kSurpriseXtc)) {
        musicWanted = 3;
    }
    // The override is set only when the wanted tune changes, so the music isn't set again on every
    // frame. If both surprises are active, kSurpriseNoLight wins.
    if (musicWanted != surpriseMusic) {
        surpriseMusic = musicWanted;
        if (musicWanted == 2) {
            music.setOverride(findClip(commonSoundPath("darken.wav")));
        } else if (musicWanted == 3) {
            music.setOverride(findClip(commonSoundPath("hardcore.wav")));
        } else {
            music.setOverride(nullptr);
        }
    }

    for (const WorldEvent& event : taken) {
        handleEvent(event, world, content);
    }

    if (clockStepped) {
        updateWeaponSounds(world, content);
    }

    // Entries whose voice has ended go before followed voices are updated and new cues are played.
    std::erase_if(cueVoices, [this](const auto& entry) { return !engine.isVoicePlaying(entry.second.handle); });

    const SoundPosition listener = actorSoundPosition(content, world, world.player);
    updateFollowedVoices(content, world, listener);
    for (const SceneSoundCue& cue : cues) {
        playSceneCue(cue, content, world, listener);
    }

    if (clockStepped) {
        const std::vector<unsigned> samples =
            shieldAlarm.advance(elapsed, world.automapOpen ? 1 : 0, hero.shield, hero.shieldMax);
        if (!samples.empty()) {
            if (const auto panel = banks.find(std::string_view(kPanelBankPath)); panel != banks.end()) {
                for (const unsigned n : samples) {
                    // Sound numbers count from 1, and numbers beyond the bank are skipped.
                    if (n >= 1 && n <= panel->second.size()) {
                        engine.play(panel->second[n - 1], kAllChannelsMask, 127, kMaxVolume16, 0, false, true, kCue);
                    }
                }
            }
        }
    }

    giveBack();
}

// The event's actor indexes both objects and actors, which may differ in length, so each case
// checks the lists it reads.
void GameAudio::handleEvent(const WorldEvent& event, GameWorld& world, const SceneContent& content) {
    const uint64_t index = event.actor;
    switch (event.kind) {
    case 0: {
        const auto entry = weaponSounds.find(std::string_view(event.text));
        // Resets the firing state only for a weapon with start set and fire unset.
        if (entry != weaponSounds.end() && entry->second.start && !entry->second.fire) {
            weaponSoundStates.insert_or_assign(index, WeaponSoundState{});
        }
        break;
    }
    case 3: {
        if (index >= content.objects.size()) {
            break;
        }
        playOnChannel("pickup-heavy.wav", 3);
        const TextNode* key = findTypeNode(textNodesOrEmpty(content.objects[index].properties), "key");
        if (key != nullptr) {
            playUiSound(readPropertyBool(key->children, "Is-code", false) ? "V-CODE.WAV" : "V-KEY.WAV", true);
        } else if (index < world.actors.size() && world.actors[index].money > 0) {
            // Replaces the pickup sound just started on the same channel. An object with a key
            // node never gets here, even if it carries money.
            playOnChannel("money.wav", 3);
        }
        break;
    }
    case 4:
        weaponSoundStates.insert_or_assign(index, WeaponSoundState{});
        if (index == world.player) {
            playOnChannel("weapon-switch.wav", 2);
        }
        break;
    case 5:
        // The list is extended only once it has been built, and the search keeps an actor from
        // being entered twice.
        if (armedActorsBuilt && index < world.actors.size() && index < content.objects.size() &&
            isArmedActor(content.objects[index], world.actors[index]) &&
            std::find(armedActors.begin(), armedActors.end(), index) == armedActors.end()) {
            armedActors.push_back(index);
        }
        break;
    case 6:
        weaponSoundStates.erase(index);
        // The sound state goes in any case, but the actor leaves the armed list only if it is
        // really dead.
        if (index < world.actors.size() && !world.actors[index].alive) {
            std::erase(armedActors, index);
        }
        if (index == world.player) {
            // The motor is handled before the events in update, so the loop is cut here too.
            engine.stopChannels(kEngineChannelMask);
            playOnChannel("aaaa.wav", 2);
            playUiSound("V-GAME-OVER.WAV", true);
        } else if (index < world.actors.size() && index < content.objects.size() && world.actors[index].finalObject &&
                   world.levelEndCountdownMs > 0.0) {
            queueVoice("V-YEEPEE.WAV", 0, 1000, 10000);
        }
        break;
    case 7:
        queueVoice("V-BONUS.WAV", 0, 2000, 0);
        break;
    case 8:
        playUiSound("V-MALUS.WAV", true);
        break;
    case 9:
        queueVoiceTimed(event.text, event.delayMs, event.spacingMs, event.timeoutMs);
        break;
    case 10:
    case 11:
        playOnChannel("money.wav", 3);
        break;
    default:
        break;
    }
}

} // namespace kavel
